#pragma once

#include "core/readerconfig.h"
#include "core/readerid.h"
#include "device/hidaccess.h"
#include "engine/atexchange.h"
#include "engine/engineevent.h"
#include "engine/exchangehost.h"
#include "protocol/hidreport.h"

#include <QObject>
#include <QSerialPort>
#include <QVersionNumber>
#include <memory>
#include <optional>

class HidExchange;
class HidReadThread;
class QTimer;
class SettingsStore;

// One open reader and the Read, Write and Upgrade sequences on it, over HID
// reports or CDC-AT commands. Reply-driven chains with one command
// outstanding: each sequence follows the plan for the reader's version
// (protocol/hidplan.h, protocol/atprotocol.h); each reply is put into the
// settings store and the next command of the plan is sent, built from the
// store when its turn comes.
//
// The session keeps the link: opening the reader, the thread that reads an
// HID reader, the reply times, unplugging. The exchanges over it are classes of their own
// (HidExchange, AtExchange) that reach the session through ExchangeHost.
// Outcomes are values (EngineEvent, reported()) that each face renders in its
// own words; the session never shows or words anything itself.
class ReaderSession : public QObject, private ExchangeHost
{
    Q_OBJECT

public:
    // CDC-AT sequence states.
    using OpState = AtExchange::OpState;
    static constexpr OpState idle = AtExchange::idle;
    static constexpr OpState identifying = AtExchange::identifying;
    static constexpr OpState reading = AtExchange::reading;
    static constexpr OpState writing = AtExchange::writing;
    static constexpr OpState verifying = AtExchange::verifying;
    // How a sequence ended, apart from a lost link.
    enum class Outcome {
        ReadDone,
        WriteDone,
        // The reader answered Save with an error status.
        WriteFailed,
        // A Write stopped before Save on a value that cannot be sent.
        WriteStopped,
        // The reader's data stopped the sequence (invalid keys, or keys the
        // reader takes no further); a warning has said why where it can.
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
        // How long after a failed HID read a reader still listed is looked
        // for again: the kernel wakes the read just before it takes the
        // device node away.
        int hidGoneRecheckMs = 50;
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
    [[nodiscard]] bool open(const ReaderId &id);
    // Opens an HID reader by its device path rather than its serial number:
    // one of several readers that share a serial number.
    [[nodiscard]] bool openHidPath(const ReaderId &id);
    bool isConnected() const;

    // Start a sequence; a running one is replaced. False when nothing was
    // started: no reader, or a value refused (a warning says why).
    // A Read puts what the reader reports into the session's store, or into
    // `into` when given (a read-back that must leave the form as it is).
    [[nodiscard]] bool startRead(SettingsStore *into = nullptr);
    // A Write sends the store's values as they are when it starts: edits made
    // while it runs wait for the next Write. Replies still go to the store.
    [[nodiscard]] bool startWrite();
    // The values the last Write started with.
    const ReaderConfig &writeValues() const;
    // What the last Read that ran to its end reported, with `present` the
    // settings the reader has; empty (present 0) while a Read runs and after
    // one that stopped.
    const ReaderConfig &lastRead() const { return lastReadConfig; }
    // Whether the store's values could be sent now; a warning says why not.
    // Nothing is sent.
    [[nodiscard]] bool checkWrite();
    // Sends the upgrade command; the reader then leaves for its boot loader
    // and answers nothing more. False without a reader.
    [[nodiscard]] bool startUpgrade();

    // How the reader is reached; none before a reader has been opened.
    std::optional<ReaderTransport> transport() const { return link; }
    // The same where one is needed: HID before a reader has been opened.
    ReaderTransport readerTransport() const { return link.value_or(ReaderTransport::Hid); }
    int operationState() const { return at->state(); }
    int writeMode() const { return writeFlagValue; }
    bool isLegacyFormat() const { return legacyFormat; }
    const QVersionNumber &firmwareVersion() const { return version; }
    const QString &firmwareVersionText() const { return versionText; }
    // The serial number the open reader was listed with; empty when it has none.
    const QString &serialNumber() const { return readerSerial; }
    // Where the open reader is plugged in (readerPlace()); empty before one
    // was opened.
    const QString &place() const { return readerWhere; }
    // The serial number a CDC-AT reader gave in its last identification;
    // empty before one, and over HID.
    const QString &reportedSerialNumber() const { return at->reportedSerialNumber(); }
    QSerialPort *serialPort() const { return serial; }

signals:
    // A version reply has set firmwareVersion() and isLegacyFormat(); a
    // sequence goes on after the receivers have returned.
    void versionChanged();
    // Every outcome as a value. Its face() says how it reaches the user: a
    // status (for the status bar), a warning (rejected input or invalid reader
    // data), or a lost link (the reader is lost or silent, or refused a
    // command: the sequence has ended; replies that still come are handled as
    // they come).
    void reported(const EngineEvent &event);
    void sequenceFinished(ReaderSession::Outcome outcome);
    // The reader has acknowledged a command of a Write (how far a Write got
    // when it ends early): the settings that command carried, as the plan
    // row that sent it names them.
    void writeCommandAcknowledged(SettingMask settings);

private:
    // Tells the engine's diagnostics of every outcome the session reports.
    void traceOutcomes();
    // One input report from the reader thread, handed to the HID exchange.
    void takeHidReport(const quint8 *report, int size);
    // The reader thread's read failed: the reader is gone.
    void hidReadFailed();
    // The HID reply time is over: the reply is still awaited, or the time of
    // a later command is not over yet.
    void hidReplyTimeout();
    // Stops the reader thread and closes the HID device.
    void closeHid();
    // Whether the HID reader last opened is still listed.
    bool hidReaderListed() const;
    // Reports a failed read: the reader unplugged, or still attached.
    void tellHidReadFailure(bool attached);

    // The serial port has bytes: they go to the CDC-AT exchange.
    void readSerialPort();
    // The serial port failed: a port that cannot be read or written any more
    // is a reader unplugged.
    void serialPortFailed(QSerialPort::SerialPortError error);
    // The reply time is over (HID or CDC-AT): the reader is not responding,
    // unless only a replaced sequence's answers were awaited.
    void replyTimedOut();

private:
    // Checks every value a Write will send before the first command goes
    // out; a refusal is a warning naming the setting, and nothing is sent.
    [[nodiscard]] bool checkWriteValues(const SettingsStore &values);
    // Closes the HID device and the port, whichever is open.
    void closeLink();
    // Takes a freshly opened HID device as the open reader; false (and a
    // trace naming `what`) for none.
    bool takeHid(HidHandle *handle, const QString &what);

    // ExchangeHost
    SettingsStore *sequenceStore() override { return store; }
    const ReaderConfig &writeSnapshot() const override { return writeValues(); }
    const QVersionNumber &readerVersion() const override { return version; }
    void takeVersion(const QVersionNumber &number, const QString &text) override;
    int writeFlag() const override { return writeFlagValue; }
    void setWriteFlag(int flag) override { writeFlagValue = flag; }
    bool sendHidReport(const quint8 *report) override;
    int hidReplyMs() const override { return replyTime.hidMs; }
    bool sendAtFrame(const QByteArray &frame) override;
    void armReplyTimer() override;
    void stopReplyTimer() override;
    bool replyTimerActive() const override;
    void report(const EngineEvent &event) override;
    void commandAcknowledged(SettingMask settings) override;
    void readDone() override;
    void writeSaved(quint32 status) override;
    void writeStopped(Setting key) override;
    void sequenceStopped() override;

    // The store a sequence takes values from and puts replies into: the
    // session's own, a Write's snapshot, or a read-back's.
    SettingsStore *store;
    SettingsStore *ownStore;
    class SnapshotStore;
    std::unique_ptr<SnapshotStore> writeSnapshotStore;
    // A Read's replies on their way to the store, kept as they come.
    class ReadStore;
    std::unique_ptr<ReadStore> readStore;
    ReaderConfig lastReadConfig;
    ReplyTimes replyTime;
    HidHandle *hid = nullptr;
    QSerialPort *serial;
    std::optional<ReaderTransport> link;
    QString readerSerial;
    QString readerWhere;
    // The open HID reader's device path when it was opened by path.
    QByteArray hidPath;
    QString versionText;
    QVersionNumber version;
    // Reads the open HID device; what it hands over from an earlier device
    // (counted by hidLink) is dropped.
    std::unique_ptr<HidReadThread> hidReader;
    int hidLink = 0;
    // The HID reply time: one deadline, from the command whose reply is
    // awaited.
    QTimer *hidReplyTimer;
    // The CDC-AT reply time.
    QTimer *replyTimer;
    int writeFlagValue = 0;
    bool legacyFormat = false;
    std::unique_ptr<HidExchange> hidx;
    std::unique_ptr<AtExchange> at;

    std::unique_ptr<HidAccess> ownHidAccess;
    HidAccess *hidAccess;
};
