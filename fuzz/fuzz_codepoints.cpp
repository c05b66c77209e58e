// The icon font's code-point list, as any bytes: read through the QIODevice
// path and compared with the same rules applied to the text split at line
// feeds.

#include "check.h"
#include "icons/codepointlist.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(bytes), int(size));
    const CodepointTable table = parseCodepointList(text);

    CodepointTable expected;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        const QStringList parts =
            QString::fromLatin1(line).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const quint32 code = parts.at(1).toUInt(&ok, 16);
        expected.insert(parts.at(0), ok ? code : 0);
    }
    FUZZ_CHECK(table == expected);

    FUZZ_CHECK(table.size() <= lines.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        FUZZ_CHECK(!it.key().isEmpty());
        FUZZ_CHECK(!it.key().contains(QLatin1Char(' ')));
        FUZZ_CHECK(!it.key().at(0).isSpace());
    }
    return 0;
}
