#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QSerialPort>
#include <QStringList>
#include <QTimer>
#include <QVersionNumber>
#include <memory>

#include "device/hidaccess.h"
#include "device/serialportprovider.h"
#include "protocol/atprotocol.h"

namespace Ui
{
class TAVRIXConfig;
}

enum TransportKind { None = -1, Hid = 0, CdcAt = 1 };

// The one window: the settings form and the controller of the one reader.
// Its members are spread over files by concern: the link in device/, the HID
// and CDC-AT exchanges in protocol/, the actions and refresh in ui/.
class TAVRIXConfig : public QMainWindow
{
    Q_OBJECT

public:
    // CDC-AT sequence states.
    enum OpState { idle = 0, identifying = 1, reading = 2, writing = 3, verifying = 4 };

    explicit TAVRIXConfig(QWidget *parent = nullptr);
    ~TAVRIXConfig() override;

    // Where readers are looked for. Both default to the real system; the
    // simulator installs its own. Not owned; must outlive the window.
    void setHidAccess(HidAccess *access);
    void setSerialPortProvider(SerialPortProvider *provider);

    QStringList enumerateDevices();
    bool connectDevice(const QString &name);

    // Read-only views of the controller state, for the start-up code and tests.
    int transportKind() const { return transport; }
    int operationState() const { return opState; }
    int writeMode() const { return writeFlag; }
    bool isLegacyFormat() const { return legacyFormat; }
    const QVersionNumber &firmwareVersion() const { return version; }
    const QString &firmwareVersionText() const { return versionText; }
    QSerialPort *serialPort() const { return serial; }

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void on_actionUpgrade_triggered();
    void uart_readyRead();
    void uart_error(QSerialPort::SerialPortError error);
    void uart_nack();
    void on_actionRead_triggered();
    void on_actionWrite_triggered();
    void on_actionEnglish_triggered();
    void on_actionRussian_triggered();
    void about();

private:
    // ui/tavrixconfig.cpp
    bool isConnected() const;
    void showDeviceInfo();
    void finishRead();

    // device/link.cpp
    // Critical box, then quit. Only the first fatal event of a run is shown:
    // replies still arriving while the box is open must not stack a second one.
    void showFatal(const QString &text);

    // protocol/hidexchange.cpp
    bool sendReport(quint8 command, const QByteArray &payload);
    void sendByte(quint8 command, quint8 value);
    void processReport(quint8 code, quint32 status, const quint8 *data);
    void queryIndicators();
    void queryGainOrInterval();
    // Sends one Keys write ("A"/"B", "U" or "X") from its key editor; refuses
    // (with a warning, ending the Write) a key text that is not a whole key.
    bool writeHidKey(quint8 letter);
    // A Read or Write started while a reply is still awaited replaces the
    // running sequence: that reply, when it comes, is dropped instead of
    // carrying the old sequence on beside the new one.
    void replaceHidSequence();
    bool takeStaleHidReply(quint8 code);

    // protocol/atexchange.cpp
    bool uart_send(const QString &text);
    void uart_processLine(const QByteArray &line);
    void startAtRead();
    bool startAtWrite();
    void handleAtAcknowledge();
    void interpretIdentifying(const QByteArray &line);
    void interpretReading(const QString &line);
    void interpretVerifying(const QString &line);
    void finishAtWrite();
    // Cuts rxBuffer into lines and keeps it bounded.
    AtLineSplitter rxSplitter{&rxBuffer};
    // writeFlag as the CDC-AT sequences left it; a refused Write puts it back.
    int atWriteFlag = 0;
    // Commands sent whose "OK" has not come yet, and how many of those belong
    // to a sequence that a new Read or Write replaced: their "OK" must not
    // move the new sequence on.
    int atUnanswered = 0;
    int atStaleAnswers = 0;
    // The reader may still answer the "H" written on opening the port. That
    // answer comes before any other and nothing waits for it.
    bool atHangUpAnswerDue = false;
    // Codes of the replies still due to replaced HID sequences, oldest first.
    QList<quint8> hidStaleReplies;

    Ui::TAVRIXConfig *ui;
    HidHandle *hid;
    QSerialPort *serial;
    int transport;
    QString versionText;
    QVersionNumber version;
    int pollTimerId;
    int hidReplyCountdown;
    quint8 outReport[64];
    quint8 inReport[64];
    QTimer *replyTimer;
    QByteArray rxBuffer;
    QStringList commandQueue;
    int writeFlag;
    int opState;
    bool legacyFormat;
    int hfRetried;
    bool fatalShown = false;

    // Seams to the system (or the simulator).
    std::unique_ptr<HidAccess> ownHidAccess;
    std::unique_ptr<SerialPortProvider> ownPortProvider;
    HidAccess *hidAccess;
    SerialPortProvider *portProvider;
};
