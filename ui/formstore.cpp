#include "ui/formstore.h"

#include "ui_tavrixconfig.h"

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
