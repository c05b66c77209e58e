#pragma once

// The provisioning station: one set of settings put on every reader that is
// attached or plugged in, each reader on its own and all at once, as
// `tavrixctl apply` does it for one. Without widgets: tavrixctl watch and the
// window's station view are its faces.

#include "station/readerjob.h"
#include "station/readers.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class HidAccess;
class SerialPortProvider;

// What makes a station's results traceable: the settings file each reader
// got and who ran the station for which lot. Every result object carries it
// as "settingsFile", "settingsSha256", "program" ("TAVRIX Config 1.4.0"),
// "host", and where given "operator" and "lot".
struct ReportContext {
    // The file's name as given, and the SHA-256 of its bytes in lower-case
    // hexadecimal (empty when the settings did not come from a file).
    QString settingsFile;
    QString settingsSha256;
    QString operatorName;
    QString lot;
};

// The SHA-256 of a file's bytes in lower-case hexadecimal; empty when it
// cannot be read.
QString fileSha256(const QString &path);

// Every physical reader the station has seen, in the order they came, and
// the job on each. A reader over HID and CDC-AT with one serial number is one
// reader, taken over HID as tavrixctl takes it (also when its CDC-AT port
// shows up first: it is then handled over CDC-AT, and the HID interface that
// follows is the same reader). Each reader is read, backed up (the backups
// folder of tavrixctl), written only where it differs, saved and read back to
// verify; it ends with a result object.
//
// The result object is the one tavrixctl --json gives for the reader, plus
// "time" (UTC, ISO 8601 with milliseconds): serial, transport, place,
// firmware, result ("ok", "unchanged", "failed", or "interrupted" after
// interrupt()), changed, written, error (the reason), backup, and where they
// apply alsoOver, skipped, warnings, and sharedSerial (true, with the
// warning "another reader has the serial number X", for readers that share
// one; their label is "SERIAL @ PLACE"). Card keys are never in it: a key that does not
// verify is named, its value never shown.
//
// "attempt" counts the jobs on the reader: 1 for the first, one more for each
// retry and each time it is plugged in again.
//
// A reader unplugged mid-way fails with the reason ("The device has been
// disconnected"). One plugged in again (the same serial number over the same
// transport, or without a serial number that tells it the same device node or
// port) keeps its number and row and runs again: readerRestarted(), at once
// while started, else once started. A finished reader stays open until it is unplugged, so the
// cards a CDC-AT reader reports reach lastScan(). Once a reader is unplugged
// and finished, its job is freed (job() is null): the result, label and last
// scan stay. The readers' protocols have
// no command that only beeps or blinks (the Led and Buzzer commands switch
// the settings themselves), so the station gives no signal on the reader.
class ProvisioningStation : public QObject
{
    Q_OBJECT
public:
    enum class State {
        // Listed while paused (setListWhilePaused()); start() takes it.
        Waiting,
        // Being read, backed up, written or verified.
        Running,
        // Its result is there.
        Finished,
    };

    // The seams are not owned and must outlive the station.
    ProvisioningStation(HidAccess *hidAccess, SerialPortProvider *ports, QObject *parent = nullptr);
    ~ProvisioningStation() override;

    // What to put on each reader: verb Apply (a settings file) or Set
    // (FIELD=VALUE settings), with the document, backup, skipUnsupported,
    // forceUnknownFirmware and deadlineMs of tavrixctl. Keys are never shown,
    // whatever withKeys says. Takes effect for the readers started next.
    void setRequest(const JobRequest &request);
    const JobRequest &request() const { return jobRequest; }
    // Goes into the results of the readers that finish from now on.
    void setReportContext(const ReportContext &context) { reportContext = context; }
    const ReportContext &context() const { return reportContext; }

    // Starts every reader attached now that has not been handled, and from
    // then on each one rescan() finds.
    void start();
    // No new reader is started; the running ones finish.
    void pause();
    bool isStarted() const { return started; }
    // Readers found while paused are listed as waiting (readerAdded() without
    // a job) and started, in the order they came, by start(). Off by default:
    // no reader is known before start() then.
    void setListWhilePaused(bool list);

    // Lists the readers again: starts every new one while started, and marks
    // those no longer attached (a finished one is closed). Connect the
    // listing's change notice here.
    void rescan();
    // Handles the reader again from the start; false while it runs or when
    // it is no longer attached.
    bool retry(int reader);
    // A stop request (as tavrixctl's first SIGINT): pauses, and every running
    // reader whose Write has not begun ends as "interrupted" with nothing
    // written; one whose Write has begun finishes it.
    void interrupt();
    // A second stop request: every running reader ends at once with its
    // result so far (ReaderJob::stopNow()).
    void stopNow();

    // The readers seen, by their number (0, 1, ... in the order they came).
    int count() const { return int(entries.size()); }
    ListedReader reader(int reader) const;
    // The serial number (the one a reader reached by its port gave, once
    // read), or for a reader without one its path or port; "SERIAL @ PLACE"
    // for a reader that shares its serial number.
    QString label(int reader) const;
    State state(int reader) const;
    bool isAttached(int reader) const;
    // The result object once finished; empty while running.
    QJsonObject result(int reader) const;
    // The last card line the reader reported (CDC-AT); empty before one.
    QString lastScan(int reader) const;
    // How many readers are running.
    int runningCount() const;
    // The job's result as a value, for tests and faces that want more than
    // the object (the changes, the reason); null while none was started, and
    // once the reader is unplugged and finished (after finished() is told).
    const ReaderJob *job(int reader) const;

signals:
    // A new reader is known (its number) and its job has begun, or it waits
    // (listed while paused).
    void readerAdded(int reader);
    // The reader runs again (retry(), or plugged in again), or a waiting one
    // begins (start()).
    void readerRestarted(int reader);
    // A step begins: "reading the settings", "writing led, gain", ...
    void progress(int reader, const QString &text);
    // Worth telling (the backup's path, fields skipped).
    void note(int reader, const QString &text);
    // Worth looking at (a file saved from another reader); also in the result.
    void warning(int reader, const QString &text);
    void finished(int reader, const QJsonObject &result);
    void scanned(int reader, const QString &line);
    // The reader is no longer attached.
    void detached(int reader);
    // No reader runs any more.
    void idle();

private:
    struct Entry;
    void startJob(int reader);
    void jobFinished(int reader);
    // finished() (and idle()) for a job that ended inside its start().
    void tellEndedAtOnce(int reader);
    // Closes the reader and frees its job, now or (later: from within one of
    // the job's signals) on the next turn; its result and last scan stay.
    void dropJob(Entry &item, bool later = false);
    Entry &entry(int reader) const;

    HidAccess *hidAccess;
    SerialPortProvider *ports;
    JobRequest jobRequest;
    ReportContext reportContext;
    bool started = false;
    bool listWhilePaused = false;
    bool stopping = false;
    // A job is being started: its end is told by the caller.
    bool launching = false;
    std::vector<std::unique_ptr<Entry>> entries;
};

// A result object's "time": UTC, ISO 8601 with milliseconds.
QString resultTime(const QDateTime &time);
