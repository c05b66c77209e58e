// The HID side of a reader session: sending reports and the reply-driven Read
// and Write chains. There is no step counter: the reply code and writeFlag
// say where a sequence stands, and each reply's handler sends the next
// command.
#include "core/firmwareversion.h"
#include "core/settingsstore.h"
#include "device/diagnostics.h"
#include "engine/readersession.h"
#include "protocol/hidreport.h"

#include <QCoreApplication>
#include <QTimer>

namespace
{
// hasCapabilities() masks.
constexpr int hfFrontEnd = HF_Reader;
constexpr int bothFrontEnds = HF_Reader | EM_Reader;

quint8 onOff(bool on)
{
    return on ? HidReport::On : HidReport::Off;
}
} // namespace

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

void ReaderSession::sendByte(quint8 command, quint8 value)
{
    sendReport(command, QByteArray(1, char(value)));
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

void ReaderSession::queryIndicators()
{
    if (hasCapability(version, IND_Led))
        sendByte(hidCode(HidCommand::Led), HidReport::Query);
    else if (hasCapability(version, IND_Buzz))
        sendByte(hidCode(HidCommand::Buzzer), HidReport::Query);
    else
        queryGainOrInterval();
}

void ReaderSession::queryGainOrInterval()
{
    if (hasCapabilities(version, hfFrontEnd))
        sendByte(hidCode(HidCommand::Gain), HidReport::Query);
    else
        sendReport(hidCode(HidCommand::ScanInterval), hidIntervalPayload(0));
}

bool ReaderSession::writeHidKey(quint8 letter)
{
    Setting setting = Setting::ClassicKey;
    int size = HidReport::ClassicKeySize;
    if (letter == HidReport::KeyUlev) {
        setting = Setting::UltralightKey;
        size = HidReport::UlevKeySize;
    } else if (letter == HidReport::KeyPlus) {
        setting = Setting::PlusKey;
        size = HidReport::PlusKeySize;
    }
    QByteArray key;
    if (!hidKeyBytes(store->text(setting), size, &key)) {
        // A key cleared by a Read that did not get as far as the keys, or
        // only partly typed, is no key; a shortened or padded key would lock
        // the user's cards out. Nothing has been saved yet.
        warnKeyNotWhole(setting);
        emit sequenceFinished(Outcome::WriteStopped);
        return false;
    }
    sendReport(hidCode(HidCommand::Keys), hidKeyPayload(letter, key));
    return true;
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
    const bool hf = hasCapabilities(version, hfFrontEnd);
    const auto invalidKeys = [this] {
        emit warning(QCoreApplication::translate("TAVRIXConfig", "Mifare Classic Key"),
                     QCoreApplication::translate("TAVRIXConfig",
                                                 "The data reported by the device is invalid"));
        emit sequenceFinished(Outcome::Stopped);
    };
    const auto on = [this](Setting setting) { return onOff(store->flag(setting)); };
    // Sends the next command: its query in a Read, its value in a Write.
    const auto next = [this, writing](HidCommand command, quint8 value) {
        sendByte(hidCode(command), writing ? value : HidReport::Query);
    };

    switch (HidCommand(code)) {
    case HidCommand::Version: {
        const QString text = hidVersionText(data);
        setVersion(parseHidVersion(text), text);
        if (writing) {
            if (hasCapabilities(version, bothFrontEnds))
                next(HidCommand::EmEnable, on(Setting::Rf125kHz));
            else if (hasCapability(version, IND_Led))
                next(HidCommand::Led, on(Setting::Led));
            else
                next(HidCommand::Buzzer, on(Setting::Buzzer));
        } else if (hasCapabilities(version, bothFrontEnds)) {
            store->setAvailable(Setting::Rf125kHz, true);
            store->setAvailable(Setting::Rf13MHz, true);
            next(HidCommand::EmEnable, HidReport::Query);
        } else if (hasCapabilities(version, EM_Reader)) {
            store->setFlag(Setting::Rf125kHz, true);
            store->setAvailable(Setting::ClassicKey, false);
            store->setAvailable(Setting::UltralightKey, false);
            store->setAvailable(Setting::Gain, false);
            queryIndicators();
        } else {
            store->setFlag(Setting::Rf13MHz, true);
            queryIndicators();
        }
        return;
    }

    case HidCommand::EmEnable:
        if (!hasCapabilities(version, bothFrontEnds))
            return;
        store->setFlag(Setting::Rf125kHz, hidStateOn(data));
        if (writing)
            hfRetried = 0;
        next(HidCommand::HfEnable, on(Setting::Rf13MHz));
        return;

    case HidCommand::HfEnable:
        if (!hasCapabilities(version, bothFrontEnds))
            return;
        if (!writing) {
            store->setFlag(Setting::Rf13MHz, hidStateOn(data));
            queryIndicators();
            return;
        }
        // Firmware 2.x may leave the 13.56 MHz front end as it was on the
        // first attempt; ask once more, never twice.
        if (hfRetried == 0 && isMajorVersion2(version) &&
            hidStateOn(data) != store->flag(Setting::Rf13MHz)) {
            hfRetried = 1;
            next(HidCommand::HfEnable, on(Setting::Rf13MHz));
        } else if (hasCapability(version, IND_Led)) {
            next(HidCommand::Led, on(Setting::Led));
        } else {
            next(HidCommand::Buzzer, on(Setting::Buzzer));
        }
        return;

    case HidCommand::Led:
        store->setFlag(Setting::Led, hidStateOn(data));
        if (writing || hasCapability(version, IND_Buzz))
            next(HidCommand::Buzzer, on(Setting::Buzzer));
        else
            queryGainOrInterval();
        return;

    case HidCommand::Buzzer:
        store->setFlag(Setting::Buzzer, hidStateOn(data));
        if (!writing)
            queryGainOrInterval();
        else if (hf)
            next(HidCommand::Gain, quint8(store->number(Setting::Gain) & 0xFF));
        else
            sendReport(hidCode(HidCommand::ScanInterval),
                       hidIntervalPayload(store->number(Setting::ScanInterval)));
        return;

    case HidCommand::Gain:
        store->setNumber(Setting::Gain, data[0]);
        sendReport(hidCode(HidCommand::ScanInterval),
                   hidIntervalPayload(writing ? store->number(Setting::ScanInterval) : 0));
        return;

    case HidCommand::ScanInterval:
        store->setNumber(Setting::ScanInterval, hidInterval(data));
        if (!hf)
            next(HidCommand::ScanMode, on(Setting::ScanMode));
        else if (writing)
            writeHidKey(store->flag(Setting::ClassicKeyType) ? HidReport::KeyB : HidReport::KeyA);
        else
            sendByte(hidCode(HidCommand::Keys), HidReport::KeysQuery);
        return;

    case HidCommand::Keys: {
        const quint8 letter = data[0];
        const QString classicKey =
            hidHexText(data, HidReport::ClassicKeyOffset, HidReport::ClassicKeySize);
        if (!writing) {
            if (letter != HidReport::KeyA && letter != HidReport::KeyB) {
                invalidKeys();
                return;
            }
            store->setFlag(Setting::ClassicKeyType, letter == HidReport::KeyB);
            store->setText(Setting::ClassicKey, classicKey);
            if (hasCapability(version, MF_Ulev)) {
                store->setAvailable(Setting::UltralightKey, true);
                store->setText(Setting::UltralightKey,
                               hidHexText(data, HidReport::UlevKeyOffset, HidReport::UlevKeySize));
            } else {
                store->setAvailable(Setting::UltralightKey, false);
            }
            if (hasCapability(version, MF_Plus)) {
                store->setAvailable(Setting::PlusKey, true);
                store->setText(Setting::PlusKey,
                               hidHexText(data, HidReport::PlusKeyOffset, HidReport::PlusKeySize));
            }
            next(HidCommand::ScanMode, HidReport::Query);
            return;
        }
        // A Write: the reader echoes the sub-command it has just taken.
        bool writeUlev = false;
        switch (letter) {
        case HidReport::KeyA:
            store->setFlag(Setting::ClassicKeyType, false);
            store->setText(Setting::ClassicKey, classicKey);
            writeUlev = isVersion15OrLater(version);
            break;
        case HidReport::KeyB:
            store->setFlag(Setting::ClassicKeyType, true);
            store->setText(Setting::ClassicKey, classicKey);
            writeUlev = hasCapability(version, MF_Ulev);
            break;
        case HidReport::KeyUlev:
            store->setText(Setting::UltralightKey, hidHexText(data, 1, HidReport::UlevKeySize));
            if (hasCapability(version, MF_Plus)) {
                writeHidKey(HidReport::KeyPlus);
                return;
            }
            break;
        case HidReport::KeyPlus:
            store->setAvailable(Setting::PlusKey, true);
            store->setText(Setting::PlusKey, hidHexText(data, 1, HidReport::PlusKeySize));
            break;
        case HidReport::KeysPending:
            // The reader takes the keys no further; the Write ends here.
            emit sequenceFinished(Outcome::Stopped);
            return;
        default:
            invalidKeys();
            return;
        }
        if (writeUlev)
            writeHidKey(HidReport::KeyUlev);
        else
            next(HidCommand::ScanMode, on(Setting::ScanMode));
        return;
    }

    case HidCommand::ScanMode:
        store->setFlag(Setting::ScanMode, hidStateOn(data));
        next(HidCommand::Capitalize, on(Setting::Capitalize));
        return;

    case HidCommand::Capitalize:
        store->setFlag(Setting::Capitalize, hidStateOn(data));
        if (legacyFormat)
            next(HidCommand::AppendReturn, on(Setting::AppendReturn));
        else if (writing)
            sendReport(
                hidCode(HidCommand::FormatLine),
                hidFormatPayload(store->text(Setting::FormatLine), maxFormatLength(version)));
        else
            next(HidCommand::FormatLine, HidReport::Query);
        return;

    case HidCommand::AppendReturn:
        store->setFlag(Setting::AppendReturn, hidStateOn(data));
        next(HidCommand::AppendSak, on(Setting::AppendSak));
        return;

    case HidCommand::AppendSak:
        store->setFlag(Setting::AppendSak, hidStateOn(data));
        next(HidCommand::OutputSource, on(Setting::OutputSource));
        return;

    case HidCommand::OutputSource:
        store->setFlag(Setting::OutputSource, hidStateOn(data));
        if (writing) {
            QByteArray payload(1, char(HidReport::BlockMarker));
            payload.append(char(store->number(Setting::OutputBlock) & 0xFF));
            sendReport(hidCode(HidCommand::BlockNumber), payload);
        } else {
            next(HidCommand::BlockNumber, HidReport::Query);
        }
        return;

    case HidCommand::BlockNumber:
    case HidCommand::FormatLine:
        if (HidCommand(code) == HidCommand::BlockNumber)
            store->setNumber(Setting::OutputBlock, data[0]);
        else
            store->setText(Setting::FormatLine, hidFormatText(data));
        if (!writing)
            finishRead();
        else if (hasCapability(version, IF_Switch))
            next(HidCommand::Interface, onOff(store->number(Setting::Interface) == 0));
        else
            sendReport(hidCode(HidCommand::Save), QByteArray());
        return;

    case HidCommand::Interface:
        if (status == 0)
            store->setNumber(Setting::Interface, data[0] == HidReport::Off ? 1 : 0);
        if (writing)
            sendReport(hidCode(HidCommand::Save), QByteArray());
        return;

    case HidCommand::Save:
        emit statusMessage(saveOutcomeText(status), 0);
        emit sequenceFinished(status == 0 ? Outcome::WriteDone : Outcome::WriteFailed);
        return;

    case HidCommand::Upgrade:
        return;
    }
}
