#include "device/readerlisting.h"

#include "device/devicename.h"
#include "device/diagnostics.h"
#include "device/hidaccess.h"
#include "device/serialportprovider.h"

#include <QSet>

namespace
{
QString usbId(quint16 vendor, quint16 product)
{
    return QStringLiteral("%1:%2")
        .arg(vendor, 4, 16, QLatin1Char('0'))
        .arg(product, 4, 16, QLatin1Char('0'));
}

void traceHidEntry(const HidDeviceInfo &entry, const char *verdict)
{
    qCDebug(lcDiscovery).noquote()
        << "HID" << QString::fromLocal8Bit(entry.path) << "serial" << entry.serialNumber
        << "manufacturer" << entry.manufacturer << "product" << entry.product << "-" << verdict;
}

void tracePort(const SerialPortEntry &port, const char *verdict)
{
    qCDebug(lcDiscovery).noquote()
        << "port" << port.portName << usbId(port.vendorIdentifier, port.productIdentifier)
        << "serial" << port.serialNumber << "-" << verdict;
}
} // namespace

QStringList listReaders(HidAccess *hidAccess, SerialPortProvider *portProvider)
{
    QStringList result;
    QSet<QString> seen;

    const QVector<HidDeviceInfo> entries = hidAccess->enumerate(readerVendorId, readerProductId);
    qCDebug(lcDiscovery).noquote() << "listing readers:" << entries.size() << "HID devices"
                                   << usbId(readerVendorId, readerProductId);
    for (const HidDeviceInfo &entry : entries) {
        if (entry.manufacturer != QLatin1String("Quentara") ||
            entry.product != QLatin1String("USB HID RFID")) {
            traceHidEntry(entry, "skipped: not a reader");
            continue;
        }
        // A reader enumerated once per top-level collection is listed once;
        // the empty serial counts too, so at most one reader without one.
        if (seen.contains(entry.serialNumber)) {
            traceHidEntry(entry, "skipped: serial number listed already");
            continue;
        }
        traceHidEntry(entry, "listed");
        result.append(hidDisplayName(entry.serialNumber, entry.path));
        seen.insert(entry.serialNumber);
    }

    // A reader with both interfaces is listed once per transport.
    seen.clear();
    const QList<SerialPortEntry> ports = portProvider->availablePorts();
    qCDebug(lcDiscovery) << "listing readers:" << ports.size() << "serial ports";
    for (const SerialPortEntry &port : ports) {
        if (port.portName == QLatin1String("COM1")) {
            tracePort(port, "skipped: COM1");
            continue;
        }
        if (port.vendorIdentifier != readerVendorId || port.productIdentifier != readerProductId) {
            tracePort(port, "skipped: not a reader");
            continue;
        }
        if (port.serialNumber.isEmpty()) {
            tracePort(port, "listed");
            result.append(cdcDisplayName(QString(), port.portName));
            continue;
        }
        if (seen.contains(port.serialNumber)) {
            tracePort(port, "skipped: serial number listed already");
            continue;
        }
        tracePort(port, "listed");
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
    qCDebug(lcDiscovery).noquote() << "listing readers:" << entries.size() << "HID devices"
                                   << usbId(readerVendorId, readerProductId);
    for (const HidDeviceInfo &entry : entries) {
        if (entry.manufacturer != QLatin1String("Quentara") ||
            entry.product != QLatin1String("USB HID RFID") || paths.contains(entry.path)) {
            traceHidEntry(entry, "skipped: not a reader, or its path listed already");
            continue;
        }
        traceHidEntry(entry, "listed");
        paths.insert(entry.path);
        const QString name = hidDisplayName(entry.serialNumber, entry.path);
        ParsedDisplayName parsed;
        parseDisplayName(name, &parsed);
        result.append({name, entry.serialNumber, true, parsed.address});
    }
    const QList<SerialPortEntry> ports = portProvider->availablePorts();
    qCDebug(lcDiscovery) << "listing readers:" << ports.size() << "serial ports";
    for (const SerialPortEntry &port : ports) {
        if (port.portName == QLatin1String("COM1") || port.vendorIdentifier != readerVendorId ||
            port.productIdentifier != readerProductId) {
            tracePort(port, "skipped: COM1, or not a reader");
            continue;
        }
        tracePort(port, "listed");
        result.append({cdcDisplayName(port.serialNumber, port.portName), port.serialNumber, false,
                       port.portName});
    }
    return result;
}
