#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The HID wire format of the reader: 64-byte output reports that carry a
// command code and its payload, and 64-byte input reports that carry the same
// code, a 32-bit status and 58 data bytes. Plain functions, no device.

// Command codes; a reply carries the code of the command it answers.
enum class HidCommand : quint8 {
    Version = 0x01,
    Led = 0x30,
    Buzzer = 0x31,
    Gain = 0x32,
    ScanInterval = 0x33,
    Keys = 0x34,
    Capitalize = 0x35,
    AppendReturn = 0x36,
    AppendSak = 0x37,
    OutputSource = 0x38,
    BlockNumber = 0x39,
    FormatLine = 0x3A,
    Save = 0x3F,
    ScanMode = 0x41,
    HfEnable = 0x42,
    EmEnable = 0x43,
    Interface = 0x44,
    Upgrade = 0x81,
};

constexpr quint8 hidCode(HidCommand command)
{
    return static_cast<quint8>(command);
}

// The reader answers each command within nine 50 ms poll periods.
constexpr int hidReplyTimeoutMs = 450;

namespace HidReport
{
constexpr int Size = 64;
constexpr quint8 Id = 0x02;
// Output report: id, code, then at most this many payload bytes.
constexpr int PayloadSize = Size - 2;
// Input report: id, code, four status bytes, then the data.
constexpr int StatusOffset = 2;
constexpr int DataOffset = 6;
constexpr int DataSize = Size - DataOffset;

// One-byte setting values: 0 asks, 1 switches on or picks the first choice,
// 2 switches off or picks the second.
constexpr quint8 Query = 0;
constexpr quint8 On = 1;
constexpr quint8 Off = 2;

// Payload of a Keys query ("?") and the sub-command letters.
constexpr quint8 KeysQuery = '?';
constexpr quint8 KeyA = 'A';
constexpr quint8 KeyB = 'B';
constexpr quint8 KeyUlev = 'U';
constexpr quint8 KeyPlus = 'X';
constexpr quint8 KeysPending = 'P';

// Key lengths in bytes and their places in the reply to the Keys query.
constexpr int ClassicKeySize = 6;
constexpr int UlevKeySize = 4;
constexpr int PlusKeySize = 16;
constexpr int ClassicKeyOffset = 1;
constexpr int UlevKeyOffset = 7;
constexpr int PlusKeyOffset = 11;

// First byte of the BlockNumber write: the character "1".
constexpr quint8 BlockMarker = 0x31;
// First byte of the FormatLine write.
constexpr quint8 FormatMarker = 0x01;
} // namespace HidReport

// Fills a 64-byte output report: id 0x02, the code, then the payload cut to
// 62 bytes. An empty payload zeroes bytes 2..63; a non-empty one writes only
// its own bytes and leaves the rest of the buffer as it was.
void buildHidReport(quint8 *report, quint8 command, const QByteArray &payload);

// The 32-bit little-endian status of an input report (bytes 2..5).
quint32 hidReplyStatus(const quint8 *report);

// Whether the program acts on replies with this code at all.
bool isHandledHidReply(quint8 code);

// Reply decoders; data points to the 58 data bytes of an input report.
// Version: data[0] is the length of the text in data[1..]. The length byte
// is not to be trusted: the text never reaches past the report.
QString hidVersionText(const quint8 *data);
// One-byte states: 0 off, anything else on.
bool hidStateOn(const quint8 *data);
// ScanInterval: data[0..1], unsigned 16-bit little-endian.
int hidInterval(const quint8 *data);
// FormatLine: Latin-1 text up to the first 0x00, at most the 58 data bytes.
QString hidFormatText(const quint8 *data);
// Upper-case hexadecimal of data[offset .. offset + count - 1], two digits per
// byte without separators. The range is clipped to the data bytes.
QString hidHexText(const quint8 *data, int offset, int count);

// Payload builders.
QByteArray hidIntervalPayload(int milliseconds);
// 0x01, the text in Latin-1 ("?" for other characters), then 0x00 when the
// text is shorter than maxLength.
QByteArray hidFormatPayload(const QString &text, int maxLength);
// The key bytes of an editor's text: exactly 2 x byteCount hexadecimal
// digits, else false (a key is never sent shortened or padded).
[[nodiscard]] bool hidKeyBytes(const QString &text, int byteCount, QByteArray *key);
// A Keys write: the sub-command letter, then the key bytes.
QByteArray hidKeyPayload(quint8 letter, const QByteArray &key);
