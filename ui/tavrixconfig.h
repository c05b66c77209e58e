#pragma once

#include "core/readerconfig.h"
#include "core/readerid.h"
#include "core/settingsstore.h"
#include "device/hidaccess.h"
#include "device/serialportprovider.h"
#include "engine/readersession.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <QVersionNumber>
#include <memory>

namespace Ui
{
class TAVRIXConfig;
}
class FormSettingsStore;
class QAction;
class LengthCounter;
class QLabel;
class SequenceLabel;

// The one window: the settings form over a reader session. The session runs
// the sequences and reads and fills the form through a settings store; the
// window turns the session's outcomes into the status bar, the tool bar and
// message boxes.
class TAVRIXConfig : public QMainWindow
{
    Q_OBJECT

public:
    // CDC-AT sequence states, as the session names them.
    using OpState = ReaderSession::OpState;
    static constexpr OpState idle = ReaderSession::idle;
    static constexpr OpState identifying = ReaderSession::identifying;
    static constexpr OpState reading = ReaderSession::reading;
    static constexpr OpState writing = ReaderSession::writing;
    static constexpr OpState verifying = ReaderSession::verifying;

    explicit TAVRIXConfig(QWidget *parent = nullptr);
    ~TAVRIXConfig() override;

    // Where readers are looked for. Both default to the real system; the
    // simulator installs its own. Not owned; must outlive the window.
    void setHidAccess(HidAccess *access);
    void setSerialPortProvider(SerialPortProvider *provider);

    // The names of the attached readers to choose from; the window remembers
    // the readers behind them for connectDevice().
    QStringList enumerateDevices();
    // Opens the reader of a name the last enumerateDevices() gave, and starts
    // reading its settings. False for any other name, and for a name that
    // two different readers show.
    bool connectDevice(const QString &name);
    // The reader behind a name the last enumerateDevices() gave; none for any
    // other name, and for a name that two different readers show.
    std::optional<ReaderId> listedReader(const QString &name) const;
    // Opens the reader and starts reading its settings.
    bool connectReader(const ReaderId &id);

    ReaderSession *session() const { return engine; }
    // The form as the session's settings store, with its widgets.
    FormSettingsStore *formStore() const { return form.get(); }

    // The settings file behind Export and Import, without the file dialogs.
    // Export writes the form's settings that the reader reports; Import
    // fills the form (nothing reaches the reader until Write). Both report
    // failures in a box and return false.
    bool exportSettings(const QString &path, bool withKeys);
    bool importSettings(const QString &path);

    // The path of the backup taken before the last Write, or empty.
    QString lastBackupPath() const { return lastBackup; }

    // Read-only views of the session state, for the start-up code and tests.
    // How the reader is reached: -1 before one was opened, 0 HID, 1 CDC-AT.
    int transportKind() const;
    int operationState() const { return engine->operationState(); }
    int writeMode() const { return engine->writeMode(); }
    bool isLegacyFormat() const { return engine->isLegacyFormat(); }
    const QVersionNumber &firmwareVersion() const { return engine->firmwareVersion(); }
    const QString &firmwareVersionText() const { return engine->firmwareVersionText(); }
    QSerialPort *serialPort() const { return engine->serialPort(); }

signals:
    // File → "Provision Readers…": the reader's session is to be closed (the
    // user agreed to lose unwritten edits) and the station view opened.
    void provisionRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    void on_actionExport_triggered();
    void on_actionImport_triggered();
    void on_actionUpgrade_triggered();
    void on_actionRead_triggered();
    void on_actionWrite_triggered();
    void on_actionEnglish_triggered();
    void on_actionRussian_triggered();
    void about();
    void openBackupsFolder();

private:
    // ui/tavrixconfig.cpp
    void showDeviceInfo();
    void showStatus(const QString &text, int timeoutMs);
    void restoreOutcome(const QString &message);
    // An outcome of the session in the window's words: the status bar, a
    // warning box, or the end of the program.
    void showOutcome(const EngineEvent &event);
    void showLinkLost(const QString &text);
    void sequenceFinished(ReaderSession::Outcome outcome);
    // The tool bar and the file actions: on when a reader is connected and
    // no sequence runs.
    void setControlsEnabled(bool enabled);
    void updateFileActions();

    // ui/writesafety.cpp
    // What the form holds: a Write is refused until a Read has completed
    // since the reader was opened, and while or after one that did not.
    enum class FormSource { NotRead, Reading, Read, ReadIncomplete };
    // The sequence that runs; a Write is followed by a read-back (Verify).
    enum class Running { Nothing, Read, Write, Verify };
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
    // The tool bar's buttons say why they are off (an empty reason: they
    // have their own tool tips again).
    void explainToolBar(const QString &reason);
    // The reader is gone: edits not yet on it can still be saved to a file.
    void offerToSaveEdits(const QString &text);
    // The Export dialogs and the file; true when a file was written.
    bool exportWithDialog();

    // ui/formlimits.cpp
    // Disables, with a tool tip saying why, the controls of settings that a
    // Write over this connection would not send, and enables the others; at
    // the end of every sequence and when the key type changes.
    void applyWriteLimits();
    // Fields keep a sensible width and the pages their rows at the top when
    // the window grows.
    void limitFieldWidths();

    // ui/settingstransfer.cpp
    // The form's settings now; the reference they are compared with is what
    // the reader last reported or accepted.
    ReaderConfig formSettings() const;
    void watchFormEdits();
    void keepReaderSettings();
    void updateModified();
    // True when nothing unwritten would be lost, or the user agrees to lose it.
    bool confirmQuit();
    // A question whose answer goes on (the button's text) or cancels, Cancel
    // the default: true when the user chose to go on.
    bool askToGoOn(const QString &question, const QString &goOn);
    // Why the form's fields cannot all go into a settings file, or an empty
    // string.
    QString exportRefusal(quint32 fields, bool withKeys) const;

    Ui::TAVRIXConfig *ui;
    std::unique_ptr<FormSettingsStore> form;
    ReaderSession *engine;
    // Only the first lost link of a run is shown: replies still arriving
    // while the box is open must not stack a second one.
    bool fatalShown = false;
    // The running sequence; its replies are not the user's edits.
    Running running = Running::Nothing;
    FormSource formSource = FormSource::NotRead;
    // The read-back after a Write goes here, not into the form.
    ReaderConfig readBack;
    ReaderConfigStore readBackStore{&readBack};
    // The outcome the Write showed, shown again when the read-back agrees.
    QString writtenOutcome;
    QString lastBackup;
    QWidget *focusBeforeLock = nullptr;
    // The tool tips the tool bar's actions had before explainToolBar().
    QHash<QAction *, QString> ownToolTips;
    bool controlsEnabled = false;
    // The last message without a time-out, and whether one with a time-out
    // has covered it since.
    QString lastOutcome;
    bool temporaryShown = false;
    ReaderConfig readerSettings;
    LengthCounter *formatCounter;
    // ui/languagemenu.cpp: the Language menu marks the current language.
    void setUpLanguageMenu();

    // ui/statusfields.cpp
    void setUpStatusBar();
    // The connected reader's serial number and transport, e.g. "A1B2C3 · HID".
    void showReader();
    // A message with a file name that is elided, not the counts, when the
    // status bar is too narrow for it.
    void showStatusWithName(const QString &text, const QString &name, const QString &withoutName);
    // "Reading settings…" or "Writing settings…" while a sequence runs;
    // hidden otherwise.
    SequenceLabel *sequenceLabel;
    QLabel *readerLabel;

    // Serial ports are listed here; HID readers through the session's access.
    std::unique_ptr<SerialPortProvider> ownPortProvider;
    SerialPortProvider *portProvider;
    // What the last enumerateDevices() offered.
    QList<ReaderId> listedReaders;
};
