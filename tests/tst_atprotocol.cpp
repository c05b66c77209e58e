/*
 * Checks the text side of the AT protocol without a device: framing a command, cutting received
 * bytes into lines, sorting a line into a kind of reply, and building the command queues that read
 * or write a whole configuration. Most checks run from tables: a slot ending in _data fills the
 * rows, and Qt Test runs the slot of the same name once for each row. The splitter tests pass in a
 * buffer of their own, so they can look at the bytes held back between calls. The queue tests
 * first parse a version text, because the version decides which commands appear.
 */
#include "core/firmwareversion.h"
#include "protocol/atprotocol.h"

#include <QtTest>

using ByteLines = QList<QByteArray>;
// Table cells are stored by meta type, so the enum is declared here before
// addColumn<AtReply::Kind>() and QFETCH use it. A QList of a type Qt already knows, such as
// ByteLines, needs no declaration.
Q_DECLARE_METATYPE(AtReply::Kind)

class TestAtProtocol : public QObject
{
    Q_OBJECT
private slots:
    void framesCommands_data();
    void framesCommands();

    void splitsLines_data();
    void splitsLines();
    void keepsPartialLineAcrossChunks();
    void boundsUnterminatedData();
    void dropsOverlongCompleteLine();
    void keepsCrOfTerminatorWhenDropping();

    void recognisesOkAndError_data();
    void recognisesOkAndError();

    void classifiesReplies_data();
    void classifiesReplies();

    void buildsReadQueue_data();
    void buildsReadQueue();
    void buildsWriteQueue_data();
    void buildsWriteQueue();
    void writeQueueTakesValuesAsTyped();
};

void TestAtProtocol::framesCommands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("identify") << "I" << QByteArray("ATI\r");
    QTest::newRow("query") << "+SCAN?" << QByteArray("AT+SCAN?\r");
    QTest::newRow("latin-1") << QString::fromUtf8("+F=\xc3\xa9") << QByteArray("AT+F=\xe9\r");
    // U+20AC has no Latin-1 code, so it is sent as a question mark. The frame is still built, so a
    // caller that cares about the loss has to check the text beforehand, as the window does for
    // the format line.
    QTest::newRow("outside latin-1")
        << QString::fromUtf8("+F=\xe2\x82\xac") << QByteArray("AT+F=?\r");
    QTest::newRow("percent stays") << "+F=%1%2" << QByteArray("AT+F=%1%2\r");
    // A CR ends a command, so this text would otherwise go out as two commands, AT+F=a and AT+P.
    // The empty frame is the sign of refusal.
    QTest::newRow("CR refused") << "+F=a\rAT+P" << QByteArray();
    QTest::newRow("LF refused") << "+F=a\nb" << QByteArray();
}

void TestAtProtocol::framesCommands()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, frame);
    QCOMPARE(atCommandFrame(text), frame);
    // Both functions must give the same verdict. A refused text has an empty frame, so the table
    // needs no column of its own for this; the euro row has a frame and therefore counts as
    // sendable.
    QCOMPARE(isSendableAtCommand(text), !frame.isEmpty());
}

void TestAtProtocol::splitsLines_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<ByteLines>("lines");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("two lines in order")
        << QByteArray("+L1\r\nOK\r\n") << ByteLines{"+L1", "OK"} << QByteArray();
    QTest::newRow("empty lines skipped") << QByteArray("\r\n\r\n") << ByteLines{} << QByteArray();
    QTest::newRow("LF alone is not an end")
        << QByteArray("OK\n") << ByteLines{} << QByteArray("OK\n");
    QTest::newRow("lone CR and LF inside a line")
        << QByteArray("a\rb\nc\r\n") << ByteLines{"a\rb\nc"} << QByteArray();
    QTest::newRow("partial last line kept")
        << QByteArray("OK\r\n+F=ab") << ByteLines{"OK"} << QByteArray("+F=ab");
    // The CR could be the first half of a terminator whose LF arrives in the next chunk, so X and
    // the CR wait together.
    QTest::newRow("CR at the end kept")
        << QByteArray("OK\r\nX\r") << ByteLines{"OK"} << QByteArray("X\r");
    QTest::newRow("LF CR is no terminator")
        << QByteArray("OK\n\r") << ByteLines{} << QByteArray("OK\n\r");
}

void TestAtProtocol::splitsLines()
{
    QFETCH(QByteArray, chunk);
    QFETCH(ByteLines, lines);
    QFETCH(QByteArray, left);
    // The splitter works on this buffer through the pointer from one call to the next, so the
    // buffer is declared first and destroyed last.
    QByteArray buffer;
    AtLineSplitter splitter(&buffer);
    QCOMPARE(splitter.feed(chunk), lines);
    QCOMPARE(buffer, left);
}

void TestAtProtocol::keepsPartialLineAcrossChunks()
{
    QByteArray buffer;
    AtLineSplitter splitter(&buffer);
    QCOMPARE(splitter.feed("+G"), ByteLines{});
    QCOMPARE(buffer, QByteArray("+G"));
    QCOMPARE(splitter.feed("=30\r"), ByteLines{});
    // The LF completes the pair split between two chunks and releases +G=30. The O after it starts
    // the next line and stays behind.
    QCOMPARE(splitter.feed("\nO"), ByteLines{"+G=30"});
    QCOMPARE(buffer, QByteArray("O"));
    QCOMPARE(splitter.feed("K\r\n"), ByteLines{"OK"});
    QVERIFY(buffer.isEmpty());
}

void TestAtProtocol::boundsUnterminatedData()
{
    QByteArray buffer;
    AtLineSplitter splitter(&buffer);
    // Just under the bound: kept, and delivered when it ends.
    const QByteArray longLine(AtLineSplitter::maxPendingBytes, '7');
    QCOMPARE(splitter.feed(longLine), ByteLines{});
    QCOMPARE(buffer.size(), AtLineSplitter::maxPendingBytes);
    QCOMPARE(splitter.feed("\r\n"), ByteLines{longLine});
    // The same line with its terminator split between two reads: the held CR
    // is not part of the line and must not push it over the bound.
    QCOMPARE(splitter.feed(longLine + '\r'), ByteLines{});
    QCOMPARE(splitter.feed("\n"), ByteLines{longLine});

    // A reader that never ends its line: the buffer stays bounded ...
    for (int i = 0; i < 100; ++i) {
        // A hundred chunks of 1000 bytes make 100,000 bytes without a terminator. The size is
        // checked after each chunk, so the buffer may not exceed the bound even between two reads.
        QCOMPARE(splitter.feed(QByteArray(1000, '0')), ByteLines{});
        QVERIFY(buffer.size() <= AtLineSplitter::maxPendingBytes);
    }
    QVERIFY(splitter.isResynchronising());
    // ... the rest of that line is dropped at its end, the next one counts.
    QCOMPARE(splitter.feed("0123\r\nOK\r\n"), ByteLines{"OK"});
    QVERIFY(!splitter.isResynchronising());
    QVERIFY(buffer.isEmpty());
}

void TestAtProtocol::dropsOverlongCompleteLine()
{
    QByteArray buffer;
    AtLineSplitter splitter(&buffer);
    const QByteArray chunk = QByteArray(AtLineSplitter::maxPendingBytes + 1, 'x') + "\r\n+L1\r\n";
    QCOMPARE(splitter.feed(chunk), ByteLines{"+L1"});
    QVERIFY(buffer.isEmpty());
}

void TestAtProtocol::keepsCrOfTerminatorWhenDropping()
{
    QByteArray buffer;
    AtLineSplitter splitter(&buffer);
    QCOMPARE(splitter.feed(QByteArray(AtLineSplitter::maxPendingBytes + 10, 'x') + '\r'),
             ByteLines{});
    // The x bytes are gone, yet the CR has to survive. If it were thrown away too, the LF at the
    // start of the next chunk would end nothing, and OK would be dropped as more of the overlong
    // line.
    QCOMPARE(buffer, QByteArray("\r"));
    // The LF completes the terminator of the dropped line.
    QCOMPARE(splitter.feed("\nOK\r\n"), ByteLines{"OK"});
}

void TestAtProtocol::recognisesOkAndError_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("error");
    QTest::newRow("OK") << QByteArray("OK") << true << false;
    QTest::newRow("ERROR") << QByteArray("ERROR") << false << true;
    QTest::newRow("OK blank") << QByteArray("OK ") << false << false;
    QTest::newRow("ok lower") << QByteArray("ok") << false << false;
    QTest::newRow("blank ERROR") << QByteArray(" ERROR") << false << false;
}

void TestAtProtocol::recognisesOkAndError()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QFETCH(bool, error);
    QCOMPARE(isAtOk(line), ok);
    QCOMPARE(isAtError(line), error);
}

void TestAtProtocol::classifiesReplies_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<AtReply::Kind>("kind");
    QTest::addColumn<QString>("value");
    // What the flag means depends on the kind: on for the LED, key B rather than A for a
    // ClassicKey, automatic for the scan mode, CDC for the interface. Kinds without such a choice
    // are expected to leave it false.
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("number");

    const QString key12 = "A0a1B2b3C4c5";
    const QString key8 = "0123abCD";
    const QString key32 = "00112233445566778899AABBCCDDEEFF";

    QTest::newRow("LED on") << "+L1" << AtReply::Led << "1" << true << 0;
    QTest::newRow("LED other") << "+L2" << AtReply::Led << "2" << false << 0;
    QTest::newRow("buzzer off") << "+Z0" << AtReply::Buzzer << "0" << false << 0;
    QTest::newRow("125 kHz") << "+m1" << AtReply::EmFrontEnd << "1" << true << 0;
    QTest::newRow("13.56 MHz") << "+h1" << AtReply::HfFrontEnd << "1" << true << 0;
    QTest::newRow("gain") << "+G=30" << AtReply::Gain << "30" << false << 30;
    // A value that is no number does not change the kind: the text is kept as x and the number
    // falls back to 0.
    QTest::newRow("gain not a number") << "+G=x" << AtReply::Gain << "x" << false << 0;
    QTest::newRow("key A") << "+A" + key12 << AtReply::ClassicKey << key12 << false << 0;
    QTest::newRow("key B") << "+B" + key12 << AtReply::ClassicKey << key12 << true << 0;
    // A ClassicKey needs exactly 12 hex digits. With 11 or 13 the line falls through to OtherPlus,
    // whose value is everything after the plus sign, the letter A or B included.
    QTest::newRow("key 11 digits")
        << "+A" + key12.left(11) << AtReply::OtherPlus << "A" + key12.left(11) << false << 0;
    QTest::newRow("key 13 digits")
        << "+B" + key12 + "0" << AtReply::OtherPlus << "B" + key12 + "0" << false << 0;
    QTest::newRow("key with =") << "+A=1B2b3C4c5F" << AtReply::OtherPlus << "A=1B2b3C4c5F" << false
                                << 0;
    QTest::newRow("key not hex") << "+AXYZ123456789" << AtReply::OtherPlus << "AXYZ123456789"
                                 << false << 0;
    QTest::newRow("ulev key") << "+U" + key8 << AtReply::UlevKey << key8 << false << 0;
    QTest::newRow("ulev key short")
        << "+U0123456" << AtReply::OtherPlus << "U0123456" << false << 0;
    QTest::newRow("ulev key not hex")
        << "+U0123456G" << AtReply::OtherPlus << "U0123456G" << false << 0;
    QTest::newRow("plus key") << "+X" + key32 << AtReply::PlusKey << key32 << false << 0;
    QTest::newRow("plus key long")
        << "+X" + key32 + "0" << AtReply::OtherPlus << "X" + key32 + "0" << false << 0;
    // 31 digits and a blank make the right length of 32, so only a check of the characters can
    // turn this line down.
    QTest::newRow("plus key with blank") << "+X" + key32.left(31) + " " << AtReply::OtherPlus
                                         << "X" + key32.left(31) + " " << false << 0;
    QTest::newRow("interval") << "+T250" << AtReply::Interval << "250" << false << 250;
    QTest::newRow("interval not a number") << "+T2x" << AtReply::Interval << "2x" << false << 0;
    QTest::newRow("manual") << "+SCAN=0" << AtReply::ScanMode << "0" << false << 0;
    QTest::newRow("automatic") << "+SCAN=2" << AtReply::ScanMode << "2" << true << 0;
    // Both 2 and an empty value count as automatic, while 0 is manual, so the flag does not wait
    // for one particular digit.
    QTest::newRow("automatic any") << "+SCAN=" << AtReply::ScanMode << "" << true << 0;
    QTest::newRow("keyboard enabled") << "+H1" << AtReply::Keyboard << "1" << true << 0;
    QTest::newRow("keyboard blocked") << "+H0" << AtReply::Keyboard << "0" << false << 0;
    // The letter is accepted in either case, and the value keeps the case received. Command names
    // do depend on case: +h1 is HfFrontEnd while +H1 is Keyboard.
    QTest::newRow("CDC") << "+IF=C" << AtReply::Interface << "C" << true << 0;
    QTest::newRow("cdc") << "+IF=c" << AtReply::Interface << "c" << true << 0;
    QTest::newRow("HID") << "+IF=H" << AtReply::Interface << "H" << false << 0;
    QTest::newRow("format") << "+F=%U %S=x" << AtReply::Format << "%U %S=x" << false << 0;
    QTest::newRow("case matters") << "+l1" << AtReply::OtherPlus << "l1" << false << 0;
    QTest::newRow("other plus") << "+P" << AtReply::OtherPlus << "P" << false << 0;
    QTest::newRow("card") << "0012345678" << AtReply::Scanned << "0012345678" << false << 0;
    QTest::newRow("OK blank") << "OK " << AtReply::Scanned << "OK " << false << 0;
}

void TestAtProtocol::classifiesReplies()
{
    QFETCH(QString, line);
    QFETCH(AtReply::Kind, kind);
    QFETCH(QString, value);
    QFETCH(bool, flag);
    QFETCH(int, number);
    const AtReply reply = classifyAtReply(line);
    QCOMPARE(reply.kind, kind);
    QCOMPARE(reply.value, value);
    QCOMPARE(reply.flag, flag);
    QCOMPARE(reply.number, number);
}

void TestAtProtocol::buildsReadQueue_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QStringList>("queue");
    // Capability sets of real firmware versions.
    QTest::newRow("HF only, 1.0F")
        << "1.0F" << QStringList{"+L?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+F?"};
    QTest::newRow("HF only, no LED, 1.4n")
        << "1.4n" << QStringList{"+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+F?"};
    // EM-only firmware is not asked for gain or keys. +m? and +h? are absent as well: in this
    // table they appear just for 2.8m and 2.9m, which have both front ends.
    QTest::newRow("EM only, 2.8e") << "2.8e" << QStringList{"+Z?", "+T?", "+SCAN?", "+F?"};
    QTest::newRow("both, 2.8m") << "2.8m" << QStringList{"+m?", "+h?", "+Z?",    "+G?",
                                                         "+T?", "+K?", "+SCAN?", "+F?"};
    QTest::newRow("combined interface, 2.9m")
        << "2.9m"
        << QStringList{"+m?", "+h?", "+L?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+H?", "+F?"};
    // +IF? and +H? do not occur together: 3.0e is asked for the first, 2.9m and 3.1e for the
    // second. Either one goes just before +F?, which closes each queue.
    QTest::newRow("switchable interface, 3.0e")
        << "3.0e" << QStringList{"+L?", "+Z?", "+T?", "+SCAN?", "+IF?", "+F?"};
    QTest::newRow("combined EM, 3.1e")
        << "3.1e" << QStringList{"+L?", "+Z?", "+T?", "+SCAN?", "+H?", "+F?"};
}

void TestAtProtocol::buildsReadQueue()
{
    QFETCH(QString, versionText);
    QFETCH(QStringList, queue);
    QVersionNumber version;
    QString text;
    QVERIFY(parseAtVersionLine(versionText, &version, &text));
    QCOMPARE(atReadQueue(version), queue);
}

void TestAtProtocol::buildsWriteQueue_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QStringList>("queue");
    const QString key = "+KAFFFFFFFFFFFF";
    const QString ulev = "+KU01020304";
    const QString plus = "+KX00112233445566778899AABBCCDDEEFF";
    // The order differs from the read queue: an interface command follows +F= here, and +P ends
    // each row. The scan mode is written as +SCAN0, without the equals sign of the reply +SCAN=0.
    QTest::newRow("HF only, 1.0F")
        << "1.0F" << QStringList{"+L1", "+Z0", "+G=30", key, "+T250", "+SCAN0", "+F=%U", "+P"};
    QTest::newRow("Ultralight key, 1.5F")
        << "1.5F"
        << QStringList{"+L1", "+Z0", "+G=30", key, ulev, "+T250", "+SCAN0", "+F=%U", "+P"};
    QTest::newRow("EM only, 2.8e")
        << "2.8e" << QStringList{"+Z0", "+T250", "+SCAN0", "+F=%U", "+P"};
    QTest::newRow("both, 2.9m") << "2.9m" << QStringList{"+m1",   "+h0", "+L1", "+Z0",   "+G=30",
                                                         key,     ulev,  plus,  "+T250", "+SCAN0",
                                                         "+F=%U", "+H0", "+P"};
    QTest::newRow("switchable interface, 3.0e")
        << "3.0e" << QStringList{"+L1", "+Z0", "+T250", "+SCAN0", "+F=%U", "+IF=C", "+P"};
}

void TestAtProtocol::buildsWriteQueue()
{
    QFETCH(QString, versionText);
    QFETCH(QStringList, queue);
    QVersionNumber version;
    QString text;
    QVERIFY(parseAtVersionLine(versionText, &version, &text));
    ReaderConfig values;
    values.rf125kHz = true;
    values.rf13MHz = false;
    values.led = true;
    values.buzzer = false;
    values.gain = 30;
    values.scanInterval = 250;
    values.classicKeyB = false;
    values.classicKey = "FFFFFFFFFFFF";
    values.ultralightKey = "01020304";
    values.plusKey = "00112233445566778899AABBCCDDEEFF";
    values.automaticScan = false;
    values.formatLine = "%U";
    // The firmware decides what the index becomes: 1 gives +IF=C on 3.0e and +H0 on 2.9m, while
    // the queues of 1.0F, 1.5F and 2.8e carry no interface command.
    values.interfaceIndex = 1;
    QCOMPARE(atWriteQueue(version, values), queue);
}

void TestAtProtocol::writeQueueTakesValuesAsTyped()
{
    QVersionNumber version;
    QString text;
    QVERIFY(parseAtVersionLine("3.0e", &version, &text));
    ReaderConfig values;
    values.automaticScan = true;
    values.interfaceIndex = 0;
    values.scanInterval = 65535;
    values.formatLine = " %1 x ";
    // led and buzzer are not set above, so +L0 and +Z0 rest on the defaults of ReaderConfig. The
    // parentheses around the list keep its commas from being read as separators of macro
    // arguments.
    QCOMPARE(atWriteQueue(version, values),
             (QStringList{"+L0", "+Z0", "+T65535", "+SCAN2", "+F= %1 x ", "+IF=H", "+P"}));

    // The same values go on to a second firmware. Index 0, which gave +IF=H on 3.0e, now gives
    // +H1, and the key keeps its lower case.
    QVERIFY(parseAtVersionLine("2.9m", &version, &text));
    values.classicKeyB = true;
    values.classicKey = "a1b2c3d4e5f6";
    values.gain = 48;
    const QStringList queue = atWriteQueue(version, values);
    QVERIFY(queue.contains("+G=48"));
    QVERIFY(queue.contains("+KBa1b2c3d4e5f6"));
    QVERIFY(queue.contains("+H1"));
}

// No widgets are used, so a QCoreApplication is enough. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAtProtocol)
#include "tst_atprotocol.moc"
