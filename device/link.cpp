// Reader listing, opening and link supervision of the main window.
#include "ui/tavrixconfig.h"

#include "device/devicename.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSet>
#include <QSignalBlocker>

namespace
{
constexpr unsigned short readerVendorId = 0x0483;
constexpr unsigned short readerProductId = 0xA26A;
constexpr int hidPollPeriodMs = 50;
constexpr quint8 replyReportId = 2;
} // namespace

QStringList TAVRIXConfig::enumerateDevices()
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

bool TAVRIXConfig::connectDevice(const QString &name)
{
    if (hid) {
        hidAccess->close(hid);
        hid = nullptr;
    }

    ParsedDisplayName parsed;
    if (!parseDisplayName(name, &parsed))
        return false;

    if (parsed.transport == QLatin1String("HID")) {
        // HID readers are opened by serial number; the path is only shown.
        if (parsed.serial.isEmpty() || parsed.serial == serialPlaceholder)
            return false;
        hid = hidAccess->open(readerVendorId, readerProductId, parsed.serial);
        if (!hid)
            return false;
        hidAccess->setNonBlocking(hid, 1);
        transport = Hid;
        pollTimerId = startTimer(hidPollPeriodMs, Qt::CoarseTimer);
        on_actionRead_triggered();
        return true;
    }

    {
        // No error or ready-read notification while the port is being set up.
        const QSignalBlocker blocker(serial);
        serial->close();
        serial->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
        serial->setPortName(parsed.address);
        if (!serial->open(QIODevice::ReadWrite))
            return false;
        // Sent directly: no reply is awaited for it.
        serial->write("ATH\r", 4);
        serial->flush();
        atHangUpAnswerDue = true;
        transport = CdcAt;
    }
    on_actionRead_triggered();
    return true;
}

void TAVRIXConfig::timerEvent(QTimerEvent *)
{
    if (!hid)
        return;
    const int result = hidAccess->read(hid, inReport, sizeof inReport);
    if (result < 0) {
        hidAccess->close(hid);
        hid = nullptr;
        showFatal(tr("Device communication error"));
        return;
    }
    // A reply to a replaced sequence counts as no reply for the new one.
    if (result > 0 && inReport[0] == replyReportId && !takeStaleHidReply(inReport[1])) {
        hidReplyCountdown = 0;
        const quint32 status = quint32(inReport[2]) | quint32(inReport[3]) << 8 |
                               quint32(inReport[4]) << 16 | quint32(inReport[5]) << 24;
        processReport(inReport[1], status, inReport + 6);
        return;
    }
    // No report, one with a foreign id or a stale reply: the reader has one
    // tick less to answer.
    if (hidReplyCountdown != 0) {
        --hidReplyCountdown;
        if (hidReplyCountdown == 0)
            uart_nack();
    }
}

void TAVRIXConfig::uart_nack()
{
    showFatal(tr("The device is not responding"));
}

void TAVRIXConfig::uart_error(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::WriteError && error != QSerialPort::ReadError &&
        error != QSerialPort::ResourceError)
        return;
    serial->close();
    replyTimer->stop();
    showFatal(tr("The device has been disconnected"));
}

void TAVRIXConfig::showFatal(const QString &text)
{
    if (fatalShown)
        return;
    fatalShown = true;
    QMessageBox::critical(this, tr("TAVRIX Config"), text);
    QCoreApplication::quit();
}
