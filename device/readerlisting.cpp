#include "device/readerlisting.h"

#include "device/devicename.h"
#include "device/hidaccess.h"
#include "device/serialportprovider.h"

#include <QSet>

QStringList listReaders(HidAccess *hidAccess, SerialPortProvider *portProvider)
{
    QStringList result;
    QSet<QString> seen;

    const QVector<HidDeviceInfo> entries = hidAccess->enumerate(readerVendorId, readerProductId);
    for (const HidDeviceInfo &entry : entries) {
        if (entry.manufacturer != QLatin1String("Quentara") ||
            entry.product != QLatin1String("USB HID RFID"))
            continue;
        // A reader enumerated once per top-level collection is listed once;
        // the empty serial counts too, so at most one reader without one.
        if (seen.contains(entry.serialNumber))
            continue;
        result.append(hidDisplayName(entry.serialNumber, entry.path));
        seen.insert(entry.serialNumber);
    }

    // A reader with both interfaces is listed once per transport.
    seen.clear();
    const QList<SerialPortEntry> ports = portProvider->availablePorts();
    for (const SerialPortEntry &port : ports) {
        if (port.portName == QLatin1String("COM1"))
            continue;
        if (port.vendorIdentifier != readerVendorId || port.productIdentifier != readerProductId)
            continue;
        if (port.serialNumber.isEmpty()) {
            result.append(cdcDisplayName(QString(), port.portName));
            continue;
        }
        if (seen.contains(port.serialNumber))
            continue;
        result.append(cdcDisplayName(port.serialNumber, port.portName));
        seen.insert(port.serialNumber);
    }
    return result;
}

QList<ReaderEntry> listReaderEntries(HidAccess *hidAccess, SerialPortProvider *portProvider)
{
    QList<ReaderEntry> result;
    QSet<QByteArray> paths;
    const QVector<HidDeviceInfo> entries = hidAccess->enumerate(readerVendorId, readerProductId);
    for (const HidDeviceInfo &entry : entries) {
        if (entry.manufacturer != QLatin1String("Quentara") ||
            entry.product != QLatin1String("USB HID RFID") || paths.contains(entry.path))
            continue;
        paths.insert(entry.path);
        const QString name = hidDisplayName(entry.serialNumber, entry.path);
        ParsedDisplayName parsed;
        parseDisplayName(name, &parsed);
        result.append({name, entry.serialNumber, true, parsed.address});
    }
    const QList<SerialPortEntry> ports = portProvider->availablePorts();
    for (const SerialPortEntry &port : ports) {
        if (port.portName == QLatin1String("COM1") || port.vendorIdentifier != readerVendorId ||
            port.productIdentifier != readerProductId)
            continue;
        result.append({cdcDisplayName(port.serialNumber, port.portName), port.serialNumber, false,
                       port.portName});
    }
    return result;
}
