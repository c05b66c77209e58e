/*
 * Copies what QSerialPortInfo reports into plain entries, in its order and with no port filtered
 * out.
 */
#include "device/serialportprovider.h"

#include "device/readerplace.h"

#include <QSerialPortInfo>

QList<SerialPortEntry> SystemSerialPortProvider::availablePorts()
{
    QList<SerialPortEntry> result;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        SerialPortEntry entry;
        entry.portName = info.portName();
        entry.hasVendorIdentifier = info.hasVendorIdentifier();
        // An absent identifier reads as 0, so the flag above must be checked before the number is
        // used.
        entry.vendorIdentifier = info.vendorIdentifier();
        entry.hasProductIdentifier = info.hasProductIdentifier();
        entry.productIdentifier = info.productIdentifier();
        entry.serialNumber = info.serialNumber();
        // Without a USB port path the place is the system location itself.
        entry.place = devicePlace(info.systemLocation());
        result.append(entry);
    }
    return result;
}
