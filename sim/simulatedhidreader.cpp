#include "sim/simulatedhidreader.h"

#include <algorithm>
#include <cstring>

SimulatedHidReader::SimulatedHidReader(const QString &versionText, const QString &serialNumber,
                                       const QByteArray &path)
    : firmware(versionText, serialNumber, ReaderTransport::Hid), personality(&firmware),
      devicePath(path), manufacturerName(QStringLiteral("Quentara")),
      productName(QStringLiteral("USB HID RFID"))
{
}

void SimulatedHidReader::setUsbIds(unsigned short vendorId, unsigned short productId)
{
    usbVendorId = vendorId;
    usbProductId = productId;
}

QList<quint8> SimulatedHidReader::receivedCommands() const
{
    QList<quint8> codes;
    for (const QByteArray &report : received) {
        if (report.size() >= 2 && quint8(report.at(0)) == HidPersonality::ReportId)
            codes.append(quint8(report.at(1)));
    }
    return codes;
}

void SimulatedHidReader::clearLog()
{
    received.clear();
    sent.clear();
}

void SimulatedHidReader::queueReport(const QByteArray &report, int delayTicks, int delayMs)
{
    outgoing.append({report, delayTicks, QDeadlineTimer(std::max(0, delayMs))});
}

int SimulatedHidReader::write(const unsigned char *data, size_t length)
{
    if (unplugged)
        return -1;
    const QByteArray report(reinterpret_cast<const char *>(data), int(length));
    received.append(report);
    if (report.size() < 2 || quint8(report.at(0)) != HidPersonality::ReportId)
        return int(length);

    const quint8 code = quint8(report.at(1));
    ++commandCount;
    if (misbehaviour.unplugAfter >= 0 && commandCount > misbehaviour.unplugAfter) {
        unplug();
        return -1;
    }
    if (misbehaviour.silentAfter >= 0 && commandCount > misbehaviour.silentAfter)
        return int(length);
    if (misbehaviour.silentHidCommand == code)
        return int(length);

    // A forgetful reader answers as if it had taken the value.
    const ReaderSettings before = firmware.settings();
    const QByteArray reply = personality.answer(report, misbehaviour);
    if (misbehaviour.forgetHidCommand == code)
        firmware.setSettings(before);
    if (reply.isEmpty())
        return int(length);
    const bool late = misbehaviour.lateHidCommand < 0 || misbehaviour.lateHidCommand == code;
    int delay = late ? std::max(0, misbehaviour.lateTicks) : 0;
    int delayMs = late ? misbehaviour.lateMs : 0;
    for (int i = 0; i < misbehaviour.foreignReports; ++i) {
        QByteArray foreign(HidPersonality::ReportSize, '\0');
        foreign[0] = 0x01;
        foreign[1] = char(code);
        queueReport(foreign, delay, delayMs);
        delay = 0;
    }
    queueReport(reply, delay, delayMs);
    return int(length);
}

int SimulatedHidReader::read(unsigned char *data, size_t length)
{
    if (unplugged)
        return -1;
    if (outgoing.isEmpty())
        return 0;
    Outgoing &next = outgoing.first();
    if (!next.due.hasExpired())
        return 0;
    if (next.delayTicks > 0) {
        --next.delayTicks;
        return 0;
    }
    const QByteArray report = outgoing.takeFirst().report;
    sent.append(report);
    const size_t count = std::min(length, size_t(report.size()));
    std::memcpy(data, report.constData(), count);
    return int(count);
}
