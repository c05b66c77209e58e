/*
 * Finds the attached readers and decides which of them to offer. listReaderInterfaces() asks the
 * HID and the serial port seam in turn and gives one entry per interface, HID first, so a reader
 * with both shows up twice. readersToChoose() takes such a list and drops repeated serial numbers
 * within each transport. Each entry looked at while listing is traced with the verdict on it.
 */
#include "device/readerlisting.h"

#include "device/diagnostics.h"
#include "device/hidaccess.h"
#include "device/serialportprovider.h"

#include <QSet>

namespace
{
QString usbId(quint16 vendor, quint16 product)
{
    // Four hex digits each, filled up with zeros: 0x483 and 0xA26A give "0483:a26a".
    return QStringLiteral("%1:%2")
        .arg(vendor, 4, 16, QLatin1Char('0'))
        .arg(product, 4, 16, QLatin1Char('0'));
}

void traceHidEntry(const HidDeviceInfo &entry, const char *verdict)
{
    qCDebug(lcDiscovery).noquote()
        << "HID" << QString::fromLocal8Bit(entry.path) << "serial" << entry.serialNumber
        << "manufacturer" << entry.manufacturer << "product" << entry.product << "place"
        << entry.place << "-" << verdict;
}

void tracePort(const SerialPortEntry &port, const char *verdict)
{
    qCDebug(lcDiscovery).noquote()
        << "port" << port.portName << usbId(port.vendorIdentifier, port.productIdentifier)
        << "serial" << port.serialNumber << "place" << port.place << "-" << verdict;
}

void traceInterface(const ReaderId &id, const char *verdict)
{
    if (id.transport == ReaderTransport::Hid)
        qCDebug(lcDiscovery).noquote() << "HID" << QString::fromLocal8Bit(id.hidPath) << "serial"
                                       << id.serialNumber << "-" << verdict;
    else
        qCDebug(lcDiscovery).noquote()
            << "port" << id.portName << "serial" << id.serialNumber << "-" << verdict;
}
} // namespace

QList<ReaderId> listReaderInterfaces(HidAccess *hidAccess, SerialPortProvider *portProvider)
{
    QList<ReaderId> result;
    QSet<QByteArray> paths;
    const QVector<HidDeviceInfo> entries = hidAccess->enumerate(readerVendorId, readerProductId);
    qCDebug(lcDiscovery).noquote() << "listing readers:" << entries.size() << "HID devices"
                                   << usbId(readerVendorId, readerProductId);
    for (const HidDeviceInfo &entry : entries) {
        // The enumeration was narrowed by vendor and product id alone; the two texts must match
        // exactly as well, or another device with the same ids would be listed.
        if (entry.manufacturer != QLatin1String("Quentara") ||
            entry.product != QLatin1String("USB HID RFID")) {
            traceHidEntry(entry, "skipped: not a reader");
            continue;
        }
        // Repeats are told by path, not by serial number: two readers that share a serial number
        // both stay in this list, while a second entry for the same path is dropped.
        if (paths.contains(entry.path)) {
            traceHidEntry(entry, "skipped: path listed already");
            continue;
        }
        traceHidEntry(entry, "listed");
        paths.insert(entry.path);
        ReaderId id = ReaderId::hid(entry.serialNumber, entry.path);
        // The address stands in where the place is unknown. It is worked out from the id, so the
        // id has to be built first.
        id.place = entry.place.isEmpty() ? readerAddress(id) : entry.place;
        result.append(id);
    }

    const QList<SerialPortEntry> ports = portProvider->availablePorts();
    qCDebug(lcDiscovery) << "listing readers:" << ports.size() << "serial ports";
    for (const SerialPortEntry &port : ports) {
        // Left out by name before the ids are looked at, so a reader on COM1 is not listed either.
        if (port.portName == QLatin1String("COM1")) {
            tracePort(port, "skipped: COM1");
            continue;
        }
        if (port.vendorIdentifier != readerVendorId || port.productIdentifier != readerProductId) {
            tracePort(port, "skipped: not a reader");
            continue;
        }
        tracePort(port, "listed");
        ReaderId id = ReaderId::port(port.portName, port.serialNumber);
        id.place = port.place.isEmpty() ? readerAddress(id) : port.place;
        result.append(id);
    }
    return result;
}

// Keeps the order of the input and the first entry of each serial number. HID "A", HID "A" and
// port "A" come out as HID "A" and port "A".
QList<ReaderId> readersToChoose(const QList<ReaderId> &interfaces)
{
    QList<ReaderId> result;
    // Serial numbers offered so far, per transport; the empty one counts
    // over HID, so at most one HID reader without a serial number.
    QSet<QString> seen[2];
    for (const ReaderId &id : interfaces) {
        const bool hid = id.transport == ReaderTransport::Hid;
        // Ports without a serial number are all kept, since nothing shows them to be the same
        // reader. Two such ports and two such HID entries give three results: both ports and the
        // first HID entry.
        if (!hid && id.serialNumber.isEmpty()) {
            result.append(id);
            continue;
        }
        // A reference, so that the insert below lands in the set of this transport and not in a
        // copy.
        QSet<QString> &seenHere = seen[hid ? 0 : 1];
        if (seenHere.contains(id.serialNumber)) {
            traceInterface(id, "not offered: serial number listed already");
            continue;
        }
        seenHere.insert(id.serialNumber);
        result.append(id);
    }
    return result;
}
