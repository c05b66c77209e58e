/*
 * Finds the first member name that occurs twice in one JSON object. It scans the raw bytes,
 * because a QJsonObject holds one value per name and no longer shows the repetition. A stack keeps
 * one level for each open object or array, with the names seen so far, and jsonStringAt() decodes
 * strings so that names compare by their meaning. It does not check the syntax.
 */
#include "core/jsonmembers.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace
{
// The text of the JSON string that starts at data[*pos] (a quote), escapes
// decoded; *pos ends past the closing quote. Lenient: an unterminated string
// runs to the end.
QString jsonStringAt(const QByteArray &data, int *pos)
{
    QString text;
    // Bytes are gathered and decoded in one go, since a UTF-8 character can span several.
    QByteArray raw;
    int i = *pos + 1;
    const int size = data.size();
    while (i < size && data.at(i) != '"') {
        if (data.at(i) != '\\') {
            raw.append(data.at(i++));
            continue;
        }
        text += QString::fromUtf8(raw);
        raw.clear();
        // A backslash at the very end of the data has no next byte; the zero stands in for it and
        // the loop then ends.
        const char escape = i + 1 < size ? data.at(i + 1) : '\0';
        i += 2;
        switch (escape) {
        case 'b':
            text += QLatin1Char('\b');
            break;
        case 'f':
            text += QLatin1Char('\f');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'u': {
            bool ok = false;
            const ushort unit = data.mid(i, 4).toUShort(&ok, 16);
            if (ok) {
                text += QChar(unit);
                i += 4;
            }
            break;
        }
        default:
            // A quote, backslash or slash stands for itself.
            text += QLatin1Char(escape);
            break;
        }
    }
    text += QString::fromUtf8(raw);
    *pos = i + 1;
    return text;
}
} // namespace

bool findRepeatedMemberName(const QByteArray &data, QString *repeated)
{
    struct Level {
        bool object;
        QString name; // of the member this level is the value of
        QSet<QString> names;
    };
    std::vector<Level> levels;
    // Whether a string is a name shows only at the next token, so it is held until then.
    QString lastString; // the last token, when it was a string
    bool afterString = false;
    QString member; // the member whose value comes next
    for (int i = 0; i < data.size();) {
        const char c = data.at(i);
        if (c == '"') {
            lastString = jsonStringAt(data, &i);
            afterString = true;
            continue;
        }
        ++i;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        // Only a colon right after a string, blanks aside, inside an object makes it a name;
        // string values and array elements do not count.
        const bool name = afterString && c == ':' && !levels.empty() && levels.back().object;
        afterString = false;
        if (name) {
            Level &level = levels.back();
            if (level.names.contains(lastString)) {
                QStringList path;
                // Levels without a name, such as the root and array elements, are left out:
                // {"a":[{"b":1,"b":2}]} gives "a.b".
                for (const Level &outer : levels) {
                    if (!outer.name.isEmpty())
                        path << outer.name;
                }
                *repeated = (path << lastString).join(QLatin1Char('.'));
                return true;
            }
            level.names.insert(lastString);
            member = lastString;
        } else if (c == '{' || c == '[') {
            levels.push_back({c == '{', member, {}});
            // Cleared so that the elements of an array do not take the array's own name.
            member.clear();
        } else if (c == '}' || c == ']') {
            // A closing bracket too many is ignored.
            if (!levels.empty())
                levels.pop_back();
            member.clear();
        } else if (c == ',') {
            member.clear();
        }
    }
    return false;
}
