/*
 * Takes one reader through a chain of asynchronous steps to a single result. start() opens the
 * session and begins the Read; each sequenceFinished() then leads to readDone() or writeDone(),
 * and the phase tells the first Read from the one that verifies. For a change, planChange() works
 * out the differences, saves the backup and starts the Write, after which verify() compares what
 * the reader reports with what was sent. The session works on the store, a view of config, so the
 * order in which config is copied, replaced and cleared matters. Every path ends in succeed() or
 * fail(), and the first of them to be called wins.
 */
#include "ctl/readerjob.h"

#include "app/connectionhint.h"
#include "device/devicename.h"
#include "device/readersession.h"
#include "device/transportkind.h"
#include "protocol/backup.h"
#include "protocol/fieldvalues.h"

#include <QDateTime>
#include <QTimer>

namespace
{
const QString hiddenKey = QStringLiteral("(hidden)");
constexpr FileFieldMask keyFields = fileFieldBit(FileField::ClassicKey) |
                                    fileFieldBit(FileField::UltralightKey) |
                                    fileFieldBit(FileField::PlusKey);

// The value of one field as text for a person; keys only when allowed.
QString shownValue(const QJsonObject &values, FileField field, bool withKeys)
{
    // Absence is tested before secrecy: a key the reader did not give shows as "(none)" even when
    // keys are hidden, and only a key that exists shows as "(hidden)".
    const QJsonValue value = values.value(fileFieldName(field));
    if (value.isUndefined())
        return QStringLiteral("(none)");
    if (isKeyField(field) && !withKeys)
        return hiddenKey;
    return valueText(value);
}
} // namespace

ReaderJob::ReaderJob(const QString &displayName, const QString &serial, const JobRequest &request,
                     HidAccess *hidAccess, QObject *parent)
    : QObject(parent), name(displayName), serial_(serial), request(request), hidAccess(hidAccess),
      deadline(new QTimer(this))
{
    // If the name cannot be parsed, the transport in the result stays empty; the job can still be
    // started.
    ParsedDisplayName parsed;
    if (parseDisplayName(displayName, &parsed))
        result_.transport = parsed.transport == QLatin1String("HID") ? QStringLiteral("hid")
                                                                     : QStringLiteral("cdc-at");
    label_ = serial.isEmpty() ? parsed.address : serial;
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] {
        // The member is named through this because the constructor's parameter of the same name is
        // gone when the timer fires. The division drops fractions: 30000 gives 30 seconds, 1500
        // gives 1.
        fail(QStringLiteral("The reader gave no result within %1 seconds.")
                 .arg(this->request.deadlineMs / 1000));
    });
}

// The session goes first: it closes its link through the HID access, which
// the caller keeps until then.
ReaderJob::~ReaderJob()
{
    // Left to QObject, the session would be deleted as a child only after the members, and it was
    // given a pointer to the store among them.
    delete session;
}

ReaderTransport ReaderJob::readerTransport() const
{
    // Needs the session, so it may be called only after start() has created it.
    return session->transportKind() == Hid ? ReaderTransport::Hid : ReaderTransport::CdcAt;
}

void ReaderJob::start()
{
    session = new ReaderSession(&store, this);
    if (hidAccess)
        session->setHidAccess(hidAccess);
    // The signals are connected only after this succeeds, so a failed open is reported once, with
    // the text and hint put together here.
    if (!session->open(name)) {
        result_.openFailed = true;
        QString text = QStringLiteral("The reader cannot be opened.");
        const QString hint = connectionProblemHint(name);
        if (!hint.isEmpty())
            text += QLatin1Char(' ') + hint;
        fail(text);
        return;
    }
    // Kept because WriteFailed carries no text of its own: the last status message becomes the
    // reason for the failure.
    connect(session, &ReaderSession::statusMessage, this,
            [this](const QString &text, int) { lastStatus = text; });
    connect(session, &ReaderSession::linkLost, this, &ReaderJob::fail);
    connect(session, &ReaderSession::warning, this,
            [this](const QString &title, const QString &text) {
                fail(title.isEmpty() ? text : title + QStringLiteral(": ") + text);
            });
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
                    fail(lastStatus.isEmpty() ? QStringLiteral("The reader did not save the "
                                                               "settings.")
                                              : lastStatus + QLatin1Char('.'));
                    break;
                case ReaderSession::Outcome::WriteStopped:
                    fail(QStringLiteral("The write stopped before the settings were saved."));
                    break;
                case ReaderSession::Outcome::Stopped:
                    fail(QStringLiteral("The reader stopped the sequence."));
                    break;
                }
            });
    // Started once and not again for later steps, so one limit covers the Read, the backup, the
    // Write and the verifying Read together. The time spent in open() is not counted.
    deadline->start(request.deadlineMs);
    // Set before startRead(), because readDone() ignores an outcome that comes in any phase other
    // than Reading or Verifying.
    phase = Phase::Reading;
    emit progress(QStringLiteral("reading the settings"));
    // If a warning has already failed the job, this second fail() does nothing and the more exact
    // reason stays.
    if (!session->startRead())
        fail(QStringLiteral("The settings could not be read."));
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
    result_.firmware = session->firmwareVersionText();
    const QVersionNumber version = session->firmwareVersion();
    const FileFieldMask readable = readableFields(version, readerTransport());
    // Only keys the reader can report count as hidden; with withKeys the mask is empty.
    const FileFieldMask hidden = request.withKeys ? 0 : readable & keyFields;

    switch (request.verb) {
    case CtlVerb::Show:
        result_.settings = fieldValues(config, readable, request.withKeys);
        result_.hasSettings = true;
        result_.hidden = hidden;
        succeed(JobResult::State::Ok);
        return;
    case CtlVerb::Get: {
        const QJsonObject values = fieldValues(config, readable, request.withKeys);
        QStringList missing;
        // A field ends up in one of three places: missing, hidden or settings. One that is
        // readable but has no value goes into none of them and is left out without an error.
        for (const FileField field : qAsConst(request.fields)) {
            const QString fieldName = fileFieldName(field);
            if (!(readable & fileFieldBit(field)))
                missing << fieldName;
            else if (hidden & fileFieldBit(field))
                result_.hidden |= fileFieldBit(field);
            else if (values.contains(fieldName))
                result_.settings.insert(fieldName, values.value(fieldName));
        }
        // Set before the check for missing fields, so the values that were found stay in the
        // result even when it fails. Asked for three fields of which one is unsupported, the job
        // fails naming that one and still holds the other two.
        result_.hasSettings = true;
        if (!missing.isEmpty()) {
            fail(QStringLiteral("The reader does not report %1.")
                     .arg(missing.join(QStringLiteral(", "))));
            return;
        }
        succeed(JobResult::State::Ok);
        return;
    }
    case CtlVerb::Export: {
        SettingsDocument document = documentFromStore(store, readable, request.withKeys);
        document.serial = serial_;
        document.firmware = result_.firmware;
        document.transport = result_.transport;
        result_.exported = document;
        result_.settings = settingsObject(document);
        result_.hasSettings = true;
        result_.hidden = hidden;
        succeed(JobResult::State::Ok);
        return;
    }
    case CtlVerb::Upgrade:
        // Leaving the Reading phase makes readDone() ignore any further Read outcome while the
        // command is being sent.
        phase = Phase::Upgrading;
        emit progress(QStringLiteral("starting the firmware upgrade"));
        if (!session->startUpgrade()) {
            fail(QStringLiteral("The upgrade command could not be sent."));
            return;
        }
        waitForUpgradeSent();
        return;
    case CtlVerb::Set:
    case CtlVerb::Diff:
    case CtlVerb::Apply:
        planChange();
        return;
    case CtlVerb::List:
        break;
    }
    succeed(JobResult::State::Ok);
}

void ReaderJob::planChange()
{
    const QVersionNumber version = session->firmwareVersion();
    const ReaderTransport transport = readerTransport();
    const SettingsDocument &document = request.document;
    QStringList skipped;
    QString error;
    // Checked before anything is changed: a document that does not suit the reader ends the job
    // with config as it was read.
    if (!checkDocumentForReader(document, version, transport, &skipped, &error)) {
        fail(error);
        return;
    }
    if (!skipped.isEmpty()) {
        const QString fields = skipped.join(QStringLiteral(", "));
        if (!request.skipUnsupported) {
            fail(QStringLiteral("The reader does not have %1; nothing was written. "
                                "--skip-unsupported applies the other fields.")
                     .arg(fields));
            return;
        }
        emit note(QStringLiteral("skipping what the reader does not have: %1").arg(fields));
    }

    before = config;
    // The document is applied to a copy through a store of its own. The session's config keeps the
    // values read until just before the Write, so diff and the early returns leave it untouched,
    // and the backup below can still be made from it.
    target = config;
    ReaderConfigStore targetStore(&target);
    applyDocument(document, version, transport, &targetStore);

    const FileFieldMask readable = readableFields(version, transport);
    const FileFieldMask written = document.fields & writableFields(version, transport);
    // Both sides are taken with their keys whatever the request says, or a changed key would go
    // unnoticed. Only the text made by shownValue() hides them.
    const QJsonObject oldValues = fieldValues(before, written, true);
    const QJsonObject newValues = fieldValues(target, written, true);
    FileFieldMask changedMask = 0;
    QStringList unreported;
    for (const FileField field : fieldsOf(written)) {
        const QString fieldName = fileFieldName(field);
        const bool reported = (readable & fileFieldBit(field)) != 0;
        // A reported field with an equal value is no change. A field the reader does not report
        // cannot be compared, so it counts as changed each time, and a document containing one
        // never ends as Unchanged.
        if (reported && oldValues.value(fieldName) == newValues.value(fieldName))
            continue;
        changedMask |= fileFieldBit(field);
        result_.changed << fieldName;
        result_.changes << FieldChange{field,
                                       reported ? shownValue(oldValues, field, request.withKeys)
                                                : QStringLiteral("(not reported)"),
                                       shownValue(newValues, field, request.withKeys)};
        if (!reported)
            unreported << fieldName;
    }
    // What can be checked afterwards is what is both written and reported: with written 0110 and
    // readable 0011 this is 0010. It includes fields whose value was already right.
    verifiable = written & readable;

    // diff ends here, ahead of the backup and the Write. Its settings are the new values of the
    // changed fields only.
    if (request.verb == CtlVerb::Diff) {
        result_.settings = fieldValues(target, changedMask, request.withKeys);
        result_.hasSettings = true;
        result_.hidden = request.withKeys ? 0 : changedMask & keyFields;
        succeed(changedMask ? JobResult::State::Ok : JobResult::State::Unchanged);
        return;
    }
    if (!changedMask) {
        succeed(JobResult::State::Unchanged);
        return;
    }
    if (!unreported.isEmpty())
        emit note(QStringLiteral("%1 cannot be read back from this reader: written without "
                                 "comparing or verifying")
                      .arg(unreported.join(QStringLiteral(", "))));

    if (request.backup) {
        // Made from the store while config still holds the old values, so it has to come before
        // config is replaced. The keys are included even without withKeys, since a backup lacking
        // them could not restore them.
        SettingsDocument backup = documentFromStore(store, readable, true);
        backup.serial = serial_;
        backup.firmware = result_.firmware;
        backup.transport = result_.transport;
        QString path;
        // A backup that cannot be saved ends the job before anything is sent.
        if (!saveBackup(backup, serial_, QDateTime::currentDateTimeUtc(), &path, &error)) {
            fail(error + QStringLiteral(" Nothing was written; --no-backup writes without a "
                                        "backup."));
            return;
        }
        result_.backupPath = path;
        emit note(QStringLiteral("backup saved to %1").arg(path));
    }

    // Assigned in place: the store points to config, so the session sees the new values without
    // being given another store.
    config = target;
    phase = Phase::Writing;
    emit progress(QStringLiteral("writing %1").arg(result_.changed.join(QStringLiteral(", "))));
    // A refused Write has said why through warning().
    if (!session->startWrite())
        fail(QStringLiteral("The settings could not be sent."));
}

void ReaderJob::writeDone()
{
    if (isFinished() || phase != Phase::Writing)
        return;
    // Makes readDone() go to verify() and not plan the change again. Clearing config matters
    // because it still holds the target: a field missing from the second Read would otherwise
    // match itself and pass.
    phase = Phase::Verifying;
    // A fresh config: what the reader reports now, nothing left from before.
    config = ReaderConfig();
    emit progress(QStringLiteral("reading back to verify"));
    if (!session->startRead())
        fail(QStringLiteral("The settings could not be read back."));
}

void ReaderJob::verify()
{
    QStringList mismatches;
    // Compares only the verifiable fields. All differences are gathered first, so that one failure
    // names every field concerned.
    for (const FieldMismatch &mismatch : settingsMismatches(target, config, verifiable)) {
        const QString fieldName = fileFieldName(mismatch.field);
        const auto shown = [](const QJsonValue &value) {
            return value.isUndefined() ? QStringLiteral("(none)") : valueText(value);
        };
        // For a hidden key the message says only that it differs; neither the key sent nor the one
        // reported is shown.
        if (isKeyField(mismatch.field) && !request.withKeys)
            mismatches
                << QStringLiteral("%1 was sent, but the reader reports another key").arg(fieldName);
        else
            mismatches << QStringLiteral("%1 was sent as %2, but the reader reports %3")
                              .arg(fieldName, shown(mismatch.sent), shown(mismatch.reported));
    }
    if (!mismatches.isEmpty()) {
        fail(QStringLiteral("Verification failed: %1.").arg(mismatches.join(QStringLiteral("; "))));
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
        // Only a serial port with bytes still queued is waited for; over HID the job succeeds at
        // the first check. If the queue empties after 250 ms, the checks at about 100 and 200 ms
        // set a new timer and the one at 300 ms ends the job. The deadline still runs and ends a
        // wait that goes on too long.
        if (session->transportKind() == CdcAt && session->serialPort()->isOpen() &&
            session->serialPort()->bytesToWrite() > 0) {
            waitForUpgradeSent();
            return;
        }
        succeed(JobResult::State::Ok);
    });
}

void ReaderJob::succeed(JobResult::State state)
{
    // The first result stands. Later calls, such as a fail() after a warning has been handled,
    // change nothing and emit nothing.
    if (isFinished())
        return;
    result_.state = state;
    finish();
}

void ReaderJob::fail(const QString &text)
{
    if (isFinished())
        return;
    // The state and the reason are set before finish(), because those connected to finished() may
    // read the result at once.
    result_.state = JobResult::State::Failed;
    result_.error = text;
    finish();
}

void ReaderJob::finish()
{
    deadline->stop();
    // The session goes on with whatever still comes from the reader; none of
    // it concerns this result any more.
    if (session)
        session->disconnect(this);
    // Comes last, when the result is complete, and once per job. It may be emitted from within one
    // of the session's own signals, so a receiver must not delete the job directly: that would
    // delete the session while it is still emitting.
    emit finished();
}
