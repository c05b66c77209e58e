/*
 * Keeps the values of the reader's settings in the widgets of a form and decides which of those
 * widgets are enabled. bind() has to run first: it fills a table with one row per setting, and the
 * getters and setters look up their row there and cast its widget according to the row's kind. A
 * second table, keyed by control, holds what is known about whether that control should be on.
 * setReaderVersion(), setAvailable() and limitUnsent() write to it and leave the outcome to
 * applyState(); unsentOn() reads it back to list what was switched off.
 */
#include "ui/formstore.h"

#include "ui_tavrixconfig.h"

#include "core/settingtable.h"

#include <QCoreApplication>

namespace
{
// "&Gain:" as "Gain".
QString plainLabel(QString text)
{
    // Trimming comes before the colon test, so blanks after the colon do not hide it.
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}
} // namespace

// Until this has run the table is empty, and binding(), which uses at(), throws. The kind in a row
// must match the class of its input widget, because the accessors cast on the strength of it
// alone.
void FormSettingsStore::bind()
{
    using Kind = ControlKind;
    // One row per setting, in Setting's order; a missing row does not compile.
    const Binding rows[settingCount] = {
        {Setting::Led, Kind::CheckBox, ui->ledCheck, ui->ledCheck},
        {Setting::Buzzer, Kind::CheckBox, ui->buzzCheck, ui->buzzCheck},
        {Setting::Rf125kHz, Kind::CheckBox, ui->emCheck, ui->emCheck},
        {Setting::Rf13MHz, Kind::CheckBox, ui->hfCheck, ui->hfCheck},
        {Setting::Gain, Kind::SpinBox, ui->gainSpin, ui->gainSpin},
        {Setting::ScanMode, Kind::ComboIndex, ui->scanCombo, ui->scanCombo},
        {Setting::ScanInterval, Kind::SpinBox, ui->intervalSpin, ui->intervalSpin},
        // Off until a reader shows which interfaces it has.
        {Setting::Interface, Kind::ComboIndex, ui->ifaceCombo, ui->ifaceCombo, nullptr, false},
        {Setting::ClassicKeyType, Kind::RadioPair, ui->keyBRadio, ui->keyGroup, ui->keyARadio},
        {Setting::ClassicKey, Kind::HexKeyEdit, ui->keyEdit, ui->keyGroup},
        // Off until a reader shows it has them.
        {Setting::UltralightKey, Kind::HexKeyEdit, ui->ulevEdit, ui->ulevGroup, nullptr, false},
        {Setting::PlusKey, Kind::HexKeyEdit, ui->keyplusEdit, ui->plusBox, nullptr, false},
        {Setting::Capitalize, Kind::CheckBox, ui->capsCheck, ui->capsCheck},
        {Setting::OutputSource, Kind::RadioPair, ui->uidRadio, ui->legacyOutputWidget,
         ui->blockRadio},
        {Setting::OutputBlock, Kind::SpinBox, ui->blockSpin, ui->legacyOutputWidget},
        {Setting::AppendReturn, Kind::CheckBox, ui->crnlCheck, ui->legacyOutputWidget},
        {Setting::AppendSak, Kind::CheckBox, ui->uidsakCheck, ui->legacyOutputWidget},
        {Setting::FormatLine, Kind::LineEdit, ui->fmtEdit, ui->fmtEdit},
    };
    bindings.assign(std::begin(rows), std::end(rows));
    for (int i = 0; i < settingCount; ++i) {
        // binding() uses the setting's number as the index, so a row out of order would read and
        // write another setting's widget.
        Q_ASSERT(bindings[i].setting == Setting(i));
        QWidget *widget = bindings[i].control;
        if (states.contains(widget))
            continue;
        // Reached once per control: of rows that share one, such as the four on
        // legacyOutputWidget, the first sets the initial state. WA_ForceDisabled tells that the
        // widget itself was switched off, whereas isEnabled() is also false under a disabled
        // parent.
        ControlState &state = states[widget];
        // As the form builds it (the front-end switches start off), and off
        // where the binding says so.
        state.initial =
            bindings[i].initiallyEnabled && !widget->testAttribute(Qt::WA_ForceDisabled);
        // Saved before a reason can replace it; applyState() puts it back when the reason goes.
        state.ownToolTip = widget->toolTip();
        applyState(widget);
    }
    // The page has no row of its own. Its entry here lets setReaderVersion() switch it like a
    // control, with the default initial state of on.
    ControlState &page = states[ui->authTab];
    page.ownToolTip = ui->authTab->toolTip();
}

// For a combo box only index 0 is on, so an empty selection (-1) reads as off. Kinds that hold no
// flag give false.
bool FormSettingsStore::flag(Setting setting) const
{
    const Binding &place = binding(setting);
    switch (place.kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioPair:
        return static_cast<QAbstractButton *>(place.input)->isChecked();
    case ControlKind::ComboIndex:
        return static_cast<QComboBox *>(place.input)->currentIndex() == 0;
    default:
        return false;
    }
}

void FormSettingsStore::setFlag(Setting setting, bool on)
{
    const Binding &place = binding(setting);
    switch (place.kind) {
    case ControlKind::CheckBox:
        static_cast<QAbstractButton *>(place.input)->setChecked(on);
        break;
    case ControlKind::RadioPair:
        // A checked button in an exclusive group ignores setChecked(false), so off is set by
        // checking the second button.
        static_cast<QAbstractButton *>(on ? place.input : place.second)->setChecked(true);
        break;
    case ControlKind::ComboIndex:
        static_cast<QComboBox *>(place.input)->setCurrentIndex(on ? 0 : 1);
        break;
    default:
        break;
    }
}

int FormSettingsStore::number(Setting setting) const
{
    const Binding &place = binding(setting);
    switch (place.kind) {
    case ControlKind::SpinBox:
        return static_cast<QSpinBox *>(place.input)->value();
    case ControlKind::ComboIndex:
        return static_cast<QComboBox *>(place.input)->currentIndex();
    default:
        return 0;
    }
}

// A spin box clamps the value to its range, so number() may then return something other than what
// was passed.
void FormSettingsStore::setNumber(Setting setting, int value)
{
    const Binding &place = binding(setting);
    switch (place.kind) {
    case ControlKind::SpinBox:
        static_cast<QSpinBox *>(place.input)->setValue(value);
        break;
    case ControlKind::ComboIndex:
        static_cast<QComboBox *>(place.input)->setCurrentIndex(value);
        break;
    default:
        break;
    }
}

QString FormSettingsStore::text(Setting setting) const
{
    const Binding &place = binding(setting);
    if (place.kind != ControlKind::HexKeyEdit && place.kind != ControlKind::LineEdit)
        return QString();
    return static_cast<QLineEdit *>(place.input)->text();
}

void FormSettingsStore::setText(Setting setting, const QString &text)
{
    const Binding &place = binding(setting);
    if (place.kind != ControlKind::HexKeyEdit && place.kind != ControlKind::LineEdit)
        return;
    auto *edit = static_cast<QLineEdit *>(place.input);
    // Every Read sets every text; laying out an unchanged line again would
    // cost more than the reader's answer.
    if (edit->text() != text)
        edit->setText(text);
}

QString FormSettingsStore::label(Setting setting) const
{
    const SettingRow &row = settingRow(setting);
    // Translated first and cleaned afterwards, since the translation carries its own mnemonic and
    // colon.
    const QString text = plainLabel(QCoreApplication::translate("TAVRIXConfig", row.label));
    if (!row.labelForm)
        return text;
    return QCoreApplication::translate("TAVRIXConfig", row.labelForm).arg(text);
}

// The mark belongs to the control, so among settings that share one the last call counts. While a
// reason from limitUnsent() is stored, the mark is kept but changes nothing visible.
void FormSettingsStore::setAvailable(Setting setting, bool available)
{
    QWidget *widget = control(setting);
    states[widget].mark = available;
    applyState(widget);
}

void FormSettingsStore::setReaderVersion(const QVersionNumber &version, ReaderTransport transport)
{
    for (ControlState &state : states) {
        state.rule.reset();
        state.mark.reset();
        state.why.reset();
    }
    const SettingMask offered = writableSettings(version, transport);
    // Settings that share a control: it is enabled when the reader has all
    // of them, as limitUnsent() enables it when a Write sends all of them.
    QHash<QWidget *, bool> enabled;
    // One offered setting on the page is enough here, while a control needs all of its settings.
    // With the Classic key type offered and the key not, keyGroup goes from true to false, yet the
    // page stays on.
    bool keys = false;
    for (const Binding &place : bindings) {
        const bool has = (offered & settingBit(place.setting)) != 0;
        const auto found = enabled.find(place.control);
        if (found == enabled.end())
            enabled.insert(place.control, has);
        else
            *found = *found && has;
        keys = keys || (has && ui->authTab->isAncestorOf(place.control));
    }
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
        states[it.key()].rule = it.value();
    // Only a reader with the 13.56 MHz front end uses keys.
    if (!keys)
        states[ui->authTab].rule = false;
    // Entries without a new rule are applied too: that turns the page back on when a reader with
    // keys follows one without. The keys are already present, so the lookup in applyState()
    // inserts nothing during the loop.
    for (auto it = states.begin(); it != states.end(); ++it)
        applyState(it.key());
}

// The strongest value present wins outright. With rule false and mark true the control is on; a
// non-empty reason then turns it off, and an empty one turns it on whatever the other two say. A
// control that is off through its mark or rule keeps its own tool tip.
void FormSettingsStore::applyState(QWidget *widget)
{
    ControlState &state = states[widget];
    QString reason;
    bool enabled = state.initial;
    if (state.why) {
        reason = *state.why;
        enabled = reason.isEmpty();
    } else if (state.mark) {
        enabled = *state.mark;
    } else if (state.rule) {
        enabled = *state.rule;
    }
    widget->setEnabled(enabled);
    const QString tip = reason.isEmpty() ? state.ownToolTip : reason;
    if (widget->toolTip() != tip)
        widget->setToolTip(tip);
    // The reason reaches a screen reader too, on the control and on the
    // fields inside it.
    if (!reason.isEmpty() || describedHere.contains(widget))
        describe(widget, reason);
}

void FormSettingsStore::describe(QWidget *widget, const QString &reason)
{
    QList<QWidget *> described{widget};
    const auto inner = widget->findChildren<QWidget *>();
    // Only children that can take focus are included. The line edit inside a spin box is skipped,
    // as the spin box around it already gets the text.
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
        // Remembered so that a later call with an empty reason clears just the descriptions set
        // here.
        if (!reason.isEmpty())
            describedHere.insert(target);
        if (target->accessibleDescription() != reason)
            target->setAccessibleDescription(reason);
    }
}

// A shared control is listed once, under the label of its first row in bind(). Visibility is
// tested relative to the page, so the result is the same when the page itself is hidden.
QString FormSettingsStore::unsentOn(const QWidget *page, bool withReasons) const
{
    QStringList lines;
    QSet<const QWidget *> seen;
    for (const Binding &place : bindings) {
        QWidget *widget = place.control;
        const ControlState state = states.value(widget);
        // Only what the page shows: not the other output page's options.
        if (seen.contains(widget) || !state.why || state.why->isEmpty() || widget->isEnabled() ||
            !page->isAncestorOf(widget) || !widget->isVisibleTo(page))
            continue;
        seen.insert(widget);
        // The two-argument arg() fills both places in one pass, so a "%1" inside a label or reason
        // is not taken for a placeholder.
        lines << (withReasons ? QCoreApplication::translate("TAVRIXConfig", "%1: %2")
                                    .arg(label(place.setting), *state.why)
                              : label(place.setting));
    }
    lines.sort();
    return lines.join(withReasons ? QStringLiteral("; ") : QStringLiteral(", "));
}

void FormSettingsStore::limitUnsent(const QString (&reasons)[settingCount])
{
    // Settings sharing a control: the first reason wins.
    QHash<QWidget *, QString> why;
    // An empty entry may still be overwritten, a filled one may not: reasons "" and "x" for two
    // settings on one control give "x". The control is therefore enabled only if all its settings
    // are sent.
    for (int i = 0; i < settingCount; ++i) {
        QWidget *widget = control(Setting(i));
        if (why.value(widget).isEmpty())
            why.insert(widget, reasons[i]);
    }
    // Every bound control gets a value here, even an empty one, so marks and rules stop counting
    // for them until setReaderVersion() clears it. The keys' page is not among them and still
    // follows its rule.
    for (auto it = why.cbegin(); it != why.cend(); ++it) {
        states[it.key()].why = it.value();
        applyState(it.key());
    }
}
