#pragma once

#include "device/hidaccess.h"
#include "device/readersession.h"
#include "device/serialportprovider.h"
#include "device/transportkind.h"
#include "protocol/readerconfig.h"

#include <QMainWindow>
#include <QStringList>
#include <QVersionNumber>
#include <memory>

namespace Ui
{
class TAVRIXConfig;
}
class FormSettingsStore;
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

    QStringList enumerateDevices();
    // Opens the reader and starts reading its settings.
    bool connectDevice(const QString &name);

    ReaderSession *session() const { return engine; }

    // The settings file behind Export and Import, without the file dialogs.
    // Export writes the form's settings that the reader reports; Import
    // fills the form (nothing reaches the reader until Write). Both report
    // failures in a box and return false.
    bool exportSettings(const QString &path, bool withKeys);
    bool importSettings(const QString &path);

    // Read-only views of the session state, for the start-up code and tests.
    int transportKind() const { return engine->transportKind(); }
    int operationState() const { return engine->operationState(); }
    int writeMode() const { return engine->writeMode(); }
    bool isLegacyFormat() const { return engine->isLegacyFormat(); }
    const QVersionNumber &firmwareVersion() const { return engine->firmwareVersion(); }
    const QString &firmwareVersionText() const { return engine->firmwareVersionText(); }
    QSerialPort *serialPort() const { return engine->serialPort(); }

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

private:
    // ui/tavrixconfig.cpp
    void showDeviceInfo();
    void showStatus(const QString &text, int timeoutMs);
    void restoreOutcome(const QString &message);
    void showWarning(const QString &title, const QString &text);
    void showLinkLost(const QString &text);
    void sequenceFinished(ReaderSession::Outcome outcome);
    // The tool bar and the file actions: on when a reader is connected and
    // no sequence runs.
    void setControlsEnabled(bool enabled);
    void updateFileActions();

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
    // Why the form's fields cannot all go into a settings file, or an empty
    // string.
    QString exportRefusal(quint32 fields, bool withKeys) const;

    Ui::TAVRIXConfig *ui;
    std::unique_ptr<FormSettingsStore> form;
    ReaderSession *engine;
    // Only the first lost link of a run is shown: replies still arriving
    // while the box is open must not stack a second one.
    bool fatalShown = false;
    // A Read or Write runs; its replies are not the user's edits.
    bool sequenceRunning = false;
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
};
