// The CDC-AT side of the main window: sending commands, cutting the reader's
// answer into lines and the read, write and verification sequences.
#include "protocol/atprotocol.h"
#include "protocol/firmwareversion.h"
#include "ui/tavrixconfig.h"
#include "ui_tavrixconfig.h"

#include <QMessageBox>

namespace
{
// How long a card number read between operations stays in the status bar.
constexpr int scannedMessageMs = 2000;
} // namespace

bool TAVRIXConfig::uart_send(const QString &text)
{
    const QByteArray frame = atCommandFrame(text);
    if (frame.isEmpty())
        return false;
    // The one second counts from the oldest command still unanswered.
    if (!replyTimer->isActive())
        replyTimer->start(atReplyTimeoutMs);
    ++atUnanswered;
    if (serial->write(frame) != frame.size())
        return false;
    return serial->flush();
}

void TAVRIXConfig::uart_readyRead()
{
    const QList<QByteArray> lines = rxSplitter.feed(serial->readAll());
    for (const QByteArray &line : lines) {
        // Stopped before the line is handled, so a command sent by the
        // handler gets a fresh second.
        replyTimer->stop();
        uart_processLine(line);
    }
}

void TAVRIXConfig::uart_processLine(const QByteArray &line)
{
    if (opState == idle) {
        // A card read while no operation runs; "OK" and "ERROR" included.
        const QString text = QString::fromUtf8(line);
        if (!text.startsWith(QLatin1Char('+')))
            ui->statusBar->showMessage(tr("Scanned: %1").arg(text), scannedMessageMs);
        return;
    }
    if (isAtOk(line)) {
        if (atHangUpAnswerDue) {
            atHangUpAnswerDue = false;
            // Being a line, it stopped the time-out of "I": a reader that
            // answers "H" and then nothing must not leave the program waiting.
            if (atUnanswered > 0 && !replyTimer->isActive())
                replyTimer->start(atReplyTimeoutMs);
            return;
        }
        if (atUnanswered > 0)
            --atUnanswered;
        // The end of an answer to the replaced sequence: taking it for the
        // new sequence's would run that one command ahead of the reader.
        if (atStaleAnswers > 0) {
            --atStaleAnswers;
            return;
        }
        handleAtAcknowledge();
        return;
    }
    if (isAtError(line)) {
        showFatal(tr("Device communication error"));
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
        interpretReading(QString::fromUtf8(line));
        break;
    case verifying:
        interpretVerifying(QString::fromUtf8(line));
        break;
    default:
        break;
    }
}

void TAVRIXConfig::startAtRead()
{
    atWriteFlag = 0;
    opState = identifying;
    commandQueue.clear();
    atStaleAnswers = atUnanswered;
    uart_send(QStringLiteral("I"));
}

bool TAVRIXConfig::startAtWrite()
{
    AtFormSnapshot form;
    form.em = ui->emCheck->isChecked();
    form.hf = ui->hfCheck->isChecked();
    form.led = ui->ledCheck->isChecked();
    form.buzz = ui->buzzCheck->isChecked();
    form.gain = ui->gainSpin->value();
    form.interval = ui->intervalSpin->value();
    form.keyB = ui->keyBRadio->isChecked();
    form.key = ui->keyEdit->text();
    form.ulevKey = ui->ulevEdit->text();
    form.plusKey = ui->keyplusEdit->text();
    form.scanIndex = ui->scanCombo->currentIndex();
    form.format = ui->fmtEdit->text();
    form.ifaceIndex = ui->ifaceCombo->currentIndex();
    const QStringList queue = atWriteQueue(version, form);

    // A line break in a value would end the command early and let the rest
    // of the value reach the reader as a command of its own.
    for (const QString &command : queue) {
        if (isSendableAtCommand(command))
            continue;
        QString title;
        if (command.startsWith(QLatin1String("+F=")))
            title = tr("Output Format");
        else if (command.startsWith(QLatin1String("+KU")))
            title = tr("Mifare Ultralight / NTAG Key");
        else if (command.startsWith(QLatin1String("+KX")))
            title = tr("Mifare Plus Key");
        else if (command.startsWith(QLatin1String("+K")))
            title = tr("Mifare Classic Key");
        else
            title = tr("TAVRIX Config");
        // Nothing was sent: leave the window as it was before the action.
        writeFlag = atWriteFlag;
        ui->mainToolBar->setEnabled(opState == idle);
        QMessageBox::warning(
            this, title, tr("The setting contains a line break and cannot be sent to the device."));
        return false;
    }

    atWriteFlag = 1;
    opState = writing;
    commandQueue = queue;
    atStaleAnswers = atUnanswered;
    uart_send(commandQueue.takeFirst());
    return true;
}

void TAVRIXConfig::handleAtAcknowledge()
{
    switch (opState) {
    case reading:
        if (commandQueue.isEmpty())
            finishRead();
        else
            uart_send(commandQueue.takeFirst());
        break;
    case writing:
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

void TAVRIXConfig::interpretIdentifying(const QByteArray &line)
{
    if (parseAtVersionLine(QString::fromLatin1(line), &version, &versionText)) {
        showDeviceInfo();
        return;
    }
    if (!isAtSerialNumberLine(line))
        return;

    opState = reading;
    ui->capsCheck->setChecked(false);
    ui->capsCheck->setEnabled(false);
    if (hasCapabilities(version, HF_Reader | EM_Reader)) {
        ui->emCheck->setEnabled(true);
        ui->hfCheck->setEnabled(true);
    } else if (hasCapability(version, EM_Reader)) {
        ui->emCheck->setChecked(true);
        ui->keyGroup->setEnabled(false);
        ui->ulevGroup->setEnabled(false);
        ui->gainSpin->setEnabled(false);
    } else {
        ui->hfCheck->setChecked(true);
    }
    // The first query goes out on the "OK" that ends the answer to "I".
    commandQueue = atReadQueue(version);
}

void TAVRIXConfig::interpretReading(const QString &line)
{
    const AtReply reply = classifyAtReply(line);
    switch (reply.kind) {
    case AtReply::Led:
        ui->ledCheck->setChecked(reply.flag);
        break;
    case AtReply::Buzzer:
        ui->buzzCheck->setChecked(reply.flag);
        break;
    case AtReply::EmFrontEnd:
        ui->emCheck->setChecked(reply.flag);
        break;
    case AtReply::HfFrontEnd:
        ui->hfCheck->setChecked(reply.flag);
        break;
    case AtReply::Gain:
        ui->gainSpin->setValue(reply.number);
        break;
    case AtReply::ClassicKey:
        (reply.flag ? ui->keyBRadio : ui->keyARadio)->setChecked(true);
        ui->keyEdit->setText(reply.value);
        break;
    case AtReply::UlevKey:
        ui->ulevGroup->setEnabled(true);
        ui->ulevEdit->setText(reply.value);
        break;
    case AtReply::PlusKey:
        ui->plusBox->setEnabled(true);
        ui->keyplusEdit->setText(reply.value);
        break;
    case AtReply::Interval:
        ui->intervalSpin->setValue(reply.number);
        break;
    case AtReply::ScanMode:
        ui->scanCombo->setCurrentIndex(reply.flag ? 0 : 1);
        break;
    case AtReply::Keyboard:
        ui->ifaceCombo->setCurrentIndex(reply.flag ? 0 : 1);
        break;
    case AtReply::Interface:
        ui->ifaceCombo->setCurrentIndex(reply.flag ? 1 : 0);
        break;
    case AtReply::Format:
        ui->fmtEdit->setText(reply.value);
        break;
    case AtReply::OtherPlus:
        break;
    case AtReply::Scanned:
        ui->statusBar->showMessage(tr("Scanned: %1").arg(reply.value), scannedMessageMs);
        break;
    }
}

void TAVRIXConfig::interpretVerifying(const QString &line)
{
    const AtReply reply = classifyAtReply(line);
    if (reply.kind != AtReply::HfFrontEnd)
        return;
    writeFlag = 1;
    atWriteFlag = 1;
    // The correction goes out on the "OK" that closes this answer, one command
    // at a time, and the write ends on the correction's own "OK".
    if (reply.flag != ui->hfCheck->isChecked())
        commandQueue.append(QStringLiteral("+h%1").arg(ui->hfCheck->isChecked() ? 1 : 0));
}

void TAVRIXConfig::finishAtWrite()
{
    opState = idle;
    ui->statusBar->showMessage(tr("Configuration has been written"));
    ui->mainToolBar->setEnabled(true);
}
