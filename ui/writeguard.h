#pragma once

#include "core/readerconfig.h"
#include "core/settingsstore.h"
#include "engine/readersession.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

class FormSettingsStore;
class QWidget;
class SequenceLabel;
class SettingsTransfer;
class TAVRIXConfig;

// How many backups of each reader the window and the station keep (the
// newest; "Backups to Keep…" in the Help menu), and changing it.
int keptBackups();
void setKeptBackups(int count);

// What keeps a Write from doing harm. It runs the window's Read and Write: a
// Write waits for a completed Read, backs the reader's settings up first,
// sends the form as it was when it started and is read back after; a Read
// asks before it replaces edits; the form takes no input while either runs.
// It keeps the reader's settings as last read or written, which the window's
// "[*]" mark compares the form with, and a reader lost with edits it never
// got, or lost part way through a Write, offers to save them.
class WriteGuard : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(TAVRIXConfig)

public:
    // The sequence that runs; a Write is followed by a read-back (Verify).
    enum class Running { Nothing, Read, Write, Verify };

    // pages: the form's widgets, locked while a sequence runs and watched for
    // edits. transfer: where the edits of a lost reader are saved.
    WriteGuard(TAVRIXConfig *window, ReaderSession *session, FormSettingsStore *form,
               QWidget *pages, SequenceLabel *sequenceLabel, SettingsTransfer *transfer);

    // Tools → Read and Write; nothing without a reader.
    void readSettings();
    void writeSettings();
    // A reader has been opened: its settings are not in the form yet.
    void readerOpened();

    Running running() const { return runningNow; }
    // Whether a status message of the session is shown now: a Write's outcome
    // waits for the read-back that checks it, and "Config read" of that
    // read-back is no outcome of its own.
    bool passesStatus(const QString &text, int timeoutMs);
    // The link is lost and the program ends: a box says so, offering to save
    // the edits the reader did not get (and after a Write that the reader
    // acknowledged in part, that it may be partly written). Only the first
    // loss of a run is shown.
    void showLinkLost(const QString &text);

    // The path of the backup taken before the last Write, or empty.
    QString lastBackupPath() const { return lastBackup; }

private:
    // What the form holds: a Write is refused until a Read has completed
    // since the reader was opened, and while or after one that did not.
    enum class FormSource { NotRead, Reading, Read, ReadIncomplete };

    void finishSequence(ReaderSession::Outcome outcome);
    void noteAcknowledged(SettingMask settings);
    // Why a Write cannot start now, or an empty string.
    QString writeRefusal() const;
    // True when no edit would be lost, or the user agrees to lose them.
    bool confirmRead();
    // The form takes no input while a sequence runs; its look, focus and
    // each control's own state come back at the end.
    void beginSequence(Running what, const QString &label);
    void endSequence();
    void lockForm(bool locked);
    // Saves the reader's settings as last read before a Write; false (with a
    // message) when it could not.
    bool backUpBeforeWrite();
    void startVerify();
    void finishVerify(ReaderSession::Outcome outcome);
    // The box of a lost reader whose edits can still be saved to a file.
    void offerToSaveEdits(const QString &text, const QString &informative);

    // The "[*]" mark: the form's settings against the reader's.
    ReaderConfig formSettings() const;
    void watchFormEdits();
    void keepReaderSettings();
    void updateModified();

    TAVRIXConfig *window;
    ReaderSession *session;
    FormSettingsStore *form;
    QWidget *pages;
    SequenceLabel *sequenceLabel;
    SettingsTransfer *transfer;

    Running runningNow = Running::Nothing;
    FormSource formSource = FormSource::NotRead;
    // The settings the reader acknowledged in the running or last Write.
    SettingMask acknowledged = 0;
    // Only the first lost link of a run is shown: replies still arriving
    // while the box is open must not stack a second one.
    bool fatalShown = false;
    // The read-back after a Write goes here, not into the form.
    ReaderConfig readBack;
    ReaderConfigStore readBackStore{&readBack};
    // The outcome the Write showed, shown again when the read-back agrees.
    QString writtenOutcome;
    QString lastBackup;
    QWidget *focusBeforeLock = nullptr;
    // The reader's settings as last read or written.
    ReaderConfig readerSettings;
};
