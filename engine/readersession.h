#pragma once

#include "core/readerconfig.h"
#include "core/readerid.h"
#include "device/hidaccess.h"
#include "protocol/atprotocol.h"
#include "protocol/hidplan.h"
#include "protocol/hidreport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QStringList>
#include <QVersionNumber>
#include <memory>
#include <optional>

class QTimer;
class SettingsStore;

// One open reader and the Read, Write and Upgrade sequences on it, over HID
// reports or CDC-AT commands. Reply-driven chains with one command
// outstanding: each sequence follows the plan for the reader's version
// (protocol/hidplan.h, protocol/atprotocol.h); each reply is put into the
// settings store and the next command of the plan is sent, built from the
// store when its turn comes.
//
// Outcomes are signals carrying the program's own translated texts; the
// session never shows anything itself. Its members are spread over files by
// concern: the link in device/, the HID and CDC-AT exchanges in protocol/.
class ReaderSession : public QObject
{
    Q_OBJECT

public:
    // CDC-AT sequence states.
    enum OpState { idle = 0, identifying = 1, reading = 2, writing = 3, verifying = 4 };
    // How a sequence ended, apart from a lost link.
    enum class Outcome {
        ReadDone,
        WriteDone,
        // The reader answered Save with an error status.
        WriteFailed,
        // A Write stopped before Save on a value that cannot be sent.
        WriteStopped,
        // The reader's data stopped the sequence (invalid keys, or keys the
        // reader takes no further); warning() has said why where it can.
        Stopped,
    };
    Q_ENUM(Outcome)

    // How long the reader may take to answer before it counts as not
    // responding: over HID from the command sent, over CDC-AT from the
    // oldest command unanswered or the reader's last line. The defaults are
    // the reader's own figures.
    struct ReplyTimes {
        int hidMs = hidReplyTimeoutMs;
        int atMs = atReplyTimeoutMs;
    };

    // The store is not owned and must outlive the session.
    explicit ReaderSession(SettingsStore *store, QObject *parent = nullptr);
    ~ReaderSession() override;

    // The HID access to open readers with; the default is hidapi. Not owned;
    // must outlive the session.
    void setHidAccess(HidAccess *access);
    HidAccess *hidAccessInUse() const { return hidAccess; }

    // Takes effect from the next command sent.
    void setReplyTimes(const ReplyTimes &times);
    const ReplyTimes &replyTimes() const { return replyTime; }

    // Opens a reader: HID by its serial number (the path is only shown), so a
    // HID reader without one, or with the placeholder that stands in for
    // none, is refused; CDC-AT by its port name. A reader opened before is
    // closed first. Starts no sequence.
    bool open(const ReaderId &id);
    // Opens an HID reader by its device path rather than its serial number:
    // one of several readers that share a serial number.
    bool openHidPath(const ReaderId &id);
    bool isConnected() const;

    // Start a sequence; a running one is replaced. False when nothing was
    // started: no reader, or a value refused (warning() says why).
    // A Read puts what the reader reports into the session's store, or into
    // `into` when given (a read-back that must leave the form as it is).
    bool startRead(SettingsStore *into = nullptr);
    // A Write sends the store's values as they are when it starts: edits made
    // while it runs wait for the next Write. Replies still go to the store.
    bool startWrite();
    // The values the last Write started with.
    const ReaderConfig &writeValues() const;
    // What the last Read that ran to its end reported, with `present` the
    // settings the reader has; empty (present 0) while a Read runs and after
    // one that stopped.
    const ReaderConfig &lastRead() const { return lastReadConfig; }
    // Whether the store's values could be sent now; warning() says why not.
    // Nothing is sent.
    bool checkWrite();
    // Sends the upgrade command; the reader then leaves for its boot loader
    // and answers nothing more. False without a reader.
    bool startUpgrade();

    // How the reader is reached; none before a reader has been opened.
    std::optional<ReaderTransport> transport() const { return link; }
    // The same where one is needed: HID before a reader has been opened.
    ReaderTransport readerTransport() const { return link.value_or(ReaderTransport::Hid); }
    int operationState() const { return opState; }
    int writeMode() const { return writeFlag; }
    bool isLegacyFormat() const { return legacyFormat; }
    const QVersionNumber &firmwareVersion() const { return version; }
    const QString &firmwareVersionText() const { return versionText; }
    // The serial number the open reader was listed with; empty when it has none.
    const QString &serialNumber() const { return readerSerial; }
    // The serial number a CDC-AT reader gave in its last identification;
    // empty before one, and over HID.
    const QString &reportedSerialNumber() const { return identifiedSerial; }
    QSerialPort *serialPort() const { return serial; }

signals:
    // A version reply has set firmwareVersion() and isLegacyFormat(); a
    // sequence goes on after the receivers have returned.
    void versionChanged();
    // An outcome for the status bar; timeoutMs 0 keeps it until the next one.
    void statusMessage(const QString &text, int timeoutMs);
    // Rejected input or invalid reader data.
    void warning(const QString &title, const QString &text);
    // The reader is lost or silent, or refused a command: the sequence has
    // ended. Replies that still come are handled as they come.
    void linkLost(const QString &text);
    void sequenceFinished(ReaderSession::Outcome outcome);
    // The reader has acknowledged this command of a Write (how far a Write
    // got when it ends early): the CDC-AT command text, or over HID the
    // command code as "0xNN" ("0x34:A" for Keys, with the key's letter).
    void writeCommandAcknowledged(const QString &command);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // Tells the engine's diagnostics of every outcome the session reports.
    void traceOutcomes();
    // Reads at most one HID input report and handles it: on the idle poll,
    // and at once and then every millisecond while a reply is awaited.
    void pollHid();
    // One read: true when it handled a reply.
    bool pollHidOnce();

private slots:
    void uart_readyRead();
    void uart_error(QSerialPort::SerialPortError error);
    void uart_nack();

private:
    // device/readersession.cpp
    // Checks every value a Write will send before the first command goes
    // out; a refusal is a warning naming the setting, and nothing is sent.
    bool checkWriteValues(const SettingsStore &values);
    // The warning for a key text that is not a whole key, naming the key.
    void warnKeyNotWhole(Setting setting);
    void finishRead();
    // Closes the HID device and the port, whichever is open.
    void closeLink();
    // Takes a freshly opened HID device as the open reader; false (and a
    // trace naming `what`) for none.
    bool takeHid(HidHandle *handle, const QString &what);
    void setVersion(const QVersionNumber &number, const QString &text);

    // protocol/hidexchange.cpp
    bool sendReport(quint8 command, const QByteArray &payload);
    void processReport(quint8 code, quint32 status, const quint8 *data);
    // The step of the running plan a reply answers: the current one, else
    // the first with its command; -1 when the plan has none.
    int hidStepOfReply(quint8 code) const;
    // Sends a step of the plan, its payload built from the store now; refuses
    // (with a warning, ending the Write) a key text that is not a whole key.
    void sendHidStep(int index);
    // After a Write's key: the key the reader's answer leads on to, else the
    // first step after the keys.
    void sendHidStepAfterKey(int index, quint8 echoed);
    // A Read or Write started while a reply is still awaited replaces the
    // running sequence: that reply, when it comes, is dropped instead of
    // carrying the old sequence on beside the new one.
    void replaceHidSequence();
    // True when a reply can only belong to a replaced sequence: it is dropped.
    bool takeStaleHidReply(quint8 code);
    // Forgets the replies still due to replaced sequences whose time is over.
    void ageStaleHidReplies();
    static QString saveOutcomeText(quint32 status);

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
    // Sends the first command of a sequence, once the answers still due to a
    // replaced one have come.
    void beginAtSequence(const QString &first);
    void sendDeferredAtCommand();
    // The reply time has passed: true when it only ended the wait for a
    // replaced sequence's answers, and the new sequence has begun.
    bool takeAtTimeout();
    // A sequence ended by a failure: nothing more is sent for it.
    void endAtSequence();

    // The store a sequence takes values from and puts replies into: the
    // session's own, a Write's snapshot, or a read-back's.
    SettingsStore *store;
    SettingsStore *ownStore;
    class SnapshotStore;
    std::unique_ptr<SnapshotStore> writeSnapshot;
    // A Read's replies on their way to the store, kept as they come.
    class ReadStore;
    std::unique_ptr<ReadStore> readStore;
    ReaderConfig lastReadConfig;
    ReplyTimes replyTime;
    HidHandle *hid = nullptr;
    QSerialPort *serial;
    std::optional<ReaderTransport> link;
    QString readerSerial;
    QString identifiedSerial;
    QString versionText;
    QVersionNumber version;
    int pollTimerId = -1;
    // The HID command whose reply is awaited, and since when.
    bool hidAwaiting = false;
    QElapsedTimer hidSentClock;
    QTimer *hidFastPoll;
    // The HID sequence's plan and the step whose reply is due (or came last).
    // Before any Read, the plan of a Read from a reader of unknown version.
    HidPlan hidPlan = hidReadPlan(QVersionNumber());
    int hidStep = 0;
    quint8 outReport[64] = {};
    quint8 inReport[64] = {};
    QTimer *replyTimer;
    QByteArray rxBuffer;
    // Cuts rxBuffer into lines and keeps it bounded.
    AtLineSplitter rxSplitter{&rxBuffer};
    QStringList commandQueue;
    int writeFlag = 0;
    int opState = idle;
    bool legacyFormat = false;
    int hfRetried = 0;
    // writeFlag as the CDC-AT sequences left it; a refused Write puts it back.
    int atWriteFlag = 0;
    // Commands sent whose "OK" has not come yet, and how many of those belong
    // to a sequence that a new Read or Write replaced: their "OK" must not
    // move the new sequence on.
    int atUnanswered = 0;
    int atStaleAnswers = 0;
    // The first command of a sequence that waits for those answers.
    QString atDeferredCommand;
    // The last command sent.
    QString atLastCommand;
    // The reader may still answer the "H" written on opening the port. That
    // answer comes before any other and nothing waits for it.
    bool atHangUpAnswerDue = false;
    // Replies still due to replaced HID sequences, oldest first, with the
    // time each may still take to come.
    struct StaleHidReply {
        quint8 code;
        QDeadlineTimer deadline;
    };
    QList<StaleHidReply> hidStaleReplies;

    std::unique_ptr<HidAccess> ownHidAccess;
    HidAccess *hidAccess;
};
