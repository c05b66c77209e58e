/*
 * Turns the HID command chain into data: one table holds, for each command, who gets it, how its
 * payload is made and how its reply is stored. hidReadPlan() and hidWritePlan() filter that table
 * by firmware version, keeping its order, and give steps that are plain values. hidStepPayload()
 * and applyHidReply() later find the row of a step again through rowOf() and call its functions.
 * Nothing here sends a report or keeps state between calls; settings pass in and out through the
 * SettingsStore. The order of the rows is the order on the wire, so moving a row changes both
 * plans.
 */
#include "protocol/hidplan.h"
#include "protocol/frontends.h"

#include "core/firmwareversion.h"
#include "core/settingsstore.h"

namespace
{
// One command of the chain as the table holds it.
struct Row;
// Whether a reader of this version is sent the row (in a Write, with the
// Classic key used as key B or A).
using Gate = bool (*)(const QVersionNumber &version, bool classicKeyB);
// A Write's payload from the settings.
using Value = QByteArray (*)(const Row &row, const HidStep &step, const SettingsStore &values,
                             const QVersionNumber &version);
using Reply = HidReplyVerdict (*)(const Row &row, const HidStep &step, const quint8 *data,
                                  quint32 status, const QVersionNumber &version,
                                  SettingsStore *store);

// The payload of a query.
enum class Query {
    None,     // empty: bytes 2 to 63 are zero
    Byte,     // one byte 0
    Interval, // two bytes 0
    Keys,     // "?"
};

// Declared ahead of its definition because the function types above take a Row and a Row holds
// pointers to such functions.
struct Row {
    // Together with letter this identifies the row. Keys has several rows, which only the letter
    // tells apart.
    HidCommand command;
    // Keys: '?' for the Read's query, 'A' for the Classic key ('A' or 'B'),
    // 'U' and 'X'.
    quint8 letter;
    // The setting of a one-setting row; the key rows carry more.
    Setting setting;
    // Copied into each step as the settings it carries; 0 for Version and Save, whose setting
    // field is only a filler.
    SettingMask settings;
    Gate inRead; // nullptr: never in a Read
    Gate inWrite;
    // Used only for a Read's step; a row that is never in a Read still needs some value here.
    Query query;
    // Not called for the Keys rows, whose payload hidStepPayload() builds itself because a key can
    // be refused.
    Value value;
    Reply reply;
};

quint8 onOff(bool on)
{
    return on ? HidReport::On : HidReport::Off;
}

// The gates share one signature so that they fit the table. Most ignore the key argument; only the
// two that follow the Classic key use it.
bool always(const QVersionNumber &, bool)
{
    return true;
}
bool bothFrontEnds(const QVersionNumber &version, bool)
{
    return hasCapabilities(version, HF_Reader | EM_Reader);
}
bool hasLed(const QVersionNumber &version, bool)
{
    return hasCapability(version, IND_Led);
}
bool hasBuzzer(const QVersionNumber &version, bool)
{
    return hasCapability(version, IND_Buzz);
}
bool hasHf(const QVersionNumber &version, bool)
{
    return hasCapabilities(version, HF_Reader);
}
// The reader's answer to the Classic key leads on to the Ultralight key, and
// the Plus key comes only after it.
bool ultralightWritten(const QVersionNumber &version, bool classicKeyB)
{
    // Key A asks for firmware 1.5 or later, key B for the Ultralight capability. So the same
    // reader can get this step with one letter and not with the other, and neither without the
    // 13.56 MHz front end.
    return hasHf(version, classicKeyB) &&
           (classicKeyB ? hasCapability(version, MF_Ulev) : isVersion15OrLater(version));
}
bool plusWritten(const QVersionNumber &version, bool classicKeyB)
{
    // Built on the gate before it, so a plan can never hold the Plus key without the Ultralight
    // key.
    return ultralightWritten(version, classicKeyB) && hasCapability(version, MF_Plus);
}
bool legacy(const QVersionNumber &version, bool)
{
    return usesLegacyFormat(version);
}
bool formatLine(const QVersionNumber &version, bool)
{
    // The exact opposite of legacy(), so that a plan has either the four legacy options or the
    // format line, never both and never neither.
    return !usesLegacyFormat(version);
}
bool interfaceSwitch(const QVersionNumber &version, bool)
{
    return hasCapability(version, IF_Switch);
}

QByteArray oneByte(quint8 value)
{
    return QByteArray(1, char(value));
}

// For commands without a payload, and to fill the value field of the Keys rows, where it is never
// called.
QByteArray noValue(const Row &, const HidStep &, const SettingsStore &, const QVersionNumber &)
{
    return QByteArray();
}
QByteArray flagValue(const Row &row, const HidStep &, const SettingsStore &values,
                     const QVersionNumber &)
{
    return oneByte(onOff(values.flag(row.setting)));
}
QByteArray lowByteValue(const Row &row, const HidStep &, const SettingsStore &values,
                        const QVersionNumber &)
{
    // Keeps the low eight bits only: 300 would go out as 44.
    return oneByte(quint8(values.number(row.setting) & 0xFF));
}
QByteArray intervalValue(const Row &row, const HidStep &, const SettingsStore &values,
                         const QVersionNumber &)
{
    return hidIntervalPayload(values.number(row.setting));
}
QByteArray blockValue(const Row &row, const HidStep &, const SettingsStore &values,
                      const QVersionNumber &)
{
    // The marker must come first; the block number follows as one byte.
    QByteArray payload(1, char(HidReport::BlockMarker));
    payload.append(char(values.number(row.setting) & 0xFF));
    return payload;
}
QByteArray formatValue(const Row &row, const HidStep &, const SettingsStore &values,
                       const QVersionNumber &version)
{
    // The limit on the length depends on the firmware, which is why the value functions are given
    // the version.
    return hidFormatPayload(values.text(row.setting), maxFormatLength(version));
}
// Item 0 of the interface (HID) is the first choice.
QByteArray interfaceValue(const Row &row, const HidStep &, const SettingsStore &values,
                          const QVersionNumber &)
{
    return oneByte(onOff(values.number(row.setting) == 0));
}

// The key a Keys write of this letter sends, and its length in bytes.
Setting keySetting(quint8 letter, int *size)
{
    // Both Classic letters fall through to the end, as does any letter not known here, so the
    // caller must pass a letter that a Keys write can have.
    if (letter == HidReport::KeyUlev) {
        *size = HidReport::UlevKeySize;
        return Setting::UltralightKey;
    }
    if (letter == HidReport::KeyPlus) {
        *size = HidReport::PlusKeySize;
        return Setting::PlusKey;
    }
    *size = HidReport::ClassicKeySize;
    return Setting::ClassicKey;
}

HidReplyVerdict versionReply(const Row &, const HidStep &step, const quint8 *, quint32,
                             const QVersionNumber &version, SettingsStore *store)
{
    // A Read learns from the version which front ends the reader has; a
    // Write leaves the switches as the user set them.
    if (step.write)
        return HidReplyVerdict::Taken;
    // A Read's later replies can still refine this: the answer to the keys query sets the
    // availability of the Ultralight and Plus keys.
    markFrontEnds(version, store);
    return HidReplyVerdict::Taken;
}
HidReplyVerdict flagReply(const Row &row, const HidStep &, const quint8 *data, quint32,
                          const QVersionNumber &, SettingsStore *store)
{
    // In a Write too the store takes the state the reader reports, which may differ from the one
    // sent.
    store->setFlag(row.setting, hidStateOn(data));
    return HidReplyVerdict::Taken;
}
// The 13.56 MHz switch: a Write leaves it as it was sent.
HidReplyVerdict hfReply(const Row &row, const HidStep &step, const quint8 *data, quint32 status,
                        const QVersionNumber &version, SettingsStore *store)
{
    // Storing the reply would overwrite the wanted state, and a repeated HfEnable would then send
    // the reader's own state back to it.
    if (step.write)
        return HidReplyVerdict::Taken;
    return flagReply(row, step, data, status, version, store);
}
HidReplyVerdict byteReply(const Row &row, const HidStep &, const quint8 *data, quint32,
                          const QVersionNumber &, SettingsStore *store)
{
    store->setNumber(row.setting, data[0]);
    return HidReplyVerdict::Taken;
}
HidReplyVerdict intervalReply(const Row &row, const HidStep &, const quint8 *data, quint32,
                              const QVersionNumber &, SettingsStore *store)
{
    store->setNumber(row.setting, hidInterval(data));
    return HidReplyVerdict::Taken;
}
HidReplyVerdict formatReply(const Row &row, const HidStep &, const quint8 *data, quint32,
                            const QVersionNumber &, SettingsStore *store)
{
    store->setText(row.setting, hidFormatText(data));
    return HidReplyVerdict::Taken;
}
// Only a reply with status 0 tells the interface; 2 (the second choice) is CDC.
HidReplyVerdict interfaceReply(const Row &row, const HidStep &, const quint8 *data, quint32 status,
                               const QVersionNumber &, SettingsStore *store)
{
    // With any other status the data is ignored and the stored choice stays, yet the reply still
    // counts as taken.
    if (status == 0)
        store->setNumber(row.setting, data[0] == HidReport::Off ? 1 : 0);
    return HidReplyVerdict::Taken;
}
// The status is not looked at here, so whether a Save succeeded has to be judged from the status
// by the caller.
HidReplyVerdict noReply(const Row &, const HidStep &, const quint8 *, quint32,
                        const QVersionNumber &, SettingsStore *)
{
    return HidReplyVerdict::Taken;
}
// The answer to "?": the Classic key's letter and the keys the reader has.
HidReplyVerdict keysQueryReply(const Row &, const HidStep &, const quint8 *data, quint32,
                               const QVersionNumber &version, SettingsStore *store)
{
    const quint8 letter = data[0];
    // Checked before anything is stored, so an invalid answer leaves the store unchanged.
    if (letter != HidReport::KeyA && letter != HidReport::KeyB)
        return HidReplyVerdict::Invalid;
    // The flag is true for key B and false for key A.
    store->setFlag(Setting::ClassicKeyType, letter == HidReport::KeyB);
    store->setText(Setting::ClassicKey,
                   hidHexText(data, HidReport::ClassicKeyOffset, HidReport::ClassicKeySize));
    // The key is read from the data only if the version has it; otherwise the setting is marked
    // unavailable and its old text is left alone.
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
    return HidReplyVerdict::Taken;
}
// A key write: the reader echoes the sub-command it has just taken, and the
// key as it holds it.
HidReplyVerdict keyEchoReply(const Row &, const HidStep &, const quint8 *data, quint32,
                             const QVersionNumber &, SettingsStore *store)
{
    // Goes by the letter in the reply and not by the step, so the key is stored under the setting
    // the reader names even if another one was sent.
    switch (data[0]) {
    case HidReport::KeyA:
    case HidReport::KeyB:
        store->setFlag(Setting::ClassicKeyType, data[0] == HidReport::KeyB);
        store->setText(Setting::ClassicKey,
                       hidHexText(data, HidReport::ClassicKeyOffset, HidReport::ClassicKeySize));
        return HidReplyVerdict::Taken;
    case HidReport::KeyUlev:
        // An echo holds this key right behind the letter, at byte 1, unlike the answer to a query,
        // which has a fixed offset for each key.
        store->setText(Setting::UltralightKey, hidHexText(data, 1, HidReport::UlevKeySize));
        return HidReplyVerdict::Taken;
    case HidReport::KeyPlus:
        store->setAvailable(Setting::PlusKey, true);
        store->setText(Setting::PlusKey, hidHexText(data, 1, HidReport::PlusKeySize));
        return HidReplyVerdict::Taken;
    // Stores nothing; the verdict alone tells the caller that no further key is to be sent.
    case HidReport::KeysPending:
        return HidReplyVerdict::KeysPending;
    default:
        return HidReplyVerdict::Invalid;
    }
}

constexpr SettingMask bit(Setting setting)
{
    return settingBit(setting);
}

// The chain in its order. Every row sends one command; its gates say which
// readers get it in a Read and in a Write.
const Row table[] = {
    {HidCommand::Version, 0, Setting::Led, 0, always, always, Query::None, noValue, versionReply},
    {HidCommand::EmEnable, 0, Setting::Rf125kHz, bit(Setting::Rf125kHz), bothFrontEnds,
     bothFrontEnds, Query::Byte, flagValue, flagReply},
    {HidCommand::HfEnable, 0, Setting::Rf13MHz, bit(Setting::Rf13MHz), bothFrontEnds, bothFrontEnds,
     Query::Byte, flagValue, hfReply},
    {HidCommand::Led, 0, Setting::Led, bit(Setting::Led), hasLed, hasLed, Query::Byte, flagValue,
     flagReply},
    // Every Write sets the buzzer.
    {HidCommand::Buzzer, 0, Setting::Buzzer, bit(Setting::Buzzer), hasBuzzer, always, Query::Byte,
     flagValue, flagReply},
    {HidCommand::Gain, 0, Setting::Gain, bit(Setting::Gain), hasHf, hasHf, Query::Byte,
     lowByteValue, byteReply},
    {HidCommand::ScanInterval, 0, Setting::ScanInterval, bit(Setting::ScanInterval), always, always,
     Query::Interval, intervalValue, intervalReply},
    {HidCommand::Keys, HidReport::KeysQuery, Setting::ClassicKey,
     bit(Setting::ClassicKeyType) | bit(Setting::ClassicKey) | bit(Setting::UltralightKey) |
         bit(Setting::PlusKey),
     hasHf, nullptr, Query::Keys, noValue, keysQueryReply},
    {HidCommand::Keys, HidReport::KeyA, Setting::ClassicKey,
     bit(Setting::ClassicKeyType) | bit(Setting::ClassicKey), nullptr, hasHf, Query::Keys, noValue,
     keyEchoReply},
    {HidCommand::Keys, HidReport::KeyUlev, Setting::UltralightKey, bit(Setting::UltralightKey),
     nullptr, ultralightWritten, Query::Keys, noValue, keyEchoReply},
    {HidCommand::Keys, HidReport::KeyPlus, Setting::PlusKey, bit(Setting::PlusKey), nullptr,
     plusWritten, Query::Keys, noValue, keyEchoReply},
    {HidCommand::ScanMode, 0, Setting::ScanMode, bit(Setting::ScanMode), always, always,
     Query::Byte, flagValue, flagReply},
    {HidCommand::Capitalize, 0, Setting::Capitalize, bit(Setting::Capitalize), always, always,
     Query::Byte, flagValue, flagReply},
    {HidCommand::AppendReturn, 0, Setting::AppendReturn, bit(Setting::AppendReturn), legacy, legacy,
     Query::Byte, flagValue, flagReply},
    {HidCommand::AppendSak, 0, Setting::AppendSak, bit(Setting::AppendSak), legacy, legacy,
     Query::Byte, flagValue, flagReply},
    {HidCommand::OutputSource, 0, Setting::OutputSource, bit(Setting::OutputSource), legacy, legacy,
     Query::Byte, flagValue, flagReply},
    {HidCommand::BlockNumber, 0, Setting::OutputBlock, bit(Setting::OutputBlock), legacy, legacy,
     Query::Byte, blockValue, byteReply},
    {HidCommand::FormatLine, 0, Setting::FormatLine, bit(Setting::FormatLine), formatLine,
     formatLine, Query::Byte, formatValue, formatReply},
    // Set only: no HID command reads the interface.
    {HidCommand::Interface, 0, Setting::Interface, bit(Setting::Interface), nullptr,
     interfaceSwitch, Query::Byte, interfaceValue, interfaceReply},
    {HidCommand::Save, 0, Setting::Led, 0, nullptr, always, Query::None, noValue, noReply},
};

// The Classic key's row stands for both of its letters.
quint8 rowLetter(const HidStep &step)
{
    // The letter counts only for Keys. Other rows carry 0, so a stray letter in such a step does
    // no harm to the search.
    if (step.command != HidCommand::Keys)
        return 0;
    // A Read has a single Keys row, so the step's own letter is not looked at.
    if (!step.write)
        return HidReport::KeysQuery;
    // 'B' becomes 'A' for the search only; 'U' and 'X' have rows of their own and pass unchanged.
    return step.letter == HidReport::KeyB ? quint8(HidReport::KeyA) : step.letter;
}

// Finds the row by command and letter, which must be unique in the table, since the first match
// wins.
const Row &rowOf(const HidStep &step)
{
    const quint8 letter = rowLetter(step);
    for (const Row &row : table) {
        if (row.command == step.command && row.letter == letter)
            return row;
    }
    // A step that matches no row gets the Version row, so the reference is valid but belongs to
    // another command. Upgrade, for example, has no row.
    return table[0];
}

// Takes the letter from the row, so a step for key B comes out with 'A' and the caller has to put
// the letter back.
HidStep stepOf(const Row &row, bool write)
{
    HidStep step;
    step.command = row.command;
    step.letter = row.letter;
    step.write = write;
    step.settings = row.settings;
    return step;
}
} // namespace

HidPlan hidReadPlan(const QVersionNumber &version)
{
    HidPlan plan;
    for (const Row &row : table) {
        // The key argument is a dummy: no gate used for a Read looks at it.
        if (!row.inRead || !row.inRead(version, false))
            continue;
        HidStep step = stepOf(row, false);
        // The answer to "?" holds the keys the reader has.
        if (row.command == HidCommand::Keys) {
            // The row lists all the keys a reader could report. Taking out the absent ones keeps
            // the step from claiming settings its reply will not fill.
            if (!hasCapability(version, MF_Ulev))
                step.settings &= ~bit(Setting::UltralightKey);
            if (!hasCapability(version, MF_Plus))
                step.settings &= ~bit(Setting::PlusKey);
        }
        plan << step;
    }
    return plan;
}

// For a reader with both front ends, a LED, the Ultralight and Plus keys and key B chosen, the
// keys come out as 'B', 'U', 'X'. The same reader with key A gets 'U' and 'X' only from firmware
// 1.5 on.
HidPlan hidWritePlan(const QVersionNumber &version, bool classicKeyB)
{
    HidPlan plan;
    for (const Row &row : table) {
        if (!row.inWrite || !row.inWrite(version, classicKeyB))
            continue;
        HidStep step = stepOf(row, true);
        // The shared Classic row says 'A', so a Write with key B changes the letter in the step,
        // from which the payload is built.
        if (row.letter == HidReport::KeyA && classicKeyB)
            step.letter = HidReport::KeyB;
        plan << step;
    }
    return plan;
}

// Command, letter and write must all be set before rowOf() is called, because rowLetter() reads
// all three. The letter has to be one with a Keys row; any other ends up with the Version row.
HidStep hidKeyStep(quint8 letter)
{
    HidStep step;
    step.command = HidCommand::Keys;
    step.letter = letter;
    step.write = true;
    step = stepOf(rowOf(step), true);
    // stepOf() has just turned 'B' into the row's 'A'.
    step.letter = letter;
    return step;
}

// Has no letter to pass on, so a Keys write must come from hidKeyStep(). A Keys query works and
// carries the settings of all the keys, as no version is known here to narrow them down.
HidStep hidTableStep(HidCommand command, bool write)
{
    HidStep step;
    step.command = command;
    step.write = write;
    const Row &row = rowOf(step);
    return stepOf(row, write);
}

bool hidStepPayload(const HidStep &step, const SettingsStore &values, const QVersionNumber &version,
                    QByteArray *payload, Setting *refused)
{
    const Row &row = rowOf(step);
    // Only a key write can fail. On false *payload is left untouched, and refused may be null if
    // the caller does not need the setting.
    if (step.command == HidCommand::Keys && step.write) {
        int size = 0;
        const Setting setting = keySetting(step.letter, &size);
        QByteArray key;
        if (!hidKeyBytes(values.text(setting), size, &key)) {
            if (refused)
                *refused = setting;
            return false;
        }
        *payload = hidKeyPayload(step.letter, key);
        return true;
    }
    // From here on a Write takes its value from the row's function, and what is left is a Read's
    // query.
    if (step.write) {
        *payload = row.value(row, step, values, version);
        return true;
    }
    switch (row.query) {
    case Query::None:
        *payload = QByteArray();
        break;
    case Query::Byte:
        *payload = oneByte(HidReport::Query);
        break;
    case Query::Interval:
        *payload = hidIntervalPayload(0);
        break;
    case Query::Keys:
        *payload = oneByte(HidReport::KeysQuery);
        break;
    }
    return true;
}

// The step must be the one that the reply answers, since its row decides which setting is written.
// The data is read without a length check, so it has to cover a whole reply.
HidReplyVerdict applyHidReply(const HidStep &step, const quint8 *data, quint32 status,
                              const QVersionNumber &version, SettingsStore *store)
{
    const Row &row = rowOf(step);
    return row.reply(row, step, data, status, version, store);
}

// Applies the same tests as the gates of the write plan, but goes by the letter the reader echoed.
// With both extra keys present, 'B' gives 'U', 'U' gives 'X' and 'X' gives 0. Pending or unknown
// letters also give 0.
quint8 hidKeyAfter(quint8 echoed, const QVersionNumber &version)
{
    switch (echoed) {
    case HidReport::KeyA:
        return isVersion15OrLater(version) ? HidReport::KeyUlev : 0;
    case HidReport::KeyB:
        return hasCapability(version, MF_Ulev) ? HidReport::KeyUlev : 0;
    case HidReport::KeyUlev:
        return hasCapability(version, MF_Plus) ? HidReport::KeyPlus : 0;
    default:
        return 0;
    }
}
