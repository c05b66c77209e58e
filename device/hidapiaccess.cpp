/*
 * Lists, opens, reads and writes HID devices through hidapi. Opening wraps the hidapi device in a
 * HidHandle, which carries the cancel flag that cancelRead() shares with a read running in another
 * thread. Reading and closing need nothing but that handle, so the same two functions serve the
 * access itself and a thread that outlives it.
 */
#include "device/hidapiaccess.h"

#include "device/readerplace.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <atomic>
#include <hidapi.h>
#include <string>

// What a handle of this access stands for: the hidapi device and whether its
// reads have been cancelled.
struct HidHandle {
    hid_device *device;
    // Atomic because one thread sets it while another reads it. Nothing clears it, so a cancelled
    // handle stays cancelled until it is closed.
    std::atomic<bool> cancelled{false};
};

namespace
{
// The longest a cancelled read goes on waiting, which nobody waits for.
constexpr int readSliceMs = 1000;

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

HidHandle *wrap(hid_device *device)
{
    return device ? new HidHandle{device} : nullptr;
}

// The handle alone: a cancelled read may return after its access has gone.
int readSlices(HidHandle *handle, unsigned char *data, size_t length, int milliseconds)
{
    const QDeadlineTimer deadline = milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                     : QDeadlineTimer(qint64(milliseconds));
    while (!handle->cancelled.load()) {
        const qint64 left = deadline.remainingTime();
        // An endless deadline reports -1 left and gets full slices. A wait of 2500 ms is cut into
        // slices of 1000, 1000 and about 500 ms.
        const int slice = int(left < 0 ? readSliceMs : std::min<qint64>(left, readSliceMs));
        const int result = hid_read_timeout(handle->device, data, length, slice);
        // Bytes read and the error -1 both end the loop at once; 0 means an empty slice and ends
        // it only when the time is up. With 0 milliseconds hidapi is thus still asked once.
        if (result != 0 || deadline.hasExpired())
            return result;
    }
    return 0;
}

// Frees the handle as well as the device, so it must run once per handle, and no read or
// cancelRead() may use the handle afterwards.
void closeHandle(HidHandle *handle)
{
    hid_close(handle->device);
    delete handle;
}

const HidUnattendedRead unattended{&readSlices, &closeHandle};
} // namespace

QVector<HidDeviceInfo> HidapiAccess::enumerate(unsigned short vendorId, unsigned short productId)
{
    QVector<HidDeviceInfo> result;
    hid_device_info *first = hid_enumerate(vendorId, productId);
    for (hid_device_info *entry = first; entry; entry = entry->next) {
        HidDeviceInfo info;
        // The texts are copied into Qt types here because hid_free_enumeration() below releases
        // the entries they belong to.
        info.path = QByteArray(entry->path ? entry->path : "");
        info.serialNumber = fromWide(entry->serial_number);
        info.manufacturer = fromWide(entry->manufacturer_string);
        info.product = fromWide(entry->product_string);
        // On Linux the path is the hidraw node.
        info.place = devicePlace(QString::fromLocal8Bit(info.path));
        result.append(info);
    }
    hid_free_enumeration(first);
    return result;
}

HidHandle *HidapiAccess::open(unsigned short vendorId, unsigned short productId,
                              const QString &serialNumber)
{
    // A named variable keeps the buffer behind c_str() alive during the call.
    const std::wstring serial = serialNumber.toStdWString();
    return wrap(hid_open(vendorId, productId, serial.c_str()));
}

HidHandle *HidapiAccess::openPath(const QByteArray &path)
{
    return wrap(hid_open_path(path.constData()));
}

int HidapiAccess::readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                              int milliseconds)
{
    return readSlices(handle, data, length, milliseconds);
}

void HidapiAccess::cancelRead(HidHandle *handle)
{
    handle->cancelled.store(true);
}

int HidapiAccess::write(HidHandle *handle, const unsigned char *data, size_t length)
{
    return hid_write(handle->device, data, length);
}

const HidUnattendedRead *HidapiAccess::unattendedRead() const
{
    return &unattended;
}

void HidapiAccess::close(HidHandle *handle)
{
    closeHandle(handle);
}
