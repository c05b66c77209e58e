#include "protocol/hidreport.h"

#include "core/readerconfig.h"

#include <cstring>

void buildHidReport(quint8 *report, quint8 command, const QByteArray &payload)
{
    report[0] = HidReport::Id;
    report[1] = command;
    if (payload.isEmpty()) {
        std::memset(report + 2, 0, HidReport::PayloadSize);
        return;
    }
    // Bytes after a non-empty payload keep what the previous report left:
    // the reader reads only as many as the command needs.
    const int length = qMin(payload.size(), HidReport::PayloadSize);
    std::memcpy(report + 2, payload.constData(), size_t(length));
}

quint32 hidReplyStatus(const quint8 *report)
{
    const quint8 *status = report + HidReport::StatusOffset;
    return quint32(status[0]) | quint32(status[1]) << 8 | quint32(status[2]) << 16 |
           quint32(status[3]) << 24;
}

bool isHandledHidReply(quint8 code)
{
    return code == hidCode(HidCommand::Version) ||
           (code >= hidCode(HidCommand::Led) && code <= hidCode(HidCommand::FormatLine)) ||
           code == hidCode(HidCommand::Save) ||
           (code >= hidCode(HidCommand::ScanMode) && code <= hidCode(HidCommand::Interface));
}

QString hidVersionText(const quint8 *data)
{
    // A length byte above 57 would point past the report; take what is there.
    const int length = qMin(int(data[0]), HidReport::DataSize - 1);
    return QString::fromLatin1(reinterpret_cast<const char *>(data + 1), length);
}

bool hidStateOn(const quint8 *data)
{
    return data[0] != 0;
}

int hidInterval(const quint8 *data)
{
    return int(data[0]) | int(data[1]) << 8;
}

QString hidFormatText(const quint8 *data)
{
    const void *end = std::memchr(data, 0, HidReport::DataSize);
    const int length =
        end ? int(static_cast<const quint8 *>(end) - data) : int(HidReport::DataSize);
    return QString::fromLatin1(reinterpret_cast<const char *>(data), length);
}

QString hidHexText(const quint8 *data, int offset, int count)
{
    const int begin = qBound(0, offset, HidReport::DataSize);
    // Widened: offset + count of two large ints must not overflow.
    const int end = int(qBound(qint64(begin), qint64(offset) + count, qint64(HidReport::DataSize)));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(data + begin), end - begin).toHex().toUpper());
}

QByteArray hidIntervalPayload(int milliseconds)
{
    QByteArray payload(2, '\0');
    payload[0] = char(milliseconds & 0xFF);
    payload[1] = char((milliseconds >> 8) & 0xFF);
    return payload;
}

QByteArray hidFormatPayload(const QString &text, int maxLength)
{
    // toLatin1() turns every character outside Latin-1 into "?".
    const QByteArray latin1 = text.toLatin1();
    QByteArray payload;
    payload.reserve(latin1.size() + 2);
    payload.append(char(HidReport::FormatMarker));
    payload.append(latin1);
    // A line of the full length needs no terminator.
    if (latin1.size() < maxLength)
        payload.append('\0');
    return payload;
}

bool hidKeyBytes(const QString &text, int byteCount, QByteArray *key)
{
    if (!isWholeHexKey(text, byteCount))
        return false;
    *key = QByteArray::fromHex(text.toLatin1());
    return true;
}

QByteArray hidKeyPayload(quint8 letter, const QByteArray &key)
{
    QByteArray payload;
    payload.reserve(key.size() + 1);
    payload.append(char(letter));
    payload.append(key);
    return payload;
}
