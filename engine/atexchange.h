#pragma once

#include "protocol/atprotocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ExchangeHost;

// The CDC-AT side of a reader session: sending commands, cutting the
// reader's answer into lines, and the Read, Write and verification sequences
// over the command queues of protocol/atprotocol.h. The session owns the
// port and the reply timer; it hands in what the port received.
class AtExchange
{
public:
    // Sequence states.
    enum OpState { idle = 0, identifying = 1, reading = 2, writing = 3, verifying = 4 };

    explicit AtExchange(ExchangeHost *host) : host(host) {}

    // The "H" written on opening the port: its answer may still come.
    void hangUpSent() { hangUpAnswerDue = true; }
    // Start a sequence, replacing a running one. A Write with a value that
    // cannot be sent is refused (with a warning) and sends nothing.
    void startRead();
    [[nodiscard]] bool startWrite();
    // Sends the upgrade command; no answer is awaited.
    void sendUpgrade();
    // Bytes from the port.
    void receive(const QByteArray &bytes);
    // The reply time has passed: true when it only ended the wait for a
    // replaced sequence's answers, and the new sequence has begun.
    bool takeTimeout();
    // A sequence ended by a failure: nothing more is sent for it.
    void endSequence();
    // A Read has ended.
    void setIdle() { opState = idle; }

    int state() const { return opState; }
    // The serial number the reader gave in its last identification.
    const QString &reportedSerialNumber() const { return identifiedSerial; }
    // The last command sent.
    const QString &lastCommand() const { return lastSent; }

private:
    bool send(const AtCommand &command);
    void processLine(const QByteArray &line);
    void handleAcknowledge();
    void interpretIdentifying(const QByteArray &line);
    void interpretReading(const QString &line);
    void interpretVerifying(const QString &line);
    void finishWrite();
    // Sends the first command of a sequence, once the answers still due to a
    // replaced one have come.
    void beginSequence(const AtCommand &first);
    void sendDeferredCommand();

    ExchangeHost *host;
    QByteArray rxBuffer;
    // Cuts rxBuffer into lines and keeps it bounded.
    AtLineSplitter rxSplitter{&rxBuffer};
    // The commands still to go, each with the settings it carries.
    QList<AtCommand> commandQueue;
    int opState = idle;
    // The session's write flag as these sequences left it; a refused Write
    // puts it back.
    int atWriteFlag = 0;
    // Commands sent whose "OK" has not come yet, and how many of those belong
    // to a sequence that a new Read or Write replaced: their "OK" must not
    // move the new sequence on.
    int unanswered = 0;
    int staleAnswers = 0;
    // The first command of a sequence that waits for those answers.
    AtCommand deferredCommand;
    QString lastSent;
    // The settings the last command sent carries.
    SettingMask lastSentSettings = 0;
    // The reader may still answer the "H" written on opening the port. That
    // answer comes before any other and nothing waits for it.
    bool hangUpAnswerDue = false;
    QString identifiedSerial;
};
