// The simulated reader's CDC-AT side: the command set, the pseudo-terminal
// with a real QSerialPort on the other end, the faults, the port listing, the
// reader set of the demo mode and the tavrix-sim tool.

#include "sim/atpersonality.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedportprovider.h"
#include "sim/simulatedreaderset.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace
{
// Runs the commands, given without "AT" and CR, through one personality and returns the lines of
// the last answer joined by "|". An empty answer becomes "(silent)", as does an empty list of
// commands. Each call makes a new personality, so what carries over from one call to the next is
// the model's state.
QByteArray answerOf(FirmwareModel *model, const QStringList &commands)
{
    AtPersonality personality(model);
    QList<QByteArray> lines;
    for (const QString &command : commands)
        lines = personality.answer(command);
    return lines.isEmpty() ? QByteArray("(silent)") : QByteArrayList(lines).join('|');
}

// Returns false when the port can't be opened, and the reason is then in the port's errorString().
bool openPort(QSerialPort *port, const QString &name)
{
    port->setPortName(name);
    port->setBaudRate(115200);
    return port->open(QIODevice::ReadWrite);
}

// Reads from the port until it holds `ending` or five seconds pass.
QByteArray readUntil(QSerialPort *port, const QByteArray &ending)
{
    // The ending has to be the last bytes read at the moment of the check. If more bytes arrive in
    // the same read, the loop goes on until the deadline. A caller that expects several answers
    // therefore passes an ending that first occurs after the last of them.
    QByteArray data;
    QDeadlineTimer deadline(5000);
    while (!data.endsWith(ending) && !deadline.hasExpired()) {
        // Waiting in slices of 50 ms gives the simulated reader its turn in between.
        if (port->bytesAvailable() || port->waitForReadyRead(50))
            data += port->readAll();
        // The simulated reader lives in this thread, so it takes in frames and sends answers only
        // while events are processed. Without this call the loop would wait for an answer nobody
        // is producing.
        QCoreApplication::processEvents();
    }
    // After a timeout the bytes read so far are returned, so the caller's comparison fails and
    // shows how far the answer got.
    return data;
}
} // namespace

// The slots share no state: each builds its own model, reader, set or process, so one can be run
// alone or moved. A slot ending in _data fills the rows for the slot it is named after.
class TestSimAt : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void plusPSaves();
    void unparseableVersionHasNoVersionLine();
    void identifiesOverSerialPort();
    void cutsFramesAtCr();
    void faults_data();
    void faults();
    void lateAnswerWaits();
    void heldAnswerWaitsForRelease();
    void unplugErrorsThePort();
    void reportsCards();
    void listsPorts();
    void parsesSpecs_data();
    void parsesSpecs();
    void readerSetBuildsReaders();
    void readerSetKeepsStateInFile_data();
    void readerSetKeepsStateInFile();
    void toolServesAndStops();
    void toolPlugsInAndOut();
};

// A row that sets and then queries shows that the value was stored, since the setter's own answer
// is not compared. A row with a single command looks at that command's answer or at a default.
void TestSimAt::answers_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("commands"); // the answer to the last one is compared
    QTest::addColumn<QByteArray>("expected");  // lines joined by "|"

    // The first line of a +K? answer while key A still has its default, 12 digits of F. The rows
    // below reuse it wherever key A is left alone.
    const QString keyA = "+A" + QString(12, 'F');
    QTest::newRow("identify") << "2.9m" << QStringList{"I"}
                              << QByteArray("TAVRIX RFID reader 2.9m|S/N: A1B2C3|OK");
    QTest::newRow("H") << "2.9m" << QStringList{"H"} << QByteArray("OK");
    QTest::newRow("em query") << "2.9m" << QStringList{"+m?"} << QByteArray("+m1|OK");
    QTest::newRow("hf off") << "2.9m" << QStringList{"+h0", "+h?"} << QByteArray("+h0|OK");
    QTest::newRow("front end missing") << "2.9n" << QStringList{"+m?"} << QByteArray("ERROR");
    QTest::newRow("led off") << "2.9m" << QStringList{"+L0", "+L?"} << QByteArray("+L0|OK");
    QTest::newRow("led missing") << "2.8m" << QStringList{"+L1"} << QByteArray("ERROR");
    QTest::newRow("buzzer") << "2.8e" << QStringList{"+Z?"} << QByteArray("+Z1|OK");
    QTest::newRow("gain 40") << "2.9m" << QStringList{"+G=40", "+G?"} << QByteArray("+G=40|OK");
    QTest::newRow("gain 49") << "2.9m" << QStringList{"+G=49"} << QByteArray("ERROR");
    QTest::newRow("gain missing") << "3.0e" << QStringList{"+G?"} << QByteArray("ERROR");
    QTest::newRow("interval") << "2.9m" << QStringList{"+T0", "+T?"} << QByteArray("+T0|OK");
    // 65536 is one more than 16 bits hold. Cut down to 16 bits it would become 0, which the row
    // above shows to be a valid interval, so the command has to be refused rather than shortened.
    QTest::newRow("interval too big") << "2.9m" << QStringList{"+T65536"} << QByteArray("ERROR");
    QTest::newRow("scan manual") << "2.9m" << QStringList{"+SCAN0", "+SCAN?"}
                                 << QByteArray("+SCAN=0|OK");
    QTest::newRow("scan default") << "2.9m" << QStringList{"+SCAN?"} << QByteArray("+SCAN=2|OK");
    // Scan mode is set without "=", although its answer has one. Gain, interface and format are
    // set with it.
    QTest::newRow("scan set with =") << "2.9m" << QStringList{"+SCAN=0"} << QByteArray("ERROR");
    QTest::newRow("keyboard blocked")
        << "2.9m" << QStringList{"+H0", "+H?"} << QByteArray("+H0|OK");
    QTest::newRow("keyboard missing") << "3.0e" << QStringList{"+H?"} << QByteArray("ERROR");
    QTest::newRow("interface cdc")
        << "3.0e" << QStringList{"+IF=C", "+IF?"} << QByteArray("+IF=C|OK");
    QTest::newRow("interface missing") << "2.9m" << QStringList{"+IF?"} << QByteArray("ERROR");
    // The question mark inside the value must not turn the command into a query: a query is
    // recognised by its whole form, not by containing "?".
    QTest::newRow("format") << "2.9m" << QStringList{"+F=%U?x", "+F?"} << QByteArray("+F=%U?x|OK");
    // On 2.9m a format of 58 characters is accepted and one of 59 refused. 1.0F has a lower limit
    // and refuses 33 already.
    QTest::newRow("format 58") << "2.9m" << QStringList{"+F=" + QString(58, 'a')}
                               << QByteArray("OK");
    QTest::newRow("format 59") << "2.9m" << QStringList{"+F=" + QString(59, 'a')}
                               << QByteArray("ERROR");
    QTest::newRow("format 33 on 1.0F")
        << "1.0F" << QStringList{"+F=" + QString(33, 'a')} << QByteArray("ERROR");
    // The version decides which keys +K? lists: 2.9m answers with keys of 12, 8 and 32 digits,
    // 2.8m leaves out the last and 1.0F has the first alone.
    QTest::newRow("keys 2.9m")
        << "2.9m" << QStringList{"+K?"}
        << (keyA + "|+U" + QString(8, 'F') + "|+X" + QString(32, 'F') + "|OK").toLatin1();
    QTest::newRow("keys 2.8m") << "2.8m" << QStringList{"+K?"}
                               << (keyA + "|+U" + QString(8, 'F') + "|OK").toLatin1();
    QTest::newRow("keys 1.0F") << "1.0F" << QStringList{"+K?"} << (keyA + "|OK").toLatin1();
    // Digits typed in lower case come back in upper case, and the +B line takes the place of the
    // +A line instead of joining it.
    QTest::newRow("key B") << "1.0F" << QStringList{"+KB0a1b2c3d4e5f", "+K?"}
                           << QByteArray("+B0A1B2C3D4E5F|OK");
    // Ten digits are one byte short of the 12 a key needs. The key is refused, not padded.
    QTest::newRow("key too short") << "2.9m" << QStringList{"+KA0A1B2C3D4E"} << QByteArray("ERROR");
    QTest::newRow("ulev key missing")
        << "1.0F" << QStringList{"+KU01020304"} << QByteArray("ERROR");
    QTest::newRow("plus key")
        << "2.9m" << QStringList{"+KX" + QString(32, '7'), "+K?"}
        << (keyA + "|+U" + QString(8, 'F') + "|+X" + QString(32, '7') + "|OK").toLatin1();
    QTest::newRow("unknown") << "2.9m" << QStringList{"+Q?"} << QByteArray("ERROR");
    // +X gets no answer at all, not even OK, and the next row shows that the reader stays silent
    // to the commands after it.
    QTest::newRow("upgrade") << "2.9m" << QStringList{"+X"} << QByteArray("(silent)");
    QTest::newRow("after upgrade") << "2.9m" << QStringList{"+X", "I"} << QByteArray("(silent)");
}

void TestSimAt::answers()
{
    QFETCH(QString, version);
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, expected);
    // A new model for each row, so every row starts from the defaults of its version.
    FirmwareModel model(version, "A1B2C3", ReaderTransport::CdcAt);
    QCOMPARE(answerOf(&model, commands), expected);
}

// A setter changes the working settings alone, and +P copies them to the saved ones. The gain
// stays 30 in the saved settings until then, although the reader already works with 40.
void TestSimAt::plusPSaves()
{
    FirmwareModel model("2.9m", "A1B2C3", ReaderTransport::CdcAt);
    answerOf(&model, {"+G=40"});
    QCOMPARE(model.savedSettings().gain, 30);
    QCOMPARE(answerOf(&model, {"+P"}), QByteArray("OK"));
    QCOMPARE(model.savedSettings().gain, 40);
    // A count of one shows that +P saved and that +G=40 did not save by itself.
    QCOMPARE(model.saveCount(), 1);
}

void TestSimAt::unparseableVersionHasNoVersionLine()
{
    FirmwareModel model("1.2X", "A1B2C3", ReaderTransport::CdcAt);
    // Over CDC-AT a text that doesn't parse leaves the version null, and the front ends and
    // options that depend on it follow from that.
    QVERIFY(model.version().isNull());
    QVersionNumber version;
    QString text;
    QVERIFY(!parseAtVersionLine(QString::fromLatin1(AtPersonality(&model).versionLine()), &version,
                                &text));
    // The empty version has the 13.56 MHz front end, LED and buzzer only.
    QCOMPARE(answerOf(&model, {"+L?"}), QByteArray("+L1|OK"));
    QCOMPARE(answerOf(&model, {"+m?"}), QByteArray("ERROR"));
    // Over HID the same text counts as 1.0.
    QCOMPARE(FirmwareModel("1.2X", "S", ReaderTransport::Hid).version(), QVersionNumber(1, 2, 0));
    // A text that holds no number falls back to defaultVersion, while "1.2X" above still gives
    // 1.2.0.
    QCOMPARE(FirmwareModel("beta", "S", ReaderTransport::Hid).version(), defaultVersion);
}

void TestSimAt::identifiesOverSerialPort()
{
    SimulatedAtReader reader("2.9m", "A1B2C3");
    QVERIFY2(reader.isServing(), qPrintable(reader.errorString()));
    QVERIFY(reader.portName().startsWith("/dev/"));
    QSerialPort port;
    QVERIFY2(openPort(&port, reader.portName()), qPrintable(port.errorString()));
    port.write("ATI\r");
    QCOMPARE(readUntil(&port, "OK\r\n"),
             QByteArray("TAVRIX RFID reader 2.9m\r\nS/N: A1B2C3\r\nOK\r\n"));
    // Frames are recorded as received, with "AT" and the CR. Commands are recorded with both
    // removed.
    QCOMPARE(reader.receivedFrames(), QList<QByteArray>({"ATI\r"}));
    QCOMPARE(reader.receivedCommands(), QStringList({"I"}));

    // The port can be closed and opened again.
    port.close();
    // Closing the port hangs up the terminal's only user. The reader has to live through that and
    // go on serving under the same path.
    QVERIFY(openPort(&port, reader.portName()));
    port.write("AT+G?\r");
    QCOMPARE(readUntil(&port, "OK\r\n"), QByteArray("+G=30\r\nOK\r\n"));
}

// Cuts the byte stream into frames at each CR, wherever the writes happen to begin and end. An LF
// after a CR lands at the front of the next frame and does no harm there, and a CR by itself is a
// frame without an answer.
void TestSimAt::cutsFramesAtCr()
{
    SimulatedAtReader reader("2.9m", "A1B2C3");
    QSerialPort port;
    QVERIFY(openPort(&port, reader.portName()));
    port.write("AT+L");
    // Pushes the first half of the frame out on its own, so that "AT+L" can reach the reader
    // before the "0" and the CR that complete it.
    port.flush();
    port.write("0\r\nAT+L?\r\r"
               "foo\r");
    // The wait is for ERROR because OK comes twice before it. ERROR answers "foo", which is
    // recorded as a frame but not as a command, since it doesn't start with AT.
    QCOMPARE(readUntil(&port, "ERROR\r\n"), QByteArray("OK\r\n+L0\r\nOK\r\nERROR\r\n"));
    QCOMPARE(reader.receivedFrames(), QList<QByteArray>({"AT+L0\r", "\nAT+L?\r", "\r", "foo\r"}));
    QCOMPARE(reader.receivedCommands(), QStringList({"+L0", "+L?"}));
}

// The form is the same text that tavrix-sim takes after --fault. Most rows put a normal command
// beside the faulty one, to show that the fault strikes where it should and nowhere else.
void TestSimAt::faults_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QByteArray>("sent"); // everything the reader sent

    QTest::newRow("error on gain") << "error-on=+G?" << QStringList{"H", "+G?", "+T?"}
                                   << QByteArray("OK\r\nERROR\r\n+T250\r\nOK\r\n");
    QTest::newRow("silent on keys")
        << "silent-on=+K?" << QStringList{"+K?", "H"} << QByteArray("OK\r\n");
    QTest::newRow("silent after 1")
        << "silent-after=1" << QStringList{"H", "I", "H"} << QByteArray("OK\r\n");
    // Noise is a line of its own ahead of the answer. With no command named it comes before H,
    // while in the next row ":+T?" limits it to that command.
    QTest::newRow("noise") << "noise=0012345678" << QStringList{"H"}
                           << QByteArray("0012345678\r\nOK\r\n");
    QTest::newRow("noise on one") << "noise=junk:+T?" << QStringList{"H", "+T?"}
                                  << QByteArray("OK\r\njunk\r\n+T250\r\nOK\r\n");
    // The endless answer has neither a line end nor an OK, so a client that waits for either has
    // to give up by itself.
    QTest::newRow("endless") << "endless-on=+F?" << QStringList{"H", "+F?"}
                             << QByteArray("OK\r\n0012345678");
}

void TestSimAt::faults()
{
    QFETCH(QString, form);
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, sent);

    SimulatedAtReader reader("2.9m", "A1B2C3");
    QString error;
    // The fault is in place before the port is opened, so it already holds for the first frame.
    QVERIFY2(reader.faults().apply(form, ReaderTransport::CdcAt, &error), qPrintable(error));
    QSerialPort port;
    QVERIFY(openPort(&port, reader.portName()));
    QByteArray frames;
    for (const QString &command : commands)
        frames += "AT" + command.toLatin1() + "\r";
    port.write(frames);
    // Commands without an answer are recorded too. Waiting for all of them first makes sure that a
    // missing answer is really missing and not just still to come.
    QTRY_COMPARE(reader.receivedCommands(), commands);
    QTRY_COMPARE(reader.sentBytes(), sent);
    // The whole expected text serves as the ending, which works because every row expects at least
    // one byte. An empty ending would match at once and prove nothing.
    QCOMPARE(readUntil(&port, sent), sent);
}

// Delays the answer to the second of three commands by 150 ms. The third command's OK must wait
// behind it, as a client matches answers to commands by their order alone.
void TestSimAt::lateAnswerWaits()
{
    SimulatedAtReader reader("2.9m", "A1B2C3");
    QString error;
    QVERIFY2(reader.faults().apply("late-ms=150:+Z?", ReaderTransport::CdcAt, &error),
             qPrintable(error));
    // Looked at right after the frame has been handled, before any timer runs.
    QByteArray sentWhenReceived;
    // The queued connection runs the lambda from the event loop, once the reader has finished with
    // the frame. A direct call would look at sentBytes() while the frame is still being handled,
    // when an answer sent too early might not be there yet.
    connect(
        &reader, &SimulatedAtReader::commandReceived, this,
        [&](const QString &command) {
            if (command == "+Z?")
                sentWhenReceived = reader.sentBytes();
        },
        Qt::QueuedConnection);
    QSerialPort port;
    QVERIFY(openPort(&port, reader.portName()));
    port.write("ATH\rAT+Z?\rATH\r");
    QCOMPARE(readUntil(&port, "+Z1\r\nOK\r\nOK\r\n"), QByteArray("OK\r\n+Z1\r\nOK\r\nOK\r\n"));
    // At that moment the bytes sent are the first ATH's OK and nothing of the +Z? answer.
    QCOMPARE(sentWhenReceived, QByteArray("OK\r\n"));
}

// Held from a command on, its answer and everything after it (a later
// command's answer, a card) wait until released, however long that is, and
// then come in order.
void TestSimAt::heldAnswerWaitsForRelease()
{
    SimulatedAtReader reader("2.9m", "A1B2C3");
    reader.holdRepliesFrom("+Z?");
    QSerialPort port;
    QVERIFY(openPort(&port, reader.portName()));
    QSignalSpy received(&reader, &SimulatedAtReader::commandReceived);
    port.write("ATH\rAT+Z?\rATH\r");
    QCOMPARE(readUntil(&port, "OK\r\n"), QByteArray("OK\r\n"));
    // Holding back replies doesn't stop the reader from receiving: all three commands arrive
    // although one is answered.
    QTRY_COMPARE(received.count(), 3);
    reader.sendLine("0000000042");
    QCoreApplication::processEvents();
    QCOMPARE(reader.sentBytes(), QByteArray("OK\r\n"));
    // Nothing may reach the port either, so this passes when 50 ms go by without a byte.
    QVERIFY(!port.waitForReadyRead(50));

    // There are two things to undo: the command that starts a hold, and the hold already in force.
    // With the command left in place, the AT+Z? further down would be held again.
    reader.holdRepliesFrom(QString());
    reader.holdReplies(false);
    QCOMPARE(readUntil(&port, "0000000042\r\n"), QByteArray("+Z1\r\nOK\r\nOK\r\n0000000042\r\n"));
    // Released, the command no longer holds.
    port.write("AT+Z?\r");
    QCOMPARE(readUntil(&port, "OK\r\n"), QByteArray("+Z1\r\nOK\r\n"));
}

// With unplugAfter at 1 the reader answers ATH and is pulled out at ATI, which gets no answer. The
// open port has to report an error, as it does when a real device goes away.
void TestSimAt::unplugErrorsThePort()
{
    SimulatedAtReader reader("2.9m", "A1B2C3");
    reader.faults().unplugAfter = 1;
    SimulatedPortProvider ports;
    // The provider is handed a pointer to the reader, which is declared first and so is destroyed
    // after it.
    ports.addReader(&reader);
    QSerialPort port;
    QVERIFY(openPort(&port, reader.portName()));
    QList<QSerialPort::SerialPortError> errors;
    connect(&port, &QSerialPort::errorOccurred, this,
            [&errors](QSerialPort::SerialPortError e) { errors.append(e); });
    QSignalSpy unplugged(&reader, &SimulatedAtReader::unplugged);
    port.write("ATH\rATI\r");
    QTRY_COMPARE(unplugged.count(), 1);
    QVERIFY(reader.isUnplugged());
    QCOMPARE(reader.sentBytes(), QByteArray("OK\r\n"));
    // The hang-up can show as either error, depending on which operation of the port notices it
    // first.
    QTRY_VERIFY(errors.contains(QSerialPort::ResourceError) ||
                errors.contains(QSerialPort::ReadError));
    // The reader was not taken out of the provider. Being unplugged is enough to drop it from the
    // list.
    QVERIFY(ports.availablePorts().isEmpty());
}

void TestSimAt::reportsCards()
{
    SimulatedAtReader reader("2.9m", "A1B2C3");
    QSerialPort port;
    QVERIFY(openPort(&port, reader.portName()));
    reader.sendLine("0000000042");
    QCOMPARE(readUntil(&port, "\r\n"), QByteArray("0000000042\r\n"));
    // Every 20 ms the reader now reports a card by itself, each number one higher than the last:
    // 0012345678, then 0012345679. An interval of 0 stops it.
    reader.setScanInterval(20);
    QCOMPARE(readUntil(&port, "0012345679\r\n"), QByteArray("0012345678\r\n0012345679\r\n"));
    reader.setScanInterval(0);
}

void TestSimAt::listsPorts()
{
    SimulatedAtReader first("3.0e", "SER1");
    SimulatedAtReader second("2.9m", "");
    SimulatedPortProvider ports;
    // An ordinary port with the same identifiers as a simulated reader, next to one below that has
    // none. Both have to pass through the provider unchanged.
    SerialPortEntry com1;
    com1.portName = "COM1";
    com1.hasVendorIdentifier = com1.hasProductIdentifier = true;
    com1.vendorIdentifier = 0x0483;
    com1.productIdentifier = 0xA26A;
    SerialPortEntry bare;
    bare.portName = "ttyS0";
    ports.addPort(com1);
    ports.addReader(&first);
    ports.addPort(bare);
    ports.addReader(&second);

    // Ports and readers come out in the order they were added, whatever their kind.
    const QList<SerialPortEntry> list = ports.availablePorts();
    QCOMPARE(list.size(), 4);
    QCOMPARE(list[0].portName, QString("COM1"));
    QCOMPARE(list[1].portName, first.portName());
    QCOMPARE(list[1].serialNumber, QString("SER1"));
    QCOMPARE(list[1].vendorIdentifier, quint16(0x0483));
    QCOMPARE(list[1].productIdentifier, quint16(0xA26A));
    QVERIFY(list[1].hasVendorIdentifier && list[1].hasProductIdentifier);
    QCOMPARE(list[2].portName, QString("ttyS0"));
    QVERIFY(!list[2].hasVendorIdentifier);
    // A reader without a serial number is listed with an empty one; nothing is made up for it
    // here.
    QCOMPARE(list[3].serialNumber, QString());
    QVERIFY(list[3].portName != list[1].portName);
}

// A spec is transport:version, then optionally :serial, then options after commas. Rows that are
// not valid fill the last three columns with placeholders, because parsesSpecs returns before it
// looks at them.
void TestSimAt::parsesSpecs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("serial");

    QTest::newRow("hid") << "hid:2.9m" << true << int(ReaderTransport::Hid) << "2.9m"
                         << "";
    QTest::newRow("cdc with serial")
        << "cdc:3.0e:A1B2C3" << true << int(ReaderTransport::CdcAt) << "3.0e"
        << "A1B2C3";
    // The parser doesn't judge the version text beyond its being there and not too long, so
    // readers with odd versions can be simulated.
    QTest::newRow("any version text")
        << "hid:beta 7" << true << int(ReaderTransport::Hid) << "beta 7"
        << "";
    QTest::newRow("no version") << "hid" << false << 0 << ""
                                << "";
    QTest::newRow("empty version") << "cdc::X" << false << 0 << ""
                                   << "";
    QTest::newRow("unknown transport") << "usb:2.9m" << false << 0 << ""
                                       << "";
    QTest::newRow("upper-case transport") << "HID:2.9m" << false << 0 << ""
                                          << "";
    // Leaving the serial number out is fine, but a colon with nothing after it is refused.
    QTest::newRow("empty serial") << "hid:2.9m:" << false << 0 << ""
                                  << "";
    QTest::newRow("too many parts") << "hid:2.9m:A:B" << false << 0 << ""
                                    << "";
    QTest::newRow("version too long") << "hid:" + QString(58, '1') << false << 0 << ""
                                      << "";
    // The options are split off at the comma, so the serial number is S1 and not the rest of the
    // text.
    QTest::newRow("state file") << "cdc:2.9m:S1,state=/tmp/s1.json" << true
                                << int(ReaderTransport::CdcAt) << "2.9m"
                                << "S1";
    QTest::newRow("state without a file") << "hid:2.9m,state=" << false << 0 << ""
                                          << "";
    QTest::newRow("plugged in and out on time")
        << "cdc:3.0e,plug-ms=100,unplug-ms=900" << true << int(ReaderTransport::CdcAt) << "3.0e"
        << "";
    QTest::newRow("plug-ms without a count") << "hid:2.9m,plug-ms=soon" << false << 0 << ""
                                             << "";
    QTest::newRow("negative unplug-ms") << "hid:2.9m,unplug-ms=-1" << false << 0 << ""
                                        << "";
}

void TestSimAt::parsesSpecs()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, transport);
    QFETCH(QString, version);
    QFETCH(QString, serial);

    SimReaderSpec spec;
    QString error;
    QCOMPARE(SimulatedReaderSet::parseSpec(text, &spec, &error), valid);
    if (!valid) {
        // The message has to quote the spec, so that a user who gave several can tell which one
        // was refused.
        QVERIFY(error.contains(text));
        return;
    }
    QCOMPARE(int(spec.transport), transport);
    QCOMPARE(spec.versionText, version);
    QCOMPARE(spec.serialNumber, serial);
}

void TestSimAt::readerSetBuildsReaders()
{
    SimulatedReaderSet set;
    SimReaderSpec spec;
    QVERIFY(SimulatedReaderSet::parseSpec("hid:2.9m", &spec, nullptr));
    QVERIFY(set.addReader(spec));
    QVERIFY(SimulatedReaderSet::parseSpec("cdc:3.0e:A1B2C3", &spec, nullptr));
    QVERIFY(set.addReader(spec));
    QVERIFY(SimulatedReaderSet::parseSpec("cdc:1.0F", &spec, nullptr));
    QVERIFY(set.addReader(spec));
    QCOMPARE(set.count(), 3);

    const QVector<HidDeviceInfo> hid = set.hidAccess()->enumerate(0x0483, 0xA26A);
    QCOMPARE(hid.size(), 1);
    // A reader without a serial number is named after its place in the whole set, not among its
    // own kind. The first gets SIM00001 and the third SIM00003, although the second brought its
    // own.
    QCOMPARE(hid[0].serialNumber, QString("SIM00001"));
    QVERIFY(set.hidAccess()->open(0x0483, 0xA26A, "SIM00001"));

    const QList<SerialPortEntry> ports = set.serialPortProvider()->availablePorts();
    QCOMPARE(ports.size(), 2);
    QCOMPARE(ports[0].serialNumber, QString("A1B2C3"));
    QCOMPARE(ports[1].serialNumber, QString("SIM00003"));
    // atReaders() counts the serial readers alone, so index 0 is the second reader added.
    QCOMPARE(ports[0].portName, set.atReaders().at(0)->portName());
    QCOMPARE(set.atReaders().at(1)->model().versionText(), QString("1.0F"));
}

void TestSimAt::readerSetKeepsStateInFile_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("hid") << "hid:2.9m:S1";
    QTest::newRow("cdc") << "cdc:2.9m:S1";
}

// A reader with "state=FILE" starts from FILE's settings and writes them there
// at each save, so a reader of the next process has them; a file that holds
// no settings refuses the reader.
void TestSimAt::readerSetKeepsStateInFile()
{
    QFETCH(QString, reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    SimReaderSpec spec;
    QVERIFY(SimulatedReaderSet::parseSpec(reader + ",state=" + path, &spec, nullptr));
    // The set holds one reader, of either kind. The pointer leads into that reader and is valid
    // only as long as the set.
    const auto modelOf = [](SimulatedReaderSet &set) {
        return set.hidReaders().isEmpty() ? &set.atReaders().constFirst()->model()
                                          : &set.hidReaders().constFirst()->model();
    };

    // Kept outside the block because the first set and its model are gone when the second is
    // compared with it.
    ReaderSettings changed;
    {
        SimulatedReaderSet first;
        QVERIFY(first.addReader(spec));
        FirmwareModel *model = modelOf(first);
        // Adding the reader doesn't create the file; the first save does.
        QVERIFY(!QFile::exists(path));
        changed = model->settings();
        // One change of each kind: a number, a flag, bytes and a text, so each has to survive the
        // trip through the file.
        changed.gain = 40;
        changed.buzzer = false;
        changed.classicKey = QByteArray::fromHex("7A3C9E5B1D4F");
        changed.formatLine = "%U";
        model->setSettings(changed);
        model->save();
        // It holds the card keys: its owner's alone.
        QCOMPARE(QFile(path).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    SimulatedReaderSet second;
    QString error;
    QVERIFY2(second.addReader(spec, &error), qPrintable(error));
    QVERIFY(modelOf(second)->settings() == changed);
    // Settings loaded from the file count as saved as well as in use.
    QVERIFY(modelOf(second)->savedSettings() == changed);
    // Guards the test itself: if the changes equalled the defaults, the second reader would pass
    // without having read the file.
    QVERIFY(changed != FirmwareModel::defaultSettings(modelOf(second)->version()));

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Well-formed JSON with a value of the wrong kind. The message must name both the state file
    // and the field.
    file.write(R"({"gain": "forty"})");
    file.close();
    SimulatedReaderSet refused;
    QVERIFY(!refused.addReader(spec, &error));
    QVERIFY2(error.contains("state file") && error.contains("gain"), qPrintable(error));
    // A refused reader leaves nothing behind, neither in the count nor among the HID devices.
    QCOMPARE(refused.count(), 0);
    QVERIFY(refused.hidAccess()->enumerate(0, 0).isEmpty());
}

void TestSimAt::toolServesAndStops()
{
    // The tool is looked for one directory above the test's own. Where it isn't there the test is
    // skipped, not failed.
    const QString tool = QCoreApplication::applicationDirPath() + "/../tavrix-sim";
    if (!QFileInfo(tool).isExecutable())
        QSKIP("tavrix-sim is not built");
    QProcess process;
    process.start(tool, {"--version", "3.1e", "--serial", "T1", "--fault", "error-on=+G?"});
    QVERIFY(process.waitForStarted());
    // The tool's first line of output is the path of its terminal, so nothing can be opened before
    // it arrives.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
    const QString portName = QString::fromLocal8Bit(process.readLine()).trimmed();
    QSerialPort port;
    QVERIFY2(openPort(&port, portName), qPrintable(portName));
    port.write("ATI\r");
    QCOMPARE(readUntil(&port, "OK\r\n"),
             QByteArray("TAVRIX RFID reader 3.1e\r\nS/N: T1\r\nOK\r\n"));
    port.write("AT+G?\r");
    QCOMPARE(readUntil(&port, "ERROR\r\n"), QByteArray("ERROR\r\n"));
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    // SIGTERM would by default end the process as a crash. A normal exit with code 0 shows that
    // the tool catches the signal and shuts down.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray log = process.readAllStandardError();
    // The log spells CR and LF out as a backslash and a letter, which is why the backslashes are
    // doubled here.
    QVERIFY2(log.contains("<- ATI\\r") && log.contains("-> ERROR\\r\\n"), log.constData());

    QProcess bad;
    bad.start(tool, {"--version", "2.9m", "--fault", "keys-letter=Q"});
    QVERIFY(bad.waitForFinished(10000));
    // A fault that doesn't fit the reader's connection ends the tool at its start with code 2.
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("only for HID readers"));
}

void TestSimAt::toolPlugsInAndOut()
{
    const QString tool = QCoreApplication::applicationDirPath() + "/../tavrix-sim";
    if (!QFileInfo(tool).isExecutable())
        QSKIP("tavrix-sim is not built");
    QProcess process;
    QElapsedTimer clock;
    // Started before the process, so the time measured includes the tool's start-up. A slow
    // machine can only make it longer, and the lower bounds of 300 and 1500 ms hold regardless.
    clock.start();
    process.start(tool,
                  {"--version", "2.9m", "--fault", "plug-ms=300", "--fault", "unplug-ms=1500"});
    QVERIFY(process.waitForStarted());
    // The terminal and its path come at the time, not before.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
    const QString portName = QString::fromLocal8Bit(process.readLine()).trimmed();
    QSerialPort port;
    QVERIFY2(openPort(&port, portName), qPrintable(portName));
    port.write("ATI\r");
    // Without --serial the tool's reader is SIM00001. The version line in front is left out of the
    // comparison.
    QVERIFY(readUntil(&port, "OK\r\n").endsWith("S/N: SIM00001\r\nOK\r\n"));
    // Then the terminal closes under the open port; the tool runs on.
    QByteArray log;
    // The condition is evaluated again and again, and each read empties the buffer. Adding to the
    // log keeps the pieces, so a message that arrives in two parts is still found.
    QTRY_VERIFY_WITH_TIMEOUT((log += process.readAllStandardError()).contains("-- unplugged"),
                             10000);
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

// Runs with a QCoreApplication, so no display is needed. Its event loop drives the reader, the
// port and the timers.
QTEST_GUILESS_MAIN(TestSimAt)
#include "tst_simat.moc"
