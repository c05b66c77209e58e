// The link of a reader session: opening the reader, its HID reader thread and
// reply deadline, the AT reply timer, unplugging, and the start of each
// sequence.
#include "engine/readersession.h"

#include "core/firmwareversion.h"
#include "core/readerconfig.h"
#include "core/settingsstore.h"
#include "core/settingtable.h"
#include "device/diagnostics.h"
#include "device/hidapiaccess.h"
#include "device/readerlisting.h"
#include "engine/enginelog.h"
#include "engine/hidexchange.h"
#include "engine/hidreadthread.h"
#include "protocol/hidreport.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cstring>

// A Write's values as they were when it started; the replies it gets still
// go to the session's store, so the form shows what the reader echoed.
class ReaderSession::SnapshotStore : public SettingsStore
{
public:
    explicit SnapshotStore(SettingsStore *target) : target(target) {}

    bool flag(Setting setting) const override { return values.flag(setting); }
    void setFlag(Setting setting, bool on) override { target->setFlag(setting, on); }
    int number(Setting setting) const override { return values.number(setting); }
    void setNumber(Setting setting, int value) override { target->setNumber(setting, value); }
    QString text(Setting setting) const override { return values.text(setting); }
    void setText(Setting setting, const QString &text) override { target->setText(setting, text); }
    void setAvailable(Setting setting, bool available) override
    {
        target->setAvailable(setting, available);
    }

    ReaderConfig values;

private:
    SettingsStore *target;
};

// A Read's replies go on to the store they are for, and are kept as they come:
// the Read's result when it ends.
class ReaderSession::ReadStore : public SettingsStore
{
public:
    bool flag(Setting setting) const override { return target->flag(setting); }
    void setFlag(Setting setting, bool on) override
    {
        values.setFlag(setting, on);
        target->setFlag(setting, on);
    }
    int number(Setting setting) const override { return target->number(setting); }
    void setNumber(Setting setting, int value) override
    {
        values.setNumber(setting, value);
        target->setNumber(setting, value);
    }
    QString text(Setting setting) const override { return target->text(setting); }
    void setText(Setting setting, const QString &text) override
    {
        values.setText(setting, text);
        target->setText(setting, text);
    }
    void setAvailable(Setting setting, bool available) override
    {
        target->setAvailable(setting, available);
    }

    SettingsStore *target = nullptr;
    ReaderConfig values;
};

ReaderSession::ReaderSession(SettingsStore *store, QObject *parent)
    : QObject(parent), store(store), ownStore(store), writeSnapshotStore(new SnapshotStore(store)),
      readStore(new ReadStore), serial(new QSerialPort(this)), hidReplyTimer(new QTimer(this)),
      replyTimer(new QTimer(this)), hidx(new HidExchange(this)), at(new AtExchange(this)),
      ownHidAccess(new HidapiAccess), hidAccess(ownHidAccess.get())
{
    qRegisterMetaType<EngineEvent>();
    hidReplyTimer->setSingleShot(true);
    hidReplyTimer->setTimerType(Qt::PreciseTimer);
    connect(hidReplyTimer, &QTimer::timeout, this, &ReaderSession::hidReplyTimeout);
    replyTimer->setSingleShot(true);
    replyTimer->setInterval(replyTime.atMs);
    connect(replyTimer, &QTimer::timeout, this, &ReaderSession::replyTimedOut);
    connect(serial, &QSerialPort::readyRead, this, &ReaderSession::readSerialPort);
    connect(serial, &QSerialPort::errorOccurred, this, &ReaderSession::serialPortFailed);
    traceOutcomes();
}

void ReaderSession::traceOutcomes()
{
    // Every way a sequence ends passes through these signals.
    connect(this, &ReaderSession::sequenceFinished, this,
            [](Outcome outcome) { qCDebug(lcEngine) << "sequence ended:" << outcome; });
    // Outcomes as values, their kind and arguments, before any receiver
    // shows them.
    connect(this, &ReaderSession::reported, this, [](const EngineEvent &event) {
        switch (event.face()) {
        case EngineEvent::Face::Status:
            qCDebug(lcEngine) << "status:" << event;
            break;
        case EngineEvent::Face::Warning:
            qCDebug(lcEngine) << "warning:" << event;
            break;
        case EngineEvent::Face::LinkLost:
            qCDebug(lcEngine) << "sequence ended, link lost:" << event;
            break;
        }
    });
    connect(this, &ReaderSession::versionChanged, this, [this] {
        qCDebug(lcEngine).noquote()
            << QStringLiteral("firmware version %1 (%2)").arg(versionText, version.toString());
    });
}

ReaderSession::~ReaderSession()
{
    closeHid();
}

void ReaderSession::setHidAccess(HidAccess *access)
{
    hidAccess = access;
}

void ReaderSession::setReplyTimes(const ReplyTimes &times)
{
    replyTime = times;
    replyTimer->setInterval(replyTime.atMs);
}

bool ReaderSession::isConnected() const
{
    return (link == ReaderTransport::Hid && hid) ||
           (link == ReaderTransport::CdcAt && serial->isOpen());
}

void ReaderSession::closeHid()
{
    // The reader thread closes its device: hidapi must not close one that a
    // read still waits on, and nobody waits for a read hidapi cannot wake.
    if (hidReader) {
        hidReader->closeDevice();
        hidReader.reset();
    } else if (hid) {
        hidAccess->close(hid);
    }
    hid = nullptr;
    hidReplyTimer->stop();
}

void ReaderSession::closeLink()
{
    closeHid();
    // Until the next reader is open there is none, whatever was open before.
    link.reset();
    // What is still to come of the reader closed is no longer told.
    ++hidLink;
    // No error notification for a port closed on purpose.
    const QSignalBlocker blocker(serial);
    serial->close();
}

bool ReaderSession::open(const ReaderId &id)
{
    // The one open reader: whatever was open before is closed.
    closeLink();
    readerSerial = id.serialNumber;
    readerWhere = readerPlace(id);
    hidPath.clear();

    if (id.transport == ReaderTransport::Hid) {
        // HID readers are opened by serial number; a reader that reports the
        // placeholder could not be told from one without a serial number.
        if (id.serialNumber.isEmpty() || id.serialNumber == serialPlaceholder)
            return false;
        return takeHid(hidAccess->open(readerVendorId, readerProductId, id.serialNumber),
                       QStringLiteral("HID reader ") + id.serialNumber);
    }

    // No error or ready-read notification while the port is being set up.
    const QSignalBlocker blocker(serial);
    serial->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    serial->setPortName(id.portName);
    if (!serial->open(QIODevice::ReadWrite)) {
        qCDebug(lcEngine).noquote()
            << "cannot open port" << id.portName << "-" << serial->errorString();
        return false;
    }
    qCDebug(lcEngine).noquote() << "opened port" << id.portName << "at 115200 baud";
    // Sent directly: no reply is awaited for it.
    const QByteArray hangUp = QByteArrayLiteral("ATH\r");
    qCDebug(lcAt).noquote() << "sent" << hexDump(hangUp) << quotedBytes(hangUp);
    serial->write(hangUp);
    serial->flush();
    at->hangUpSent();
    link = ReaderTransport::CdcAt;
    return true;
}

bool ReaderSession::openHidPath(const ReaderId &id)
{
    if (id.transport != ReaderTransport::Hid)
        return false;
    closeLink();
    readerSerial = id.serialNumber;
    readerWhere = readerPlace(id);
    hidPath = id.hidPath;
    return takeHid(hidAccess->openPath(id.hidPath),
                   QStringLiteral("HID device ") + QString::fromUtf8(id.hidPath));
}

bool ReaderSession::takeHid(HidHandle *handle, const QString &what)
{
    if (!handle) {
        qCDebug(lcEngine).noquote() << "cannot open" << what;
        return false;
    }
    hid = handle;
    qCDebug(lcEngine).noquote() << "opened" << what;
    link = ReaderTransport::Hid;
    // Reports come from the reader thread as they arrive; what an earlier
    // device's thread handed over before it stopped is left alone.
    const int current = ++hidLink;
    hidReader = std::make_unique<HidReadThread>(hidAccess, hid);
    // The thread object hands them over in this thread: a direct call.
    connect(
        hidReader.get(), &HidReadThread::reportRead, this,
        [this, current](const quint8 *report, int size) {
            if (current == hidLink)
                takeHidReport(report, size);
        },
        Qt::DirectConnection);
    connect(
        hidReader.get(), &HidReadThread::readFailed, this,
        [this, current] {
            if (current == hidLink)
                hidReadFailed();
        },
        Qt::DirectConnection);
    hidReader->start();
    return true;
}

bool ReaderSession::startRead(SettingsStore *into)
{
    if (!isConnected())
        return false;
    readStore->target = into ? into : ownStore;
    readStore->values = ReaderConfig();
    store = readStore.get();
    lastReadConfig = ReaderConfig();
    // The version stays in force until the reply replaces it.
    versionText.clear();
    store->setAvailable(Setting::UltralightKey, false);
    store->setText(Setting::UltralightKey, QString());
    writeFlagValue = 0;
    qCDebug(lcEngine).noquote() << "Read starts over" << transportDisplayText(*link);
    if (link == ReaderTransport::CdcAt)
        at->startRead();
    else
        hidx->startRead();
    return true;
}

bool ReaderSession::startWrite()
{
    if (!isConnected() || !checkWriteValues(*ownStore))
        return false;
    qCDebug(lcEngine).noquote() << "Write starts over" << transportDisplayText(*link);
    writeSnapshotStore->values = configFromStore(*ownStore);
    store = writeSnapshotStore.get();
    // A refused CDC-AT Write puts the flag back.
    writeFlagValue = 1;
    if (link == ReaderTransport::CdcAt)
        return at->startWrite();
    hidx->startWrite();
    return true;
}

const ReaderConfig &ReaderSession::writeValues() const
{
    return writeSnapshotStore->values;
}

bool ReaderSession::checkWrite()
{
    return checkWriteValues(*ownStore);
}

bool ReaderSession::checkWriteValues(const SettingsStore &values)
{
    // Over HID the legacy output options stand in for the format line.
    if (link == ReaderTransport::CdcAt || !legacyFormat) {
        const QString format = values.text(Setting::FormatLine);
        // The reader stores one byte per character.
        const int limit = maxFormatLength(version);
        const FormatLineProblem problem = formatLineProblem(format, limit);
        if (problem != FormatLineProblem::None) {
            report(EngineEvent::formatLineRefused(problem, limit,
                                                  formatLineOffenders(format, problem)));
            return false;
        }
    }

    // Every key the Write will send must be whole: a shortened or padded key
    // would lock the user's cards out, and a refusal halfway would leave the
    // reader half written. Over HID the reader's answer to the Classic key
    // decides whether the Ultralight key follows, and the Plus key comes only
    // after it.
    const SettingMask sent =
        sentSettings(version, readerTransport(), values.flag(Setting::ClassicKeyType));
    for (const SettingRow &row : settingRows) {
        if (row.type == SettingType::Key && (sent & settingBit(row.setting)) &&
            !isWholeHexKey(values.text(row.setting), row.maximum / 2)) {
            report(EngineEvent::keyNotWhole(row.setting));
            return false;
        }
    }
    return true;
}

bool ReaderSession::startUpgrade()
{
    if (isConnected())
        qCDebug(lcEngine).noquote() << "Upgrade starts over" << transportDisplayText(*link);
    if (link == ReaderTransport::CdcAt && serial->isOpen()) {
        at->sendUpgrade();
    } else if (link == ReaderTransport::Hid && hid) {
        hidx->sendUpgrade();
        hidReplyTimer->stop();
    } else {
        return false;
    }
    return true;
}

void ReaderSession::takeVersion(const QVersionNumber &number, const QString &text)
{
    version = number;
    versionText = text;
    legacyFormat = usesLegacyFormat(version);
    emit versionChanged();
}

void ReaderSession::readDone()
{
    if (store == readStore.get()) {
        lastReadConfig = readStore->values;
        lastReadConfig.present = availableSettings(version, readerTransport());
    }
    at->setIdle();
    report(EngineEvent::of(EngineEvent::Kind::ConfigRead));
    emit sequenceFinished(Outcome::ReadDone);
}

void ReaderSession::writeSaved(quint32 status)
{
    report(EngineEvent::saveOutcome(status));
    emit sequenceFinished(status == 0 ? Outcome::WriteDone : Outcome::WriteFailed);
}

void ReaderSession::writeStopped(Setting key)
{
    report(EngineEvent::keyNotWhole(key));
    emit sequenceFinished(Outcome::WriteStopped);
}

void ReaderSession::sequenceStopped()
{
    emit sequenceFinished(Outcome::Stopped);
}

void ReaderSession::commandAcknowledged(SettingMask settings)
{
    emit writeCommandAcknowledged(settings);
}

void ReaderSession::report(const EngineEvent &event)
{
    emit reported(event);
}

bool ReaderSession::sendHidReport(const quint8 *report)
{
    // One deadline: a running one is moved on when it expires (see
    // hidReplyTimeout), as restarting a timer for every command costs more
    // than a whole reply from a reader that answers at once.
    if (!hidReplyTimer->isActive())
        hidReplyTimer->start(replyTime.hidMs);
    if (!hid) {
        qCDebug(lcHid).noquote() << "not sent, no reader:" << hexDump(report, HidReport::Size);
        return false;
    }
    qCDebug(lcHid).noquote() << "sent" << hexDump(report, HidReport::Size);
    const bool written = hidAccess->write(hid, report, HidReport::Size) >= HidReport::Size;
    if (!written)
        qCDebug(lcHid) << "the write failed";
    return written;
}

bool ReaderSession::sendAtFrame(const QByteArray &frame)
{
    if (serial->write(frame) != frame.size())
        return false;
    return serial->flush();
}

void ReaderSession::armReplyTimer()
{
    if (!replyTimer->isActive())
        replyTimer->start(replyTime.atMs);
}

void ReaderSession::stopReplyTimer()
{
    replyTimer->stop();
}

bool ReaderSession::replyTimerActive() const
{
    return replyTimer->isActive();
}

void ReaderSession::takeHidReport(const quint8 *report, int size)
{
    qCDebug(lcHid).noquote() << "received" << hexDump(report, std::size_t(size));
    quint8 in[HidReport::Size] = {};
    std::memcpy(in, report, std::min(sizeof in, std::size_t(size)));
    // A replaced sequence's reply whose time is over is no longer expected.
    hidx->ageStaleReplies();
    const QPointer<ReaderSession> alive(this);
    // The reply's handler sent the next command, or the sequence ended.
    if (hidx->takeReport(in) && alive && !hidx->awaiting())
        hidReplyTimer->stop();
}

bool ReaderSession::hidReaderListed() const
{
    const QVector<HidDeviceInfo> listed = hidAccess->enumerate(readerVendorId, readerProductId);
    return std::any_of(listed.begin(), listed.end(), [this](const HidDeviceInfo &info) {
        return hidPath.isEmpty() ? info.serialNumber == readerSerial : info.path == hidPath;
    });
}

void ReaderSession::hidReadFailed()
{
    closeHid();
    hidx->stopAwaiting();
    // A reader no longer listed was unplugged; one still there failed to
    // answer, unless it is gone when looked for once more a moment later.
    if (!hidReaderListed()) {
        tellHidReadFailure(false);
        return;
    }
    const int failedLink = hidLink;
    QTimer::singleShot(replyTime.hidGoneRecheckMs, this, [this, failedLink] {
        // Nothing to tell once another reader is being opened.
        if (failedLink == hidLink)
            tellHidReadFailure(hidReaderListed());
    });
}

void ReaderSession::tellHidReadFailure(bool attached)
{
    if (attached) {
        qCDebug(lcHid) << "read failed; the reader is still attached";
        report(EngineEvent::of(EngineEvent::Kind::CommunicationError));
        return;
    }
    qCDebug(lcHid) << "read failed; the reader is gone";
    report(EngineEvent::of(EngineEvent::Kind::Disconnected));
}

void ReaderSession::hidReplyTimeout()
{
    if (!hid || !hidx->awaiting())
        return;
    const qint64 waited = hidx->waitedMs();
    if (waited < replyTime.hidMs) {
        // A later command: its own time is not over yet.
        hidReplyTimer->start(int(replyTime.hidMs - waited));
        return;
    }
    const quint8 code = hidx->awaitedCode();
    qCDebug(lcEngine).noquote() << "no HID reply to" << hexDump(&code, 1) << "within" << waited
                                << "ms";
    hidx->stopAwaiting();
    replyTimedOut();
}

void ReaderSession::replyTimedOut()
{
    if (link == ReaderTransport::CdcAt) {
        qCDebug(lcEngine).noquote() << "no CDC-AT answer within" << replyTimer->interval()
                                    << "ms; last command" << at->lastCommand();
        if (at->takeTimeout())
            return;
        at->endSequence();
    }
    report(EngineEvent::of(EngineEvent::Kind::NotResponding));
}

void ReaderSession::serialPortFailed(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::WriteError && error != QSerialPort::ReadError &&
        error != QSerialPort::ResourceError)
        return;
    qCDebug(lcAt).noquote() << "port error" << error << "-" << serial->errorString();
    serial->close();
    replyTimer->stop();
    at->endSequence();
    report(EngineEvent::of(EngineEvent::Kind::Disconnected));
}

void ReaderSession::readSerialPort()
{
    const QByteArray bytes = serial->readAll();
    qCDebug(lcAt).noquote() << "received" << hexDump(bytes);
    at->receive(bytes);
}
