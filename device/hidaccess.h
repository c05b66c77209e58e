#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstddef>

// One entry of an HID enumeration, as hidapi reports it.
struct HidDeviceInfo {
    QByteArray path; // 8-bit device path
    QString serialNumber;
    QString manufacturer;
    QString product;
    // Where the device is plugged in (see device/readerplace.h); empty when
    // the access cannot tell.
    QString place{};
};

// An open HID device; only the access that opened it knows what it is.
struct HidHandle;

// Reading and closing the handles of an access whose cancelRead cannot wake
// a read that waits: plain functions of the handle alone, for a reading
// thread that goes on after the access is gone.
struct HidUnattendedRead {
    int (*readTimeout)(HidHandle *handle, unsigned char *data, size_t length, int milliseconds);
    void (*close)(HidHandle *handle);
};

// The program's whole use of hidapi, behind one seam so that a simulated
// reader can stand in for USB devices. The default is the real hidapi.
class HidAccess
{
public:
    virtual ~HidAccess() = default;
    virtual QVector<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) = 0;
    // Opens by vendor, product and serial number; null on failure.
    [[nodiscard]] virtual HidHandle *open(unsigned short vendorId, unsigned short productId,
                                          const QString &serialNumber) = 0;
    // Opens the device of one enumerated path, for readers that share a
    // serial number; null on failure, and where the access cannot.
    [[nodiscard]] virtual HidHandle *openPath(const QByteArray &path)
    {
        Q_UNUSED(path)
        return nullptr;
    }
    // Reads one input report, waiting at most `milliseconds` for it (0: only
    // what is already there; -1: until one comes). Returns the number of
    // bytes read, 0 when none came in time or the read was cancelled, -1 on
    // error (the device is gone). One thread may read while another writes.
    virtual int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                            int milliseconds) = 0;
    // Makes a readTimeout on the handle that waits in another thread return 0
    // soon, and every later one at once. Where unattendedRead() is null it
    // returns at once, and the reading thread can be stopped and joined
    // before close(). Never blocks.
    virtual void cancelRead(HidHandle *handle) = 0;
    // Null where cancelRead wakes a read that waits at once. Where it cannot
    // (hidapi's read waits until a report comes or its time runs out), the
    // functions a reading thread reads with: once its read is cancelled it is
    // not waited for, and it closes the handle itself when the read returns,
    // with neither the access nor anyone else waiting.
    virtual const HidUnattendedRead *unattendedRead() const { return nullptr; }
    // Returns the number of bytes written or -1.
    virtual int write(HidHandle *handle, const unsigned char *data, size_t length) = 0;
    virtual void close(HidHandle *handle) = 0;
};
