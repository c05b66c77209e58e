#include "protocol/atprotocol.h"

#include "core/firmwareversion.h"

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

QString onOff(bool on)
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

AtReply classifyAtReply(const QString &line)
{
    AtReply reply;
    // Rows with a prefix whose value is a flag "1".
    struct FlagRow {
        const char *prefix;
        AtReply::Kind kind;
    };
    static const FlagRow flagRows[] = {
        {"+L", AtReply::Led},
        {"+Z", AtReply::Buzzer},
        {"+m", AtReply::EmFrontEnd},
        {"+h", AtReply::HfFrontEnd},
    };
    for (const FlagRow &row : flagRows) {
        if (line.startsWith(QLatin1String(row.prefix))) {
            reply.kind = row.kind;
            reply.value = line.mid(2);
            reply.flag = reply.value == QLatin1String("1");
            return reply;
        }
    }
    if (line.startsWith(QLatin1String("+G="))) {
        reply.kind = AtReply::Gain;
        reply.value = line.mid(3);
        reply.number = decimalValue(reply.value);
        return reply;
    }
    if ((line.startsWith(QLatin1String("+A")) || line.startsWith(QLatin1String("+B"))) &&
        isKeyLine(line, 12)) {
        reply.kind = AtReply::ClassicKey;
        reply.value = line.mid(2);
        reply.flag = line.at(1) == QLatin1Char('B');
        return reply;
    }
    if (line.startsWith(QLatin1String("+U")) && isKeyLine(line, 8)) {
        reply.kind = AtReply::UlevKey;
        reply.value = line.mid(2);
        return reply;
    }
    if (line.startsWith(QLatin1String("+X")) && isKeyLine(line, 32)) {
        reply.kind = AtReply::PlusKey;
        reply.value = line.mid(2);
        return reply;
    }
    if (line.startsWith(QLatin1String("+T"))) {
        reply.kind = AtReply::Interval;
        reply.value = line.mid(2);
        reply.number = decimalValue(reply.value);
        return reply;
    }
    if (line.startsWith(QLatin1String("+SCAN="))) {
        reply.kind = AtReply::ScanMode;
        reply.value = line.mid(6);
        reply.flag = reply.value != QLatin1String("0");
        return reply;
    }
    if (line.startsWith(QLatin1String("+H"))) {
        reply.kind = AtReply::Keyboard;
        reply.value = line.mid(2);
        reply.flag = reply.value == QLatin1String("1");
        return reply;
    }
    if (line.startsWith(QLatin1String("+IF="))) {
        reply.kind = AtReply::Interface;
        reply.value = line.mid(4);
        reply.flag = reply.value == QLatin1String("C") || reply.value == QLatin1String("c");
        return reply;
    }
    if (line.startsWith(QLatin1String("+F="))) {
        reply.kind = AtReply::Format;
        reply.value = line.mid(3);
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

QStringList atReadQueue(const QVersionNumber &version)
{
    QStringList queue;
    if (hasCapabilities(version, HF_Reader | EM_Reader))
        queue << QStringLiteral("+m?") << QStringLiteral("+h?");
    if (hasCapability(version, IND_Led))
        queue << QStringLiteral("+L?");
    if (hasCapability(version, IND_Buzz))
        queue << QStringLiteral("+Z?");
    if (hasCapability(version, HF_Reader))
        queue << QStringLiteral("+G?");
    queue << QStringLiteral("+T?");
    if (hasCapability(version, HF_Reader))
        queue << QStringLiteral("+K?");
    queue << QStringLiteral("+SCAN?");
    if (hasCapability(version, IF_Combo))
        queue << QStringLiteral("+H?");
    else if (hasCapability(version, IF_Switch))
        queue << QStringLiteral("+IF?");
    queue << QStringLiteral("+F?");
    return queue;
}

QStringList atWriteQueue(const QVersionNumber &version, const AtFormSnapshot &form)
{
    QStringList queue;
    if (hasCapabilities(version, HF_Reader | EM_Reader)) {
        queue << QStringLiteral("+m%1").arg(onOff(form.em));
        queue << QStringLiteral("+h%1").arg(onOff(form.hf));
    }
    if (hasCapability(version, IND_Led))
        queue << QStringLiteral("+L%1").arg(onOff(form.led));
    if (hasCapability(version, IND_Buzz))
        queue << QStringLiteral("+Z%1").arg(onOff(form.buzz));
    if (hasCapability(version, HF_Reader)) {
        queue << QStringLiteral("+G=%1").arg(form.gain);
        // Built by concatenation so that a key text holding "%" stays as typed.
        queue << QStringLiteral("+K") + (form.keyB ? QLatin1Char('B') : QLatin1Char('A')) +
                     form.key;
        if (hasCapability(version, MF_Ulev))
            queue << QStringLiteral("+KU") + form.ulevKey;
        if (hasCapability(version, MF_Plus))
            queue << QStringLiteral("+KX") + form.plusKey;
    }
    queue << QStringLiteral("+T%1").arg(form.interval);
    queue << QStringLiteral("+SCAN%1").arg(form.scanIndex != 0 ? 0 : 2);
    queue << QStringLiteral("+F=") + form.format;
    if (hasCapability(version, IF_Switch))
        queue << QStringLiteral("+IF=%1").arg(form.ifaceIndex == 0 ? QLatin1Char('H')
                                                                   : QLatin1Char('C'));
    else if (hasCapability(version, IF_Combo))
        queue << QStringLiteral("+H%1").arg(onOff(form.ifaceIndex == 0));
    queue << QStringLiteral("+P");
    return queue;
}
