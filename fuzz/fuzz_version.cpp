// Firmware version texts: the HID Version reply text and the CDC-AT
// identification line, each read both as Latin-1 and as UTF-8, and the
// capability queries on what comes out. The same bytes also make a version
// number of any shape (0..4 segments of any value), which every query must
// take as well.

#include "check.h"
#include "core/firmwareversion.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QVersionNumber>

#include <cstddef>
#include <cstdint>

namespace
{
void checkHid(const QString &text)
{
    const QVersionNumber version = parseHidVersion(text);
    fuzz::checkParsedVersion(version);
    if (text.size() < 3)
        FUZZ_CHECK(version == defaultVersion);
    fuzz::checkVersionQueries(version);
}

void checkAt(const QString &line)
{
    QVersionNumber version(7, 7, 7);
    QString versionText = QStringLiteral("untouched");
    if (!parseAtVersionLine(line, &version, &versionText)) {
        FUZZ_CHECK(version == QVersionNumber(7, 7, 7));
        FUZZ_CHECK(versionText == QLatin1String("untouched"));
        FUZZ_CHECK(!parseAtVersionLine(line, nullptr, nullptr));
        return;
    }
    fuzz::checkParsedVersion(version);
    FUZZ_CHECK(parseAtVersionLine(line, nullptr, nullptr));
    // The text runs from the match to the end of the line: "d.dL...".
    FUZZ_CHECK(versionText.size() >= 4 && line.endsWith(versionText));
    FUZZ_CHECK(versionText.at(0).digitValue() == version.segmentAt(0));
    FUZZ_CHECK(versionText.at(1) == QLatin1Char('.'));
    FUZZ_CHECK(versionText.at(2).digitValue() == version.segmentAt(1));
    FUZZ_CHECK(QStringLiteral("Fmne").contains(versionText.at(3)));
    FUZZ_CHECK(version.segmentAt(2) ==
               modelCode(version.segmentAt(0), version.segmentAt(1), QString(versionText.at(3))));
    fuzz::checkVersionQueries(version);
}

void checkAnyVersion(const quint8 *bytes, size_t size)
{
    if (size < 1)
        return;
    const size_t count = qMin<size_t>(bytes[0] % 5, (size - 1) / 4);
    QVector<int> segments;
    for (size_t i = 0; i < count; ++i) {
        const quint8 *b = bytes + 1 + 4 * i;
        segments.append(
            qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24));
    }
    const QVersionNumber version(segments);
    fuzz::checkVersionQueries(version);
    if (count >= 2) {
        const int code = modelCode(segments.at(0), segments.at(1),
                                   QString::fromLatin1(reinterpret_cast<const char *>(bytes), 1));
        FUZZ_CHECK(code >= 0 && code <= 6);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(bytes), int(size));
    const QString latin1 = QString::fromLatin1(raw);
    const QString utf8 = QString::fromUtf8(raw);
    checkHid(latin1);
    checkHid(utf8);
    checkAt(latin1);
    checkAt(utf8);
    checkAnyVersion(bytes, size);
    return 0;
}
