#pragma once

#include "device/hidaccess.h"

// HidAccess over the hidapi library. hidapi cannot wake a read that waits,
// so a read waits in slices of at most 100 ms and looks between them whether
// it has been cancelled.
class HidapiAccess : public HidAccess
{
public:
    QVector<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override;
    HidHandle *open(unsigned short vendorId, unsigned short productId,
                    const QString &serialNumber) override;
    HidHandle *openPath(const QByteArray &path) override;
    int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                    int milliseconds) override;
    void cancelRead(HidHandle *handle) override;
    int write(HidHandle *handle, const unsigned char *data, size_t length) override;
    void close(HidHandle *handle) override;
};
