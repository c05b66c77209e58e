#include "core/readerconfig.h"

#include "core/firmwareversion.h"

#include <QStringList>

#include <algorithm>

SettingKind settingKind(Setting setting)
{
    switch (setting) {
    case Setting::Gain:
    case Setting::ScanInterval:
    case Setting::Interface:
    case Setting::OutputBlock:
        return SettingKind::Number;
    case Setting::ClassicKey:
    case Setting::UltralightKey:
    case Setting::PlusKey:
    case Setting::FormatLine:
        return SettingKind::Text;
    default:
        return SettingKind::Flag;
    }
}

SettingRange settingRange(Setting setting)
{
    switch (setting) {
    case Setting::Gain:
        return {18, 48};
    case Setting::ScanInterval:
        return {0, 65535};
    case Setting::Interface:
        return {0, 1};
    case Setting::OutputBlock:
        return {0, 255};
    default:
        return {0, 0};
    }
}

int keyDigits(Setting setting)
{
    switch (setting) {
    case Setting::ClassicKey:
        return 12;
    case Setting::UltralightKey:
        return 8;
    case Setting::PlusKey:
        return 32;
    default:
        return 0;
    }
}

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
    const SettingMask otherTransport = writableSettings(version, other);
    UnsentReasons reasons;
    for (int i = 0; i < settingCount; ++i) {
        const SettingMask bit = settingBit(Setting(i));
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
    switch (setting) {
    case Setting::Led:
        return led;
    case Setting::Buzzer:
        return buzzer;
    case Setting::Rf125kHz:
        return rf125kHz;
    case Setting::Rf13MHz:
        return rf13MHz;
    case Setting::ScanMode:
        return automaticScan;
    case Setting::ClassicKeyType:
        return classicKeyB;
    case Setting::Capitalize:
        return capitalize;
    case Setting::OutputSource:
        return outputUid;
    case Setting::AppendReturn:
        return appendReturn;
    case Setting::AppendSak:
        return appendSak;
    default:
        return false;
    }
}

void ReaderConfig::setFlag(Setting setting, bool on)
{
    switch (setting) {
    case Setting::Led:
        led = on;
        break;
    case Setting::Buzzer:
        buzzer = on;
        break;
    case Setting::Rf125kHz:
        rf125kHz = on;
        break;
    case Setting::Rf13MHz:
        rf13MHz = on;
        break;
    case Setting::ScanMode:
        automaticScan = on;
        break;
    case Setting::ClassicKeyType:
        classicKeyB = on;
        break;
    case Setting::Capitalize:
        capitalize = on;
        break;
    case Setting::OutputSource:
        outputUid = on;
        break;
    case Setting::AppendReturn:
        appendReturn = on;
        break;
    case Setting::AppendSak:
        appendSak = on;
        break;
    default:
        break;
    }
}

int ReaderConfig::number(Setting setting) const
{
    switch (setting) {
    case Setting::Gain:
        return gain;
    case Setting::ScanInterval:
        return scanInterval;
    case Setting::Interface:
        return interfaceIndex;
    case Setting::OutputBlock:
        return outputBlock;
    default:
        return 0;
    }
}

void ReaderConfig::setNumber(Setting setting, int value)
{
    const SettingRange range = settingRange(setting);
    value = std::clamp(value, range.minimum, range.maximum);
    switch (setting) {
    case Setting::Gain:
        gain = value;
        break;
    case Setting::ScanInterval:
        scanInterval = value;
        break;
    case Setting::Interface:
        interfaceIndex = value;
        break;
    case Setting::OutputBlock:
        outputBlock = value;
        break;
    default:
        break;
    }
}

QString ReaderConfig::text(Setting setting) const
{
    switch (setting) {
    case Setting::ClassicKey:
        return classicKey;
    case Setting::UltralightKey:
        return ultralightKey;
    case Setting::PlusKey:
        return plusKey;
    case Setting::FormatLine:
        return formatLine;
    default:
        return QString();
    }
}

void ReaderConfig::setText(Setting setting, const QString &text)
{
    switch (setting) {
    case Setting::ClassicKey:
        classicKey = text;
        break;
    case Setting::UltralightKey:
        ultralightKey = text;
        break;
    case Setting::PlusKey:
        plusKey = text;
        break;
    case Setting::FormatLine:
        formatLine = text;
        break;
    default:
        break;
    }
}

bool ReaderConfig::sameSettings(const ReaderConfig &other, SettingMask mask) const
{
    for (int i = 0; i < settingCount; ++i) {
        const auto setting = Setting(i);
        if (!(mask & settingBit(setting)))
            continue;
        switch (settingKind(setting)) {
        case SettingKind::Flag:
            if (flag(setting) != other.flag(setting))
                return false;
            break;
        case SettingKind::Number:
            if (number(setting) != other.number(setting))
                return false;
            break;
        case SettingKind::Text:
            if (text(setting) != other.text(setting))
                return false;
            break;
        }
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
