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
class LanguageMenu;
class LengthCounter;
class QAction;
class ReaderField;
class SequenceLabel;
class SettingsTransfer;
class WriteGuard;

// The one window: the settings form over a reader session. The session runs
// the sequences and reads and fills the form through a settings store; the
// window turns the session's outcomes into the status bar, the tool bar and
// message boxes. Its parts: the write guard (Read and Write, the "[*]" mark,
// a lost reader), the settings files (Export, Import) and the language menu.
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
    QString lastBackupPath() const;

    // Read-only views of the session state, for the start-up code and tests.
    // How the reader is reached: -1 before one was opened, 0 HID, 1 CDC-AT.
    int transportKind() const;
    int operationState() const { return engine->operationState(); }
    int writeMode() const { return engine->writeMode(); }
    bool isLegacyFormat() const { return engine->isLegacyFormat(); }
    const QVersionNumber &firmwareVersion() const { return engine->firmwareVersion(); }
    const QString &firmwareVersionText() const { return engine->firmwareVersionText(); }
    QSerialPort *serialPort() const { return engine->serialPort(); }

    // For the window's parts: the status bar and the tool bar.
    // An outcome (timeoutMs 0) stays until the next one; a message with a
    // time-out (a scanned card) gives way to it again when its time is up.
    void showStatus(const QString &text, int timeoutMs);
    // The outcome the status bar holds, without time-out.
    const QString &currentOutcome() const { return lastOutcome; }
    // A message with a file name that is elided, not the counts, when the
    // status bar is too narrow for it.
    void showStatusWithName(const QString &text, const QString &name, const QString &withoutName);
    // The tool bar and the file actions: on when a reader is connected and
    // no sequence runs.
    void setControlsEnabled(bool enabled);
    // The tool bar's buttons say why they are off (an empty reason: they
    // have their own tool tips again).
    void explainToolBar(const QString &reason);
    // Disables, with a tool tip saying why, the controls of settings that a
    // Write over this connection would not send, and enables the others; at
    // the end of every sequence and when the key type changes.
    void applyWriteLimits();

signals:
    // File → "Provision Readers…": the reader's session is to be closed (the
    // user agreed to lose unwritten edits) and the station view opened.
    void provisionRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // ui/tavrixconfig.cpp
    // Tools → Upgrade: asks, then puts the reader into its boot loader and
    // ends the program.
    void upgradeFirmware();
    // File → Export and Import, or why not now.
    void exportToFile();
    void importFromFile();
    QString fileActionRefusal(bool import) const;
    void showAbout();
    void openBackupsFolder();
    // Asks how many backups of each reader to keep.
    void chooseKeptBackups();
    void showDeviceInfo();
    void restoreOutcome(const QString &message);
    // An outcome of the session in the window's words: the status bar, a
    // warning box, or the end of the program.
    void showOutcome(const EngineEvent &event);
    // The file actions are off in their menu while they cannot run; with a
    // reader open their keys reach them otherwise, and they say why not now.
    void updateFileActions();
    void armFileShortcuts();
    // True when nothing unwritten would be lost, or the user agrees to lose it.
    bool confirmQuit();

    // ui/formlimits.cpp
    // Fields keep a sensible width and the pages their rows at the top when
    // the window grows.
    void limitFieldWidths();

    // ui/statusfields.cpp
    void setUpStatusBar();
    // The connected reader's serial number and transport, e.g. "A1B2C3 · HID".
    void showReader();

    Ui::TAVRIXConfig *ui;
    std::unique_ptr<FormSettingsStore> form;
    ReaderSession *engine;
    // The tool tips the tool bar's actions had before explainToolBar().
    QHash<QAction *, QString> ownToolTips;
    bool controlsEnabled = false;
    // The last message without a time-out, and whether one with a time-out
    // has covered it since.
    QString lastOutcome;
    bool temporaryShown = false;
    LengthCounter *formatCounter;
    // "Reading settings…" or "Writing settings…" while a sequence runs;
    // hidden otherwise.
    SequenceLabel *sequenceLabel;
    ReaderField *readerLabel;

    // Serial ports are listed here; HID readers through the session's access.
    std::unique_ptr<SerialPortProvider> ownPortProvider;
    SerialPortProvider *portProvider;
    // What the last enumerateDevices() offered.
    QList<ReaderId> listedReaders;

    // Declared after the form and destroyed before it.
    std::unique_ptr<SettingsTransfer> transfer;
    std::unique_ptr<WriteGuard> guard;
};
