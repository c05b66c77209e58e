// The HID side of the main window: sending reports and the reply-driven Read
// and Write chains. There is no step counter: the reply code and writeFlag
// say where a sequence stands, and each reply's handler sends the next
// command.
#include "protocol/firmwareversion.h"
#include "protocol/hidreport.h"
#include "ui/tavrixconfig.h"
#include "ui_tavrixconfig.h"

#include <QMessageBox>

namespace
{
// The reader answers each command within nine poll ticks.
constexpr int replyTicks = 9;
// hasCapabilities() masks.
constexpr int hfFrontEnd = HF_Reader;
constexpr int bothFrontEnds = HF_Reader | EM_Reader;

quint8 onOff(bool on)
{
    return on ? HidReport::On : HidReport::Off;
}
} // namespace

// Builds the report in the shared outReport buffer, where byte 1 keeps the code of the last
// command until the next call; replaceHidSequence() reads it there. True means the whole report
// was written. The callers here ignore the result, because a failed write shows up as a missing
// reply.
bool TAVRIXConfig::sendReport(quint8 command, const QByteArray &payload)
{
    buildHidReport(outReport, command, payload);
    // Armed even without a reader: the missing reply is what ends a dead link.
    hidReplyCountdown = replyTicks;
    if (!hid)
        return false;
    return hidAccess->write(hid, outReport, HidReport::Size) >= HidReport::Size;
}

void TAVRIXConfig::sendByte(quint8 command, quint8 value)
{
    sendReport(command, QByteArray(1, char(value)));
}

// Call this before the new sequence sends its first report, since sendReport() overwrites
// outReport and arms the countdown again. A countdown other than 0 means the last command is still
// unanswered, so its code joins the queue that takeStaleHidReply() checks. At 0 nothing is
// outstanding and the queue stays as it is.
void TAVRIXConfig::replaceHidSequence()
{
    // Left to run, the old chain would go on writing and end in a Save of
    // its own, reporting success while the new Write has not yet sent all
    // of the form.
    if (hidReplyCountdown != 0)
        hidStaleReplies.append(outReport[1]);
}

// True means the reply belongs to a replaced command and must not drive the new chain. Codes are
// matched in the order they were queued. With Led queued, the first Led reply returns true and
// empties the queue; a second Led reply returns false and counts for the new chain.
bool TAVRIXConfig::takeStaleHidReply(quint8 code)
{
    if (hidStaleReplies.isEmpty())
        return false;
    if (hidStaleReplies.first() != code) {
        // The reader never answered the replaced command.
        hidStaleReplies.clear();
        // A reply other than the oldest one awaited counts as the current chain's, and the whole
        // queue goes, not just its first code.
        return false;
    }
    hidStaleReplies.removeFirst();
    return true;
}

// Carries a Read on to the first indicator the reader has. Only one query goes out: on a reader
// with both, the Led reply asks for the buzzer in turn.
void TAVRIXConfig::queryIndicators()
{
    if (hasCapability(version, IND_Led))
        sendByte(hidCode(HidCommand::Led), HidReport::Query);
    else if (hasCapability(version, IND_Buzz))
        sendByte(hidCode(HidCommand::Buzzer), HidReport::Query);
    else
        queryGainOrInterval();
}

// The interval travels as its own payload type, so it is asked for with an interval of 0 instead
// of the one-byte query.
void TAVRIXConfig::queryGainOrInterval()
{
    if (hasCapabilities(version, hfFrontEnd))
        sendByte(hidCode(HidCommand::Gain), HidReport::Query);
    else
        sendReport(hidCode(HidCommand::ScanInterval), hidIntervalPayload(0));
}

// Sends one key from the form. Key A and key B share the defaults below, the same editor and size,
// and differ only in the letter put into the payload. After false no report has gone out, so no
// reply follows and the Write stops at this step.
bool TAVRIXConfig::writeHidKey(quint8 letter)
{
    QHexLineEdit *editor = ui->keyEdit;
    int size = HidReport::ClassicKeySize;
    QString title = tr("Mifare Classic Key");
    if (letter == HidReport::KeyUlev) {
        editor = ui->ulevEdit;
        size = HidReport::UlevKeySize;
        title = tr("Mifare Ultralight / NTAG Key");
    } else if (letter == HidReport::KeyPlus) {
        editor = ui->keyplusEdit;
        size = HidReport::PlusKeySize;
        title = tr("Mifare Plus Key");
    }
    QByteArray key;
    if (!hidKeyBytes(editor->text(), size, &key)) {
        // A key editor cleared by a Read that did not get as far as the keys,
        // or only partly typed into, holds no key; a shortened or padded key
        // would lock the user's cards out. Nothing has been saved yet.
        QMessageBox::warning(this, title,
                             tr("The key must consist of %1 hexadecimal digits.").arg(2 * size));
        // No Save reply will come to enable the toolbar, so it is enabled here to let the user
        // correct the key and start again.
        ui->mainToolBar->setEnabled(true);
        return false;
    }
    sendReport(hidCode(HidCommand::Keys), hidKeyPayload(letter, key));
    return true;
}

// Takes one reply: copies what it reports into the form, then sends the command that comes next. A
// case that returns without sending ends the chain. A Write reads each value from its control only
// when that step is reached, so it sends what the control holds at that moment.
void TAVRIXConfig::processReport(quint8 code, quint32 status, const quint8 *data)
{
    if (!isHandledHidReply(code))
        return;

    const bool writing = writeFlag != 0;
    // Worked out from the version held before this reply. The Version case replaces that version,
    // so it must ask hasCapabilities() again and not use hf.
    const bool hf = hasCapabilities(version, hfFrontEnd);
    // Only shows the message. The callers return right after it without sending, which stops the
    // chain.
    const auto invalidKeys = [this] {
        QMessageBox::warning(this, tr("Mifare Classic Key"),
                             tr("The data reported by the device is invalid"));
    };
    // Sends the next command: its query in a Read, its value in a Write.
    const auto next = [this, writing](HidCommand command, quint8 value) {
        sendByte(hidCode(command), writing ? value : HidReport::Query);
    };

    switch (HidCommand(code)) {
    case HidCommand::Version:
        versionText = hidVersionText(data);
        version = parseHidVersion(versionText);
        showDeviceInfo();
        // The version must be parsed before this point, since it picks the branch. A Write falls
        // back to the buzzer without testing for one, while a Read asks for the buzzer only if the
        // reader has it.
        if (writing) {
            if (hasCapabilities(version, bothFrontEnds))
                next(HidCommand::EmEnable, onOff(ui->emCheck->isChecked()));
            else if (hasCapability(version, IND_Led))
                next(HidCommand::Led, onOff(ui->ledCheck->isChecked()));
            else
                next(HidCommand::Buzzer, onOff(ui->buzzCheck->isChecked()));
        } else if (hasCapabilities(version, bothFrontEnds)) {
            ui->emCheck->setEnabled(true);
            ui->hfCheck->setEnabled(true);
            next(HidCommand::EmEnable, HidReport::Query);
        } else if (hasCapabilities(version, EM_Reader)) {
            ui->emCheck->setChecked(true);
            ui->keyGroup->setEnabled(false);
            ui->ulevGroup->setEnabled(false);
            ui->gainSpin->setEnabled(false);
            queryIndicators();
        } else {
            ui->hfCheck->setChecked(true);
            queryIndicators();
        }
        return;

    case HidCommand::EmEnable:
        if (!hasCapabilities(version, bothFrontEnds))
            return;
        ui->emCheck->setChecked(hidStateOn(data));
        // Each Write gets a fresh retry, so the flag is cleared before its first HfEnable goes
        // out.
        if (writing)
            hfRetried = 0;
        next(HidCommand::HfEnable, onOff(ui->hfCheck->isChecked()));
        return;

    case HidCommand::HfEnable:
        if (!hasCapabilities(version, bothFrontEnds))
            return;
        if (!writing) {
            // Only a Read copies the reported state into the box. In a Write the box holds the
            // wanted state, which the retry test below compares with the reply.
            ui->hfCheck->setChecked(hidStateOn(data));
            queryIndicators();
            return;
        }
        // Firmware 2.x may leave the 13.56 MHz front end as it was on the
        // first attempt; ask once more, never twice.
        if (hfRetried == 0 && isMajorVersion2(version) &&
            hidStateOn(data) != ui->hfCheck->isChecked()) {
            // Set before sending again, so that the second reply moves on to the indicators
            // whatever state it reports.
            hfRetried = 1;
            next(HidCommand::HfEnable, onOff(ui->hfCheck->isChecked()));
        } else if (hasCapability(version, IND_Led)) {
            next(HidCommand::Led, onOff(ui->ledCheck->isChecked()));
        } else {
            next(HidCommand::Buzzer, onOff(ui->buzzCheck->isChecked()));
        }
        return;

    case HidCommand::Led:
        ui->ledCheck->setChecked(hidStateOn(data));
        // A Write goes to the buzzer in any case; a Read skips it on a reader that has none.
        if (writing || hasCapability(version, IND_Buzz))
            next(HidCommand::Buzzer, onOff(ui->buzzCheck->isChecked()));
        else
            queryGainOrInterval();
        return;

    case HidCommand::Buzzer:
        ui->buzzCheck->setChecked(hidStateOn(data));
        // The gain goes out as one byte, so only its low eight bits are sent: 300 would become 44.
        if (!writing)
            queryGainOrInterval();
        else if (hf)
            next(HidCommand::Gain, quint8(ui->gainSpin->value() & 0xFF));
        else
            sendReport(hidCode(HidCommand::ScanInterval),
                       hidIntervalPayload(ui->intervalSpin->value()));
        return;

    case HidCommand::Gain:
        ui->gainSpin->setValue(data[0]);
        sendReport(hidCode(HidCommand::ScanInterval),
                   hidIntervalPayload(writing ? ui->intervalSpin->value() : 0));
        return;

    case HidCommand::ScanInterval:
        ui->intervalSpin->setValue(hidInterval(data));
        // Without the 13.56 MHz front end there are no keys to exchange, so the chain goes
        // straight to the scan mode.
        if (!hf)
            next(HidCommand::ScanMode, onOff(ui->scanCombo->currentIndex() == 0));
        else if (writing)
            writeHidKey(ui->keyARadio->isChecked() ? HidReport::KeyA : HidReport::KeyB);
        else
            sendByte(hidCode(HidCommand::Keys), HidReport::KeysQuery);
        return;

    case HidCommand::Keys: {
        // The first byte says what the rest holds. The answer to a Read's query carries every key
        // at its own offset; the echo in a Write carries just the key that was sent.
        const quint8 letter = data[0];
        const QString classicKey =
            hidHexText(data, HidReport::ClassicKeyOffset, HidReport::ClassicKeySize);
        if (!writing) {
            // Any other letter leaves the key editors untouched and ends the Read here.
            if (letter != HidReport::KeyA && letter != HidReport::KeyB) {
                invalidKeys();
                return;
            }
            (letter == HidReport::KeyA ? ui->keyARadio : ui->keyBRadio)->setChecked(true);
            ui->keyEdit->setText(classicKey);
            if (hasCapability(version, MF_Ulev)) {
                ui->ulevGroup->setEnabled(true);
                ui->ulevEdit->setText(
                    hidHexText(data, HidReport::UlevKeyOffset, HidReport::UlevKeySize));
            } else {
                ui->ulevGroup->setEnabled(false);
            }
            if (hasCapability(version, MF_Plus)) {
                ui->plusBox->setEnabled(true);
                ui->keyplusEdit->setText(
                    hidHexText(data, HidReport::PlusKeyOffset, HidReport::PlusKeySize));
            }
            next(HidCommand::ScanMode, HidReport::Query);
            return;
        }
        // A Write: the reader echoes the sub-command it has just taken.
        bool writeUlev = false;
        switch (letter) {
        case HidReport::KeyA:
            ui->keyARadio->setChecked(true);
            ui->keyEdit->setText(classicKey);
            // After key A the firmware version decides whether the Ultralight key follows; after
            // key B the capability does.
            writeUlev = isVersion15OrLater(version);
            break;
        case HidReport::KeyB:
            ui->keyBRadio->setChecked(true);
            ui->keyEdit->setText(classicKey);
            writeUlev = hasCapability(version, MF_Ulev);
            break;
        case HidReport::KeyUlev:
            // In an echo this key starts right after the letter, not at the offset it has in the
            // answer to a Read's query.
            ui->ulevEdit->setText(hidHexText(data, 1, HidReport::UlevKeySize));
            if (hasCapability(version, MF_Plus)) {
                writeHidKey(HidReport::KeyPlus);
                // The scan mode has to wait: the echo of the Plus key sends it.
                return;
            }
            break;
        case HidReport::KeyPlus:
            ui->plusBox->setEnabled(true);
            ui->keyplusEdit->setText(hidHexText(data, 1, HidReport::PlusKeySize));
            break;
        case HidReport::KeysPending:
            // The reader takes the keys no further; the Write ends here.
            return;
        default:
            invalidKeys();
            return;
        }
        // A key that writeHidKey() refuses sends nothing, so the Write ends before its Save.
        if (writeUlev)
            writeHidKey(HidReport::KeyUlev);
        else
            next(HidCommand::ScanMode, onOff(ui->scanCombo->currentIndex() == 0));
        return;
    }

    case HidCommand::ScanMode:
        // Entry 0 of the combo box stands for On, both here and where the value is sent.
        ui->scanCombo->setCurrentIndex(hidStateOn(data) ? 0 : 1);
        next(HidCommand::Capitalize, onOff(ui->capsCheck->isChecked()));
        return;

    case HidCommand::Capitalize:
        ui->capsCheck->setChecked(hidStateOn(data));
        // The chain splits here: legacy readers get four separate output options, others a single
        // format line. Both branches meet again in the shared case for BlockNumber and FormatLine.
        if (legacyFormat)
            next(HidCommand::AppendReturn, onOff(ui->crnlCheck->isChecked()));
        else if (writing)
            sendReport(hidCode(HidCommand::FormatLine),
                       hidFormatPayload(ui->fmtEdit->text(), maxFormatLength(version)));
        else
            next(HidCommand::FormatLine, HidReport::Query);
        return;

    case HidCommand::AppendReturn:
        ui->crnlCheck->setChecked(hidStateOn(data));
        next(HidCommand::AppendSak, onOff(ui->uidsakCheck->isChecked()));
        return;

    case HidCommand::AppendSak:
        ui->uidsakCheck->setChecked(hidStateOn(data));
        next(HidCommand::OutputSource, onOff(ui->uidRadio->isChecked()));
        return;

    case HidCommand::OutputSource:
        (hidStateOn(data) ? ui->uidRadio : ui->blockRadio)->setChecked(true);
        // A Write sends two bytes, the marker and then the block number, where a Read sends the
        // plain one-byte query.
        if (writing) {
            QByteArray payload(1, char(HidReport::BlockMarker));
            payload.append(char(ui->blockSpin->value() & 0xFF));
            sendReport(hidCode(HidCommand::BlockNumber), payload);
        } else {
            next(HidCommand::BlockNumber, HidReport::Query);
        }
        return;

    case HidCommand::BlockNumber:
    case HidCommand::FormatLine:
        if (HidCommand(code) == HidCommand::BlockNumber)
            ui->blockSpin->setValue(data[0]);
        else
            ui->fmtEdit->setText(hidFormatText(data));
        // The last value of a Read has arrived, whichever format the reader uses. A Write still
        // has the interface, if it can be switched, and the Save to send.
        if (!writing)
            finishRead();
        else if (hasCapability(version, IF_Switch))
            next(HidCommand::Interface, onOff(ui->ifaceCombo->currentIndex() == 0));
        else
            sendReport(hidCode(HidCommand::Save), QByteArray());
        return;

    case HidCommand::Interface:
        // With any other status the data is not taken as the interface and the combo box keeps its
        // choice. The Save below follows either way.
        if (status == 0)
            ui->ifaceCombo->setCurrentIndex(data[0] == HidReport::Off ? 1 : 0);
        if (writing)
            sendReport(hidCode(HidCommand::Save), QByteArray());
        return;

    case HidCommand::Save:
        // The last reply of a Write, after which nothing more is sent. Status 0 is success; any
        // other value is shown to the user as a number.
        if (status == 0) {
            ui->statusBar->showMessage(tr("Configuration has been written"));
            ui->mainToolBar->setEnabled(true);
        } else {
            ui->statusBar->showMessage(tr("Config write error %1").arg(status));
        }
        return;

    // Accepted but takes no part in the Read or Write chain.
    case HidCommand::Upgrade:
        return;
    }
}
