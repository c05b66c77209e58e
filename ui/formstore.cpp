#include "ui/formstore.h"

#include "ui_tavrixconfig.h"

#include <QCoreApplication>

namespace
{
// "&Gain:" as "Gain".
QString plainLabel(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}
} // namespace

QString unsentReasonText(UnsentReason reason, ReaderTransport transport, bool classicKeyB)
{
    const bool hid = transport == ReaderTransport::Hid;
    switch (reason) {
    case UnsentReason::None:
        break;
    case UnsentReason::OtherTransport:
        return hid ? QCoreApplication::translate("TAVRIXConfig",
                                                 "This setting can be changed over the serial "
                                                 "(CDC) connection only")
                   : QCoreApplication::translate(
                         "TAVRIXConfig", "This setting can be changed over the USB HID connection "
                                         "only");
    case UnsentReason::OtherKeyType:
        return QCoreApplication::translate("TAVRIXConfig",
                                           "The reader receives this key only when the Mifare "
                                           "Classic key is used as key %1")
            .arg(classicKeyB ? QLatin1Char('A') : QLatin1Char('B'));
    case UnsentReason::NotOnReader:
        return QCoreApplication::translate("TAVRIXConfig",
                                           "This reader does not have this setting");
    }
    return QString();
}

bool FormSettingsStore::flag(Setting setting) const
{
    switch (setting) {
    case Setting::Led:
        return ui->ledCheck->isChecked();
    case Setting::Buzzer:
        return ui->buzzCheck->isChecked();
    case Setting::Rf125kHz:
        return ui->emCheck->isChecked();
    case Setting::Rf13MHz:
        return ui->hfCheck->isChecked();
    case Setting::ScanMode:
        return ui->scanCombo->currentIndex() == 0;
    case Setting::ClassicKeyType:
        return ui->keyBRadio->isChecked();
    case Setting::Capitalize:
        return ui->capsCheck->isChecked();
    case Setting::OutputSource:
        return ui->uidRadio->isChecked();
    case Setting::AppendReturn:
        return ui->crnlCheck->isChecked();
    case Setting::AppendSak:
        return ui->uidsakCheck->isChecked();
    default:
        return false;
    }
}

void FormSettingsStore::setFlag(Setting setting, bool on)
{
    switch (setting) {
    case Setting::Led:
        ui->ledCheck->setChecked(on);
        break;
    case Setting::Buzzer:
        ui->buzzCheck->setChecked(on);
        break;
    case Setting::Rf125kHz:
        ui->emCheck->setChecked(on);
        break;
    case Setting::Rf13MHz:
        ui->hfCheck->setChecked(on);
        break;
    case Setting::ScanMode:
        ui->scanCombo->setCurrentIndex(on ? 0 : 1);
        break;
    case Setting::ClassicKeyType:
        (on ? ui->keyBRadio : ui->keyARadio)->setChecked(true);
        break;
    case Setting::Capitalize:
        ui->capsCheck->setChecked(on);
        break;
    case Setting::OutputSource:
        (on ? ui->uidRadio : ui->blockRadio)->setChecked(true);
        break;
    case Setting::AppendReturn:
        ui->crnlCheck->setChecked(on);
        break;
    case Setting::AppendSak:
        ui->uidsakCheck->setChecked(on);
        break;
    default:
        break;
    }
}

int FormSettingsStore::number(Setting setting) const
{
    switch (setting) {
    case Setting::Gain:
        return ui->gainSpin->value();
    case Setting::ScanInterval:
        return ui->intervalSpin->value();
    case Setting::Interface:
        return ui->ifaceCombo->currentIndex();
    case Setting::OutputBlock:
        return ui->blockSpin->value();
    default:
        return 0;
    }
}

void FormSettingsStore::setNumber(Setting setting, int value)
{
    switch (setting) {
    case Setting::Gain:
        ui->gainSpin->setValue(value);
        break;
    case Setting::ScanInterval:
        ui->intervalSpin->setValue(value);
        break;
    case Setting::Interface:
        ui->ifaceCombo->setCurrentIndex(value);
        break;
    case Setting::OutputBlock:
        ui->blockSpin->setValue(value);
        break;
    default:
        break;
    }
}

QString FormSettingsStore::text(Setting setting) const
{
    switch (setting) {
    case Setting::ClassicKey:
        return ui->keyEdit->text();
    case Setting::UltralightKey:
        return ui->ulevEdit->text();
    case Setting::PlusKey:
        return ui->keyplusEdit->text();
    case Setting::FormatLine:
        return ui->fmtEdit->text();
    default:
        return QString();
    }
}

void FormSettingsStore::setText(Setting setting, const QString &text)
{
    QLineEdit *edit = nullptr;
    switch (setting) {
    case Setting::ClassicKey:
        edit = ui->keyEdit;
        break;
    case Setting::UltralightKey:
        edit = ui->ulevEdit;
        break;
    case Setting::PlusKey:
        edit = ui->keyplusEdit;
        break;
    case Setting::FormatLine:
        edit = ui->fmtEdit;
        break;
    default:
        return;
    }
    // Every Read sets every text; laying out an unchanged line again would
    // cost more than the reader's answer.
    if (edit->text() != text)
        edit->setText(text);
}

QWidget *FormSettingsStore::control(Setting setting) const
{
    switch (setting) {
    case Setting::Led:
        return ui->ledCheck;
    case Setting::Buzzer:
        return ui->buzzCheck;
    case Setting::Rf125kHz:
        return ui->emCheck;
    case Setting::Rf13MHz:
        return ui->hfCheck;
    case Setting::Gain:
        return ui->gainSpin;
    case Setting::ScanMode:
        return ui->scanCombo;
    case Setting::ScanInterval:
        return ui->intervalSpin;
    case Setting::Interface:
        return ui->ifaceCombo;
    case Setting::ClassicKeyType:
    case Setting::ClassicKey:
        return ui->keyGroup;
    case Setting::UltralightKey:
        return ui->ulevGroup;
    case Setting::PlusKey:
        return ui->plusBox;
    case Setting::Capitalize:
        return ui->capsCheck;
    case Setting::OutputSource:
    case Setting::OutputBlock:
    case Setting::AppendReturn:
    case Setting::AppendSak:
        return ui->legacyOutputWidget;
    case Setting::FormatLine:
        return ui->fmtEdit;
    }
    return nullptr;
}

QString FormSettingsStore::label(Setting setting) const
{
    switch (setting) {
    case Setting::Led:
        return plainLabel(ui->ledCheck->text());
    case Setting::Buzzer:
        return plainLabel(ui->buzzCheck->text());
    case Setting::Rf125kHz:
        return plainLabel(ui->emCheck->text());
    case Setting::Rf13MHz:
        return plainLabel(ui->hfCheck->text());
    case Setting::Gain:
        return plainLabel(ui->label_2->text());
    case Setting::ScanMode:
        return plainLabel(ui->label_8->text());
    case Setting::ScanInterval:
        return plainLabel(ui->label->text());
    case Setting::Interface:
        return plainLabel(ui->label_6->text());
    case Setting::ClassicKeyType:
        return QCoreApplication::translate("TAVRIXConfig", "%1 (A or B)")
            .arg(plainLabel(ui->keyGroup->title()));
    case Setting::ClassicKey:
        return plainLabel(ui->keyGroup->title());
    case Setting::UltralightKey:
        return plainLabel(ui->ulevGroup->title());
    case Setting::PlusKey:
        return plainLabel(ui->plusBox->title());
    case Setting::Capitalize:
        return plainLabel(ui->capsCheck->text());
    case Setting::OutputSource:
        return plainLabel(ui->label_3->text());
    case Setting::OutputBlock:
        return plainLabel(ui->blockRadio->text());
    case Setting::AppendReturn:
        return plainLabel(ui->crnlCheck->text());
    case Setting::AppendSak:
        return plainLabel(ui->uidsakCheck->text());
    case Setting::FormatLine:
        return plainLabel(ui->label_4->text());
    }
    return QString();
}

void FormSettingsStore::describe(QWidget *widget, const QString &reason)
{
    QList<QWidget *> described{widget};
    const auto inner = widget->findChildren<QWidget *>();
    for (QWidget *child : inner) {
        if (child->focusPolicy() != Qt::NoFocus &&
            !qobject_cast<QAbstractSpinBox *>(child->parentWidget()))
            described << child;
    }
    for (QWidget *target : qAsConst(described)) {
        // A description set by someone else (the format line's counter) is
        // left alone when there is no reason.
        if (reason.isEmpty() && !describedHere.remove(target))
            continue;
        if (!reason.isEmpty())
            describedHere.insert(target);
        if (target->accessibleDescription() != reason)
            target->setAccessibleDescription(reason);
    }
}

QString FormSettingsStore::unsentOn(const QWidget *page, bool withReasons) const
{
    QStringList lines;
    for (auto it = limited.cbegin(); it != limited.cend(); ++it) {
        QWidget *widget = it.key();
        // Only what the page shows: not the other output page's options.
        if (widget->isEnabled() || !page->isAncestorOf(widget) || !widget->isVisibleTo(page))
            continue;
        for (int i = 0; i < settingCount; ++i) {
            if (control(Setting(i)) == widget) {
                lines << (withReasons ? QCoreApplication::translate("TAVRIXConfig", "%1: %2")
                                            .arg(label(Setting(i)), widget->toolTip())
                                      : label(Setting(i)));
                break;
            }
        }
    }
    lines.sort();
    return lines.join(withReasons ? QStringLiteral("; ") : QStringLiteral(", "));
}

void FormSettingsStore::limitUnsent(const QString (&reasons)[settingCount])
{
    for (int i = 0; i < settingCount; ++i) {
        QWidget *widget = control(Setting(i));
        // Settings sharing a control are handled at the first of them.
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = control(Setting(j)) == widget;
        if (seen)
            continue;
        QString reason = reasons[i];
        for (int j = i + 1; j < settingCount && reason.isEmpty(); ++j) {
            if (control(Setting(j)) == widget)
                reason = reasons[j];
        }
        if (!reason.isEmpty()) {
            if (!limited.contains(widget))
                limited.insert(widget, widget->toolTip());
            widget->setEnabled(false);
            if (widget->toolTip() != reason)
                widget->setToolTip(reason);
        } else {
            if (limited.contains(widget))
                widget->setToolTip(limited.take(widget));
            widget->setEnabled(true);
        }
        // The reason reaches a screen reader too, on the control and on the
        // fields inside it.
        describe(widget, reason);
    }
}

void FormSettingsStore::setAvailable(Setting setting, bool available)
{
    QWidget *widget = nullptr;
    switch (setting) {
    case Setting::Led:
        widget = ui->ledCheck;
        break;
    case Setting::Buzzer:
        widget = ui->buzzCheck;
        break;
    case Setting::Rf125kHz:
        widget = ui->emCheck;
        break;
    case Setting::Rf13MHz:
        widget = ui->hfCheck;
        break;
    case Setting::Gain:
        widget = ui->gainSpin;
        break;
    case Setting::ClassicKeyType:
    case Setting::ClassicKey:
        widget = ui->keyGroup;
        break;
    case Setting::UltralightKey:
        widget = ui->ulevGroup;
        break;
    case Setting::PlusKey:
        widget = ui->plusBox;
        break;
    case Setting::Capitalize:
        widget = ui->capsCheck;
        break;
    case Setting::Interface:
        widget = ui->ifaceCombo;
        break;
    default:
        return;
    }
    widget->setEnabled(available);
}
