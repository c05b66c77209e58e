// Input reports from a reader: the input is cut into consecutive 64-byte
// reports (a short tail is padded with zeros) and every report goes through
// every reply decoder, whatever its code. A Version reply changes the version
// that later reports are read against, as it does in the program.

#include "check.h"
#include "core/firmwareversion.h"
#include "protocol/hidreport.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
qint32 int32At(const quint8 *bytes)
{
    return qint32(quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
                  quint32(bytes[3]) << 24);
}

bool isUpperHex(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// A key as the Read shows it and the Write sends it back.
void checkKey(const quint8 *data, int offset, int size, quint8 letter)
{
    const QString text = hidHexText(data, offset, size);
    FUZZ_CHECK(text.size() == 2 * size);
    FUZZ_CHECK(isUpperHex(text));
    QByteArray key;
    FUZZ_CHECK(hidKeyBytes(text, size, &key));
    FUZZ_CHECK(key == QByteArray(reinterpret_cast<const char *>(data + offset), size));
    const QByteArray payload = hidKeyPayload(letter, key);
    FUZZ_CHECK(payload.size() == size + 1 && quint8(payload.at(0)) == letter);
}

void decodeReport(const quint8 *report, QVersionNumber *version)
{
    const quint8 code = report[1];
    const quint8 *data = report + HidReport::DataOffset;

    const quint32 status = hidReplyStatus(report);
    FUZZ_CHECK((status & 0xFF) == report[HidReport::StatusOffset]);
    FUZZ_CHECK(status >> 24 == report[HidReport::StatusOffset + 3]);
    (void)isHandledHidReply(code);

    // Version: the length byte may point past the report.
    const QString versionText = hidVersionText(data);
    FUZZ_CHECK(versionText.size() == qMin(int(data[0]), HidReport::DataSize - 1));
    for (int i = 0; i < versionText.size(); ++i)
        FUZZ_CHECK(versionText.at(i).unicode() == data[1 + i]);
    const QVersionNumber parsed = parseHidVersion(versionText);
    fuzz::checkParsedVersion(parsed);
    if (code == hidCode(HidCommand::Version)) {
        *version = parsed;
        fuzz::checkVersionQueries(*version);
    }

    FUZZ_CHECK(hidStateOn(data) == (data[0] != 0));

    const int interval = hidInterval(data);
    FUZZ_CHECK(interval >= 0 && interval <= 0xFFFF);
    const QByteArray intervalPayload = hidIntervalPayload(interval);
    FUZZ_CHECK(intervalPayload.size() == 2);
    FUZZ_CHECK(quint8(intervalPayload.at(0)) == data[0] &&
               quint8(intervalPayload.at(1)) == data[1]);

    // The format line goes back out unchanged in a write.
    const QString format = hidFormatText(data);
    FUZZ_CHECK(format.size() <= HidReport::DataSize);
    FUZZ_CHECK(!format.contains(QChar(0)));
    const QByteArray formatPayload = hidFormatPayload(format, maxFormatLength(*version));
    FUZZ_CHECK(formatPayload.size() <= HidReport::PayloadSize);
    FUZZ_CHECK(quint8(formatPayload.at(0)) == HidReport::FormatMarker);
    FUZZ_CHECK(formatPayload.mid(1, format.size()) ==
               QByteArray(reinterpret_cast<const char *>(data), format.size()));
    quint8 out[HidReport::Size];
    std::memset(out, 0xA5, sizeof out);
    buildHidReport(out, hidCode(HidCommand::FormatLine), formatPayload);
    FUZZ_CHECK(out[0] == HidReport::Id && out[1] == hidCode(HidCommand::FormatLine));
    FUZZ_CHECK(std::memcmp(out + 2, formatPayload.constData(), size_t(formatPayload.size())) == 0);
    buildHidReport(out, code, QByteArray());
    for (int i = 2; i < HidReport::Size; ++i)
        FUZZ_CHECK(out[i] == 0);

    // Keys reply: data[0] is the "?" echo, the keys follow.
    checkKey(data, HidReport::ClassicKeyOffset, HidReport::ClassicKeySize, HidReport::KeyA);
    checkKey(data, HidReport::UlevKeyOffset, HidReport::UlevKeySize, HidReport::KeyUlev);
    checkKey(data, HidReport::PlusKeyOffset, HidReport::PlusKeySize, HidReport::KeyPlus);

    // Any range at all is clipped to the data bytes.
    const int offset = int32At(report + HidReport::StatusOffset);
    const int count = int32At(data + HidReport::DataSize - 4);
    const qint64 begin = qBound<qint64>(0, offset, HidReport::DataSize);
    const qint64 end = qBound<qint64>(begin, qint64(offset) + count, HidReport::DataSize);
    const QString hex = hidHexText(data, offset, count);
    FUZZ_CHECK(hex.size() == 2 * (end - begin));
    FUZZ_CHECK(isUpperHex(hex));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    QVersionNumber version = defaultVersion;
    for (size_t at = 0; at < size; at += HidReport::Size) {
        quint8 report[HidReport::Size] = {};
        std::memcpy(report, bytes + at, qMin(size - at, size_t(HidReport::Size)));
        decodeReport(report, &version);
    }
    return 0;
}
