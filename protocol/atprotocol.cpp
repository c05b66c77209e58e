#include "protocol/atprotocol.h"

#include "core/firmwareversion.h"
#include "core/settingsstore.h"

namespace
{
const QByteArray lineEnd = QByteArrayLiteral("\r\n");

bool isHexDigits(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        if (!hex)
            return false;
    }
    return true;
}

// A key line is its prefix and exactly `digits` hexadecimal digits.
bool isKeyLine(const QString &line, int digits)
{
    return line.size() == 2 + digits && isHexDigits(line.mid(2));
}

int decimalValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString onOffWord(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

bool isSendableAtCommand(const QString &text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

QByteArray atCommandFrame(const QString &text)
{
    if (!isSendableAtCommand(text))
        return QByteArray();
    return QByteArrayLiteral("AT") + text.toLatin1() + '\r';
}

QList<QByteArray> AtLineSplitter::feed(const QByteArray &data)
{
    buffer->append(data);

    QList<QByteArray> lines;
    int pos = 0;
    for (;;) {
        const int end = buffer->indexOf(lineEnd, pos);
        if (end < 0)
            break;
        const int length = end - pos;
        if (resynchronising)
            resynchronising = false; // the tail of an overlong line
        else if (length > 0 && length <= maxPendingBytes)
            lines.append(buffer->mid(pos, length));
        pos = end + lineEnd.size();
    }

    if (pos == buffer->size())
        buffer->clear();
    else if (pos != 0)
        buffer->remove(0, pos);

    // A trailing CR may be the first half of the terminator: it is not part
    // of the line, so it does not count against the bound.
    const bool endsInCr = buffer->endsWith('\r');
    if (buffer->size() - (endsInCr ? 1 : 0) > maxPendingBytes) {
        buffer->clear();
        if (endsInCr)
            buffer->append('\r');
        resynchronising = true;
    }
    return lines;
}

bool isAtOk(const QByteArray &line)
{
    return line == "OK";
}

bool isAtError(const QByteArray &line)
{
    return line == "ERROR";
}

bool isAtSerialNumberLine(const QByteArray &line)
{
    return line.contains("S/N");
}

QString atSerialNumber(const QByteArray &line)
{
    QByteArray rest = line.mid(line.indexOf("S/N") + 3).trimmed();
    if (rest.startsWith(':'))
        rest = rest.mid(1).trimmed();
    return QString::fromLatin1(rest);
}

namespace
{
// How the value of a reply line is read.
enum class Decode {
    One,      // a switch, on when the value is "1"
    NotZero,  // a switch, on unless the value is "0"
    Decimal,  // a decimal integer, 0 when it is not one
    Key,      // exactly the key's hexadecimal digits
    Keyboard, // the combined interface: "1" is item 0, keyboard enabled
    Cdc,      // the switchable interface: "C" or "c" is item 1, CDC
    Text,     // the rest of the line as it is
};

// The reply rows: the first whose prefix the line starts with (and, for a
// key, whose length and digits it has) tells the setting.
struct ReplyRow {
    const char *prefix;
    AtReply::Kind kind;
    Setting setting;
    Decode decode;
};
const ReplyRow replyRows[] = {
    {"+L", AtReply::Led, Setting::Led, Decode::One},
    {"+Z", AtReply::Buzzer, Setting::Buzzer, Decode::One},
    {"+m", AtReply::EmFrontEnd, Setting::Rf125kHz, Decode::One},
    {"+h", AtReply::HfFrontEnd, Setting::Rf13MHz, Decode::One},
    {"+G=", AtReply::Gain, Setting::Gain, Decode::Decimal},
    // The letter is the Classic key's type.
    {"+A", AtReply::ClassicKey, Setting::ClassicKey, Decode::Key},
    {"+B", AtReply::ClassicKey, Setting::ClassicKey, Decode::Key},
    {"+U", AtReply::UlevKey, Setting::UltralightKey, Decode::Key},
    {"+X", AtReply::PlusKey, Setting::PlusKey, Decode::Key},
    {"+T", AtReply::Interval, Setting::ScanInterval, Decode::Decimal},
    {"+SCAN=", AtReply::ScanMode, Setting::ScanMode, Decode::NotZero},
    {"+H", AtReply::Keyboard, Setting::Interface, Decode::Keyboard},
    {"+IF=", AtReply::Interface, Setting::Interface, Decode::Cdc},
    {"+F=", AtReply::Format, Setting::FormatLine, Decode::Text},
};

bool matches(const ReplyRow &row, const QString &line)
{
    if (!line.startsWith(QLatin1String(row.prefix)))
        return false;
    return row.decode != Decode::Key || isKeyLine(line, keyDigits(row.setting));
}

// A version gate of a command.
using AtGate = bool (*)(const QVersionNumber &version);

bool always(const QVersionNumber &)
{
    return true;
}
bool bothFrontEnds(const QVersionNumber &version)
{
    return hasCapabilities(version, HF_Reader | EM_Reader);
}
bool hasLed(const QVersionNumber &version)
{
    return hasCapability(version, IND_Led);
}
bool hasBuzzer(const QVersionNumber &version)
{
    return hasCapability(version, IND_Buzz);
}
bool hasHf(const QVersionNumber &version)
{
    return hasCapability(version, HF_Reader);
}
bool hasUltralightKey(const QVersionNumber &version)
{
    return hasHf(version) && hasCapability(version, MF_Ulev);
}
bool hasPlusKey(const QVersionNumber &version)
{
    return hasHf(version) && hasCapability(version, MF_Plus);
}
bool combinedInterface(const QVersionNumber &version)
{
    return hasCapability(version, IF_Combo);
}
bool switchableInterface(const QVersionNumber &version)
{
    return hasCapability(version, IF_Switch);
}
// The two interface bits never come together; the query asks the combined
// one first, the set command sets the switchable one first.
bool switchableOnly(const QVersionNumber &version)
{
    return switchableInterface(version) && !combinedInterface(version);
}
bool combinedOnly(const QVersionNumber &version)
{
    return combinedInterface(version) && !switchableInterface(version);
}

struct QueryRow {
    const char *query;
    AtGate gate;
};
// The queries of a read, in order.
const QueryRow queryRows[] = {
    {"+m?", bothFrontEnds},   {"+h?", bothFrontEnds}, {"+L?", hasLed},
    {"+Z?", hasBuzzer},       {"+G?", hasHf},         {"+T?", always},
    {"+K?", hasHf},           {"+SCAN?", always},     {"+H?", combinedInterface},
    {"+IF?", switchableOnly}, {"+F?", always},
};

// A set command with the values of a write.
using Build = QString (*)(const ReaderConfig &values);
struct SetRow {
    AtGate gate;
    SettingMask settings;
    Build build;
};
// The set commands of a write, in order. Texts are joined rather than
// formatted, so that a text holding "%" stays as typed.
const SetRow setRows[] = {
    {bothFrontEnds, settingBit(Setting::Rf125kHz),
     [](const ReaderConfig &v) { return QStringLiteral("+m") + onOffWord(v.rf125kHz); }},
    {bothFrontEnds, settingBit(Setting::Rf13MHz),
     [](const ReaderConfig &v) { return QStringLiteral("+h") + onOffWord(v.rf13MHz); }},
    {hasLed, settingBit(Setting::Led),
     [](const ReaderConfig &v) { return QStringLiteral("+L") + onOffWord(v.led); }},
    {hasBuzzer, settingBit(Setting::Buzzer),
     [](const ReaderConfig &v) { return QStringLiteral("+Z") + onOffWord(v.buzzer); }},
    {hasHf, settingBit(Setting::Gain),
     [](const ReaderConfig &v) { return QStringLiteral("+G=") + QString::number(v.gain); }},
    {hasHf, settingBit(Setting::ClassicKeyType) | settingBit(Setting::ClassicKey),
     [](const ReaderConfig &v) {
         return QStringLiteral("+K") + (v.classicKeyB ? QLatin1Char('B') : QLatin1Char('A')) +
                v.classicKey;
     }},
    {hasUltralightKey, settingBit(Setting::UltralightKey),
     [](const ReaderConfig &v) { return QStringLiteral("+KU") + v.ultralightKey; }},
    {hasPlusKey, settingBit(Setting::PlusKey),
     [](const ReaderConfig &v) { return QStringLiteral("+KX") + v.plusKey; }},
    {always, settingBit(Setting::ScanInterval),
     [](const ReaderConfig &v) { return QStringLiteral("+T") + QString::number(v.scanInterval); }},
    // Automatic scanning is 2, manual 0.
    {always, settingBit(Setting::ScanMode),
     [](const ReaderConfig &v) {
         return QStringLiteral("+SCAN") + (v.automaticScan ? QLatin1Char('2') : QLatin1Char('0'));
     }},
    {always, settingBit(Setting::FormatLine),
     [](const ReaderConfig &v) { return QStringLiteral("+F=") + v.formatLine; }},
    // Item 0 is HID, any other CDC.
    {switchableInterface, settingBit(Setting::Interface),
     [](const ReaderConfig &v) {
         return QStringLiteral("+IF=") +
                (v.interfaceIndex == 0 ? QLatin1Char('H') : QLatin1Char('C'));
     }},
    // Item 0 is keyboard enabled.
    {combinedOnly, settingBit(Setting::Interface),
     [](const ReaderConfig &v) { return QStringLiteral("+H") + onOffWord(v.interfaceIndex == 0); }},
    // Saves what the reader has been set to.
    {always, 0, [](const ReaderConfig &) { return QStringLiteral("+P"); }},
};
} // namespace

AtReply classifyAtReply(const QString &line)
{
    AtReply reply;
    for (const ReplyRow &row : replyRows) {
        if (!matches(row, line))
            continue;
        reply.kind = row.kind;
        reply.value = line.mid(int(qstrlen(row.prefix)));
        switch (row.decode) {
        case Decode::One:
        case Decode::Keyboard:
            reply.flag = reply.value == QLatin1String("1");
            break;
        case Decode::NotZero:
            reply.flag = reply.value != QLatin1String("0");
            break;
        case Decode::Decimal:
            reply.number = decimalValue(reply.value);
            break;
        case Decode::Key:
            reply.flag = row.setting == Setting::ClassicKey && line.at(1) == QLatin1Char('B');
            break;
        case Decode::Cdc:
            reply.flag = reply.value == QLatin1String("C") || reply.value == QLatin1String("c");
            break;
        case Decode::Text:
            break;
        }
        return reply;
    }
    if (line.startsWith(QLatin1Char('+'))) {
        reply.kind = AtReply::OtherPlus;
        reply.value = line.mid(1);
        return reply;
    }
    reply.kind = AtReply::Scanned;
    reply.value = line;
    return reply;
}

bool applyAtReply(const AtReply &reply, SettingsStore *store)
{
    for (const ReplyRow &row : replyRows) {
        if (row.kind != reply.kind)
            continue;
        switch (row.decode) {
        case Decode::One:
        case Decode::NotZero:
            store->setFlag(row.setting, reply.flag);
            break;
        case Decode::Decimal:
            store->setNumber(row.setting, reply.number);
            break;
        case Decode::Key:
            // The Classic key comes with its type; the other keys show that
            // the reader has them.
            if (row.setting == Setting::ClassicKey)
                store->setFlag(Setting::ClassicKeyType, reply.flag);
            else
                store->setAvailable(row.setting, true);
            store->setText(row.setting, reply.value);
            break;
        case Decode::Keyboard:
            store->setNumber(row.setting, reply.flag ? 0 : 1);
            break;
        case Decode::Cdc:
            store->setNumber(row.setting, reply.flag ? 1 : 0);
            break;
        case Decode::Text:
            store->setText(row.setting, reply.value);
            break;
        }
        return true;
    }
    return false;
}

QStringList atReadQueue(const QVersionNumber &version)
{
    QStringList queue;
    for (const QueryRow &row : queryRows) {
        if (row.gate(version))
            queue << QLatin1String(row.query);
    }
    return queue;
}

QList<AtCommand> atWritePlan(const QVersionNumber &version, const ReaderConfig &values)
{
    QList<AtCommand> plan;
    for (const SetRow &row : setRows) {
        if (row.gate(version))
            plan.append(AtCommand{row.build(values), row.settings});
    }
    return plan;
}

QStringList atWriteQueue(const QVersionNumber &version, const ReaderConfig &values)
{
    QStringList queue;
    const auto plan = atWritePlan(version, values);
    for (const AtCommand &command : plan)
        queue << command.text;
    return queue;
}
