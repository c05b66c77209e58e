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

    SimulatedAtReader(const QString &versionText, const QString &serialNumber,
                      QObject *parent = nullptr);
    ~SimulatedAtReader() override;

    // False when no pseudo-terminal could be opened (errorString() says why).
    bool isServing() const { return m_master >= 0; }
    QString errorString() const { return m_error; }
    // The slave's path, e.g. "/dev/pts/7"; empty when not serving.
    QString portName() const { return m_portName; }

    FirmwareModel &model() { return m_model; }
    const FirmwareModel &model() const { return m_model; }
    QString serialNumber() const { return m_model.serialNumber(); }
    SimFaults &faults() { return m_faults; }

    // Traffic log: the raw frames as received (from after the previous CR up
    // to and including this CR), the command texts (without "AT", CR and LF,
    // Latin-1), and every chunk of bytes the reader sent.
    const QList<QByteArray> &receivedFrames() const { return m_frames; }
    const QStringList &receivedCommands() const { return m_commands; }
    const QList<QByteArray> &sentData() const { return m_sent; }
    QByteArray sentBytes() const; // everything sent, concatenated
    void clearLog();

    // Unsolicited output: one line (CR LF is added), e.g. a card number, or
    // raw bytes exactly as given. Queued behind answers still held back.
    void sendLine(const QByteArray &line);
    void sendRaw(const QByteArray &bytes);
    // Sends a card number line every intervalMs (0 stops). Numbers are ten
    // decimal digits counting up from 0012345678.
    void setScanInterval(int intervalMs);

    // Closes the terminal: the program's port gets an error, the reader is no
    // longer listed. Pending answers are dropped.
    void unplug();
    bool isUnplugged() const { return m_unplugged; }

signals:
    void frameReceived(const QByteArray &frame);
    void commandReceived(const QString &command);
    void dataSent(const QByteArray &bytes);
    void upgradeModeEntered();
    void unplugged();

private:
    void readMaster();
    void handleFrame(const QByteArray &frame);
    void schedule(const QByteArray &bytes, qint64 dueMs);
    void flushDue();
    void writeOut();
    void closeTerminal();

    struct Pending {
        QByteArray bytes;
        qint64 dueMs;
    };
    FirmwareModel m_model;
    AtPersonality m_personality;
    SimFaults m_faults;
    QString m_portName;
    QString m_error;
    int m_master = -1;
    int m_slave = -1;
    bool m_unplugged = false;
    int m_commandCount = 0;
    quint64 m_nextCard = 12345678;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_dueTimer = nullptr;
    QTimer *m_scanTimer = nullptr;
    QByteArray m_input;
    QByteArray m_output; // accepted for sending, not yet taken by the terminal
    QList<Pending> m_pending;
    QList<QByteArray> m_frames;
    QStringList m_commands;
    QList<QByteArray> m_sent;
};
