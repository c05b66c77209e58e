#pragma once

#include "device/hidaccess.h"
#include "sim/simulatedhidreader.h"

#include <memory>
#include <mutex>
#include <vector>

// HidAccess over simulated readers, in enumeration order. Owns its readers.
// open() takes the first listed reader with the vendor, product and serial
// number asked for, whatever its path; every open gives a handle of its own.
// As over hidapi, one thread may wait in readTimeout on a handle while
// another writes to it, opens or closes others. Readers are added before
// any thread reads.
class SimulatedHidAccess : public HidAccess
{
public:
    SimulatedHidAccess();
    ~SimulatedHidAccess() override;

    // Adds a reader at the end of the enumeration. An empty path becomes
    // "sim-hid-N" (N counting the readers added, from 1). The pointer stays
    // valid as long as the access lives, or until the reader is removed.
    SimulatedHidReader *addReader(const QString &versionText, const QString &serialNumber,
                                  const QByteArray &path = QByteArray());
    // Takes a reader away for good, as one pulled out and put aside: it is
    // unplugged now and freed (its firmware and traffic log with it) as soon
    // as no handle is open on it, at the latest when the last one is closed.
    void removeReader(SimulatedHidReader *reader);
    QList<SimulatedHidReader *> readers() const;
    SimulatedHidReader *reader(int index) const;
    int openHandles() const;
    // The reader behind a handle this access gave out, else null.
    SimulatedHidReader *readerOf(HidHandle *handle) const;

    QVector<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override;
    HidHandle *open(unsigned short vendorId, unsigned short productId,
                    const QString &serialNumber) override;
    HidHandle *openPath(const QByteArray &path) override;
    int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                    int milliseconds) override;
    void cancelRead(HidHandle *handle) override;
    int write(HidHandle *handle, const unsigned char *data, size_t length) override;
    void close(HidHandle *handle) override;

private:
    struct Handle;
    Handle *find(HidHandle *handle) const;
    // Frees the removed readers no handle is open on. Called with the lock.
    void freeRemovedLocked();
    std::vector<std::unique_ptr<SimulatedHidReader>> ownedReaders;
    // Removed, still open: freed when their last handle closes.
    std::vector<SimulatedHidReader *> removedReaders;
    int addedCount = 0;
    std::vector<std::unique_ptr<Handle>> handles;
    // Guards the list of handles.
    mutable std::mutex lock;
};
