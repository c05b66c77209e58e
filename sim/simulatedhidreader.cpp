#include "sim/simulatedhidreader.h"

#include <algorithm>
#include <cstring>

SimulatedHidReader::SimulatedHidReader(const QString &versionText, const QString &serialNumber,
                                       const QByteArray &path)
    : m_model(versionText, serialNumber, ReaderTransport::Hid), m_personality(&m_model),
      m_path(path), m_manufacturer(QStringLiteral("Quentara")),
      m_product(QStringLiteral("USB HID RFID"))
{
}

void SimulatedHidReader::setUsbIds(unsigned short vendorId, unsigned short productId)
{
    m_vendorId = vendorId;
    m_productId = productId;
}

QList<quint8> SimulatedHidReader::receivedCommands() const
{
    QList<quint8> codes;
    for (const QByteArray &report : m_received) {
        if (report.size() >= 2 && quint8(report.at(0)) == HidPersonality::ReportId)
            codes.append(quint8(report.at(1)));
    }
    return codes;
}

void SimulatedHidReader::clearLog()
{
    m_received.clear();
    m_sent.clear();
}

void SimulatedHidReader::queueReport(const QByteArray &report, int delayTicks, int delayMs)
{
    m_outgoing.append({report, delayTicks, QDeadlineTimer(std::max(0, delayMs))});
}

int SimulatedHidReader::write(const unsigned char *data, size_t length)
{
    if (m_unplugged)
        return -1;
    const QByteArray report(reinterpret_cast<const char *>(data), int(length));
    m_received.append(report);
    if (report.size() < 2 || quint8(report.at(0)) != HidPersonality::ReportId)
        return int(length);

    const quint8 code = quint8(report.at(1));
    ++m_commands;
    if (m_faults.unplugAfter >= 0 && m_commands > m_faults.unplugAfter) {
        unplug();
        return -1;
    }
    if (m_faults.silentAfter >= 0 && m_commands > m_faults.silentAfter)
        return int(length);
    if (m_faults.silentHidCommand == code)
        return int(length);

    // A forgetful reader answers as if it had taken the value.
    const ReaderSettings before = m_model.settings();
    const QByteArray reply = m_personality.answer(report, m_faults);
    if (m_faults.forgetHidCommand == code)
        m_model.setSettings(before);
    if (reply.isEmpty())
        return int(length);
    const bool late = m_faults.lateHidCommand < 0 || m_faults.lateHidCommand == code;
    int delay = late ? std::max(0, m_faults.lateTicks) : 0;
    int delayMs = late ? m_faults.lateMs : 0;
    for (int i = 0; i < m_faults.foreignReports; ++i) {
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
    if (m_unplugged)
        return -1;
    if (m_outgoing.isEmpty())
        return 0;
    Outgoing &next = m_outgoing.first();
    if (!next.due.hasExpired())
        return 0;
    if (next.delayTicks > 0) {
        --next.delayTicks;
        return 0;
    }
    const QByteArray report = m_outgoing.takeFirst().report;
    m_sent.append(report);
    const size_t count = std::min(length, size_t(report.size()));
    std::memcpy(data, report.constData(), count);
    return int(count);
}
