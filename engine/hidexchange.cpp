#include "engine/hidexchange.h"

#include "core/firmwareversion.h"
#include "core/settingsstore.h"
#include "device/diagnostics.h"
#include "engine/exchangehost.h"
#include "protocol/hidreport.h"

namespace
{
constexpr quint8 replyReportId = 2;
// Sent on its own: no reply is awaited.
constexpr quint8 upgradeCommand = 0x81;
} // namespace

void HidExchange::startRead()
{
    replaceSequence();
    // The rest of the plan follows from the version the reader reports.
    plan = hidReadPlan(host->readerVersion());
    sendStep(0);
}

void HidExchange::startWrite()
{
    replaceSequence();
    plan =
        hidWritePlan(host->readerVersion(), host->sequenceStore()->flag(Setting::ClassicKeyType));
    sendStep(0);
}

void HidExchange::sendUpgrade()
{
    sendReport(upgradeCommand, QByteArray());
    replyAwaited = false;
}

void HidExchange::sendReport(quint8 command, const QByteArray &payload)
{
    buildHidReport(outReport, command, payload);
    // Armed even without a reader: the missing reply is what ends a dead link.
    replyAwaited = true;
    sentClock.start();
    host->sendHidReport(outReport);
}

bool HidExchange::takeReport(const quint8 *report)
{
    // One reply per command: while a reply is awaited, a report with another
    // code (repeated, stray, or the reply to an earlier command) cannot move
    // the sequence on a second time.
    if (report[0] == replyReportId && !takeStaleReply(report) &&
        (!replyAwaited || report[1] == outReport[1])) {
        replyAwaited = false;
        ageStaleReplies();
        processReport(report[1], hidReplyStatus(report), report + 6);
        return true;
    }
    // One with a foreign id, a stale reply or one nobody asked for.
    if (lcHid().isDebugEnabled()) {
        if (report[0] != replyReportId)
            qCDebug(lcHid) << "ignored: report id" << int(report[0]) << "is not a reply";
        else if (replyAwaited && report[1] != outReport[1])
            qCDebug(lcHid).noquote()
                << "ignored: awaiting the reply to" << hexDump(outReport + 1, 1);
        else
            qCDebug(lcHid) << "dropped: the reply of a replaced sequence";
    }
    return false;
}

void HidExchange::replaceSequence()
{
    // Left to run, the old chain would go on writing and end in a Save of
    // its own, reporting success while the new Write has not yet sent all
    // of the form. Its reply may still come within the ticks it had left.
    if (replyAwaited)
        staleReplies.append(
            {outReport[1], QDeadlineTimer(host->hidReplyMs() - sentClock.elapsed())});
}

bool HidExchange::takeStaleReply(const quint8 *report)
{
    const quint8 code = report[1];
    const bool awaited = replyAwaited && outReport[1] == code;
    for (int i = 0; i < staleReplies.size(); ++i) {
        if (staleReplies.at(i).code != code)
            continue;
        // A reply with the code the new sequence waits for may be either
        // sequence's: it serves the new one, and the other of the two, when
        // it comes while a later reply is awaited, is dropped.
        if (awaited)
            return false;
        staleReplies.removeAt(i);
        // The reader has taken the replaced Write; its outcome is still news.
        if (code == hidCode(HidCommand::Save))
            host->report(EngineEvent::saveOutcome(hidReplyStatus(report)));
        return true;
    }
    return false;
}

void HidExchange::ageStaleReplies()
{
    for (int i = staleReplies.size() - 1; i >= 0; --i) {
        if (staleReplies.at(i).deadline.hasExpired())
            staleReplies.removeAt(i);
    }
}

int HidExchange::stepOfReply(quint8 code) const
{
    if (step < plan.size() && hidCode(plan.at(step).command) == code)
        return step;
    // A reply nobody waits for (the sequence has ended or stopped): the
    // sequence goes on from its step.
    for (int i = 0; i < plan.size(); ++i) {
        if (hidCode(plan.at(i).command) == code)
            return i;
    }
    return -1;
}

void HidExchange::sendStep(int index)
{
    step = index;
    const HidStep &next = plan.at(index);
    QByteArray payload;
    Setting refused = Setting::ClassicKey;
    if (!hidStepPayload(next, *host->sequenceStore(), host->readerVersion(), &payload, &refused)) {
        // A key cleared by a Read that did not get as far as the keys, or
        // only partly typed, is no key. Nothing has been saved yet.
        host->writeStopped(refused);
        return;
    }
    sendReport(hidCode(next.command), payload);
}

void HidExchange::sendStepAfterKey(int index, quint8 echoed)
{
    const quint8 letter = hidKeyAfter(echoed, host->readerVersion());
    if (letter == 0) {
        int next = index + 1;
        while (next < plan.size() && plan.at(next).command == HidCommand::Keys)
            ++next;
        if (next < plan.size())
            sendStep(next);
        return;
    }
    for (int i = 0; i < plan.size(); ++i) {
        if (plan.at(i).command == HidCommand::Keys && plan.at(i).letter == letter) {
            sendStep(i);
            return;
        }
    }
    // The reader took the Classic key as the other type than sent, which
    // leads on to a key the plan did not foresee.
    plan.insert(index + 1, hidKeyStep(letter));
    sendStep(index + 1);
}

void HidExchange::processReport(quint8 code, quint32 status, const quint8 *data)
{
    if (!isHandledHidReply(code))
        return;

    const bool writing = host->writeFlag() != 0;

    if (code == hidCode(HidCommand::Version)) {
        const QString text = hidVersionText(data);
        host->takeVersion(parseHidVersion(text), text);
        // The rest of the sequence follows from the version.
        plan = writing ? hidWritePlan(host->readerVersion(),
                                      host->sequenceStore()->flag(Setting::ClassicKeyType))
                       : hidReadPlan(host->readerVersion());
        step = 0;
    }
    const QVersionNumber &version = host->readerVersion();
    const int index = stepOfReply(code);
    // A Write's command has reached the reader: the settings of the step that
    // sent it. A reply to a command the plan does not hold carries none of
    // this Write's settings.
    if (writing && index >= 0 && code != hidCode(HidCommand::Version) &&
        code != hidCode(HidCommand::Save))
        host->commandAcknowledged(plan.at(index).settings);
    if (index < 0) {
        // The outcome of a Save is news whenever it comes, and an answer to
        // setting the interface tells it; replies to any other command the
        // plan does not hold are ignored, which stops the sequence.
        const auto command = HidCommand(code);
        if (command == HidCommand::Interface)
            applyHidReply(hidTableStep(command, writing), data, status, version,
                          host->sequenceStore());
        if (command == HidCommand::Save)
            host->writeSaved(status);
        return;
    }
    step = index;
    const HidStep current = plan.at(index);

    if (writing && current.command == HidCommand::EmEnable)
        hfRetried = 0;
    // Firmware 2.x may leave the 13.56 MHz front end as it was on the first
    // attempt; ask once more, never twice.
    if (writing && current.command == HidCommand::HfEnable && hfRetried == 0 &&
        isMajorVersion2(version) &&
        hidStateOn(data) != host->sequenceStore()->flag(Setting::Rf13MHz)) {
        hfRetried = 1;
        sendStep(index);
        return;
    }

    switch (applyHidReply(current, data, status, version, host->sequenceStore())) {
    case HidReplyVerdict::Taken:
        break;
    case HidReplyVerdict::KeysPending:
        // The reader takes the keys no further; the Write ends here.
        host->sequenceStopped();
        return;
    case HidReplyVerdict::Invalid:
        host->report(EngineEvent::of(EngineEvent::Kind::InvalidKeyData));
        host->sequenceStopped();
        return;
    }

    if (current.command == HidCommand::Save) {
        host->writeSaved(status);
        return;
    }
    // A Write's key: the reader's answer decides the next key.
    if (current.command == HidCommand::Keys && current.write) {
        sendStepAfterKey(index, data[0]);
        return;
    }
    if (index + 1 < plan.size())
        sendStep(index + 1);
    else if (!writing)
        host->readDone();
}
