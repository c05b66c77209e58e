/*
 * Turns one AT command text into the answer lines of a simulated reader and applies it to the
 * settings in the FirmwareModel. answer() deals with the action commands itself, sends a text
 * ending in "?" to query() and the rest to set(), and adds the closing OK or ERROR. query()
 * reports failure by an empty list and set() by false, and a setting the reader lacks the
 * capability for fails just as an unknown command does. Writes change the live settings; "+P"
 * takes them over as the saved ones.
 */
#include "sim/atpersonality.h"

#include <QRegularExpression>

namespace
{
const QByteArray Ok = QByteArrayLiteral("OK");
const QByteArray Error = QByteArrayLiteral("ERROR");

QByteArray digit(bool on)
{
    return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

// "1" or "0" exactly.
bool parseFlag(const QString &value, bool *out)
{
    if (value == QLatin1String("1"))
        *out = true;
    else if (value == QLatin1String("0"))
        *out = false;
    else
        return false;
    return true;
}

// A decimal number without sign within [low, high].
bool parseNumber(const QString &value, int low, int high, int *out)
{
    // Five digits at most keep toInt() from overflowing: "99999" still converts and then fails the
    // range check. Leading zeros pass, so "00018" is 18.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(value).hasMatch())
        return false;
    const int number = value.toInt();
    if (number < low || number > high)
        return false;
    *out = number;
    return true;
}

// Exactly 2 * bytes hexadecimal digits.
bool parseKey(const QString &value, int bytes, QByteArray *out)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    // The pattern also matches an empty text, so the size check decides the length. fromHex()
    // skips characters that are no hex digits, so without the pattern "FFFFFFFFFFFG" would give a
    // shorter key instead of a refusal.
    if (value.size() != 2 * bytes || !hex.match(value).hasMatch())
        return false;
    *out = QByteArray::fromHex(value.toLatin1());
    return true;
}
} // namespace

QByteArray AtPersonality::versionLine() const
{
    return "TAVRIX RFID reader " + firmware->versionText().toLatin1();
}

QByteArray AtPersonality::serialLine() const
{
    return "S/N: " + firmware->serialNumber().toLatin1();
}

QList<QByteArray> AtPersonality::answer(const QString &command)
{
    // Checked before anything else, so that in upgrade mode even a second "+X" meets silence. The
    // model has no call that leaves the mode.
    if (firmware->inUpgradeMode())
        return {};
    if (command == QLatin1String("+X")) {
        firmware->enterUpgradeMode();
        return {};
    }
    if (command == QLatin1String("I"))
        return {versionLine(), serialLine(), Ok};
    if (command == QLatin1String("H"))
        return {Ok};
    if (command == QLatin1String("+P")) {
        // save() does not touch the save count, so it is raised here. A state file that cannot be
        // written is only logged; the answer stays OK.
        firmware->save();
        firmware->countSave();
        return {Ok};
    }
    // A format text may end in "?" itself.
    if (!command.startsWith(QLatin1String("+F=")) && command.endsWith(QLatin1Char('?'))) {
        // No query succeeds without a line, so an empty list can stand for failure.
        QList<QByteArray> lines = query(command);
        if (lines.isEmpty())
            return {Error};
        lines.append(Ok);
        return lines;
    }
    return {set(command) ? Ok : Error};
}

QList<QByteArray> AtPersonality::query(const QString &command)
{
    const ReaderSettings &s = firmware->settings();
    const bool both = firmware->hasBothFrontEnds();
    const bool hf = firmware->has(HF_Reader);
    // Names are compared whole and with case: "+h?" asks for the HF front end, "+H?" for the
    // keyboard. The front-end switches exist only on a reader that has both.
    if (command == QLatin1String("+m?") && both)
        return {"+m" + digit(s.emEnabled)};
    if (command == QLatin1String("+h?") && both)
        return {"+h" + digit(s.hfEnabled)};
    if (command == QLatin1String("+L?") && firmware->has(IND_Led))
        return {"+L" + digit(s.led)};
    if (command == QLatin1String("+Z?") && firmware->has(IND_Buzz))
        return {"+Z" + digit(s.buzzer)};
    if (command == QLatin1String("+G?") && hf)
        return {"+G=" + QByteArray::number(s.gain)};
    if (command == QLatin1String("+T?"))
        return {"+T" + QByteArray::number(s.scanInterval)};
    // The answer carries "=", while set() takes the value directly after the name, as in "+SCAN2".
    if (command == QLatin1String("+SCAN?"))
        return {s.automaticScan ? QByteArrayLiteral("+SCAN=2") : QByteArrayLiteral("+SCAN=0")};
    if (command == QLatin1String("+H?") && firmware->has(IF_Combo))
        return {"+H" + digit(s.keyboardEnabled)};
    if (command == QLatin1String("+IF?") && firmware->has(IF_Switch))
        return {s.interfaceCdc ? QByteArrayLiteral("+IF=C") : QByteArrayLiteral("+IF=H")};
    if (command == QLatin1String("+F?"))
        return {"+F=" + s.formatLine};
    if (command == QLatin1String("+K?") && hf) {
        QList<QByteArray> lines;
        // The key type is the letter of the line: type A with six 0xFF bytes gives
        // "+AFFFFFFFFFFFF". The lines for the other keys follow only when the reader supports
        // them.
        lines.append("+" + QByteArray(1, s.classicKeyType) + s.classicKey.toHex().toUpper());
        if (firmware->has(MF_Ulev))
            lines.append("+U" + s.ulevKey.toHex().toUpper());
        if (firmware->has(MF_Plus))
            lines.append("+X" + s.plusKey.toHex().toUpper());
        return lines;
    }
    return {};
}

bool AtPersonality::set(const QString &command)
{
    ReaderSettings &s = firmware->settings();
    const bool both = firmware->hasBothFrontEnds();
    const bool hf = firmware->has(HF_Reader);
    const auto value = [&command](int prefixLength) { return command.mid(prefixLength); };

    // Longer prefixes first: "+SCAN" before "+S", "+KU" before "+K", "+IF=" before "+I".
    if (command.startsWith(QLatin1String("+SCAN"))) {
        const QString v = value(5);
        if (v == QLatin1String("0") || v == QLatin1String("2")) {
            s.automaticScan = v == QLatin1String("2");
            return true;
        }
        return false;
    }
    if (command.startsWith(QLatin1String("+F=")))
        return setFormat(command.mid(3));
    if (command.startsWith(QLatin1String("+IF="))) {
        const QString v = value(4);
        // Capability and value are both checked before the setting is touched, so a refused
        // command changes nothing.
        if (!firmware->has(IF_Switch) || (v != QLatin1String("H") && v != QLatin1String("C")))
            return false;
        s.interfaceCdc = v == QLatin1String("C");
        return true;
    }
    if (command.startsWith(QLatin1String("+G="))) {
        int gain = 0;
        if (!hf || !parseNumber(value(3), 18, 48, &gain))
            return false;
        s.gain = gain;
        return true;
    }
    // parseKey() may write straight into the live setting because it assigns only after its checks
    // have passed.
    if (command.startsWith(QLatin1String("+KU")))
        return hf && firmware->has(MF_Ulev) && parseKey(value(3), 4, &s.ulevKey);
    if (command.startsWith(QLatin1String("+KX")))
        return hf && firmware->has(MF_Plus) && parseKey(value(3), 16, &s.plusKey);
    if (command.startsWith(QLatin1String("+KA")) || command.startsWith(QLatin1String("+KB"))) {
        QByteArray key;
        if (!hf || !parseKey(value(3), 6, &key))
            return false;
        s.classicKey = key;
        // There is one classic key with one type: writing a B key replaces an A key. The prefix
        // test has made sure that the character at 2 is A or B.
        s.classicKeyType = command.at(2).toLatin1();
        return true;
    }
    if (command.startsWith(QLatin1String("+T"))) {
        int interval = 0;
        if (!parseNumber(value(2), 0, 65535, &interval))
            return false;
        s.scanInterval = interval;
        return true;
    }
    struct Flag {
        const char *prefix;
        bool allowed;
        bool *setting;
    };
    // Built anew for each command, because the entries hold this model's capabilities and pointers
    // into its live settings.
    const Flag flags[] = {
        {"+m", both, &s.emEnabled},
        {"+h", both, &s.hfEnabled},
        {"+L", firmware->has(IND_Led), &s.led},
        {"+Z", firmware->has(IND_Buzz), &s.buzzer},
        {"+H", firmware->has(IF_Combo), &s.keyboardEnabled},
    };
    for (const Flag &flag : flags) {
        // The prefix and one character make exactly 3, so "+L1" is taken and "+L10" falls through
        // to the refusal.
        if (command.size() == 3 && command.startsWith(QLatin1String(flag.prefix)))
            return flag.allowed && parseFlag(value(2), flag.setting);
    }
    return false;
}

bool AtPersonality::setFormat(const QString &text)
{
    // The reader stores the bytes it was sent; one character per byte.
    const QByteArray bytes = text.toLatin1();
    // A text of exactly the permitted length is accepted; a longer one is refused whole, not cut.
    // "+F=" with nothing after it clears the line.
    if (bytes.size() > firmware->maxFormatLength())
        return false;
    firmware->settings().formatLine = bytes;
    return true;
}
