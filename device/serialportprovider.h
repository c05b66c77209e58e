#pragma once

#include <QList>
#include <QString>

// What the listing needs to know of one serial port.
struct SerialPortEntry {
    QString portName; // QSerialPortInfo::portName(), or a device path
    bool hasVendorIdentifier = false;
    quint16 vendorIdentifier = 0;
    bool hasProductIdentifier = false;
    quint16 productIdentifier = 0;
    QString serialNumber;
    // Where the port's device is plugged in (see device/readerplace.h); empty
    // when the provider cannot tell.
    QString place{};
};

// Lists serial ports. The default asks QSerialPortInfo; the simulator lists
// its pseudo-terminals with a reader's USB identity.
class SerialPortProvider
{
public:
    virtual ~SerialPortProvider() = default;
    virtual QList<SerialPortEntry> availablePorts() = 0;
};

class SystemSerialPortProvider : public SerialPortProvider
{
public:
    QList<SerialPortEntry> availablePorts() override;
};
