#include "device/hidapiaccess.h"

#include <hidapi.h>
#include <string>

namespace
{
hid_device *toHid(HidHandle *handle)
{
    return reinterpret_cast<hid_device *>(handle);
}

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}
} // namespace

QVector<HidDeviceInfo> HidapiAccess::enumerate(unsigned short vendorId, unsigned short productId)
{
    QVector<HidDeviceInfo> result;
    hid_device_info *first = hid_enumerate(vendorId, productId);
    for (hid_device_info *entry = first; entry; entry = entry->next) {
        HidDeviceInfo info;
        info.path = QByteArray(entry->path ? entry->path : "");
        info.serialNumber = fromWide(entry->serial_number);
        info.manufacturer = fromWide(entry->manufacturer_string);
        info.product = fromWide(entry->product_string);
        result.append(info);
    }
    hid_free_enumeration(first);
    return result;
}

HidHandle *HidapiAccess::open(unsigned short vendorId, unsigned short productId,
                              const QString &serialNumber)
{
    const std::wstring serial = serialNumber.toStdWString();
    return reinterpret_cast<HidHandle *>(hid_open(vendorId, productId, serial.c_str()));
}

HidHandle *HidapiAccess::openPath(const QByteArray &path)
{
    return reinterpret_cast<HidHandle *>(hid_open_path(path.constData()));
}

int HidapiAccess::setNonBlocking(HidHandle *handle, int nonBlock)
{
    return hid_set_nonblocking(toHid(handle), nonBlock);
}

int HidapiAccess::read(HidHandle *handle, unsigned char *data, size_t length)
{
    return hid_read(toHid(handle), data, length);
}

int HidapiAccess::write(HidHandle *handle, const unsigned char *data, size_t length)
{
    return hid_write(toHid(handle), data, length);
}

void HidapiAccess::close(HidHandle *handle)
{
    hid_close(toHid(handle));
}
