#pragma once

#include "protocol/readerconfig.h"
#include "protocol/settingsfile.h"
#include "protocol/settingsstore.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class HidAccess;
class QTimer;
class ReaderSession;

enum class CtlVerb { List, Show, Get, Set, Export, Diff, Apply, Upgrade };

// What to do with each reader.
struct JobRequest {
    CtlVerb verb = CtlVerb::Show;
    // set, diff, apply: the values to put on the reader.
    SettingsDocument document;
    // get: the fields asked for, in the order asked.
    QList<FileField> fields;
    bool withKeys = false;
    bool backup = true;
    bool skipUnsupported = false;
    // Everything for one reader must be over by then.
    int deadlineMs = 30000;
};

// One changed field for diff: the reader's value and the one apply writes,
// as text (keys "(hidden)" without withKeys).
struct FieldChange {
    FileField field;
    QString from;
    QString to;
};

struct JobResult {
    enum class State { Running, Ok, Unchanged, Failed };
    State state = State::Running;
    QString transport; // "hid" or "cdc-at"
    QString firmware;
    QString error;
    // The reader could not be opened at all.
    bool openFailed = false;
    // set, apply: the fields written; diff: the fields apply would write.
    QStringList changed;
    QList<FieldChange> changes;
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
    // The display name is one of listReaders(); hidAccess is not owned.
    ReaderJob(const QString &displayName, const QString &serial, const JobRequest &request,
              HidAccess *hidAccess, QObject *parent = nullptr);
    ~ReaderJob() override;

    // Opens the reader and starts; finished() may come before this returns.
    void start();
    bool isFinished() const { return result_.state != JobResult::State::Running; }
    const JobResult &result() const { return result_; }
    QString serial() const { return serial_; }
    // The serial number, or for a reader without one its path or port.
    QString label() const { return label_; }

signals:
    // A step begins (for people watching a terminal).
    void progress(const QString &text);
    // Something worth telling besides the result.
    void note(const QString &text);
    void finished();

private:
    enum class Phase { Idle, Reading, Writing, Verifying, Upgrading };

    void readDone();
    void writeDone();
    void planChange();
    void verify();
    void waitForUpgradeSent();
    void succeed(JobResult::State state);
    void fail(const QString &text);
    void finish();
    ReaderTransport readerTransport() const;

    QString name;
    QString serial_;
    QString label_;
    JobRequest request;
    HidAccess *hidAccess;
    ReaderConfig config;
    ReaderConfigStore store{&config};
    ReaderSession *session = nullptr;
    QTimer *deadline;
    Phase phase = Phase::Idle;
    JobResult result_;
    // What the first Read found, and what the Write sends.
    ReaderConfig before;
    ReaderConfig target;
    // The fields the Write sets whose value the reader reports back.
    FileFieldMask verifiable = 0;
    QString lastStatus;
};
