#pragma once

#include "sim/atpersonality.h"
#include "sim/firmwaremodel.h"
#include "sim/simfaults.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QTimer;

// One simulated CDC-AT reader served on a pseudo-terminal, driven by the
// event loop of the thread it lives in. The program opens portName() (a
// /dev/pts/N path) with QSerialPort like any serial port. The terminal is raw;
// the reader keeps a slave descriptor of its own open, so the port can be
// opened and closed any number of times.
//
// Input is cut into frames at CR; LF bytes are ignored. A frame must start
// with "AT"; what follows is the command text handed to AtPersonality.
class SimulatedAtReader : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 VendorId = 0x0483;
    static constexpr quint16 ProductId = 0xA26A;

    // Not pluggedIn: the reader waits for plugIn() before it opens its
    // terminal, as one not yet plugged in.
    SimulatedAtReader(const QString &versionText, const QString &serialNumber,
                      QObject *parent = nullptr, bool pluggedIn = true);
    ~SimulatedAtReader() override;

    // False when no pseudo-terminal could be opened (errorString() says why),
    // and while the reader is not plugged in.
    bool isServing() const { return masterFd >= 0; }
    QString errorString() const { return error; }
    // The slave's path, e.g. "/dev/pts/7"; empty before the first terminal.
    QString portName() const { return slavePath; }

    FirmwareModel &model() { return firmware; }
    const FirmwareModel &model() const { return firmware; }
    QString serialNumber() const { return firmware.serialNumber(); }
    SimFaults &faults() { return misbehaviour; }

    // Traffic log: the raw frames as received (from after the previous CR up
    // to and including this CR), the command texts (without "AT", CR and LF,
    // Latin-1), and every chunk of bytes the reader sent.
    const QList<QByteArray> &receivedFrames() const { return frames; }
    const QStringList &receivedCommands() const { return commands; }
    const QList<QByteArray> &sentData() const { return sent; }
    QByteArray sentBytes() const; // everything sent, concatenated
    void clearLog();

    // Unsolicited output: one line (CR LF is added), e.g. a card number, or
    // raw bytes exactly as given. Queued behind answers still held back.
    void sendLine(const QByteArray &line);
    void sendRaw(const QByteArray &bytes);
    // Sends a card number line every intervalMs (0 stops). Numbers are ten
    // decimal digits counting up from 0012345678.
    void setScanInterval(int intervalMs);

    // Holds every answer (and every line after it) back until released,
    // whatever time passes: a test looks at what happens before an answer
    // comes without a race against the clock. Released, what was held is
    // sent as it is due.
    void holdReplies(bool hold);
    // Holds the answers back from this command on (empty: none), until
    // holdReplies(false).
    void holdRepliesFrom(const QString &command);

    // Closes the terminal: the program's port gets an error, the reader is no
    // longer listed. Pending answers are dropped.
    void unplug();
    bool isUnplugged() const { return pulledOut; }
    // Opens a new terminal (its path may differ) for a reader that was
    // unplugged or not yet plugged in. False when it cannot (errorString()).
    [[nodiscard]] bool plugIn();

signals:
    void frameReceived(const QByteArray &frame);
    void commandReceived(const QString &command);
    void dataSent(const QByteArray &bytes);
    void upgradeModeEntered();
    void unplugged();
    void pluggedIn();

private:
    void readMaster();
    void handleFrame(const QByteArray &frame);
    void schedule(const QByteArray &bytes, qint64 dueMs);
    void flushDue();
    void writeOut();
    [[nodiscard]] bool openTerminal();
    void closeTerminal();

    struct Pending {
        QByteArray bytes;
        qint64 dueMs;
    };
    FirmwareModel firmware;
    AtPersonality personality;
    SimFaults misbehaviour;
    QString slavePath;
    QString error;
    int masterFd = -1;
    int slaveFd = -1;
    bool pulledOut = false;
    bool held = false;
    QString holdFromCommand;
    int commandCount = 0;
    quint64 nextCard = 12345678;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    QTimer *dueTimer = nullptr;
    QTimer *scanTimer = nullptr;
    QByteArray input;
    QByteArray output; // accepted for sending, not yet taken by the terminal
    QList<Pending> pending;
    QList<QByteArray> frames;
    QStringList commands;
    QList<QByteArray> sent;
};
