#pragma once

#include "device/hidaccess.h"
#include "device/readersession.h"
#include "device/serialportprovider.h"
#include "device/transportkind.h"

#include <QMainWindow>
#include <QStringList>
#include <QVersionNumber>
#include <memory>

namespace Ui
{
class TAVRIXConfig;
}
class FormSettingsStore;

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

    // Read-only views of the session state, for the start-up code and tests.
    int transportKind() const { return engine->transportKind(); }
    int operationState() const { return engine->operationState(); }
    int writeMode() const { return engine->writeMode(); }
    bool isLegacyFormat() const { return engine->isLegacyFormat(); }
    const QVersionNumber &firmwareVersion() const { return engine->firmwareVersion(); }
    const QString &firmwareVersionText() const { return engine->firmwareVersionText(); }
    QSerialPort *serialPort() const { return engine->serialPort(); }

private slots:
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
    void showWarning(const QString &title, const QString &text);
    void showLinkLost(const QString &text);
    void sequenceFinished(ReaderSession::Outcome outcome);

    Ui::TAVRIXConfig *ui;
    std::unique_ptr<FormSettingsStore> form;
    ReaderSession *engine;
    // Only the first lost link of a run is shown: replies still arriving
    // while the box is open must not stack a second one.
    bool fatalShown = false;

    // Serial ports are listed here; HID readers through the session's access.
    std::unique_ptr<SerialPortProvider> ownPortProvider;
    SerialPortProvider *portProvider;
};
