#pragma once

#include "device/hidaccess.h"

// HidAccess over the hidapi library. hidapi cannot wake a read that waits,
// so a read waits in slices of at most a second and looks between them
// whether it has been cancelled. A cancelled read is not waited for: its
// thread closes the device when the slice ends (unattendedRead()), so the
// slice only bounds how long a closed device stays open, and the reading
// thread of an idle reader wakes once a second. An unplugged reader ends the
// read at once.
class HidapiAccess : public HidAccess
{
public:
    QVector<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override;
    [[nodiscard]] HidHandle *open(unsigned short vendorId, unsigned short productId,
                                  const QString &serialNumber) override;
    [[nodiscard]] HidHandle *openPath(const QByteArray &path) override;
    int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                    int milliseconds) override;
    void cancelRead(HidHandle *handle) override;
    const HidUnattendedRead *unattendedRead() const override;
    int write(HidHandle *handle, const unsigned char *data, size_t length) override;
    void close(HidHandle *handle) override;
};
