#pragma once

// The settings of one reader as the program knows them, without widgets: the
// single list of settings with their ranges, a plain value holding all of
// them, and which of them a reader has over a given connection.

#include "core/readerid.h"

#include <QString>
#include <QVersionNumber>

enum class Setting {
    Led,
    Buzzer,
    Rf125kHz, // the 125 kHz (EM) front end is on
    Rf13MHz,  // the 13.56 MHz front end is on
    Gain,
    ScanMode,       // on: automatic scanning, off: manual
    ScanInterval,   // milliseconds
    Interface,      // 0: HID or keyboard enabled; 1: CDC or keyboard blocked
    ClassicKeyType, // on: the Classic key is used as key B, off: as key A
    ClassicKey,
    UltralightKey,
    PlusKey,
    Capitalize,
    OutputSource, // on: the UID is output, off: a data block
    OutputBlock,
    AppendReturn,
    AppendSak,
    FormatLine,
};
constexpr int settingCount = int(Setting::FormatLine) + 1;

// A set of settings, one bit each.
using SettingMask = quint32;
constexpr SettingMask settingBit(Setting setting)
{
    return SettingMask(1) << int(setting);
}

// How a setting's value is held: flags are on/off, numbers integers within a
// range, texts keys (hexadecimal digits) or the format line.
enum class SettingKind { Flag, Number, Text };
SettingKind settingKind(Setting setting);

struct SettingRange {
    int minimum;
    int maximum;
};
// The range of a Number setting (the form's spin boxes hold the same).
SettingRange settingRange(Setting setting);
// Hexadecimal digits of a key setting (0 for any other).
int keyDigits(Setting setting);
// Whether a text is a whole key: exactly 2 x byteCount hexadecimal digits.
[[nodiscard]] bool isWholeHexKey(const QString &text, int byteCount);

// The settings that a reader of this version has and that a Read over the
// connection fills in: the front-end switches only on readers with both front
// ends, no keys or gain without the 13.56 MHz front end, the legacy output
// options (firmware 1.0 and 1.1) or the format line. The AT command set has no
// capitalisation and no legacy output options, but reads the interface.
SettingMask availableSettings(const QVersionNumber &version, ReaderTransport transport);
// The settings a Write sets on such a reader: those it reads, and the
// switchable interface over HID. The window enables their controls when the
// version arrives, before a Read or Write tells more.
SettingMask writableSettings(const QVersionNumber &version, ReaderTransport transport);
// The settings a Write actually sends: over HID the reader's answer to the
// Classic key decides whether the Ultralight key (and the Plus key after it)
// follow, so they depend on the key type.
SettingMask sentSettings(const QVersionNumber &version, ReaderTransport transport,
                         bool classicKeyB);

// Why a Write over this connection leaves a setting as the reader has it.
enum class UnsentReason {
    None,           // the setting is sent
    OtherTransport, // the other connection sends it
    OtherKeyType,   // sent only with the other Classic key type
    NotOnReader,    // this reader has no such setting
};
struct UnsentReasons {
    UnsentReason reason[settingCount];
};
UnsentReasons unsentReasons(const QVersionNumber &version, ReaderTransport transport,
                            bool classicKeyB);

// Every setting of a reader, in memory. Defaults are those of a new form.
struct ReaderConfig {
    bool led = false;
    bool buzzer = false;
    bool rf125kHz = false;
    bool rf13MHz = false;
    int gain = 18;
    bool automaticScan = true;
    int scanInterval = 0;
    int interfaceIndex = 0;
    bool classicKeyB = false;
    QString classicKey;
    QString ultralightKey;
    QString plusKey;
    bool capitalize = false;
    bool outputUid = true;
    int outputBlock = 0;
    bool appendReturn = false;
    bool appendSak = false;
    QString formatLine;
    // The settings this reader has (availableSettings()); 0 until known.
    SettingMask present = 0;

    bool flag(Setting setting) const;
    void setFlag(Setting setting, bool on);
    int number(Setting setting) const;
    // Clamped to the setting's range, as the form's spin boxes do.
    void setNumber(Setting setting, int value);
    QString text(Setting setting) const;
    void setText(Setting setting, const QString &text);

    bool has(Setting setting) const { return (present & settingBit(setting)) != 0; }
    // Equal in every setting of the mask.
    bool sameSettings(const ReaderConfig &other, SettingMask mask) const;
};

// What keeps a reader from storing a format line: it holds one Latin-1 byte
// per character, at most maxLength of them, on one line, and no control
// characters (C0, DEL, C1), which it would send on to the host as they are.
enum class FormatLineProblem { None, TooLong, LineBreak, NotLatin1, ControlCharacter };
FormatLineProblem formatLineProblem(const QString &text, int maxLength);
// The characters of a line that are outside Latin-1 or control characters,
// each once, in order; control characters spelled as escapes ("\x1b").
QString formatLineOffenders(const QString &text, FormatLineProblem problem);
