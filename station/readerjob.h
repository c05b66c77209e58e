#pragma once

#include "core/backup.h"
#include "core/readerconfig.h"
#include "core/readerid.h"
#include "core/settingsfile.h"
#include "core/settingsstore.h"
#include "engine/engineevent.h"
#include "station/jobreason.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class HidAccess;
class QTimer;
class ReaderSession;

enum class JobVerb { List, Show, Get, Set, Export, Diff, Apply, Upgrade };

// The word for a transport in tavrixctl's lists, messages and JSON and in
// the station's results: "hid" or "cdc-at".
QString readerTransportName(ReaderTransport transport);

// What to do with each reader.
struct JobRequest {
    JobVerb verb = JobVerb::Show;
    // set, diff, apply: the values to put on the reader.
    SettingsDocument document;
    // get: the fields asked for, in the order asked.
    QList<FileField> fields;
    bool withKeys = false;
    bool backup = true;
    bool skipUnsupported = false;
    // set, apply: write to firmware whose version text is not one of the
    // known forms, with the field set of the default version. Without it
    // such a reader fails before anything else is looked at.
    bool forceUnknownFirmware = false;
    // Everything for one reader must be over by then.
    int deadlineMs = 30000;
    // How long the reader may take to answer a command, over HID and over
    // CDC-AT; 0: the reader's own figure.
    int hidReplyMs = 0;
    int atReplyMs = 0;
    // set, apply: the reader's backups kept, its newest; the backup of this
    // Write is always among them.
    int keepBackups = defaultKeptBackups;
};

// One changed field for diff: the reader's value and the one apply writes,
// as text (keys "(hidden)" without withKeys).
struct FieldChange {
    FileField field;
    QString from;
    QString to;
};

struct JobResult {
    // Differs: diff found fields apply would change. Interrupted: a stop
    // request came before this reader's Write began, or a second one ended
    // it (ReaderJob::stopNow()).
    enum class State { Running, Ok, Unchanged, Differs, Failed, Interrupted };
    State state = State::Running;
    QString transport; // "hid" or "cdc-at"
    QString firmware;
    // Once the Read has the firmware version (firmwareChecked): whether it is
    // one of the forms the program knows.
    bool firmwareChecked = false;
    bool firmwareKnown = false;
    // Why the reader failed or was interrupted: the reason as a value, and
    // in tavrixctl's English (jobReasonSentence()).
    JobReason reason;
    QString error;
    // The reader could not be opened at all.
    bool openFailed = false;
    // set, apply: a Write was started, and the reader acknowledged its Save.
    bool writeBegun = false;
    bool written = false;
    // set, apply: the fields written (for a failed Write, those the reader
    // acknowledged); diff: the fields apply would write.
    QStringList changed;
    QList<FieldChange> changes;
    // diff: {"field", "from", "to"} for each field that differs.
    QJsonArray differences;
    // --skip-unsupported: {"field", "reason"} for each field left out.
    QJsonArray skipped;
    // Worth telling beside the result (also on standard error).
    QStringList warnings;
    // show, get, export: the reader's values; diff: the values apply writes.
    QJsonObject settings;
    bool hasSettings = false;
    // Keys the reader has that were left out of settings.
    FileFieldMask hidden = 0;
    // export: the document to save.
    SettingsDocument exported;
    QString backupPath;
};

// One reader from opening to its result: the Read, and for set and apply the
// backup, the Write and the verifying Read, each step on the outcome of the
// last. Any lost link, warning or refused Write is this reader's failure, and
// a deadline ends a reader that has stopped answering in any other way.
class ReaderJob : public QObject
{
    Q_OBJECT
public:
    // The reader is one of listReaderInterfaces(), or a port named on the
    // command line; hidAccess is not owned.
    ReaderJob(const ReaderId &reader, const JobRequest &request, HidAccess *hidAccess,
              QObject *parent = nullptr);
    ~ReaderJob() override;

    // One of several HID readers with the same serial number: start() opens
    // it by its device path.
    void openByPath() { byPath = true; }
    // Another reader on the same transport gives the same serial number: an
    // HID reader is opened by its device path, the label names the place
    // too, a restore hint chooses the reader by its place, and the result
    // says so ("sharedSerial", and a warning).
    void setSharedSerial();
    bool sharesSerial() const { return sharedSerial; }
    // Opens the reader and starts; finished() may come before this returns.
    void start();
    // A stop request: a reader whose Write has not begun ends at once as
    // interrupted; one whose Write has begun finishes it (write, save, read
    // back) within its reply times.
    void interrupt();
    // A second stop request: ends the reader at once, also in the middle of
    // its Write. One whose Write had begun is "interrupted — may be partly
    // written; restore with: …" (its backup), or, saved and not yet read
    // back, "written, not verified: interrupted".
    void stopNow();
    bool isFinished() const { return summary.state != JobResult::State::Running; }
    const JobResult &result() const { return summary; }
    // The serial number listed, or the one the reader gave when it was
    // reached by its port.
    QString serial() const { return serialNumber; }
    // The serial number, or for a reader without one its path or port; for
    // a reader that shares its serial number, "SERIAL @ PLACE".
    QString label() const { return name; }
    // Where the reader is plugged in: its USB port path, else its device
    // path or port (readerPlace()).
    QString place() const { return readerPlace(id); }

signals:
    // A step begins (for people watching a terminal).
    void progress(const QString &text);
    // Something worth telling besides the result.
    void note(const QString &text);
    // Something the user should look at, also kept in the result.
    void warning(const QString &text);
    void finished();
    // A card line the reader reported (CDC-AT), also after the result: the
    // reader stays open until the job is deleted.
    void scanned(const QString &line);

private:
    enum class Phase { Idle, Reading, Writing, Verifying, Upgrading };

    void readDone();
    void writeDone();
    void planChange();
    void verify();
    void waitForUpgradeSent();
    void succeed(JobResult::State state);
    void fail(JobReason reason, JobResult::State state = JobResult::State::Failed);
    // Ends a reader whose Write has not begun as interrupted.
    void endInterrupted();
    void finish();
    // The fields of the running Write that the reader has acknowledged.
    QStringList acknowledgedFields() const;
    // One line of tavrix.station: the reader's handle and what happens.
    void trace(const QString &what) const;
    // The settings of a refused command as FIELD=VALUE with the value sent
    // (a key by its name alone).
    QStringList refusedValues(SettingMask settings) const;
    ReaderTransport readerTransport() const;
    // Why the reader could not be opened, as far as it can be told.
    JobReason openProblem() const;

    ReaderId id;
    QString serialNumber;
    QString name;
    JobRequest request;
    HidAccess *hidAccess;
    ReaderConfig config;
    ReaderConfigStore store{&config};
    ReaderSession *session = nullptr;
    QTimer *deadline;
    // Receives the cards scanned; finish() leaves it connected.
    QObject *scanRelay;
    Phase phase = Phase::Idle;
    JobResult summary;
    // What the first Read found, and what the Write sends.
    ReaderConfig before;
    ReaderConfig target;
    // The fields the Write sets whose value the reader reports back.
    FileFieldMask verifiable = 0;
    // The fields the Write changes, in the order the reader is sent them.
    FileFieldMask changedMask = 0;
    // The settings of the running Write's commands that the reader has
    // acknowledged.
    SettingMask acknowledgedSettings = 0;
    bool interruptRequested = false;
    bool byPath = false;
    bool sharedSerial = false;
    // The last status the session reported: a failed Save's error number.
    EngineEvent lastStatus;
};
