// The CDC-AT side of a reader session: sending commands, cutting the
// reader's answer into lines and the read, write and verification sequences.
#include "core/firmwareversion.h"
#include "core/settingsstore.h"
#include "device/diagnostics.h"
#include "engine/readersession.h"
#include "protocol/atprotocol.h"

#include <QCoreApplication>
#include <QTimer>

namespace
{
// How long a card number read between operations stays in the status bar.
constexpr int scannedMessageMs = 2000;
} // namespace

bool ReaderSession::uart_send(const QString &text)
{
    const QByteArray frame = atCommandFrame(text);
    if (frame.isEmpty()) {
        qCDebug(lcAt).noquote() << "not sent, no command frame:" << text;
        return false;
    }
    qCDebug(lcAt).noquote() << "sent" << hexDump(frame) << quotedBytes(frame);
    // The reply time counts from the oldest command still unanswered.
    if (!replyTimer->isActive())
        replyTimer->start(replyTime.atMs);
    ++atUnanswered;
    atLastCommand = text;
    if (serial->write(frame) != frame.size())
        return false;
    return serial->flush();
}

void ReaderSession::uart_readyRead()
{
    const QByteArray bytes = serial->readAll();
    qCDebug(lcAt).noquote() << "received" << hexDump(bytes);
    const QList<QByteArray> lines = rxSplitter.feed(bytes);
    for (const QByteArray &line : lines) {
        qCDebug(lcAt).noquote() << "line" << quotedBytes(line);
        // Stopped before the line is handled, so a command sent by the
        // handler gets the whole reply time.
        replyTimer->stop();
        uart_processLine(line);
    }
    // A running sequence ends in its result or in a message: a reader that
    // stops in the middle of an answer, or ends it with a garbled "OK", is
    // not responding the reply time after its last line.
    if (!lines.isEmpty() && opState != idle && !replyTimer->isActive())
        replyTimer->start(replyTime.atMs);
}

void ReaderSession::uart_processLine(const QByteArray &line)
{
    const bool ok = isAtOk(line);
    const bool error = isAtError(line);
    if (ok && atHangUpAnswerDue && opState != idle) {
        atHangUpAnswerDue = false;
        return;
    }
    // "OK" and "ERROR" end an answer, whatever state it finds.
    if ((ok || error) && atUnanswered > 0)
        --atUnanswered;
    if ((ok || error) && atStaleAnswers > 0) {
        // The end of an answer to the replaced sequence: taking it for the
        // new sequence's would run that one command ahead of the reader.
        --atStaleAnswers;
        if (atStaleAnswers == 0)
            sendDeferredAtCommand();
        return;
    }
    if (opState == idle) {
        // A card read while no operation runs; "OK" and "ERROR" included.
        // The reader's character set is Latin-1, one character per byte.
        const QString text = QString::fromLatin1(line);
        if (!text.startsWith(QLatin1Char('+')))
            emit statusMessage(QCoreApplication::translate("TAVRIXConfig", "Scanned: %1").arg(text),
                               scannedMessageMs);
        return;
    }
    if (ok) {
        handleAtAcknowledge();
        return;
    }
    if (error) {
        endAtSequence();
        emit linkLost(QCoreApplication::translate("TAVRIXConfig", "Device communication error"));
        return;
    }
    // A reader that does not answer "H" at all starts with the answer to "I".
    atHangUpAnswerDue = false;
    // The rest of an answer to the replaced sequence.
    if (atStaleAnswers > 0 || writeFlag)
        return;
    switch (opState) {
    case identifying:
        interpretIdentifying(line);
        break;
    case reading:
        interpretReading(QString::fromLatin1(line));
        break;
    case verifying:
        interpretVerifying(QString::fromLatin1(line));
        break;
    default:
        break;
    }
}

void ReaderSession::startAtRead()
{
    atWriteFlag = 0;
    opState = identifying;
    commandQueue.clear();
    beginAtSequence(QStringLiteral("I"));
}

void ReaderSession::beginAtSequence(const QString &first)
{
    // Answers still due to a replaced sequence come first; the new sequence
    // starts once they have come, or once the reader has been quiet for the
    // reply time and they are not coming at all.
    atStaleAnswers = atUnanswered;
    atDeferredCommand.clear();
    if (atStaleAnswers == 0) {
        uart_send(first);
        return;
    }
    atDeferredCommand = first;
    if (!replyTimer->isActive())
        replyTimer->start(replyTime.atMs);
}

void ReaderSession::sendDeferredAtCommand()
{
    if (atDeferredCommand.isEmpty())
        return;
    const QString command = atDeferredCommand;
    atDeferredCommand.clear();
    uart_send(command);
}

bool ReaderSession::takeAtTimeout()
{
    if (atDeferredCommand.isEmpty())
        return false;
    // The replaced sequence's answers are lost; nothing else is outstanding.
    atStaleAnswers = 0;
    atUnanswered = 0;
    sendDeferredAtCommand();
    return true;
}

void ReaderSession::endAtSequence()
{
    opState = idle;
    commandQueue.clear();
    atDeferredCommand.clear();
    atStaleAnswers = 0;
}

bool ReaderSession::startAtWrite()
{
    const QList<AtCommand> plan = atWritePlan(version, writeValues());

    // A line break in a value would end the command early and let the rest
    // of the value reach the reader as a command of its own.
    QStringList queue;
    for (const AtCommand &command : plan) {
        queue << command.text;
        if (isSendableAtCommand(command.text))
            continue;
        const char *title = QT_TRANSLATE_NOOP("TAVRIXConfig", "TAVRIX Config");
        if (command.settings & settingBit(Setting::FormatLine))
            title = QT_TRANSLATE_NOOP("TAVRIXConfig", "Output Format");
        else if (command.settings & settingBit(Setting::UltralightKey))
            title = QT_TRANSLATE_NOOP("TAVRIXConfig", "Mifare Ultralight / NTAG Key");
        else if (command.settings & settingBit(Setting::PlusKey))
            title = QT_TRANSLATE_NOOP("TAVRIXConfig", "Mifare Plus Key");
        else if (command.settings & settingBit(Setting::ClassicKey))
            title = QT_TRANSLATE_NOOP("TAVRIXConfig", "Mifare Classic Key");
        // Nothing was sent: the session stays as it was before the Write.
        writeFlag = atWriteFlag;
        emit warning(QCoreApplication::translate("TAVRIXConfig", title),
                     QCoreApplication::translate("TAVRIXConfig",
                                                 "The setting contains a line break and cannot "
                                                 "be sent to the device."));
        return false;
    }

    atWriteFlag = 1;
    opState = writing;
    commandQueue = queue;
    beginAtSequence(commandQueue.takeFirst());
    return true;
}

void ReaderSession::handleAtAcknowledge()
{
    switch (opState) {
    case reading:
        if (commandQueue.isEmpty())
            finishRead();
        else
            uart_send(commandQueue.takeFirst());
        break;
    case writing:
        emit writeCommandAcknowledged(atLastCommand);
        if (!commandQueue.isEmpty()) {
            uart_send(commandQueue.takeFirst());
        } else if (isMajorVersion2(version) && hasCapabilities(version, HF_Reader | EM_Reader)) {
            // A 2.x reader with both front ends is asked once more which
            // 13.56 MHz setting it kept.
            writeFlag = 0;
            atWriteFlag = 0;
            opState = verifying;
            uart_send(QStringLiteral("+h?"));
        } else {
            finishAtWrite();
        }
        break;
    case verifying:
        if (!writeFlag)
            break; // the answer to "+h?" has not been judged yet
        if (commandQueue.isEmpty())
            finishAtWrite();
        else
            uart_send(commandQueue.takeFirst());
        break;
    default:
        // identifying: the answer to "H" or "I" ends with an "OK" of its own.
        break;
    }
}

void ReaderSession::interpretIdentifying(const QByteArray &line)
{
    QVersionNumber number;
    QString text;
    if (parseAtVersionLine(QString::fromLatin1(line), &number, &text)) {
        setVersion(number, text);
        return;
    }
    if (!isAtSerialNumberLine(line))
        return;

    identifiedSerial = atSerialNumber(line);
    opState = reading;
    // The AT command set has no capitalisation.
    store->setFlag(Setting::Capitalize, false);
    store->setAvailable(Setting::Capitalize, false);
    if (hasCapabilities(version, HF_Reader | EM_Reader)) {
        store->setAvailable(Setting::Rf125kHz, true);
        store->setAvailable(Setting::Rf13MHz, true);
    } else if (hasCapability(version, EM_Reader)) {
        store->setFlag(Setting::Rf125kHz, true);
        store->setAvailable(Setting::ClassicKey, false);
        store->setAvailable(Setting::UltralightKey, false);
        store->setAvailable(Setting::Gain, false);
    } else {
        store->setFlag(Setting::Rf13MHz, true);
    }
    // The first query goes out on the "OK" that ends the answer to "I".
    commandQueue = atReadQueue(version);
}

void ReaderSession::interpretReading(const QString &line)
{
    const AtReply reply = classifyAtReply(line);
    if (reply.kind == AtReply::Scanned)
        emit statusMessage(
            QCoreApplication::translate("TAVRIXConfig", "Scanned: %1").arg(reply.value),
            scannedMessageMs);
    else
        applyAtReply(reply, store);
}

void ReaderSession::interpretVerifying(const QString &line)
{
    const AtReply reply = classifyAtReply(line);
    if (reply.kind != AtReply::HfFrontEnd)
        return;
    writeFlag = 1;
    atWriteFlag = 1;
    // The correction goes out on the "OK" that closes this answer, one command
    // at a time, and the write ends on the correction's own "OK".
    const bool hf = store->flag(Setting::Rf13MHz);
    if (reply.flag != hf)
        commandQueue.append(QStringLiteral("+h%1").arg(hf ? 1 : 0));
}

void ReaderSession::finishAtWrite()
{
    opState = idle;
    emit statusMessage(
        QCoreApplication::translate("TAVRIXConfig", "Configuration has been written"), 0);
    emit sequenceFinished(Outcome::WriteDone);
}
