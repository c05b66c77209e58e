/*
 * Answers questions about a single setting by looking up its row in the setting table, whose
 * member pointers say which ReaderConfig field holds the value. The masks build on one another:
 * availableSettings() starts from the firmware's capabilities, writableSettings() adds to that,
 * sentSettings() takes away from the result, and unsentReasons() compares such masks to explain
 * each gap. The format line checks at the end work on plain text and need neither a reader nor the
 * table.
 */
#include "core/readerconfig.h"

#include "core/firmwareversion.h"
#include "core/settingtable.h"

#include <QStringList>

#include <algorithm>

// Folds the table's six types into three kinds. The switch has no default label, so a compiler
// that warns about unhandled enumerators points here when a SettingType is added.
SettingKind settingKind(Setting setting)
{
    switch (settingRow(setting).type) {
    case SettingType::Flag:
    case SettingType::FlagChoice:
        return SettingKind::Flag;
    case SettingType::Number:
    case SettingType::IndexChoice:
        return SettingKind::Number;
    case SettingType::Key:
    case SettingType::Line:
        return SettingKind::Text;
    }
    return SettingKind::Flag;
}

SettingRange settingRange(Setting setting)
{
    const SettingRow &row = settingRow(setting);
    // For a key the row's maximum is a digit count, so a row without a number member gives 0 to 0
    // instead of passing that off as a value range.
    if (row.number == nullptr)
        return {0, 0};
    return {row.minimum, row.maximum};
}

int keyDigits(Setting setting)
{
    const SettingRow &row = settingRow(setting);
    return row.type == SettingType::Key ? row.maximum : 0;
}

// For a byteCount of 6 the text must have 12 characters. Either letter case passes; a space, a
// separator or a digit from outside ASCII does not.
bool isWholeHexKey(const QString &text, int byteCount)
{
    if (text.size() != 2 * byteCount)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        if (!hex)
            return false;
    }
    return true;
}

SettingMask availableSettings(const QVersionNumber &version, ReaderTransport transport)
{
    const bool hid = transport == ReaderTransport::Hid;
    const bool hf = hasCapability(version, HF_Reader);
    SettingMask mask = settingBit(Setting::ScanInterval) | settingBit(Setting::ScanMode);
    if (hasCapabilities(version, HF_Reader | EM_Reader))
        mask |= settingBit(Setting::Rf125kHz) | settingBit(Setting::Rf13MHz);
    if (hasCapability(version, IND_Led))
        mask |= settingBit(Setting::Led);
    // Over HID the buzzer counts as present even without IND_Buzz; over CDC-AT the capability
    // decides.
    if (hid || hasCapability(version, IND_Buzz))
        mask |= settingBit(Setting::Buzzer);
    if (hf) {
        mask |= settingBit(Setting::Gain) | settingBit(Setting::ClassicKeyType) |
                settingBit(Setting::ClassicKey);
        if (hasCapability(version, MF_Ulev))
            mask |= settingBit(Setting::UltralightKey);
        if (hasCapability(version, MF_Plus))
            mask |= settingBit(Setting::PlusKey);
    }
    if (hid) {
        // The HID commands read the interface only as the answer to setting it.
        mask |= settingBit(Setting::Capitalize);
        if (usesLegacyFormat(version))
            mask |= settingBit(Setting::AppendReturn) | settingBit(Setting::AppendSak) |
                    settingBit(Setting::OutputSource) | settingBit(Setting::OutputBlock);
        else
            mask |= settingBit(Setting::FormatLine);
    } else {
        // The legacy firmware answers "+F?" too, but uses no format line.
        if (!usesLegacyFormat(version))
            mask |= settingBit(Setting::FormatLine);
        if (hasCapability(version, IF_Combo) || hasCapability(version, IF_Switch))
            mask |= settingBit(Setting::Interface);
    }
    return mask;
}

SettingMask writableSettings(const QVersionNumber &version, ReaderTransport transport)
{
    SettingMask mask = availableSettings(version, transport);
    // The HID Write sets the switchable interface, which no HID reply reports.
    if (transport == ReaderTransport::Hid && hasCapability(version, IF_Switch))
        mask |= settingBit(Setting::Interface);
    return mask;
}

// Starts from the writable mask and can only remove the two keys that follow the Classic key.
// Example: over HID, a reader with HF_Reader and MF_Ulev for which isVersion15OrLater() is false
// gets the Ultralight key with Classic key B, but not with key A.
SettingMask sentSettings(const QVersionNumber &version, ReaderTransport transport, bool classicKeyB)
{
    SettingMask mask = writableSettings(version, transport);
    if (transport == ReaderTransport::Hid && hasCapability(version, HF_Reader)) {
        const bool ultralight =
            classicKeyB ? hasCapability(version, MF_Ulev) : isVersion15OrLater(version);
        if (!ultralight)
            mask &= ~(settingBit(Setting::UltralightKey) | settingBit(Setting::PlusKey));
    }
    return mask;
}

UnsentReasons unsentReasons(const QVersionNumber &version, ReaderTransport transport,
                            bool classicKeyB)
{
    const ReaderTransport other =
        transport == ReaderTransport::Hid ? ReaderTransport::CdcAt : ReaderTransport::Hid;
    const SettingMask sent = sentSettings(version, transport, classicKeyB);
    const SettingMask otherKeyType = sentSettings(version, transport, !classicKeyB);
    // The writable mask, not the sent one: the other connection is named even if it would send the
    // setting with just one of the key types.
    const SettingMask otherTransport = writableSettings(version, other);
    UnsentReasons reasons;
    for (int i = 0; i < settingCount; ++i) {
        const SettingMask bit = settingBit(Setting(i));
        // The first match wins, so where both would help, changing the key type is named before
        // changing the connection.
        if (sent & bit)
            reasons.reason[i] = UnsentReason::None;
        else if (otherKeyType & bit)
            reasons.reason[i] = UnsentReason::OtherKeyType;
        else if (otherTransport & bit)
            reasons.reason[i] = UnsentReason::OtherTransport;
        else
            reasons.reason[i] = UnsentReason::NotOnReader;
    }
    return reasons;
}

bool ReaderConfig::flag(Setting setting) const
{
    const auto member = settingRow(setting).flag;
    return member ? this->*member : false;
}

void ReaderConfig::setFlag(Setting setting, bool on)
{
    if (const auto member = settingRow(setting).flag)
        this->*member = on;
}

int ReaderConfig::number(Setting setting) const
{
    const auto member = settingRow(setting).number;
    return member ? this->*member : 0;
}

void ReaderConfig::setNumber(Setting setting, int value)
{
    const SettingRow &row = settingRow(setting);
    // Below the minimum becomes the minimum, above the maximum the maximum. std::clamp() needs
    // minimum <= maximum, so a number row in the table must keep that order. A setting without a
    // number member is left alone.
    if (row.number)
        this->*row.number = std::clamp(value, row.minimum, row.maximum);
}

QString ReaderConfig::text(Setting setting) const
{
    const auto member = settingRow(setting).text;
    return member ? this->*member : QString();
}

void ReaderConfig::setText(Setting setting, const QString &text)
{
    if (const auto member = settingRow(setting).text)
        this->*member = text;
}

// Settings outside the mask are skipped, so an empty mask makes any two configurations equal. The
// present field is not compared.
bool ReaderConfig::sameSettings(const ReaderConfig &other, SettingMask mask) const
{
    for (const SettingRow &row : settingRows) {
        if (!(mask & settingBit(row.setting)))
            continue;
        // A row with neither a flag nor a number member must have a text member, because the last
        // branch uses it unchecked.
        if (row.flag     ? this->*row.flag != other.*row.flag
            : row.number ? this->*row.number != other.*row.number
                         : this->*row.text != other.*row.text)
            return false;
    }
    return true;
}

namespace
{
bool isControlCharacter(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}
} // namespace

FormatLineProblem formatLineProblem(const QString &text, int maxLength)
{
    if (text.size() > maxLength)
        return FormatLineProblem::TooLong;
    // A line break reads better than "control character" for CR and LF.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return FormatLineProblem::LineBreak;
    // Only remembered, not returned at once: a control character later in the line takes
    // precedence. A euro sign followed by ESC gives ControlCharacter, a euro sign alone NotLatin1.
    bool foreign = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            foreign = true;
        else if (isControlCharacter(c.unicode()))
            return FormatLineProblem::ControlCharacter;
    }
    if (foreign)
        return FormatLineProblem::NotLatin1;
    return FormatLineProblem::None;
}

// Lists just the kind of character the given problem is about, so TooLong and LineBreak give an
// empty text. ESC twice and then TAB under ControlCharacter gives "\x1b\x09".
QString formatLineOffenders(const QString &text, FormatLineProblem problem)
{
    QString offenders;
    QStringList seen;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        QString shown;
        if (problem == FormatLineProblem::NotLatin1 && code > 0xff)
            shown = c;
        else if (problem == FormatLineProblem::ControlCharacter && isControlCharacter(code))
            shown = code < 0x100 ? QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'))
                                 : QString(c);
        if (shown.isEmpty() || seen.contains(shown))
            continue;
        seen << shown;
        offenders += shown;
    }
    return offenders;
}
