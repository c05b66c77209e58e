// The link of a reader session: opening the reader, the HID poll and reply
// countdown, the AT reply timer, unplugging, and the start of each sequence.
#include "device/readersession.h"

#include "device/devicename.h"
#include "device/hidapiaccess.h"
#include "device/readerlisting.h"
#include "protocol/firmwareversion.h"
#include "protocol/hidreport.h"
#include "protocol/settingsstore.h"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTimer>

namespace
{
constexpr int hidPollPeriodMs = 50;
constexpr quint8 replyReportId = 2;
// HID command codes sent when a sequence starts; every other command is sent
// by the reply handler.
constexpr quint8 versionCommand = 0x01;
constexpr quint8 upgradeCommand = 0x81;
} // namespace

ReaderSession::ReaderSession(SettingsStore *store, QObject *parent)
    : QObject(parent), store(store), serial(new QSerialPort(this)), replyTimer(new QTimer(this)),
      ownHidAccess(new HidapiAccess), hidAccess(ownHidAccess.get())
{
    replyTimer->setSingleShot(true);
    replyTimer->setInterval(atReplyTimeoutMs);
    connect(replyTimer, &QTimer::timeout, this, &ReaderSession::uart_nack);
    connect(serial, &QSerialPort::readyRead, this, &ReaderSession::uart_readyRead);
    connect(serial, &QSerialPort::errorOccurred, this, &ReaderSession::uart_error);
}

ReaderSession::~ReaderSession()
{
    if (pollTimerId > 0)
        killTimer(pollTimerId);
    if (hid) {
        hidAccess->close(hid);
        hid = nullptr;
    }
}

void ReaderSession::setHidAccess(HidAccess *access)
{
    hidAccess = access;
}

bool ReaderSession::isConnected() const
{
    return (transport == Hid && hid) || (transport == CdcAt && serial->isOpen());
}

bool ReaderSession::open(const QString &displayName)
{
    if (hid) {
        hidAccess->close(hid);
        hid = nullptr;
    }

    ParsedDisplayName parsed;
    if (!parseDisplayName(displayName, &parsed))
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
        if (pollTimerId <= 0)
            pollTimerId = startTimer(hidPollPeriodMs, Qt::CoarseTimer);
        return true;
    }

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
    return true;
}

bool ReaderSession::startRead()
{
    if (!isConnected())
        return false;
    // The version stays in force until the reply replaces it.
    versionText.clear();
    store->setAvailable(Setting::UltralightKey, false);
    store->setText(Setting::UltralightKey, QString());
    writeFlag = 0;
    if (transport == CdcAt) {
        startAtRead();
    } else {
        replaceHidSequence();
        sendReport(versionCommand, QByteArray());
    }
    return true;
}

bool ReaderSession::startWrite()
{
    if (!isConnected())
        return false;
    if (!legacyFormat) {
        // The reader stores one byte per character.
        const int limit = maxFormatLength(version);
        if (store->text(Setting::FormatLine).toLatin1().size() > limit) {
            emit warning(QCoreApplication::translate("TAVRIXConfig", "Output Format"),
                         QCoreApplication::translate("TAVRIXConfig",
                                                     "The format line is too long. Maximum "
                                                     "allowed length is %1 characters.")
                             .arg(limit));
            return false;
        }
    }
    // A refused CDC-AT Write puts the flag back.
    writeFlag = 1;
    if (transport == CdcAt)
        return startAtWrite();
    replaceHidSequence();
    sendReport(versionCommand, QByteArray());
    return true;
}

bool ReaderSession::startUpgrade()
{
    if (transport == CdcAt && serial->isOpen())
        uart_send(QStringLiteral("+X"));
    else if (transport == Hid && hid)
        sendReport(upgradeCommand, QByteArray());
    else
        return false;
    return true;
}

void ReaderSession::setVersion(const QVersionNumber &number, const QString &text)
{
    version = number;
    versionText = text;
    legacyFormat = usesLegacyFormat(version);
    emit versionChanged();
}

void ReaderSession::finishRead()
{
    opState = idle;
    emit statusMessage(QCoreApplication::translate("TAVRIXConfig", "Config read"), 0);
    emit sequenceFinished(Outcome::ReadDone);
}

void ReaderSession::timerEvent(QTimerEvent *)
{
    if (!hid)
        return;
    const int result = hidAccess->read(hid, inReport, sizeof inReport);
    if (result < 0) {
        hidAccess->close(hid);
        hid = nullptr;
        reportLinkLost(QCoreApplication::translate("TAVRIXConfig", "Device communication error"));
        return;
    }
    // A reply to a replaced sequence counts as no reply for the new one.
    if (result > 0 && inReport[0] == replyReportId && !takeStaleHidReply(inReport[1])) {
        hidReplyCountdown = 0;
        processReport(inReport[1], hidReplyStatus(inReport), inReport + 6);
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

void ReaderSession::uart_nack()
{
    reportLinkLost(QCoreApplication::translate("TAVRIXConfig", "The device is not responding"));
}

void ReaderSession::uart_error(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::WriteError && error != QSerialPort::ReadError &&
        error != QSerialPort::ResourceError)
        return;
    serial->close();
    replyTimer->stop();
    reportLinkLost(QCoreApplication::translate("TAVRIXConfig", "The device has been disconnected"));
}

void ReaderSession::reportLinkLost(const QString &text)
{
    // Replies still arriving while the first report is being handled must
    // not report a second loss.
    if (linkLostReported)
        return;
    linkLostReported = true;
    emit linkLost(text);
}
