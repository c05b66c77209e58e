/*
 * Presents a set of simulated readers through the HidAccess interface. A handle given out is the
 * address of a private record cast to the opaque type; calls look it up in the list of open
 * handles before they use it, then forward to the record's reader. The lock is released before
 * reads and writes are forwarded, so a waiting read does not keep others from opening or closing
 * handles. Closing a handle and removing a reader share one clean-up, which frees a removed reader
 * once no handle refers to it.
 */
#include "sim/simulatedhidaccess.h"

#include <algorithm>

struct SimulatedHidAccess::Handle {
    SimulatedHidReader *reader;
    // Atomic because it is set while another thread's read looks at it. It is never cleared, so
    // after a cancel later reads on this handle no longer wait.
    std::atomic<bool> cancelled{false};
};

SimulatedHidAccess::SimulatedHidAccess() = default;
SimulatedHidAccess::~SimulatedHidAccess() = default;

SimulatedHidReader *SimulatedHidAccess::addReader(const QString &versionText,
                                                  const QString &serialNumber,
                                                  const QByteArray &path)
{
    ++addedCount;
    // The number counts readers with a path of their own too: after one added as "a", the next
    // without a path becomes "sim-hid-2".
    const QByteArray readerPath =
        path.isEmpty() ? "sim-hid-" + QByteArray::number(addedCount) : path;
    // Each reader is allocated separately, so pointers to it stay valid when the vector grows.
    ownedReaders.push_back(
        std::make_unique<SimulatedHidReader>(versionText, serialNumber, readerPath));
    return ownedReaders.back().get();
}

// The reader must belong to this access and not have been removed before. Unplugging comes first,
// so that a read waiting on it fails and its thread can go on to close the handle. The pointer may
// be dangling on return.
void SimulatedHidAccess::removeReader(SimulatedHidReader *reader)
{
    reader->unplug();
    const std::lock_guard<std::mutex> guard(lock);
    removedReaders.push_back(reader);
    freeRemovedLocked();
}

void SimulatedHidAccess::freeRemovedLocked()
{
    const auto isOpen = [this](const SimulatedHidReader *reader) {
        return std::any_of(handles.begin(), handles.end(),
                           [reader](const auto &own) { return own->reader == reader; });
    };
    for (auto it = removedReaders.begin(); it != removedReaders.end();) {
        SimulatedHidReader *reader = *it;
        if (isOpen(reader)) {
            ++it;
            continue;
        }
        // Dropped from this list before the owner frees it, so no pointer to a freed reader stays
        // behind.
        it = removedReaders.erase(it);
        ownedReaders.erase(std::find_if(ownedReaders.begin(), ownedReaders.end(),
                                        [reader](const auto &own) { return own.get() == reader; }));
    }
}

QList<SimulatedHidReader *> SimulatedHidAccess::readers() const
{
    QList<SimulatedHidReader *> list;
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto &reader : ownedReaders) {
        // Removed readers still open are left out; those merely unplugged stay in the list.
        if (std::find(removedReaders.begin(), removedReaders.end(), reader.get()) ==
            removedReaders.end())
            list.append(reader.get());
    }
    return list;
}

// The index runs over the owned readers, including removed ones still open, so it can differ from
// the position in readers().
SimulatedHidReader *SimulatedHidAccess::reader(int index) const
{
    if (index < 0 || index >= int(ownedReaders.size()))
        return nullptr;
    return ownedReaders[size_t(index)].get();
}

int SimulatedHidAccess::openHandles() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(handles.size());
}

// Compares addresses and never looks into the handle passed in, so null or an unknown handle gives
// null. The record is used after the lock is released, so the handle must not be closed meanwhile.
SimulatedHidAccess::Handle *SimulatedHidAccess::find(HidHandle *handle) const
{
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto &own : handles) {
        if (reinterpret_cast<HidHandle *>(own.get()) == handle)
            return own.get();
    }
    return nullptr;
}

SimulatedHidReader *SimulatedHidAccess::readerOf(HidHandle *handle) const
{
    const Handle *own = find(handle);
    return own ? own->reader : nullptr;
}

QVector<HidDeviceInfo> SimulatedHidAccess::enumerate(unsigned short vendorId,
                                                     unsigned short productId)
{
    QVector<HidDeviceInfo> list;
    for (const auto &reader : ownedReaders) {
        if (reader->isUnplugged())
            continue;
        // Like hidapi, 0 matches any vendor or product.
        if ((vendorId != 0 && reader->vendorId() != vendorId) ||
            (productId != 0 && reader->productId() != productId))
            continue;
        list.append({reader->path(), reader->serialNumber(), reader->manufacturer(),
                     reader->product(), reader->place()});
    }
    return list;
}

HidHandle *SimulatedHidAccess::open(unsigned short vendorId, unsigned short productId,
                                    const QString &serialNumber)
{
    for (const auto &reader : ownedReaders) {
        // All three must match exactly; 0 is no wildcard here as it is in enumerate().
        if (reader->isUnplugged() || reader->vendorId() != vendorId ||
            reader->productId() != productId || reader->serialNumber() != serialNumber)
            continue;
        const std::lock_guard<std::mutex> guard(lock);
        handles.push_back(std::make_unique<Handle>());
        handles.back()->reader = reader.get();
        return reinterpret_cast<HidHandle *>(handles.back().get());
    }
    return nullptr;
}

HidHandle *SimulatedHidAccess::openPath(const QByteArray &path)
{
    for (const auto &reader : ownedReaders) {
        if (reader->isUnplugged() || reader->path() != path)
            continue;
        const std::lock_guard<std::mutex> guard(lock);
        handles.push_back(std::make_unique<Handle>());
        handles.back()->reader = reader.get();
        return reinterpret_cast<HidHandle *>(handles.back().get());
    }
    return nullptr;
}

int SimulatedHidAccess::readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                                    int milliseconds)
{
    // The handle stays open while a read runs on it: it is closed only after
    // the reading thread has stopped.
    Handle *own = find(handle);
    return own ? own->reader->read(data, length, milliseconds, &own->cancelled) : -1;
}

void SimulatedHidAccess::cancelRead(HidHandle *handle)
{
    Handle *own = find(handle);
    if (!own)
        return;
    // The flag is set before the wake-up; the other way round a woken read could find it still
    // clear and wait again.
    own->cancelled.store(true);
    own->reader->wakeReads();
}

int SimulatedHidAccess::write(HidHandle *handle, const unsigned char *data, size_t length)
{
    Handle *own = find(handle);
    return own ? own->reader->write(data, length) : -1;
}

void SimulatedHidAccess::close(HidHandle *handle)
{
    const std::lock_guard<std::mutex> guard(lock);
    for (auto it = handles.begin(); it != handles.end(); ++it) {
        if (reinterpret_cast<HidHandle *>(it->get()) == handle) {
            // The record goes first, since while it is listed its reader counts as open and would
            // not be freed. An unknown handle changes nothing.
            handles.erase(it);
            freeRemovedLocked();
            return;
        }
    }
}
