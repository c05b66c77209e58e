#include "icons/codepointlist.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <cstring>

namespace
{
// The rules of the header, word for word, for one line.
void addLineSlow(CodepointTable &table, const QByteArray &line)
{
    const QStringList parts =
        QString::fromLatin1(line).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return;
    bool ok = false;
    const quint32 code = parts.at(1).toUInt(&ok, 16);
    table.insert(parts.at(0), ok ? code : 0);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The same rules without a string per line and word: the list has some two
// thousand lines and is read at every start. Lines with anything but
// printable ASCII and spaces (a CR at the end aside) take the slow road, so
// Unicode white space and odd values keep exactly the rules above.
void addLine(CodepointTable &table, const char *begin, const char *end)
{
    if (end > begin && end[-1] == '\r')
        --end;
    const char *words[2][2] = {};
    int count = 0;
    for (const char *p = begin; p < end;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        const char *start = p;
        while (p < end && *p != ' ') {
            if (*p < 0x21 || *p > 0x7E) {
                addLineSlow(table, QByteArray(begin, int(end - begin)));
                return;
            }
            ++p;
        }
        if (count < 2) {
            words[count][0] = start;
            words[count][1] = p;
        }
        ++count;
    }
    if (count != 2)
        return;
    const char *value = words[1][0];
    const int length = int(words[1][1] - value);
    quint32 code = 0;
    bool ok = length <= 8;
    for (int i = 0; ok && i < length; ++i) {
        const int digit = hexDigit(value[i]);
        ok = digit >= 0;
        code = code << 4 | quint32(digit);
    }
    if (!ok)
        code = QString::fromLatin1(value, length).toUInt(&ok, 16);
    table.insert(QString::fromLatin1(words[0][0], int(words[0][1] - words[0][0])), ok ? code : 0);
}
} // namespace

CodepointTable readCodepointList(QIODevice &device)
{
    return parseCodepointList(device.readAll());
}

CodepointTable parseCodepointList(const QByteArray &text)
{
    CodepointTable table;
    table.reserve(text.count('\n') + 1);
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        addLine(table, p, lineEnd);
        p = lineEnd + 1;
    }
    return table;
}
