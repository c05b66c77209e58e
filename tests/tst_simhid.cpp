// The simulated reader's HID side: the firmware's replies, the access seam
// and the faults, as the program sees them through HidAccess.

#include "sim/simulatedhidaccess.h"

#include <QtTest>

namespace
{
// Builds a 64-byte output report: id 0x02, the command code, then the payload from byte 2, with
// zeros behind it. A payload may be at most 62 bytes long. For example, report(0x33, bytes({2,
// 1})) starts 02 33 02 01.
QByteArray report(quint8 code, const QByteArray &payload = QByteArray())
{
    QByteArray out(64, '\0');
    out[0] = 0x02;
    out[1] = char(code);
    // Replaces as many bytes as the payload has, so the report keeps its length of 64 while the
    // payload fits.
    out.replace(2, payload.size(), payload);
    return out;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out.append(char(value));
    return out;
}

// Reads the status from bytes 2 to 5 of a reply, low byte first: 02 01 00 00 gives 258. The reply
// must be at least 6 bytes long. The top byte is made unsigned before its shift, since a value
// from 0x80 up would not fit a signed int.
quint32 statusOf(const QByteArray &reply)
{
    return quint8(reply[2]) | quint8(reply[3]) << 8 | quint8(reply[4]) << 16 |
           quint32(quint8(reply[5])) << 24;
}

// Sends one report and returns the reply, polling like the program's timer.
QByteArray exchange(SimulatedHidReader *reader, const QByteArray &out, int ticks = 1)
{
    const int written =
        reader->write(reinterpret_cast<const unsigned char *>(out.constData()), size_t(out.size()));
    // The text returned here is neither empty nor 64 bytes long, so callers can tell a failed
    // write from a silent reader and from a reply.
    if (written != out.size())
        return QByteArray("write failed");
    // A read that brings nothing, fails or returns a report with another id uses up a tick. With
    // the default of one tick, the reply has to be there on the first read.
    for (int tick = 0; tick < ticks; ++tick) {
        unsigned char in[64];
        const int count = reader->read(in, sizeof in);
        if (count > 0 && in[0] == 0x02)
            return QByteArray(reinterpret_cast<const char *>(in), count);
    }
    return QByteArray();
}
} // namespace

class TestSimHid : public QObject
{
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void keys();
    void formatLine_data();
    void formatLine();
    void saveKeepsSettings();
    void upgradeSilencesReader();
    void accessListsAndOpens();
    void faults_data();
    void faults();
    void logsTraffic();
};

// Each row sends one command to a new reader of the given version. The rows expect status 0 for an
// accepted command, 1 for one that version lacks and 2 for a refused value. The on/off settings
// take 1 for on and 2 for off but report off as 0, so "led off" sends 2 and expects 0. An empty
// queryData skips the second exchange.
void TestSimHid::replies_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("data");      // expected leading data bytes
    QTest::addColumn<QByteArray>("queryData"); // then a query (payload 0) reports this

    // The data is a length byte followed by the text. The literal is split after \x04 because a
    // hex escape takes in every hex digit that follows, here the 2 of the version.
    QTest::newRow("version 2.9m") << "2.9m" << 0x01 << QByteArray() << 0
                                  << QByteArray("\x04"
                                                "2.9m",
                                                5)
                                  << QByteArray();
    QTest::newRow("unparseable version") << "beta" << 0x01 << QByteArray() << 0
                                         << QByteArray("\x04"
                                                       "beta",
                                                       5)
                                         << QByteArray();
    // The data starts at byte 6 of a 64-byte reply, which leaves 58 bytes: one for the length and
    // 57 for the text. The other 13 characters are cut.
    QTest::newRow("version cut to 57") << QString(70, 'x') << 0x01 << QByteArray() << 0
                                       << QByteArray(1, 57) + QByteArray(57, 'x') << QByteArray();
    QTest::newRow("led query") << "2.9m" << 0x30 << bytes({0}) << 0 << bytes({1}) << bytes({1});
    QTest::newRow("led off") << "2.9m" << 0x30 << bytes({2}) << 0 << bytes({0}) << bytes({0});
    // A refused value changes nothing: the reply, like the query after it, still reports the LED
    // as on.
    QTest::newRow("led bad value") << "2.9m" << 0x30 << bytes({3}) << 2 << bytes({1}) << bytes({1});
    QTest::newRow("led missing on 2.8m")
        << "2.8m" << 0x30 << bytes({2}) << 1 << bytes({0}) << QByteArray();
    QTest::newRow("buzzer off") << "2.8e" << 0x31 << bytes({2}) << 0 << bytes({0}) << bytes({0});
    QTest::newRow("capitalize on") << "2.9m" << 0x35 << bytes({1}) << 0 << bytes({1}) << bytes({1});
    QTest::newRow("scan mode manual")
        << "2.9m" << 0x41 << bytes({2}) << 0 << bytes({0}) << bytes({0});
    QTest::newRow("hf off") << "2.9m" << 0x42 << bytes({2}) << 0 << bytes({0}) << bytes({0});
    QTest::newRow("em on") << "2.9m" << 0x43 << bytes({1}) << 0 << bytes({1}) << bytes({1});
    QTest::newRow("em missing on 2.9n")
        << "2.9n" << 0x43 << bytes({1}) << 1 << bytes({0}) << QByteArray();
    QTest::newRow("gain 40") << "2.9m" << 0x32 << bytes({40}) << 0 << bytes({40}) << bytes({40});
    QTest::newRow("gain 17 refused")
        << "2.9m" << 0x32 << bytes({17}) << 2 << bytes({30}) << bytes({30});
    QTest::newRow("gain missing on 3.0e")
        << "3.0e" << 0x32 << bytes({30}) << 1 << bytes({0}) << QByteArray();
    // The interval is sent low byte first: 2 + 1 * 256 = 258.
    QTest::newRow("interval 258") << "2.9m" << 0x33 << bytes({2, 1}) << 0 << bytes({2, 1})
                                  << bytes({2, 1});
    // An interval of 0 is the query, so the reply carries the 250 a new reader starts with.
    QTest::newRow("interval query")
        << "2.9m" << 0x33 << bytes({0, 0}) << 0 << bytes({250, 0}) << QByteArray();
    QTest::newRow("legacy return off")
        << "1.0F" << 0x36 << bytes({2}) << 0 << bytes({0}) << bytes({0});
    QTest::newRow("legacy sak on") << "1.1F" << 0x37 << bytes({1}) << 0 << bytes({1}) << bytes({1});
    QTest::newRow("output block") << "1.0F" << 0x38 << bytes({2}) << 0 << bytes({0}) << bytes({0});
    QTest::newRow("block 7") << "1.0F" << 0x39 << bytes({0x31, 7}) << 0 << bytes({7}) << bytes({7});
    QTest::newRow("legacy missing on 2.9m")
        << "2.9m" << 0x36 << bytes({2}) << 1 << bytes({0}) << QByteArray();
    // Unlike the on/off settings, the interface is reported with the same number that was sent, so
    // 2 comes back as 2.
    QTest::newRow("interface cdc") << "3.0e" << 0x44 << bytes({2}) << 0 << bytes({2}) << bytes({2});
    QTest::newRow("interface hid") << "3.0e" << 0x44 << bytes({1}) << 0 << bytes({1}) << bytes({1});
    QTest::newRow("interface missing on 3.1e")
        << "3.1e" << 0x44 << bytes({2}) << 1 << bytes({0}) << QByteArray();
    QTest::newRow("unknown code") << "2.9m" << 0x50 << QByteArray() << 1 << bytes({0})
                                  << QByteArray();
}

void TestSimHid::replies()
{
    QFETCH(QString, version);
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    QFETCH(int, status);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, queryData);

    SimulatedHidReader reader(version, "S1", "p1");
    const QByteArray reply = exchange(&reader, report(quint8(code), payload));
    // Comes before the reply is indexed: without a reply the array is empty, and after a failed
    // write it holds a short text.
    QCOMPARE(reply.size(), 64);
    QCOMPARE(int(quint8(reply[1])), code);
    QCOMPARE(statusOf(reply), quint32(status));
    QCOMPARE(reply.mid(6, data.size()).toHex(), data.toHex());
    if (!queryData.isEmpty()) {
        // A single 0 is enough to query the two-byte interval as well, because report() fills the
        // rest with zeros.
        const QByteArray query = exchange(&reader, report(quint8(code), bytes({0})));
        QCOMPARE(query.mid(6, queryData.size()).toHex(), queryData.toHex());
    }
}

// A Keys reply has 27 data bytes from byte 6 on: the letter, 6 bytes of classic key, 4 of
// Ultralight key and 16 of Plus key. The Ultralight key therefore starts at 6 + 7 and the Plus key
// at 6 + 11.
void TestSimHid::keys()
{
    SimulatedHidReader reader("2.9m", "S1", "p1");
    reader.model().settings().classicKey = QByteArray::fromHex("A0A1A2A3A4A5");
    reader.model().settings().ulevKey = QByteArray::fromHex("B0B1B2B3");

    QByteArray reply = exchange(&reader, report(0x34, "?"));
    QCOMPARE(reply.mid(6, 27).toHex(), QByteArray("41a0a1a2a3a4a5b0b1b2b3") + QByteArray(32, 'f'));

    // The letter in a write picks the key: "B" stores the classic key together with its type,
    // while "X" below carries the 16-byte Plus key. The reply repeats the letter and the key.
    reply = exchange(&reader, report(0x34, "B" + QByteArray::fromHex("010203040506")));
    QCOMPARE(statusOf(reply), 0u);
    QCOMPARE(reply.mid(6, 7).toHex(), QByteArray("42010203040506"));
    QCOMPARE(reader.model().settings().classicKeyType, 'B');
    QCOMPARE(reader.model().settings().classicKey.toHex(), QByteArray("010203040506"));

    reply = exchange(&reader, report(0x34, "X" + QByteArray(16, '\x11')));
    QCOMPARE(reply.mid(6, 17).toHex(), QByteArray("58") + QByteArray(32, '1'));

    // 2.8m has the Ultralight key but no Plus key: refused, and the query
    // leaves the Plus key's bytes zero.
    SimulatedHidReader older("2.8m", "S2", "p2");
    QCOMPARE(statusOf(exchange(&older, report(0x34, "X" + QByteArray(16, '\x11')))), 1u);
    reply = exchange(&older, report(0x34, "?"));
    QCOMPARE(reply.mid(6 + 11, 16), QByteArray(16, '\0'));
    QCOMPARE(reply.mid(6 + 7, 4), QByteArray(4, '\xFF'));

    // Fault: an invalid letter in every Keys reply.
    older.faults().keysReplyLetter = 'Q';
    QCOMPARE(exchange(&older, report(0x34, "?")).at(6), 'Q');
}

void TestSimHid::formatLine_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("stored");

    const QByteArray stale("ZZZ");
    // The length of 8 is given because the text holds a zero byte, at which a plain literal would
    // end. The reader must stop there too and not store "junk".
    QTest::newRow("short, terminated") << "2.9m"
                                       << QByteArray("\x01"
                                                     "%U\0"
                                                     "junk",
                                                     8)
                                       << QByteArray("%U");
    // 1 + 58 + 3 bytes fill the 62 payload bytes exactly. The reader has to stop at 58 by itself,
    // or "ZZZ" would end up in the format line.
    QTest::newRow("58 without terminator")
        << "2.9m"
        << "\x01" + QByteArray(58, 'a') + stale << QByteArray(58, 'a');
    QTest::newRow("cut at 32 on 1.6F") << "1.6F"
                                       << "\x01" + QByteArray(40, 'b') << QByteArray(32, 'b');
    QTest::newRow("latin-1 byte kept")
        << "2.9m" << QByteArray("\x01\xE9\0", 3) << QByteArray("\xE9");
}

void TestSimHid::formatLine()
{
    QFETCH(QString, version);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, stored);

    SimulatedHidReader reader(version, "S1", "p1");
    exchange(&reader, report(0x3A, payload));
    QCOMPARE(reader.model().settings().formatLine, stored);
    const QByteArray reply = exchange(&reader, report(0x3A, bytes({0})));
    QByteArray expected = stored;
    // A line of 58 bytes fills the reply's data area and leaves no room for a terminator; a
    // shorter one must be followed by a zero byte.
    if (expected.size() < 58)
        expected.append('\0');
    QCOMPARE(reply.mid(6, expected.size()).toHex(), expected.toHex());
}

void TestSimHid::saveKeepsSettings()
{
    SimulatedHidReader reader("2.9m", "S1", "p1");
    // Changes the current settings only. The saved ones stay at 30 until command 0x3F succeeds.
    exchange(&reader, report(0x32, bytes({44})));
    QCOMPARE(reader.model().savedSettings().gain, 30);

    // 258 needs two bytes, so the reply also shows the byte order of the status. The failed save
    // must leave the saved settings alone and is not counted, hence the count of 1 at the end.
    reader.faults().saveStatus = 258;
    QByteArray reply = exchange(&reader, report(0x3F));
    QCOMPARE(reply.mid(2, 4).toHex(), QByteArray("02010000"));
    QCOMPARE(reader.model().savedSettings().gain, 30);

    reader.faults().saveStatus = 0;
    reply = exchange(&reader, report(0x3F));
    QCOMPARE(statusOf(reply), 0u);
    QCOMPARE(reader.model().savedSettings(), reader.model().settings());
    QCOMPARE(reader.model().savedSettings().gain, 44);
    QCOMPARE(reader.model().saveCount(), 1);
}

void TestSimHid::upgradeSilencesReader()
{
    SimulatedHidReader reader("2.9m", "S1", "p1");
    QVERIFY(exchange(&reader, report(0x81), 20).isEmpty());
    QVERIFY(reader.model().inUpgradeMode());
    QVERIFY(exchange(&reader, report(0x01), 20).isEmpty());
    // The command sent after the switch is still logged, so the reader takes reports in upgrade
    // mode and just does not answer.
    QCOMPARE(reader.receivedCommands(), QList<quint8>({0x81, 0x01}));
}

void TestSimHid::accessListsAndOpens()
{
    SimulatedHidAccess access;
    SimulatedHidReader *first = access.addReader("2.9m", "AAA");
    SimulatedHidReader *twin = access.addReader("1.0F", "AAA", "twin-path");
    access.addReader("2.9m", "");
    SimulatedHidReader *foreign = access.addReader("2.9m", "BBB");
    foreign->setManufacturer("quentara");
    SimulatedHidReader *otherUsb = access.addReader("2.9m", "CCC");
    otherUsb->setUsbIds(0x1234, 0x5678);

    // Leaves out the reader with other USB ids, so four of the five are listed. Ids of 0, 0
    // further down match them all.
    const QVector<HidDeviceInfo> list = access.enumerate(0x0483, 0xA26A);
    QCOMPARE(list.size(), 4);
    QCOMPARE(list[0].path, QByteArray("sim-hid-1"));
    QCOMPARE(list[1].path, QByteArray("twin-path"));
    QCOMPARE(list[1].serialNumber, QString("AAA"));
    QCOMPARE(list[2].serialNumber, QString());
    QCOMPARE(list[3].manufacturer, QString("quentara"));
    QCOMPARE(list[0].manufacturer, QString("Quentara"));
    QCOMPARE(list[0].product, QString("USB HID RFID"));
    QCOMPARE(access.enumerate(0, 0).size(), 5);

    // The first reader with the serial wins; each open is a handle of its own.
    HidHandle *handle = access.open(0x0483, 0xA26A, "AAA");
    HidHandle *second = access.open(0x0483, 0xA26A, "AAA");
    QVERIFY(handle && second && handle != second);
    QCOMPARE(access.readerOf(handle), first);
    QCOMPARE(access.open(0x0483, 0xA26A, "ZZZ"), nullptr);
    QCOMPARE(access.open(0x0483, 0xA26A, "CCC"), nullptr);

    unsigned char in[64];
    // 0 means that nothing is waiting; -1, as after the unplugging below, means that the read
    // failed.
    QCOMPARE(access.readTimeout(handle, in, 64, 0), 0);
    const QByteArray version = report(0x01);
    QCOMPARE(access.write(handle, reinterpret_cast<const unsigned char *>(version.constData()), 64),
             64);
    QCOMPARE(access.readTimeout(handle, in, 64, 0), 64);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(in + 6), 5), QByteArray("\x04"
                                                                         "2.9m",
                                                                         5));
    QCOMPARE(access.readTimeout(handle, in, 64, 0), 0);
    QVERIFY(twin->receivedReports().isEmpty());

    // Handles opened earlier fail from here on, and the reader leaves the list. Opening "AAA" then
    // reaches the twin, which was hidden behind the first reader with that serial number.
    first->unplug();
    QCOMPARE(access.readTimeout(handle, in, 64, 0), -1);
    QCOMPARE(access.write(handle, in, 64), -1);
    QCOMPARE(access.enumerate(0x0483, 0xA26A).size(), 3);
    QCOMPARE(access.readerOf(access.open(0x0483, 0xA26A, "AAA")), twin);

    access.close(handle);
    QCOMPARE(access.readTimeout(handle, in, 64, 0), -1);
    // Three opens succeeded and one handle was closed. Unplugging closes none, and the refused
    // opens do not count.
    QCOMPARE(access.openHandles(), 2);
}

void TestSimHid::faults_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QList<int>>("codes");
    // Per command: the read on which its reply came (1 = the first read after
    // the write), 0 = none within 20 reads, -1 = the read failed.
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<int>("foreign"); // reports with another id read meanwhile

    QTest::newRow("none") << QString() << QList<int>{0x01, 0x30} << QList<int>{1, 1} << 0;
    QTest::newRow("silent after 1")
        << "silent-after=1" << QList<int>{0x01, 0x30, 0x31} << QList<int>{1, 0, 0} << 0;
    QTest::newRow("silent on led")
        << "silent-on=0x30" << QList<int>{0x01, 0x30, 0x31} << QList<int>{1, 0, 1} << 0;
    QTest::newRow("unplug after 1")
        << "unplug-after=1" << QList<int>{0x01, 0x30} << QList<int>{1, -1} << 0;
    // Eight reads come back empty, so the reply arrives on the ninth. The form "3:0x30" in the
    // next row delays that one command and leaves the version reply on read 1.
    QTest::newRow("late 8 ticks") << "late-ticks=8" << QList<int>{0x01, 0x30} << QList<int>{9, 9}
                                  << 0;
    QTest::newRow("late led only")
        << "late-ticks=3:0x30" << QList<int>{0x01, 0x30} << QList<int>{1, 4} << 0;
    // Two foreign reports come before each reply, which moves it to the third read; two commands
    // make four foreign reports.
    QTest::newRow("foreign reports")
        << "foreign-reports=2" << QList<int>{0x01, 0x30} << QList<int>{3, 3} << 4;
}

void TestSimHid::faults()
{
    QFETCH(QString, form);
    QFETCH(QList<int>, codes);
    QFETCH(QList<int>, ticks);
    QFETCH(int, foreign);

    SimulatedHidAccess access;
    SimulatedHidReader *reader = access.addReader("2.9m", "S1");
    QString error;
    if (!form.isEmpty())
        QVERIFY2(reader->faults().apply(form, ReaderTransport::Hid, &error), qPrintable(error));
    HidHandle *handle = access.open(0x0483, 0xA26A, "S1");
    QVERIFY(handle);

    QList<int> seen;
    int foreignSeen = 0;
    for (const int code : codes) {
        const QByteArray out = report(quint8(code));
        access.write(handle, reinterpret_cast<const unsigned char *>(out.constData()), 64);
        int result = 0;
        // Stops at the first reply or failed read. A silent command uses up all 20 reads and
        // leaves the result at 0, the value the table expects for it.
        for (int tick = 1; tick <= 20 && result == 0; ++tick) {
            unsigned char in[64];
            const int count = access.readTimeout(handle, in, 64, 0);
            if (count < 0)
                result = -1;
            else if (count > 0 && in[0] == 0x02 && in[1] == code)
                result = tick;
            else if (count > 0)
                ++foreignSeen;
        }
        seen.append(result);
    }
    QCOMPARE(seen, ticks);
    QCOMPARE(foreignSeen, foreign);
}

void TestSimHid::logsTraffic()
{
    SimulatedHidReader reader("2.9m", "S1", "p1");
    QByteArray odd = report(0x30, bytes({1}));
    // With another report id the report is logged as received, but it is not taken as a command
    // and gets no reply. The LED report after it is therefore the one command and the one reply in
    // the log.
    odd[0] = 0x05;
    // The 0xEE bytes behind the value do not disturb the command, and the log keeps them, since it
    // holds whole reports.
    const QByteArray led = report(0x30, bytes({2, 0xEE, 0xEE}));
    exchange(&reader, odd, 3);
    exchange(&reader, led);
    QCOMPARE(reader.receivedReports(), QList<QByteArray>({odd, led}));
    QCOMPARE(reader.receivedCommands(), QList<quint8>({0x30}));
    QCOMPARE(reader.sentReports().size(), 1);
    QVERIFY(reader.model().settings().led == false);
    reader.clearLog();
    QVERIFY(reader.receivedReports().isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSimHid)
#include "tst_simhid.moc"
