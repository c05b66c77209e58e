#include "engine/atexchange.h"
#include "protocol/frontends.h"

#include "core/firmwareversion.h"
#include "core/settingsstore.h"
#include "device/diagnostics.h"
#include "engine/enginelog.h"
#include "engine/exchangehost.h"

bool AtExchange::send(const AtCommand &command)
{
    const QString &text = command.text;
    const QByteArray frame = atCommandFrame(text);
    if (frame.isEmpty()) {
        qCDebug(lcAt).noquote() << "not sent, no command frame:" << text;
        return false;
    }
    qCDebug(lcAt).noquote() << "sent" << hexDump(frame) << quotedBytes(frame);
    // The reply time counts from the oldest command still unanswered.
    host->armReplyTimer();
    ++unanswered;
    lastSent = text;
    lastSentSettings = command.settings;
    return host->sendAtFrame(frame);
}

void AtExchange::receive(const QByteArray &bytes)
{
    const QList<QByteArray> lines = rxSplitter.feed(bytes);
    for (const QByteArray &line : lines) {
        qCDebug(lcAt).noquote() << "line" << quotedBytes(line);
        // Stopped before the line is handled, so a command sent by the
        // handler gets the whole reply time.
        host->stopReplyTimer();
        processLine(line);
    }
    // A running sequence ends in its result or in a message: a reader that
    // stops in the middle of an answer, or ends it with a garbled "OK", is
    // not responding the reply time after its last line.
    if (!lines.isEmpty() && opState != idle)
        host->armReplyTimer();
}

void AtExchange::processLine(const QByteArray &line)
{
    const bool ok = isAtOk(line);
    const bool error = isAtError(line);
    if (ok && hangUpAnswerDue && opState != idle) {
        hangUpAnswerDue = false;
        return;
    }
    // "OK" and "ERROR" end an answer, whatever state it finds.
    if ((ok || error) && unanswered > 0)
        --unanswered;
    if ((ok || error) && staleAnswers > 0) {
        // The end of an answer to the replaced sequence: taking it for the
        // new sequence's would run that one command ahead of the reader.
        --staleAnswers;
        if (staleAnswers == 0)
            sendDeferredCommand();
        return;
    }
    if (opState == idle) {
        // A card read while no operation runs; "OK" and "ERROR" included.
        // The reader's character set is Latin-1, one character per byte.
        const QString text = QString::fromLatin1(line);
        if (!text.startsWith(QLatin1Char('+')))
            host->report(EngineEvent::scanned(text));
        return;
    }
    if (ok) {
        handleAcknowledge();
        return;
    }
    if (error) {
        // A Write's set command answered "ERROR": the reader refused its value.
        EngineEvent refusal = EngineEvent::of(EngineEvent::Kind::CommunicationError);
        if (opState == writing)
            refusal.refused = lastSentSettings;
        endSequence();
        host->report(refusal);
        return;
    }
    // A reader that does not answer "H" at all starts with the answer to "I".
    hangUpAnswerDue = false;
    // The rest of an answer to the replaced sequence.
    if (staleAnswers > 0 || host->writeFlag())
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

void AtExchange::startRead()
{
    atWriteFlag = 0;
    opState = identifying;
    commandQueue.clear();
    beginSequence({QStringLiteral("I"), 0});
}

void AtExchange::beginSequence(const AtCommand &first)
{
    // Answers still due to a replaced sequence come first; the new sequence
    // starts once they have come, or once the reader has been quiet for the
    // reply time and they are not coming at all.
    staleAnswers = unanswered;
    deferredCommand = AtCommand();
    if (staleAnswers == 0) {
        send(first);
        return;
    }
    deferredCommand = first;
    host->armReplyTimer();
}

void AtExchange::sendDeferredCommand()
{
    if (deferredCommand.text.isEmpty())
        return;
    const AtCommand command = deferredCommand;
    deferredCommand = AtCommand();
    send(command);
}

bool AtExchange::takeTimeout()
{
    if (deferredCommand.text.isEmpty())
        return false;
    // The replaced sequence's answers are lost; nothing else is outstanding.
    staleAnswers = 0;
    unanswered = 0;
    sendDeferredCommand();
    return true;
}

void AtExchange::endSequence()
{
    opState = idle;
    commandQueue.clear();
    deferredCommand = AtCommand();
    staleAnswers = 0;
}

void AtExchange::sendUpgrade()
{
    endSequence();
    send({QStringLiteral("+X"), 0});
    // The reader leaves for its boot loader: no answer is awaited.
    host->stopReplyTimer();
    unanswered = 0;
}

bool AtExchange::startWrite()
{
    const QList<AtCommand> plan = atWritePlan(host->readerVersion(), host->writeSnapshot());

    // A line break in a value would end the command early and let the rest
    // of the value reach the reader as a command of its own.
    for (const AtCommand &command : plan) {
        if (isSendableAtCommand(command.text))
            continue;
        EngineEvent refusal = EngineEvent::lineBreakUnnamed();
        for (const Setting setting :
             {Setting::FormatLine, Setting::UltralightKey, Setting::PlusKey, Setting::ClassicKey}) {
            if (command.settings & settingBit(setting)) {
                refusal = EngineEvent::lineBreak(setting);
                break;
            }
        }
        // Nothing was sent: the session stays as it was before the Write.
        host->setWriteFlag(atWriteFlag);
        host->report(refusal);
        return false;
    }

    atWriteFlag = 1;
    opState = writing;
    commandQueue = plan;
    beginSequence(commandQueue.takeFirst());
    return true;
}

void AtExchange::handleAcknowledge()
{
    switch (opState) {
    case reading:
        if (commandQueue.isEmpty())
            host->readDone();
        else
            send(commandQueue.takeFirst());
        break;
    case writing:
        host->commandAcknowledged(lastSentSettings);
        if (!commandQueue.isEmpty()) {
            send(commandQueue.takeFirst());
        } else if (isMajorVersion2(host->readerVersion()) &&
                   hasCapabilities(host->readerVersion(), HF_Reader | EM_Reader)) {
            // A 2.x reader with both front ends is asked once more which
            // 13.56 MHz setting it kept.
            host->setWriteFlag(0);
            atWriteFlag = 0;
            opState = verifying;
            send({QStringLiteral("+h?"), 0});
        } else {
            finishWrite();
        }
        break;
    case verifying:
        if (!host->writeFlag())
            break; // the answer to "+h?" has not been judged yet
        if (commandQueue.isEmpty())
            finishWrite();
        else
            send(commandQueue.takeFirst());
        break;
    default:
        // identifying: the answer to "H" or "I" ends with an "OK" of its own.
        break;
    }
}

void AtExchange::interpretIdentifying(const QByteArray &line)
{
    QVersionNumber number;
    QString text;
    if (parseAtVersionLine(QString::fromLatin1(line), &number, &text)) {
        host->takeVersion(number, text);
        return;
    }
    if (!isAtSerialNumberLine(line))
        return;

    identifiedSerial = atSerialNumber(line);
    opState = reading;
    const QVersionNumber &version = host->readerVersion();
    SettingsStore *store = host->sequenceStore();
    // The AT command set has no capitalisation.
    store->setFlag(Setting::Capitalize, false);
    store->setAvailable(Setting::Capitalize, false);
    markFrontEnds(version, store);
    // The first query goes out on the "OK" that ends the answer to "I".
    commandQueue.clear();
    const auto queries = atReadQueue(version);
    for (const QString &query : queries)
        commandQueue.append({query, 0});
}

void AtExchange::interpretReading(const QString &line)
{
    const AtReply reply = classifyAtReply(line);
    if (reply.kind == AtReply::Scanned)
        host->report(EngineEvent::scanned(reply.value));
    else
        applyAtReply(reply, host->sequenceStore());
}

void AtExchange::interpretVerifying(const QString &line)
{
    const AtReply reply = classifyAtReply(line);
    if (reply.kind != AtReply::HfFrontEnd)
        return;
    host->setWriteFlag(1);
    atWriteFlag = 1;
    // The correction goes out on the "OK" that closes this answer, one command
    // at a time, and the write ends on the correction's own "OK".
    const bool hf = host->sequenceStore()->flag(Setting::Rf13MHz);
    if (reply.flag != hf)
        commandQueue.append({QStringLiteral("+h%1").arg(hf ? 1 : 0), settingBit(Setting::Rf13MHz)});
}

void AtExchange::finishWrite()
{
    opState = idle;
    host->writeSaved(0);
}
