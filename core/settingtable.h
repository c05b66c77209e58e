#pragma once

// The one table of reader settings: for each setting its kind, range or
// length, its spelling in the settings file and in tavrixctl, its label on the
// form and where ReaderConfig holds it. Everything else that goes through all
// settings (ReaderConfig's getters, the settings file, tavrixctl's fields,
// the form's binding) reads this table.
//
// Adding a setting: a Setting value, a row in settingRows, a field in
// fileFieldRows at the place the file writes it, a member of ReaderConfig.
// The static_asserts below fail when a row is missing or out of place.
//
// Plain data over QtCore.

#include "core/firmwareversion.h"
#include "core/readerconfig.h"

#include <QtGlobal>

#include <iterator>

// How a setting's value is edited and written.
enum class SettingType {
    Flag,        // on or off; true or false in the file
    Number,      // an integer from minimum to maximum
    FlagChoice,  // on or off, written as one of two words
    IndexChoice, // the index 0 or 1, written as one of two words
    Key,         // exactly `maximum` hexadecimal digits
    Line,        // one line of at most `maximum` Latin-1 characters
};

// How the settings file and tavrixctl write a setting.
struct SettingSpelling {
    const char *name; // "scanMode"; nullptr for no such spelling
    // The two words of a choice, in the order they are listed. The word at an
    // index stands for that index; for a flag, words[onWord] stands for on.
    const char *words[2];
    int onWord;
    // A spelling used only by readers with this capability (0: by all).
    int capability;
};

struct SettingRow {
    Setting setting;
    SettingType type;
    int minimum; // Number and IndexChoice: the range
    int maximum; // and Key: its digits, Line: the longest line a file holds
    SettingSpelling spelling;
    // A second field for the same setting (the interface of a reader with a
    // combined interface); its name is nullptr for every other setting.
    SettingSpelling otherSpelling;
    // The form's label as its source text in the "TAVRIXConfig" context
    // ("&Gain:"), and the text it is put into when the setting shares its
    // label with another ("%1 (A or B)") or nullptr.
    const char *label;
    const char *labelForm;
    // Where ReaderConfig holds the value: one of these is set.
    bool ReaderConfig::*flag;
    int ReaderConfig::*number;
    QString ReaderConfig::*text;
};

namespace settingrows
{
constexpr SettingSpelling plain(const char *name, int capability = 0)
{
    return {name, {nullptr, nullptr}, 0, capability};
}
constexpr SettingRow row(Setting setting, SettingType type, const char *name, const char *label)
{
    SettingRow row{};
    row.setting = setting;
    row.type = type;
    row.spelling = plain(name);
    row.otherSpelling = plain(nullptr);
    row.label = label;
    return row;
}
constexpr SettingRow flag(Setting setting, bool ReaderConfig::*member, const char *name,
                          const char *label)
{
    SettingRow flag = row(setting, SettingType::Flag, name, label);
    flag.flag = member;
    return flag;
}
constexpr SettingRow number(Setting setting, int ReaderConfig::*member, int minimum, int maximum,
                            const char *name, const char *label)
{
    SettingRow number = row(setting, SettingType::Number, name, label);
    number.number = member;
    number.minimum = minimum;
    number.maximum = maximum;
    return number;
}
// A flag written as words[onWord] when on and as the other word when off.
constexpr SettingRow flagChoice(Setting setting, bool ReaderConfig::*member, const char *name,
                                const char *first, const char *second, int onWord,
                                const char *label, const char *labelForm = nullptr)
{
    SettingRow choice = row(setting, SettingType::FlagChoice, name, label);
    choice.flag = member;
    choice.spelling = {name, {first, second}, onWord, 0};
    choice.labelForm = labelForm;
    return choice;
}
// The index 0 or 1 of a choice, in one or two spellings.
constexpr SettingRow indexChoice(Setting setting, int ReaderConfig::*member,
                                 SettingSpelling spelling, SettingSpelling otherSpelling,
                                 const char *label)
{
    SettingRow choice = row(setting, SettingType::IndexChoice, spelling.name, label);
    choice.number = member;
    choice.maximum = 1;
    choice.spelling = spelling;
    choice.otherSpelling = otherSpelling;
    return choice;
}
constexpr SettingRow key(Setting setting, QString ReaderConfig::*member, int digits,
                         const char *name, const char *label)
{
    SettingRow key = row(setting, SettingType::Key, name, label);
    key.text = member;
    key.minimum = digits;
    key.maximum = digits;
    return key;
}
constexpr SettingRow line(Setting setting, QString ReaderConfig::*member, int longest,
                          const char *name, const char *label)
{
    SettingRow line = row(setting, SettingType::Line, name, label);
    line.text = member;
    line.maximum = longest;
    return line;
}
} // namespace settingrows

// One row per Setting, in its order.
inline constexpr SettingRow settingRows[] = {
    settingrows::flag(Setting::Led, &ReaderConfig::led, "led",
                      QT_TRANSLATE_NOOP("TAVRIXConfig", "LED")),
    settingrows::flag(Setting::Buzzer, &ReaderConfig::buzzer, "buzzer",
                      QT_TRANSLATE_NOOP("TAVRIXConfig", "Buzzer")),
    settingrows::flag(Setting::Rf125kHz, &ReaderConfig::rf125kHz, "rf125kHz",
                      QT_TRANSLATE_NOOP("TAVRIXConfig", "125kHz")),
    settingrows::flag(Setting::Rf13MHz, &ReaderConfig::rf13MHz, "rf13MHz",
                      QT_TRANSLATE_NOOP("TAVRIXConfig", "13.56MHz")),
    settingrows::number(Setting::Gain, &ReaderConfig::gain, 18, 48, "gain",
                        QT_TRANSLATE_NOOP("TAVRIXConfig", "&Gain:")),
    settingrows::flagChoice(Setting::ScanMode, &ReaderConfig::automaticScan, "scanMode",
                            "automatic", "manual", 0,
                            QT_TRANSLATE_NOOP("TAVRIXConfig", "Scanning &Mode:")),
    settingrows::number(Setting::ScanInterval, &ReaderConfig::scanInterval, 0, 65535,
                        "scanIntervalMs", QT_TRANSLATE_NOOP("TAVRIXConfig", "Scan &Interval:")),
    settingrows::indexChoice(Setting::Interface, &ReaderConfig::interfaceIndex,
                             {"interface", {"hid", "cdc"}, 0, IF_Switch},
                             {"keyboard", {"enabled", "blocked"}, 0, IF_Combo},
                             QT_TRANSLATE_NOOP("TAVRIXConfig", "Inte&rface:")),
    settingrows::flagChoice(Setting::ClassicKeyType, &ReaderConfig::classicKeyB, "classicKeyType",
                            "A", "B", 1, QT_TRANSLATE_NOOP("TAVRIXConfig", "Mifare Classic Key"),
                            QT_TRANSLATE_NOOP("TAVRIXConfig", "%1 (A or B)")),
    settingrows::key(Setting::ClassicKey, &ReaderConfig::classicKey, 12, "classicKey",
                     QT_TRANSLATE_NOOP("TAVRIXConfig", "Mifare Classic Key")),
    settingrows::key(Setting::UltralightKey, &ReaderConfig::ultralightKey, 8, "ultralightKey",
                     QT_TRANSLATE_NOOP("TAVRIXConfig", "Mifare Ultralight / NTAG Key")),
    settingrows::key(Setting::PlusKey, &ReaderConfig::plusKey, 32, "plusKey",
                     QT_TRANSLATE_NOOP("TAVRIXConfig", "Mifare Plus Key")),
    settingrows::flag(Setting::Capitalize, &ReaderConfig::capitalize, "capitalize",
                      QT_TRANSLATE_NOOP("TAVRIXConfig", "Capitalize")),
    settingrows::flagChoice(Setting::OutputSource, &ReaderConfig::outputUid, "outputSource", "uid",
                            "block", 0, QT_TRANSLATE_NOOP("TAVRIXConfig", "&Output:")),
    settingrows::number(Setting::OutputBlock, &ReaderConfig::outputBlock, 0, 255, "outputBlock",
                        QT_TRANSLATE_NOOP("TAVRIXConfig", "Block:")),
    settingrows::flag(Setting::AppendReturn, &ReaderConfig::appendReturn, "appendReturn",
                      QT_TRANSLATE_NOOP("TAVRIXConfig", "Append 'Return'")),
    settingrows::flag(Setting::AppendSak, &ReaderConfig::appendSak, "appendSak",
                      QT_TRANSLATE_NOOP("TAVRIXConfig", "SAK")),
    // No reader takes a longer line; each reader's own limit is maxFormatLength().
    settingrows::line(Setting::FormatLine, &ReaderConfig::formatLine, 58, "formatLine",
                      QT_TRANSLATE_NOOP("TAVRIXConfig", "F&ormat:")),
};

constexpr const SettingRow &settingRow(Setting setting)
{
    return settingRows[int(setting)];
}

// The fields of the settings file's "settings" object, in the order they are
// written.
enum class FileField {
    Led,
    Buzzer,
    Rf125kHz,
    Rf13MHz,
    Gain,
    ScanMode,
    ScanIntervalMs,
    Interface, // "hid" / "cdc": readers that switch their interface
    Keyboard,  // "enabled" / "blocked": readers with a combined interface
    ClassicKeyType,
    ClassicKey,
    UltralightKey,
    PlusKey,
    Capitalize,
    OutputSource,
    OutputBlock,
    AppendReturn,
    AppendSak,
    FormatLine,
};
constexpr int fileFieldCount = int(FileField::FormatLine) + 1;

// A field of the file: the setting it carries, in which of its spellings.
struct FileFieldRow {
    FileField field;
    Setting setting;
    bool otherSpelling;
};

// One row per FileField, in its order (the file's order).
inline constexpr FileFieldRow fileFieldRows[] = {
    {FileField::Led, Setting::Led, false},
    {FileField::Buzzer, Setting::Buzzer, false},
    {FileField::Rf125kHz, Setting::Rf125kHz, false},
    {FileField::Rf13MHz, Setting::Rf13MHz, false},
    {FileField::Gain, Setting::Gain, false},
    {FileField::ScanMode, Setting::ScanMode, false},
    {FileField::ScanIntervalMs, Setting::ScanInterval, false},
    {FileField::Interface, Setting::Interface, false},
    {FileField::Keyboard, Setting::Interface, true},
    {FileField::ClassicKeyType, Setting::ClassicKeyType, false},
    {FileField::ClassicKey, Setting::ClassicKey, false},
    {FileField::UltralightKey, Setting::UltralightKey, false},
    {FileField::PlusKey, Setting::PlusKey, false},
    {FileField::Capitalize, Setting::Capitalize, false},
    {FileField::OutputSource, Setting::OutputSource, false},
    {FileField::OutputBlock, Setting::OutputBlock, false},
    {FileField::AppendReturn, Setting::AppendReturn, false},
    {FileField::AppendSak, Setting::AppendSak, false},
    {FileField::FormatLine, Setting::FormatLine, false},
};

constexpr const FileFieldRow &fileFieldRow(FileField field)
{
    return fileFieldRows[int(field)];
}

constexpr const SettingSpelling &fileFieldSpelling(FileField field)
{
    const FileFieldRow &row = fileFieldRow(field);
    return row.otherSpelling ? settingRow(row.setting).otherSpelling
                             : settingRow(row.setting).spelling;
}

namespace settingrows
{
constexpr bool sameText(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool rowsInOrder()
{
    for (int i = 0; i < settingCount; ++i) {
        const SettingRow &row = settingRows[i];
        if (int(row.setting) != i || !row.spelling.name || !row.label)
            return false;
        // Exactly the member of its type.
        const bool flagType = row.type == SettingType::Flag || row.type == SettingType::FlagChoice;
        const bool numberType =
            row.type == SettingType::Number || row.type == SettingType::IndexChoice;
        const bool textType = row.type == SettingType::Key || row.type == SettingType::Line;
        if ((row.flag != nullptr) != flagType || (row.number != nullptr) != numberType ||
            (row.text != nullptr) != textType)
            return false;
        const bool choice =
            row.type == SettingType::FlagChoice || row.type == SettingType::IndexChoice;
        if (choice != (row.spelling.words[0] != nullptr) || row.minimum > row.maximum)
            return false;
    }
    return true;
}

constexpr bool fieldsInOrder()
{
    for (int i = 0; i < fileFieldCount; ++i) {
        const FileFieldRow &row = fileFieldRows[i];
        if (int(row.field) != i || int(row.setting) < 0 || int(row.setting) >= settingCount)
            return false;
        if (row.otherSpelling && !settingRows[int(row.setting)].otherSpelling.name)
            return false;
        // No two fields share a name.
        for (int j = 0; j < i; ++j) {
            if (sameText(fileFieldSpelling(FileField(i)).name,
                         fileFieldSpelling(FileField(j)).name))
                return false;
        }
    }
    // Every setting has its field.
    for (int s = 0; s < settingCount; ++s) {
        bool found = false;
        for (int i = 0; i < fileFieldCount && !found; ++i)
            found = int(fileFieldRows[i].setting) == s;
        if (!found)
            return false;
    }
    return true;
}
} // namespace settingrows

static_assert(std::size(settingRows) == settingCount, "one row per Setting");
static_assert(settingrows::rowsInOrder(), "each row at its Setting's place, with its member");
static_assert(std::size(fileFieldRows) == fileFieldCount, "one row per FileField");
static_assert(settingrows::fieldsInOrder(), "each field at its place; every setting in the file");
// Masks hold one bit per setting or field.
static_assert(settingCount <= 32 && fileFieldCount <= 32, "masks are 32 bits");
