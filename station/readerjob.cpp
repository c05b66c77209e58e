#include "station/readerjob.h"

#include "core/backup.h"
#include "core/fieldvalues.h"
#include "core/writerule.h"
#include "engine/readersession.h"
#include "launch/connectionhint.h"
#include "station/resultobject.h"
#include "station/stationlog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString hiddenKey = QStringLiteral("(hidden)");

JobReason reasonOf(JobReason::Kind kind)
{
    JobReason reason;
    reason.kind = kind;
    return reason;
}

JobReason reasonOf(JobReason::Kind kind, const QStringList &fields)
{
    JobReason reason = reasonOf(kind);
    reason.fields = fields;
    return reason;
}

JobReason reasonOf(JobReason::Kind kind, const QString &path, const QString &detail = QString())
{
    JobReason reason = reasonOf(kind);
    reason.path = path;
    reason.detail = detail;
    return reason;
}

JobReason engineReason(const EngineEvent &event)
{
    JobReason reason = reasonOf(JobReason::Kind::Engine);
    reason.event = event;
    return reason;
}

// The value of one field as text for a person; keys only when allowed.
QString shownValue(const QJsonObject &values, FileField field, bool withKeys)
{
    const QJsonValue value = values.value(fileFieldName(field));
    if (value.isUndefined())
        return QStringLiteral("(none)");
    if (isKeyField(field) && !withKeys)
        return hiddenKey;
    return valueText(value);
}

// The value of one field for the JSON: keys only when allowed, null when the
// reader does not report it.
QJsonValue jsonValue(const QJsonObject &values, FileField field, bool withKeys, bool reported)
{
    const QJsonValue value = values.value(fileFieldName(field));
    if (!reported || value.isUndefined())
        return QJsonValue::Null;
    if (isKeyField(field) && !withKeys)
        return hiddenKey;
    return value;
}

// Firmware whose version text is one of the forms the capability table
// knows: a digit, a full stop, a digit and the model letter.
bool isKnownFirmware(const QString &text)
{
    static const QRegularExpression known(QStringLiteral("^\\d\\.\\d[Fmne](\\s|$)"));
    return known.match(text).hasMatch();
}
} // namespace

QString readerTransportName(ReaderTransport transport)
{
    return transport == ReaderTransport::Hid ? QStringLiteral("hid") : QStringLiteral("cdc-at");
}

ReaderJob::ReaderJob(const ReaderId &reader, const JobRequest &request, HidAccess *hidAccess,
                     QObject *parent)
    : QObject(parent), id(reader), serialNumber(reader.serialNumber), request(request),
      hidAccess(hidAccess), deadline(new QTimer(this)), scanRelay(new QObject(this))
{
    summary.transport = readerTransportName(id.transport);
    name = serialNumber.isEmpty() ? readerAddress(id) : serialNumber;
    deadline->setSingleShot(true);
    // Runs until the Write's first command goes: a Write is never cut short
    // by it, and ends within the reader's reply times.
    connect(deadline, &QTimer::timeout, this, [this] {
        fail(reasonOf(JobReason::Kind::Deadline, QString(),
                      QString::number(this->request.deadlineMs / 1000.0, 'g', 6)));
    });
}

// The session goes first: it closes its link through the HID access, which
// the caller keeps until then.
ReaderJob::~ReaderJob()
{
    delete session;
}

namespace
{
// What the lock file of a serial port tells: whether there is one, and the
// process that holds the port with its name where /proc has it. Anyone may
// leave a file in /tmp, so its text is never shown: only a process id is
// taken from it (uucp's "%10d\n", or Qt's id on the first line), and a link or
// anything but a regular file is not opened at all.
struct PortLock {
    enum class State { Absent, Held, Unsafe };
    State state = State::Absent;
    qint64 pid = 0;
    QString program;
};

QString lockHolderName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    // The process sets its own name: printable ASCII alone is shown.
    QString name;
    const auto received = comm.read(64).trimmed();
    for (const char c : received)
        name += c >= 0x20 && c < 0x7f ? QLatin1Char(c) : QLatin1Char('?');
    return name;
}

PortLock readPortLock(const QString &path)
{
    PortLock lock;
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::lstat(name.constData(), &status) != 0)
        return lock;
    lock.state = PortLock::State::Unsafe;
    if (!S_ISREG(status.st_mode))
        return lock;
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
                    opened.st_ino != status.st_ino || opened.st_dev != status.st_dev)) {
        ::close(fd);
        return lock;
    }
    // One that cannot be read still holds the port.
    lock.state = PortLock::State::Held;
    if (fd < 0)
        return lock;
    char text[32];
    ssize_t size = 0;
    do
        size = ::read(fd, text, sizeof text);
    while (size < 0 && errno == EINTR);
    ::close(fd);
    int i = 0;
    while (i < size && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    qint64 pid = 0;
    int digits = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9' && digits < 10; ++i, ++digits)
        pid = pid * 10 + (text[i] - '0');
    const bool ended = i == size || text[i] == '\n' || text[i] == ' ' || text[i] == '\0';
    if (digits > 0 && ended && pid > 0 && pid <= std::numeric_limits<pid_t>::max()) {
        lock.pid = pid;
        lock.program = lockHolderName(pid);
    }
    return lock;
}
} // namespace

JobReason ReaderJob::openProblem() const
{
    using Kind = JobReason::Kind;
    const QString node = readerNodePath(id);
    if (id.transport == ReaderTransport::Hid) {
        const PermissionProblem refused = connectionPermissionProblem(id);
        if (!refused.node.isEmpty())
            return reasonOf(Kind::OpenPermission, refused.node, refused.group);
        return id.serialNumber.isEmpty() || id.serialNumber == serialPlaceholder
                   ? reasonOf(Kind::OpenWithoutSerial)
                   : reasonOf(Kind::OpenNoHidAnswer, QString(), id.serialNumber);
    }
    if (!node.isEmpty() && !QFileInfo::exists(node))
        return reasonOf(Kind::OpenNoPort, node);
    struct stat status;
    if (!node.isEmpty() && ::stat(QFile::encodeName(node).constData(), &status) == 0 &&
        !S_ISCHR(status.st_mode))
        return reasonOf(Kind::OpenNotSerialPort, node);
    const PermissionProblem refused = connectionPermissionProblem(id);
    if (!refused.node.isEmpty())
        return reasonOf(Kind::OpenPermission, refused.node, refused.group);
    // Another program that holds the port leaves its lock file, named after
    // the node below /dev ("/dev/pts/3": LCK..pts_3).
    QString base = node.isEmpty() ? id.portName : node;
    base = base.startsWith(QLatin1String("/dev/")) ? base.mid(5) : QFileInfo(base).fileName();
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *dir : {"/var/lock", "/run/lock", "/tmp"}) {
        const QString lock = QStringLiteral("%1/LCK..%2").arg(QLatin1String(dir), base);
        const PortLock found = readPortLock(lock);
        if (found.state == PortLock::State::Absent)
            continue;
        if (found.state == PortLock::State::Unsafe)
            return reasonOf(Kind::OpenPortLockUnsafe, lock);
        JobReason locked = reasonOf(Kind::OpenPortLocked, lock,
                                    found.pid ? QString::number(found.pid) : QString());
        locked.processName = found.program;
        return locked;
    }
    const QSerialPort::SerialPortError error = session->serialPort()->error();
    if (error == QSerialPort::PermissionError)
        return reasonOf(Kind::OpenPortRefused, QString(), session->serialPort()->errorString());
    if (!session->serialPort()->errorString().isEmpty() && error != QSerialPort::NoError)
        return reasonOf(Kind::OpenPortError, node.isEmpty() ? id.portName : node,
                        session->serialPort()->errorString());
    return reasonOf(Kind::OpenFailed);
}

ReaderTransport ReaderJob::readerTransport() const
{
    return id.transport;
}

void ReaderJob::trace(const QString &what) const
{
    if (!lcStation().isDebugEnabled())
        return;
    // The reader's handle: its serial number once known, and where it is.
    const QString where = readerDisplayName(id);
    const QString shown = serialNumber.isEmpty() || where.startsWith(serialNumber)
                              ? where
                              : serialNumber + QStringLiteral(" = ") + where;
    qCDebug(lcStation).noquote() << shown << what;
}

void ReaderJob::setSharedSerial()
{
    sharedSerial = true;
    byPath = byPath || id.transport == ReaderTransport::Hid;
    name = (serialNumber.isEmpty() ? readerAddress(id) : serialNumber) + QStringLiteral(" @ ") +
           place();
}

void ReaderJob::start()
{
    trace(QStringLiteral("opening"));
    if (sharedSerial) {
        const QString text =
            QStringLiteral("another reader has the serial number %1").arg(serialNumber);
        summary.warnings << text;
        emit warning(text);
    }
    session = new ReaderSession(&store, this);
    if (hidAccess)
        session->setHidAccess(hidAccess);
    ReaderSession::ReplyTimes times = session->replyTimes();
    if (request.hidReplyMs > 0)
        times.hidMs = request.hidReplyMs;
    if (request.atReplyMs > 0)
        times.atMs = request.atReplyMs;
    session->setReplyTimes(times);
    if (!(byPath ? session->openHidPath(id) : session->open(id))) {
        summary.openFailed = true;
        fail(openProblem());
        return;
    }
    connect(session, &ReaderSession::reported, scanRelay, [this](const EngineEvent &event) {
        if (event.kind == EngineEvent::Kind::Scanned)
            emit scanned(event.text);
    });
    // A lost link or a warning ends this reader; a status is kept for a
    // failed Save.
    connect(session, &ReaderSession::reported, this, [this](const EngineEvent &event) {
        if (event.face() == EngineEvent::Face::Status)
            lastStatus = event;
        else if (event.refused && phase == Phase::Writing)
            fail(reasonOf(JobReason::Kind::SettingRefused, refusedValues(event.refused)));
        else
            fail(engineReason(event));
    });
    connect(session, &ReaderSession::writeCommandAcknowledged, this,
            [this](SettingMask settings) { acknowledgedSettings |= settings; });
    connect(session, &ReaderSession::sequenceFinished, this,
            [this](ReaderSession::Outcome outcome) {
                switch (outcome) {
                case ReaderSession::Outcome::ReadDone:
                    readDone();
                    break;
                case ReaderSession::Outcome::WriteDone:
                    writeDone();
                    break;
                case ReaderSession::Outcome::WriteFailed:
                    if (lastStatus.kind == EngineEvent::Kind::WriteError) {
                        JobReason refused = reasonOf(JobReason::Kind::SaveRefused);
                        refused.number = lastStatus.code;
                        fail(refused);
                    } else {
                        fail(reasonOf(JobReason::Kind::NotSaved));
                    }
                    break;
                case ReaderSession::Outcome::WriteStopped:
                    fail(reasonOf(JobReason::Kind::WriteStopped));
                    break;
                case ReaderSession::Outcome::Stopped:
                    fail(reasonOf(JobReason::Kind::SequenceStopped));
                    break;
                }
            });
    deadline->start(request.deadlineMs);
    phase = Phase::Reading;
    trace(QStringLiteral("read"));
    emit progress(QStringLiteral("reading the settings"));
    if (!session->startRead())
        fail(reasonOf(JobReason::Kind::ReadFailed));
}

void ReaderJob::readDone()
{
    if (isFinished())
        return;
    if (phase == Phase::Verifying) {
        verify();
        return;
    }
    if (phase != Phase::Reading)
        return;
    summary.firmware = session->firmwareVersionText();
    if (serialNumber.isEmpty() && !session->reportedSerialNumber().isEmpty()) {
        // Reached by its port: the serial number it gave names it.
        serialNumber = session->reportedSerialNumber();
        name = serialNumber;
    }
    summary.firmwareChecked = true;
    summary.firmwareKnown = isKnownFirmware(summary.firmware);
    if (!summary.firmwareKnown) {
        const QString shown =
            summary.firmware.isEmpty() ? QStringLiteral("(none reported)") : summary.firmware;
        // Its fields would be laid out as the default version's, which a
        // newer firmware may not share: a write is refused before any field
        // is looked at, and everything else says so.
        if ((request.verb == JobVerb::Set || request.verb == JobVerb::Apply) &&
            !request.forceUnknownFirmware) {
            fail(reasonOf(JobReason::Kind::UnknownFirmware, QString(), shown));
            return;
        }
        const QString text =
            QStringLiteral("unknown firmware version %1; its fields are taken as the default "
                           "version's")
                .arg(shown);
        summary.warnings << text;
        emit warning(text);
    }
    const QVersionNumber version = session->firmwareVersion();
    const FileFieldMask readable = readableFields(version, readerTransport());
    const FileFieldMask hidden = request.withKeys ? 0 : readable & keyFileFields;
    // A field the reader has whose value it did not report in a form the
    // settings file holds: a show, get or export without it would pass off
    // the reader's settings as complete.
    // show and get give a format line as the reader holds it, control
    // characters included (the output escapes them); a file cannot hold it.
    const auto shownValues = [&](FileFieldMask mask) {
        QJsonObject values = fieldValues(config, mask, request.withKeys);
        const QString formatLine = fileFieldName(FileField::FormatLine);
        if ((mask & fileFieldBit(FileField::FormatLine)) && !values.contains(formatLine))
            values.insert(formatLine, config.formatLine);
        return values;
    };
    const auto unreported = [&](FileFieldMask mask, bool shown) {
        const QJsonObject values = shown ? shownValues(mask & ~hidden)
                                         : fieldValues(config, mask & ~hidden, request.withKeys);
        QStringList names;
        const auto fields = fieldsOf(mask & ~hidden);
        for (const FileField field : fields) {
            if (!values.contains(fileFieldName(field)))
                names << fileFieldName(field);
        }
        return names;
    };
    const auto failUnreported = [&](const QStringList &names) {
        fail(reasonOf(JobReason::Kind::NoValidValue, names));
    };

    switch (request.verb) {
    case JobVerb::Show: {
        summary.settings = shownValues(readable);
        summary.hasSettings = true;
        summary.hidden = hidden;
        const QStringList missing = unreported(readable, true);
        if (!missing.isEmpty()) {
            failUnreported(missing);
            return;
        }
        succeed(JobResult::State::Ok);
        return;
    }
    case JobVerb::Get: {
        const QJsonObject values = shownValues(readable);
        QStringList missing;
        for (const FileField field : qAsConst(request.fields)) {
            const QString fieldName = fileFieldName(field);
            if (!(readable & fileFieldBit(field)))
                missing << fieldName;
            else if (hidden & fileFieldBit(field))
                summary.hidden |= fileFieldBit(field);
            else if (values.contains(fieldName))
                summary.settings.insert(fieldName, values.value(fieldName));
        }
        summary.hasSettings = true;
        if (!missing.isEmpty()) {
            fail(reasonOf(JobReason::Kind::NotReported, missing));
            return;
        }
        FileFieldMask asked = 0;
        for (const FileField field : qAsConst(request.fields))
            asked |= fileFieldBit(field);
        const QStringList invalid = unreported(asked & readable, true);
        if (!invalid.isEmpty()) {
            failUnreported(invalid);
            return;
        }
        succeed(JobResult::State::Ok);
        return;
    }
    case JobVerb::Export: {
        SettingsDocument document = documentFromStore(store, readable, request.withKeys);
        document.serial = serialNumber;
        document.firmware = summary.firmware;
        document.transport = transportText(id.transport);
        summary.exported = document;
        summary.settings = settingsObject(document);
        summary.hasSettings = true;
        summary.hidden = hidden;
        const QStringList missing = unreported(readable, false);
        if (!missing.isEmpty()) {
            failUnreported(missing);
            return;
        }
        succeed(JobResult::State::Ok);
        return;
    }
    case JobVerb::Upgrade:
        phase = Phase::Upgrading;
        emit progress(QStringLiteral("starting the firmware upgrade"));
        if (!session->startUpgrade()) {
            fail(reasonOf(JobReason::Kind::UpgradeNotSent));
            return;
        }
        waitForUpgradeSent();
        return;
    case JobVerb::Set:
    case JobVerb::Diff:
    case JobVerb::Apply:
        planChange();
        return;
    case JobVerb::List:
        break;
    }
    succeed(JobResult::State::Ok);
}

void ReaderJob::planChange()
{
    const QVersionNumber version = session->firmwareVersion();
    const ReaderTransport transport = readerTransport();
    const SettingsDocument &document = request.document;
    QString error;
    if (!checkDocumentForReader(document, version, transport, nullptr, &error)) {
        const FormatLineExcess excess = formatLineExcess(document, version, transport);
        if (!excess.exists()) {
            fail(reasonOf(JobReason::Kind::DocumentRefused, QString(), error));
            return;
        }
        JobReason tooLong = reasonOf(JobReason::Kind::FormatLineTooLong);
        tooLong.number = excess.length;
        tooLong.limit = excess.maximum;
        fail(tooLong);
        return;
    }
    // What the Write sends of the file, decided before anything goes out: a
    // field the reader does not have, or a key it takes only with the other
    // Classic key type, fails the reader with nothing written unless such
    // fields are to be left out.
    const WriteSelection selection =
        selectWrittenFields(document, version, transport, config.classicKeyB);
    if (selection.leftOut) {
        const FileFieldMask keyBound = selection.leftOutFor(UnsentReason::OtherKeyType);
        const QStringList missing = fieldNames(selection.leftOut & ~keyBound);
        const QString otherType = selection.classicKeyB ? QStringLiteral("A") : QStringLiteral("B");
        if (!request.skipUnsupported) {
            JobReason refused = missing.isEmpty()
                                    ? reasonOf(JobReason::Kind::KeyTypeBound, fieldNames(keyBound))
                                    : reasonOf(JobReason::Kind::Unsupported, missing);
            if (missing.isEmpty())
                refused.detail = otherType;
            fail(refused);
            return;
        }
        const auto fields = fieldsOf(selection.leftOut);
        for (const FileField field : fields) {
            QJsonObject entry;
            entry.insert(QStringLiteral("field"), fileFieldName(field));
            entry.insert(QStringLiteral("reason"),
                         (keyBound & fileFieldBit(field))
                             ? QStringLiteral("the reader takes it only with classicKeyType %1")
                                   .arg(otherType)
                             : QStringLiteral("the reader does not have it"));
            summary.skipped << entry;
        }
        if (!missing.isEmpty())
            emit note(QStringLiteral("skipping what the reader does not have: %1")
                          .arg(missing.join(QStringLiteral(", "))));
        if (keyBound)
            emit note(QStringLiteral("skipping what the reader takes only with classicKeyType "
                                     "%1: %2")
                          .arg(otherType, fieldNames(keyBound).join(QStringLiteral(", "))));
    }
    if (!request.document.serial.isEmpty() && !serialNumber.isEmpty() &&
        request.document.serial != serialNumber) {
        const QString text =
            QStringLiteral("the file was saved from the reader %1").arg(request.document.serial);
        summary.warnings << text;
        emit warning(text);
    }

    before = config;
    target = config;
    ReaderConfigStore targetStore(&target);
    applyDocument(sentPart(document, selection), version, transport, &targetStore);

    const FileFieldMask readable = readableFields(version, transport);
    const FileFieldMask written = selection.sent;
    const QJsonObject oldValues = fieldValues(before, written, true);
    const QJsonObject newValues = fieldValues(target, written, true);
    changedMask = 0;
    QStringList unreported;
    const auto fields = fieldsOf(written);
    for (const FileField field : fields) {
        const QString fieldName = fileFieldName(field);
        const bool reported = (readable & fileFieldBit(field)) != 0;
        if (reported && oldValues.value(fieldName) == newValues.value(fieldName))
            continue;
        changedMask |= fileFieldBit(field);
        summary.changed << fieldName;
        summary.changes << FieldChange{field,
                                       reported ? shownValue(oldValues, field, request.withKeys)
                                                : QStringLiteral("(not reported)"),
                                       shownValue(newValues, field, request.withKeys)};
        QJsonObject difference;
        difference.insert(QStringLiteral("field"), fieldName);
        difference.insert(QStringLiteral("from"),
                          jsonValue(oldValues, field, request.withKeys, reported));
        difference.insert(QStringLiteral("to"),
                          jsonValue(newValues, field, request.withKeys, true));
        summary.differences << difference;
        if (!reported)
            unreported << fieldName;
    }
    verifiable = written & readable;

    if (request.verb == JobVerb::Diff) {
        summary.settings = fieldValues(target, changedMask, request.withKeys);
        summary.hasSettings = true;
        summary.hidden = request.withKeys ? 0 : changedMask & keyFileFields;
        succeed(changedMask ? JobResult::State::Differs : JobResult::State::Unchanged);
        return;
    }
    if (!changedMask) {
        succeed(JobResult::State::Unchanged);
        return;
    }
    if (interruptRequested) {
        interrupt();
        return;
    }
    if (!unreported.isEmpty())
        emit note(QStringLiteral("%1 cannot be read back from this reader: written without "
                                 "comparing or verifying")
                      .arg(unreported.join(QStringLiteral(", "))));

    if (request.backup) {
        SettingsDocument backup = documentFromStore(store, readable, true);
        const FileFieldMask lost = unheldFields(backup, readable);
        if (lost) {
            fail(reasonOf(JobReason::Kind::BackupCannotHold, fieldNames(lost)));
            return;
        }
        backup.serial = serialNumber;
        backup.firmware = summary.firmware;
        backup.transport = transportText(id.transport);
        QString path;
        BackupProblem problem;
        if (!saveBackup(backup, serialNumber, place(), QDateTime::currentDateTimeUtc(), &path,
                        &problem)) {
            const JobReason::Kind kind =
                problem.kind == BackupProblem::Kind::NoDirectory
                    ? JobReason::Kind::BackupNoDirectory
                : problem.kind == BackupProblem::Kind::Directory ? JobReason::Kind::BackupDirectory
                : problem.kind == BackupProblem::Kind::Protect   ? JobReason::Kind::BackupProtect
                                                                 : JobReason::Kind::BackupSave;
            fail(reasonOf(kind, problem.path, problem.reason));
            return;
        }
        summary.backupPath = path;
        trace(QStringLiteral("backup: ") + path);
        emit note(QStringLiteral("backup saved to %1").arg(path));
        // The reader's oldest backups go; the one of this Write stays.
        if (const int removed = pruneBackups(path, request.keepBackups))
            trace(QStringLiteral("older backups removed: %1").arg(removed));
    }

    config = target;
    phase = Phase::Writing;
    summary.writeBegun = true;
    // From here on the reader holds all its old settings only if the Write
    // goes to its end: the deadline no longer ends it.
    deadline->stop();
    trace(QStringLiteral("write: ") + summary.changed.join(QStringLiteral(", ")));
    emit progress(QStringLiteral("writing %1").arg(summary.changed.join(QStringLiteral(", "))));
    // A refused Write has said why through warning().
    if (!session->startWrite())
        fail(reasonOf(JobReason::Kind::SendFailed));
}

void ReaderJob::writeDone()
{
    if (isFinished() || phase != Phase::Writing)
        return;
    summary.written = true;
    trace(QStringLiteral("save: acknowledged"));
    phase = Phase::Verifying;
    trace(QStringLiteral("verify"));
    // A fresh config: what the reader reports now, nothing left from before.
    config = ReaderConfig();
    emit progress(QStringLiteral("reading back to verify"));
    if (!session->startRead())
        fail(reasonOf(JobReason::Kind::ReadBackFailed));
}

void ReaderJob::verify()
{
    JobReason found = reasonOf(JobReason::Kind::Verification);
    const auto mismatches = settingsMismatches(target, config, verifiable);
    for (const FieldMismatch &mismatch : mismatches) {
        const auto shown = [](const QJsonValue &value) {
            return value.isUndefined() ? QStringLiteral("(none)") : valueText(value);
        };
        VerifyMismatch entry;
        entry.field = fileFieldName(mismatch.field);
        entry.key = isKeyField(mismatch.field) && !request.withKeys;
        if (!entry.key) {
            entry.sent = shown(mismatch.sent);
            entry.reported = shown(mismatch.reported);
        }
        found.mismatches << entry;
    }
    // Read back: what follows is the verify's own finding.
    phase = Phase::Idle;
    if (!found.mismatches.isEmpty()) {
        fail(found);
        return;
    }
    succeed(JobResult::State::Ok);
}

void ReaderJob::waitForUpgradeSent()
{
    // The reader answers nothing more; the command only has to leave. A
    // serial port may still hold it for a moment.
    QTimer::singleShot(100, this, [this] {
        if (isFinished())
            return;
        if (id.transport == ReaderTransport::CdcAt && session->serialPort()->isOpen() &&
            session->serialPort()->bytesToWrite() > 0) {
            waitForUpgradeSent();
            return;
        }
        succeed(JobResult::State::Ok);
    });
}

void ReaderJob::succeed(JobResult::State state)
{
    if (isFinished())
        return;
    summary.state = state;
    finish();
}

void ReaderJob::fail(JobReason reason, JobResult::State state)
{
    if (isFinished())
        return;
    summary.state = state;
    // The reader saved the settings; only their read-back is missing.
    reason.notVerified =
        summary.written && phase == Phase::Verifying && reason.kind != JobReason::Kind::NotVerified;
    // Nothing reached a reader whose Write never began.
    if (!summary.writeBegun && request.verb != JobVerb::Diff)
        summary.changed.clear();
    if (summary.writeBegun && !summary.written) {
        // Each command is acknowledged on its own: those fields reached it.
        summary.changed = acknowledgedFields();
        reason.partlyWritten = true;
        if (!summary.backupPath.isEmpty())
            // --serial would find several readers, or none: the place
            // chooses this one.
            reason.restoreCommand = sharedSerial || serialNumber.isEmpty()
                                        ? QStringLiteral("tavrixctl --path %1 apply %2")
                                              .arg(place(), summary.backupPath)
                                        : QStringLiteral("tavrixctl --serial %1 apply %2")
                                              .arg(serialNumber, summary.backupPath);
    }
    summary.reason = reason;
    summary.error = jobReasonSentence(reason);
    finish();
}

QStringList ReaderJob::acknowledgedFields() const
{
    // A field counts once the command that carries it was acknowledged.
    return fieldNames(changedMask &
                      settingFields(acknowledgedSettings, session->firmwareVersion()));
}

QStringList ReaderJob::refusedValues(SettingMask settings) const
{
    const FileFieldMask fields = settingFields(settings, session->firmwareVersion()) &
                                 writableFields(session->firmwareVersion(), readerTransport());
    const QJsonObject values = fieldValues(config, fields, false);
    QStringList named;
    const auto fieldList = fieldsOf(fields);
    for (const FileField field : fieldList) {
        const QString name = fileFieldName(field);
        named << (isKeyField(field) || !values.contains(name)
                      ? name
                      : name + QLatin1Char('=') + valueText(values.value(name)));
    }
    return named;
}

void ReaderJob::interrupt()
{
    if (isFinished())
        return;
    interruptRequested = true;
    // A Write that has begun is carried through, so that the reader holds
    // either all the old or all the new settings.
    if (phase == Phase::Writing || phase == Phase::Verifying || phase == Phase::Upgrading)
        return;
    endInterrupted();
}

void ReaderJob::stopNow()
{
    if (isFinished())
        return;
    interruptRequested = true;
    if (!summary.writeBegun) {
        endInterrupted();
        return;
    }
    // Cut short where it is: what may have reached the reader, and how to
    // put it back, is told as for a Write that failed.
    fail(reasonOf(JobReason::Kind::Interrupted), JobResult::State::Interrupted);
}

void ReaderJob::endInterrupted()
{
    summary.state = JobResult::State::Interrupted;
    summary.reason = reasonOf(JobReason::Kind::Interrupted);
    summary.reason.nothingWritten = request.verb == JobVerb::Set || request.verb == JobVerb::Apply;
    summary.error = jobReasonSentence(summary.reason);
    summary.changed.clear();
    summary.changes.clear();
    summary.differences = QJsonArray();
    finish();
}

void ReaderJob::finish()
{
    deadline->stop();
    trace(QStringLiteral("result: ") + resultName(summary.state) +
          (summary.error.isEmpty() ? QString() : QStringLiteral(" - ") + summary.error));
    // The session goes on with whatever still comes from the reader; none of
    // it concerns this result any more.
    if (session)
        session->disconnect(this);
    emit finished();
}
