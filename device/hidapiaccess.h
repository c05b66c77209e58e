#pragma once

#include "device/hidaccess.h"

// HidAccess over the hidapi library.
class HidapiAccess : public HidAccess
{
public:
    QVector<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override;
    HidHandle *open(unsigned short vendorId, unsigned short productId,
                    const QString &serialNumber) override;
    HidHandle *openPath(const QByteArray &path) override;
    int setNonBlocking(HidHandle *handle, int nonBlock) override;
    int read(HidHandle *handle, unsigned char *data, size_t length) override;
    int write(HidHandle *handle, const unsigned char *data, size_t length) override;
    void close(HidHandle *handle) override;
};
