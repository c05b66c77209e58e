/*
 * Checks the functions that pack commands into fixed-size HID reports and unpack the replies, with
 * hand-written byte strings as the reference. Qt Test runs each _data() slot before the slot of
 * the same name, which then runs once per row and fetches its columns by name. Reply decoding
 * works on a bare pointer, to the whole report for the status and to the data part for the other
 * values, so the tests build those buffers at full size first. The slots share no state, so their
 * order does not matter.
 */
#include "protocol/hidreport.h"

#include <QtTest>

#include <cstring>

namespace
{
// Hex can carry zero bytes, at which a plain C string would end: bytes("0000") has two bytes.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// 58 data bytes starting with the given ones, the rest filled with fill.
QByteArray replyData(const QByteArray &head, char fill = '\0')
{
    // left() caps an overlong head, so the fill count below cannot go negative; a 5-byte head gets
    // 53 fill bytes.
    QByteArray data = head.left(HidReport::DataSize);
    data.append(QByteArray(HidReport::DataSize - data.size(), fill));
    return data;
}

// The pointer refers to the array's own storage and is valid only while that array lives
// unchanged, so callers pass a named array, not a temporary.
const quint8 *raw(const QByteArray &data)
{
    return reinterpret_cast<const quint8 *>(data.constData());
}
} // namespace

class TestHidReport : public QObject
{
    Q_OBJECT
private slots:
    void buildsReport_data();
    void buildsReport();
    void emptyPayloadClearsStaleBytes();
    void decodesStatus_data();
    void decodesStatus();
    void handlesOnlyKnownReplyCodes();
    void decodesVersionText_data();
    void decodesVersionText();
    void decodesStateAndInterval_data();
    void decodesStateAndInterval();
    void decodesFormatText_data();
    void decodesFormatText();
    void writesHexText_data();
    void writesHexText();
    void buildsIntervalPayload_data();
    void buildsIntervalPayload();
    void buildsFormatPayload_data();
    void buildsFormatPayload();
    void decodesKeyText_data();
    void decodesKeyText();
    void buildsKeyPayload();
};

void TestHidReport::buildsReport_data()
{
    QTest::addColumn<quint8>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    // Must match the 0xEE prefill in buildsReport(): bytes that a non-empty payload does not reach
    // are expected to keep this value.
    const QByteArray stale(HidReport::Size, char(0xEE));
    QTest::newRow("version query")
        << hidCode(HidCommand::Version) << QByteArray() << bytes("0201") + QByteArray(62, '\0');
    // The single payload byte lands at index 2, so the 61 stale bytes from index 3 on stay.
    QTest::newRow("one byte keeps the rest")
        << hidCode(HidCommand::Led) << bytes("01") << bytes("023001") + stale.mid(3);
    QTest::newRow("interval") << hidCode(HidCommand::ScanInterval) << bytes("0201")
                              << bytes("02330201") + stale.mid(4);
    QByteArray full(62, '\0');
    // Values 1 to 62 differ at each position, so a shifted or lost byte shows up.
    for (int i = 0; i < full.size(); ++i)
        full[i] = char(i + 1);
    QTest::newRow("62 bytes fill the report")
        << hidCode(HidCommand::FormatLine) << full << bytes("023A") + full;
    // Two header bytes plus 64 would overrun the 64-byte report by two, so AA and BB are dropped.
    QTest::newRow("64 bytes are cut to 62")
        << hidCode(HidCommand::FormatLine) << full + bytes("AABB") << bytes("023A") + full;
    QTest::newRow("upgrade") << hidCode(HidCommand::Upgrade) << QByteArray()
                             << bytes("0281") + QByteArray(62, '\0');
}

void TestHidReport::buildsReport()
{
    QFETCH(quint8, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);

    // The buffer starts out holding a previous report's bytes.
    quint8 report[HidReport::Size];
    std::memset(report, 0xEE, sizeof report);
    buildHidReport(report, command, payload);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(report), sizeof report).toHex(),
             expected.toHex());
}

void TestHidReport::emptyPayloadClearsStaleBytes()
{
    quint8 report[HidReport::Size];
    std::memset(report, 0, sizeof report);
    // The payload is 01 plus 58 characters, 59 bytes at indexes 2 to 60, so index 60 holds the
    // last x.
    buildHidReport(report, hidCode(HidCommand::FormatLine),
                   hidFormatPayload(QString(58, QLatin1Char('x')), 58));
    QCOMPARE(report[60], quint8('x'));
    // The same buffer is reused on purpose: a command without payload has to wipe the text just
    // written.
    buildHidReport(report, hidCode(HidCommand::Save), QByteArray());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(report), sizeof report).toHex(),
             (bytes("023F") + QByteArray(62, '\0')).toHex());
}

void TestHidReport::decodesStatus_data()
{
    QTest::addColumn<QByteArray>("statusBytes");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("success") << bytes("00000000") << 0u;
    // Low byte first: 2 + 1 * 256 = 258.
    QTest::newRow("little-endian 258") << bytes("02010000") << 258u;
    // Sets bit 31, which must come out as a large unsigned value, not a negative one.
    QTest::newRow("top byte") << bytes("00000080") << 0x80000000u;
    QTest::newRow("all ones") << bytes("FFFFFFFF") << 0xFFFFFFFFu;
}

void TestHidReport::decodesStatus()
{
    QFETCH(QByteArray, statusBytes);
    QFETCH(quint32, expected);
    // Two header bytes, four status bytes and 58 data bytes make 64; a read that starts too late
    // would pull in 0x55.
    const QByteArray report = bytes("023F") + statusBytes + QByteArray(58, '\x55');
    QCOMPARE(hidReplyStatus(raw(report)), expected);
}

void TestHidReport::handlesOnlyKnownReplyCodes()
{
    // With 0x30 to 0x3A added below, 17 codes count as handled; the upgrade command's 0x81 is
    // among the 239 that do not.
    QSet<int> handled = {0x01, 0x3F, 0x41, 0x42, 0x43, 0x44};
    for (int code = 0x30; code <= 0x3A; ++code)
        handled.insert(code);
    // The counter is an int because a quint8 would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code)
        QVERIFY2(isHandledHidReply(quint8(code)) == handled.contains(code),
                 qPrintable(QString::number(code, 16)));
}

// The first data byte is the text length and Latin-1 characters follow, so at most 57 of the 58
// bytes can be text.
void TestHidReport::decodesVersionText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");

    // Length 4 ends the text before "junk", so leftovers behind it must not show.
    QTest::newRow("2.9m") << replyData(bytes("04") + "2.9m" + "junk") << "2.9m";
    QTest::newRow("empty") << replyData(bytes("00") + "2.9m") << QString();
    QTest::newRow("latin-1") << replyData(bytes("03") + "1.0" + bytes("E9"))
                             << QString::fromLatin1("1.0");
    QTest::newRow("latin-1 letter")
        << replyData(bytes("02") + bytes("E9") + "x") << QString::fromLatin1("\xE9x");
    const QByteArray text57(57, 'v');
    QTest::newRow("57 fills the report") << replyData(bytes("39") + text57) << QString(text57);
    QTest::newRow("58 is limited to 57") << replyData(bytes("3A") + text57) << QString(text57);
    // 200 and 255 also catch a length read as a signed char, which would turn them into -56 and
    // -1.
    QTest::newRow("200 is limited to 57") << replyData(bytes("C8") + text57) << QString(text57);
    QTest::newRow("255 is limited to 57") << replyData(bytes("FF") + text57) << QString(text57);
}

void TestHidReport::decodesVersionText()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    // Bytes past the data must never be read: the report ends here.
    QCOMPARE(data.size(), HidReport::DataSize);
    // This constructor copies the 58 bytes into a buffer of their own instead of sharing the one
    // behind data.
    const QByteArray exact(data.constData(), data.size());
    QCOMPARE(hidVersionText(raw(exact)), expected);
}

// Both decoders read the same bytes: the state depends on the first byte alone, the interval on
// the first two, low byte first.
void TestHidReport::decodesStateAndInterval_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("interval");
    QTest::newRow("zero") << replyData(bytes("0000")) << false << 0;
    QTest::newRow("one") << replyData(bytes("0100")) << true << 1;
    QTest::newRow("two") << replyData(bytes("0200")) << true << 2;
    QTest::newRow("258") << replyData(bytes("0201")) << true << 258;
    // The first byte is 0, so the state is off, yet the interval is 0 + 1 * 256 = 256.
    QTest::newRow("high byte only") << replyData(bytes("0001")) << false << 256;
    QTest::newRow("largest") << replyData(bytes("FFFF")) << true << 65535;
}

void TestHidReport::decodesStateAndInterval()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, on);
    QFETCH(int, interval);
    QCOMPARE(hidStateOn(raw(data)), on);
    QCOMPARE(hidInterval(raw(data)), interval);
}

// The text ends at the first zero byte or after 58 bytes, whichever comes first.
void TestHidReport::decodesFormatText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");
    // The zero is joined on through bytes(), and the z fill makes reading past it visible.
    QTest::newRow("terminated") << replyData(QByteArray("%U\r") + bytes("00") + "stale", 'z')
                                << "%U\r";
    QTest::newRow("empty") << replyData(bytes("00") + "stale", 'z') << QString();
    QTest::newRow("no terminator") << QByteArray(58, 'q') << QString(58, QLatin1Char('q'));
    QTest::newRow("57 then terminator")
        << QByteArray(57, 'q') + bytes("00") << QString(57, QLatin1Char('q'));
    QTest::newRow("latin-1") << replyData(bytes("C4E9FF")) << QString::fromLatin1("\xC4\xE9\xFF");
}

void TestHidReport::decodesFormatText()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    QCOMPARE(data.size(), HidReport::DataSize);
    QCOMPARE(hidFormatText(raw(data)), expected);
}

// The offset counts from the start of the data part and the count is in bytes, each giving two
// upper-case digits.
void TestHidReport::writesHexText_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("classic key") << 1 << 6 << "0A1B2C3D4E5F";
    QTest::newRow("ulev key") << 7 << 4 << "60718293";
    QTest::newRow("plus key") << 11 << 16 << "A4B5C6D7E8F9000102030405060708FF";
    QTest::newRow("nothing") << 3 << 0 << QString();
    // 56 + 6 would end at 62, past the 58 data bytes, so only bytes 56 and 57 are written.
    QTest::newRow("clipped at the end") << 56 << 6 << "FEFF";
}

void TestHidReport::writesHexText()
{
    QFETCH(int, offset);
    QFETCH(int, count);
    QFETCH(QString, expected);
    // The letter sits at 0, six bytes at 1 to 6, four at 7 to 10 and sixteen at 11 to 26; the
    // offsets in the rows rely on this layout.
    QByteArray data = replyData(QByteArray("B") + bytes("0A1B2C3D4E5F") + bytes("60718293") +
                                bytes("A4B5C6D7E8F9000102030405060708FF"));
    data[56] = char(0xFE);
    data[57] = char(0xFF);
    QCOMPARE(hidHexText(raw(data), offset, count), expected);
}

void TestHidReport::buildsIntervalPayload_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<QByteArray>("expected");
    // Zero still yields two bytes; an empty payload would make buildHidReport clear the rest of
    // the report.
    QTest::newRow("0 is the query") << 0 << bytes("0000");
    QTest::newRow("258") << 258 << bytes("0201");
    QTest::newRow("250") << 250 << bytes("FA00");
    QTest::newRow("65535") << 65535 << bytes("FFFF");
}

void TestHidReport::buildsIntervalPayload()
{
    QFETCH(int, milliseconds);
    QFETCH(QByteArray, expected);
    QCOMPARE(hidIntervalPayload(milliseconds).toHex(), expected.toHex());
}

// The payload is a leading 01, the text in Latin-1 and a closing zero, which is left out when the
// text already fills maxLength.
void TestHidReport::buildsFormatPayload_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QString() << 32 << bytes("0100");
    QTest::newRow("short") << "%U" << 58 << bytes("01") + "%U" + bytes("00");
    const QString full58(58, QLatin1Char('w'));
    QTest::newRow("58 of 58: no terminator") << full58 << 58 << bytes("01") + full58.toLatin1();
    // One character below the limit leaves room for the zero: 1 + 57 + 1 = 59 bytes, as many as 58
    // characters without it.
    QTest::newRow("57 of 58: terminator")
        << full58.left(57) << 58 << bytes("01") + full58.left(57).toLatin1() + bytes("00");
    QTest::newRow("32 of 32: no terminator")
        << full58.left(32) << 32 << bytes("01") + full58.left(32).toLatin1();
    QTest::newRow("latin-1") << QString::fromLatin1("\xE9") << 32 << bytes("01E900");
    // The euro sign has no Latin-1 code and is expected as a single question mark.
    QTest::newRow("outside latin-1")
        << QString::fromUtf8("a\xE2\x82\xAC") << 32 << bytes("01") + "a?" + bytes("00");
}

void TestHidReport::buildsFormatPayload()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QByteArray, expected);
    QCOMPARE(hidFormatPayload(text, maxLength).toHex(), expected.toHex());
}

// Text is accepted only if it consists of exactly two hex digits per byte, in either case.
void TestHidReport::decodesKeyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("classic") << "A0A1A2A3A4A5" << 6 << true << bytes("A0A1A2A3A4A5");
    QTest::newRow("lower case") << "deadbeef" << 4 << true << bytes("DEADBEEF");
    QTest::newRow("plus") << "000102030405060708090A0B0C0D0E0F" << 16 << true
                          << bytes("000102030405060708090A0B0C0D0E0F");
    QTest::newRow("cleared") << QString() << 4 << false << QByteArray();
    QTest::newRow("odd") << "DEADBEE" << 4 << false << QByteArray();
    QTest::newRow("short") << "DEAD" << 4 << false << QByteArray();
    QTest::newRow("long") << "DEADBEEF00" << 4 << false << QByteArray();
    QTest::newRow("not hex") << "DEADBEEG" << 4 << false << QByteArray();
    // Eight characters, the right length for 4 bytes, so a length check alone would let this
    // through; QByteArray::fromHex() would skip the space rather than report it.
    QTest::newRow("space") << "DEAD BEE" << 4 << false << QByteArray();
}

void TestHidReport::decodesKeyText()
{
    QFETCH(QString, text);
    QFETCH(int, byteCount);
    QFETCH(bool, valid);
    QFETCH(QByteArray, expected);
    // The preset value shows that a rejected text leaves the output array as it was.
    QByteArray key("untouched");
    QCOMPARE(hidKeyBytes(text, byteCount, &key), valid);
    QCOMPARE(key, valid ? expected : QByteArray("untouched"));
}

void TestHidReport::buildsKeyPayload()
{
    // The key kind becomes the first byte, 0x42 here, and the key bytes follow; toHex() writes
    // lower-case digits, hence the lower-case literals.
    QCOMPARE(hidKeyPayload(HidReport::KeyB, bytes("010203040506")).toHex(),
             QByteArray("42010203040506"));
    QCOMPARE(hidKeyPayload(HidReport::KeyUlev, bytes("FFFFFFFF")).toHex(),
             QByteArray("55ffffffff"));
}

// No window system is needed, so the tests run with a QCoreApplication only.
QTEST_GUILESS_MAIN(TestHidReport)
#include "tst_hidreport.moc"
