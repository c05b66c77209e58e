// The HID side of a reader session: sending reports and walking the Read and
// Write plans, one reply at a time.
#include "core/firmwareversion.h"
#include "core/settingsstore.h"
#include "device/diagnostics.h"
#include "engine/readersession.h"
#include "protocol/hidreport.h"

#include <QCoreApplication>
#include <QTimer>

bool ReaderSession::sendReport(quint8 command, const QByteArray &payload)
{
    buildHidReport(outReport, command, payload);
    // Armed even without a reader: the missing reply is what ends a dead link.
    hidAwaiting = true;
    hidSentClock.start();
    // Restarting a running timer costs more than a whole reply from a
    // reader that answers at once.
    if (!hidFastPoll->isActive() || hidFastPoll->interval() != 0)
        hidFastPoll->start(0);
    if (!hid) {
        qCDebug(lcHid).noquote() << "not sent, no reader:" << hexDump(outReport, HidReport::Size);
        return false;
    }
    qCDebug(lcHid).noquote() << "sent" << hexDump(outReport, HidReport::Size);
    const bool written = hidAccess->write(hid, outReport, HidReport::Size) >= HidReport::Size;
    if (!written)
        qCDebug(lcHid) << "the write failed";
    return written;
}

void ReaderSession::replaceHidSequence()
{
    // Left to run, the old chain would go on writing and end in a Save of
    // its own, reporting success while the new Write has not yet sent all
    // of the form. Its reply may still come within the ticks it had left.
    if (hidAwaiting)
        hidStaleReplies.append(
            {outReport[1], QDeadlineTimer(replyTime.hidMs - hidSentClock.elapsed())});
}

bool ReaderSession::takeStaleHidReply(quint8 code)
{
    const bool awaited = hidAwaiting && outReport[1] == code;
    for (int i = 0; i < hidStaleReplies.size(); ++i) {
        if (hidStaleReplies.at(i).code != code)
            continue;
        // A reply with the code the new sequence waits for may be either
        // sequence's: it serves the new one, and the other of the two, when
        // it comes while a later reply is awaited, is dropped.
        if (awaited)
            return false;
        hidStaleReplies.removeAt(i);
        // The reader has taken the replaced Write; its outcome is still news.
        if (code == hidCode(HidCommand::Save))
            emit statusMessage(saveOutcomeText(hidReplyStatus(inReport)), 0);
        return true;
    }
    return false;
}

void ReaderSession::ageStaleHidReplies()
{
    for (int i = hidStaleReplies.size() - 1; i >= 0; --i) {
        if (hidStaleReplies.at(i).deadline.hasExpired())
            hidStaleReplies.removeAt(i);
    }
}

QString ReaderSession::saveOutcomeText(quint32 status)
{
    if (status == 0)
        return QCoreApplication::translate("TAVRIXConfig", "Configuration has been written");
    return QCoreApplication::translate("TAVRIXConfig", "Config write error %1").arg(status);
}

int ReaderSession::hidStepOfReply(quint8 code) const
{
    if (hidStep < hidPlan.size() && hidCode(hidPlan.at(hidStep).command) == code)
        return hidStep;
    // A reply nobody waits for (the sequence has ended or stopped): the
    // sequence goes on from its step.
    for (int i = 0; i < hidPlan.size(); ++i) {
        if (hidCode(hidPlan.at(i).command) == code)
            return i;
    }
    return -1;
}

void ReaderSession::sendHidStep(int index)
{
    hidStep = index;
    const HidStep &step = hidPlan.at(index);
    QByteArray payload;
    Setting refused = Setting::ClassicKey;
    if (!hidStepPayload(step, *store, version, &payload, &refused)) {
        // A key cleared by a Read that did not get as far as the keys, or
        // only partly typed, is no key. Nothing has been saved yet.
        warnKeyNotWhole(refused);
        emit sequenceFinished(Outcome::WriteStopped);
        return;
    }
    sendReport(hidCode(step.command), payload);
}

void ReaderSession::sendHidStepAfterKey(int index, quint8 echoed)
{
    const quint8 letter = hidKeyAfter(echoed, version);
    if (letter == 0) {
        int next = index + 1;
        while (next < hidPlan.size() && hidPlan.at(next).command == HidCommand::Keys)
            ++next;
        if (next < hidPlan.size())
            sendHidStep(next);
        return;
    }
    for (int i = 0; i < hidPlan.size(); ++i) {
        if (hidPlan.at(i).command == HidCommand::Keys && hidPlan.at(i).letter == letter) {
            sendHidStep(i);
            return;
        }
    }
    // The reader took the Classic key as the other type than sent, which
    // leads on to a key the plan did not foresee.
    hidPlan.insert(index + 1, hidKeyStep(letter));
    sendHidStep(index + 1);
}

void ReaderSession::processReport(quint8 code, quint32 status, const quint8 *data)
{
    if (!isHandledHidReply(code))
        return;

    const bool writing = writeFlag != 0;
    if (writing && code != hidCode(HidCommand::Version) && code != hidCode(HidCommand::Save)) {
        QString command = QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
        if (code == hidCode(HidCommand::Keys))
            command += QLatin1Char(':') + QChar(data[0]);
        emit writeCommandAcknowledged(command);
    }

    if (code == hidCode(HidCommand::Version)) {
        const QString text = hidVersionText(data);
        setVersion(parseHidVersion(text), text);
        // The rest of the sequence follows from the version.
        hidPlan = writing ? hidWritePlan(version, store->flag(Setting::ClassicKeyType))
                          : hidReadPlan(version);
        hidStep = 0;
    }
    const int index = hidStepOfReply(code);
    if (index < 0) {
        // The outcome of a Save is news whenever it comes, and an answer to
        // setting the interface tells it; replies to any other command the
        // plan does not hold are ignored, which stops the sequence.
        const auto command = HidCommand(code);
        if (command == HidCommand::Interface)
            applyHidReply(hidTableStep(command, writing), data, status, version, store);
        if (command == HidCommand::Save) {
            emit statusMessage(saveOutcomeText(status), 0);
            emit sequenceFinished(status == 0 ? Outcome::WriteDone : Outcome::WriteFailed);
        }
        return;
    }
    hidStep = index;
    const HidStep step = hidPlan.at(index);

    if (writing && step.command == HidCommand::EmEnable)
        hfRetried = 0;
    // Firmware 2.x may leave the 13.56 MHz front end as it was on the first
    // attempt; ask once more, never twice.
    if (writing && step.command == HidCommand::HfEnable && hfRetried == 0 &&
        isMajorVersion2(version) && hidStateOn(data) != store->flag(Setting::Rf13MHz)) {
        hfRetried = 1;
        sendHidStep(index);
        return;
    }

    switch (applyHidReply(step, data, status, version, store)) {
    case HidReplyVerdict::Taken:
        break;
    case HidReplyVerdict::KeysPending:
        // The reader takes the keys no further; the Write ends here.
        emit sequenceFinished(Outcome::Stopped);
        return;
    case HidReplyVerdict::Invalid:
        emit warning(QCoreApplication::translate("TAVRIXConfig", "Mifare Classic Key"),
                     QCoreApplication::translate("TAVRIXConfig",
                                                 "The data reported by the device is invalid"));
        emit sequenceFinished(Outcome::Stopped);
        return;
    }

    if (step.command == HidCommand::Save) {
        emit statusMessage(saveOutcomeText(status), 0);
        emit sequenceFinished(status == 0 ? Outcome::WriteDone : Outcome::WriteFailed);
        return;
    }
    // A Write's key: the reader's answer decides the next key.
    if (step.command == HidCommand::Keys && step.write) {
        sendHidStepAfterKey(index, data[0]);
        return;
    }
    if (index + 1 < hidPlan.size())
        sendHidStep(index + 1);
    else if (!writing)
        finishRead();
}
