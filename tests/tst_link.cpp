// Opening a reader and supervising the link: lost readers, silent readers and
// the reply deadlines of both transports.
#include "core/readerid.h"
#include "fixtures/dialogcatcher.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedportprovider.h"
#include "ui/tavrixconfig.h"

#include <QAction>
#include <QSerialPort>
#include <QStatusBar>
#include <QtTest>

namespace
{
constexpr quint8 versionCode = 0x01;
constexpr int quitDeadlineMs = 10000;

// The one-second reply timer of the CDC-AT link.
QTimer *replyTimerOf(TAVRIXConfig &window)
{
    const auto timers =
        window.session()->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers) {
        if (timer->isSingleShot() && timer->interval() == 1000)
            return timer;
    }
    return nullptr;
}
} // namespace

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    void hidOpenStartsRead();
    void hidUnpluggedWhileOpen_data();
    void hidUnpluggedWhileOpen();
    void hidReplyDeadline_data();
    void hidReplyDeadline();
    void hidReaderWithoutSerialListedButRefused();
    void hidOpenFailure();

    void cdcOpenStartsRead();
    void cdcUnpluggedWhileOpen();
    void cdcSilentReader();
    void cdcSecondCommandKeepsDeadline();
    void cdcFailedOpenShowsNoDisconnectBox_data();
    void cdcFailedOpenShowsNoDisconnectBox();
};

void TestLink::hidOpenStartsRead()
{
    SimulatedHidAccess access;
    SimulatedHidReader *reader = access.addReader(QStringLiteral("2.9m"), QStringLiteral("A1B2C3"));
    TAVRIXConfig window;
    window.setHidAccess(&access);
    DialogCatcher catcher;

    QVERIFY(window.connectReader(ReaderId::hid(QStringLiteral("A1B2C3"), "sim-hid-1")));
    QCOMPARE(window.transportKind(), 0);
    QCOMPARE(access.openHandles(), 1);
    // The Version query goes out at once, before any event is processed.
    QCOMPARE(reader->receivedCommands(), QList<quint8>{versionCode});
    QTRY_COMPARE(window.firmwareVersionText(), QStringLiteral("2.9m"));
    QTRY_COMPARE(window.statusBar()->currentMessage(), QStringLiteral("Config read"));
    QVERIFY2(catcher.boxes.isEmpty(), qPrintable(catcher.texts().join('|')));
}

void TestLink::hidUnpluggedWhileOpen_data()
{
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("message");
    QTest::newRow("unplugged") << false << QStringLiteral("The device has been disconnected");
    // The read fails, but the reader is still listed.
    QTest::newRow("read fails") << true << QStringLiteral("Device communication error");
}

void TestLink::hidUnpluggedWhileOpen()
{
    QFETCH(bool, attached);
    QFETCH(QString, message);
    SimulatedHidAccess access;
    SimulatedHidReader *reader = access.addReader(QStringLiteral("2.9m"), QStringLiteral("A1B2C3"));
    // Answers the Version query, then goes away while the next query waits;
    // or its reads fail from the Version query on.
    if (attached)
        reader->faults().errorHidCommand = 0x01;
    else
        reader->faults().unplugAfter = 1;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    DialogCatcher catcher;

    QVERIFY(window.connectReader(ReaderId::hid(QStringLiteral("A1B2C3"), "sim-hid-1")));
    QVERIFY(runUntilQuit(quitDeadlineMs));
    QCOMPARE(catcher.texts(), QStringList{message});
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("TAVRIX Config"));
    QCOMPARE(catcher.boxes.first().parent, &window);
    QCOMPARE(access.openHandles(), 0);

    // The query that never got its answer no longer counts: no deadline of
    // the session is left to report it as not responding.
    const auto timers =
        window.session()->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(!timers.isEmpty());
    for (const QTimer *timer : timers)
        QVERIFY(!timer->isActive());
    QCoreApplication::processEvents();
    QCOMPARE(catcher.texts(), QStringList{message});
}

void TestLink::hidReplyDeadline_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("foreignReports");
    QTest::addColumn<bool>("silent");

    // The reader has 450 ms to answer, counted from the command.
    QTest::newRow("reply at once") << 0 << 0 << false;
    QTest::newRow("reply after 400 ms") << 400 << 0 << false;
    QTest::newRow("no reply within 450 ms") << 500 << 0 << true;
    // Reports of another kind take no time of their own.
    QTest::newRow("nine foreign reports, then the reply") << 0 << 9 << false;
    QTest::newRow("foreign reports, no reply") << 500 << 3 << true;
}

void TestLink::hidReplyDeadline()
{
    QFETCH(int, lateMs);
    QFETCH(int, foreignReports);
    QFETCH(bool, silent);

    SimulatedHidAccess access;
    SimulatedHidReader *reader = access.addReader(QStringLiteral("2.9m"), QStringLiteral("A1B2C3"));
    reader->faults().lateMs = lateMs;
    reader->faults().lateHidCommand = versionCode;
    reader->faults().foreignReports = foreignReports;
    TAVRIXConfig window;
    window.setHidAccess(&access);
    DialogCatcher catcher;

    QVERIFY(window.connectReader(ReaderId::hid(QStringLiteral("A1B2C3"), "sim-hid-1")));
    if (silent) {
        QVERIFY(runUntilQuit(quitDeadlineMs));
        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("The device is not responding")});
        QCOMPARE(catcher.boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(catcher.boxes.first().title, QStringLiteral("TAVRIX Config"));
        // Nothing was taken for an answer.
        QVERIFY(window.firmwareVersionText().isEmpty());
        QCOMPARE(reader->receivedCommands(), QList<quint8>{versionCode});
    } else {
        // The answer was taken: the version is known and the next query is out.
        QTRY_COMPARE(window.firmwareVersionText(), QStringLiteral("2.9m"));
        QTRY_VERIFY(reader->receivedCommands().size() >= 2);
        QVERIFY2(catcher.boxes.isEmpty(), qPrintable(catcher.texts().join('|')));
    }
}

void TestLink::hidReaderWithoutSerialListedButRefused()
{
    SimulatedHidAccess access;
    access.addReader(QStringLiteral("2.9m"), QString());
    TAVRIXConfig window;
    window.setHidAccess(&access);
    SimulatedPortProvider none;
    window.setSerialPortProvider(&none);

    const QStringList names = window.enumerateDevices();
    QCOMPARE(names, QStringList{QStringLiteral("S/N (HID @ sim-hid-1)")});
    QVERIFY(!window.connectDevice(names.first()));
    QCOMPARE(access.openHandles(), 0);
    QCOMPARE(window.transportKind(), -1);
}

void TestLink::hidOpenFailure()
{
    SimulatedHidAccess access;
    SimulatedHidReader *reader = access.addReader(QStringLiteral("2.9m"), QStringLiteral("A1B2C3"));
    TAVRIXConfig window;
    window.setHidAccess(&access);
    SimulatedPortProvider none;
    window.setSerialPortProvider(&none);
    DialogCatcher catcher;

    // Listed a moment ago, gone now.
    const QStringList names = window.enumerateDevices();
    QCOMPARE(names, QStringList{QStringLiteral("A1B2C3 (HID @ sim-hid-1)")});
    reader->unplug();
    QVERIFY(!window.connectDevice(names.first()));
    QCOMPARE(access.openHandles(), 0);
    QCOMPARE(window.transportKind(), -1);
    QVERIFY(reader->receivedReports().isEmpty());
    QVERIFY(catcher.boxes.isEmpty());
}

void TestLink::cdcOpenStartsRead()
{
    SimulatedAtReader reader(QStringLiteral("3.0e"), QStringLiteral("C0FFEE"));
    QVERIFY2(reader.isServing(), qPrintable(reader.errorString()));
    TAVRIXConfig window;
    DialogCatcher catcher;

    QVERIFY(window.connectReader(ReaderId::port(reader.portName(), reader.serialNumber())));
    QCOMPARE(window.transportKind(), 1);
    QVERIFY(window.serialPort()->isOpen());
    QCOMPARE(window.serialPort()->baudRate(QSerialPort::Input), 115200);
    QCOMPARE(window.serialPort()->baudRate(QSerialPort::Output), 115200);
    QTRY_VERIFY(reader.receivedFrames().size() >= 2);
    // The hang-up goes out first, straight, then the Read's identification.
    QCOMPARE(reader.receivedFrames().at(0), QByteArray("ATH\r"));
    QCOMPARE(reader.receivedFrames().at(1), QByteArray("ATI\r"));
    QTRY_COMPARE(window.firmwareVersionText(), QStringLiteral("3.0e"));
    QVERIFY2(catcher.boxes.isEmpty(), qPrintable(catcher.texts().join('|')));
}

void TestLink::cdcUnpluggedWhileOpen()
{
    SimulatedAtReader reader(QStringLiteral("3.0e"), QStringLiteral("C0FFEE"));
    QVERIFY2(reader.isServing(), qPrintable(reader.errorString()));
    // Answers the hang-up, then goes away on the identification.
    reader.faults().unplugAfter = 1;
    TAVRIXConfig window;
    DialogCatcher catcher;

    QVERIFY(window.connectReader(ReaderId::port(reader.portName(), reader.serialNumber())));
    QVERIFY(runUntilQuit(quitDeadlineMs));
    QVERIFY(reader.isUnplugged());
    QCOMPARE(catcher.texts(), QStringList{QStringLiteral("The device has been disconnected")});
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("TAVRIX Config"));
    QCOMPARE(catcher.boxes.first().parent, &window);
    QVERIFY(!window.serialPort()->isOpen());
    // The unanswered identification no longer counts.
    QTimer *replyTimer = replyTimerOf(window);
    QVERIFY(replyTimer);
    QVERIFY(!replyTimer->isActive());
}

void TestLink::cdcSilentReader()
{
    SimulatedAtReader reader(QStringLiteral("3.0e"), QStringLiteral("C0FFEE"));
    QVERIFY2(reader.isServing(), qPrintable(reader.errorString()));
    // Not even the hang-up is answered: an "OK" to it would stop the clock.
    reader.faults().silentAfter = 0;
    TAVRIXConfig window;
    DialogCatcher catcher;

    QVERIFY(window.connectReader(ReaderId::port(reader.portName(), reader.serialNumber())));
    QVERIFY(runUntilQuit(quitDeadlineMs));
    QCOMPARE(catcher.texts(), QStringList{QStringLiteral("The device is not responding")});
    QCOMPARE(reader.receivedCommands(), (QStringList{QStringLiteral("H"), QStringLiteral("I")}));
}

void TestLink::cdcSecondCommandKeepsDeadline()
{
    SimulatedAtReader reader(QStringLiteral("3.0e"), QStringLiteral("C0FFEE"));
    QVERIFY2(reader.isServing(), qPrintable(reader.errorString()));
    // Not even the hang-up is answered: an "OK" to it would stop the clock.
    reader.faults().silentAfter = 0;
    TAVRIXConfig window;
    DialogCatcher catcher;
    QTimer *replyTimer = replyTimerOf(window);
    QVERIFY(replyTimer);
    QAction *read = window.findChild<QAction *>(QStringLiteral("actionRead"));
    QVERIFY(read);

    QVERIFY(window.connectReader(ReaderId::port(reader.portName(), reader.serialNumber())));
    QVERIFY(replyTimer->isActive());
    // Part of the second has gone by when the next command is sent.
    QTRY_VERIFY(replyTimer->remainingTime() < 700);
    const int remaining = replyTimer->remainingTime();
    // The new Read waits for the answer still due, within the same second.
    read->trigger();
    QVERIFY(replyTimer->isActive());
    QVERIFY(replyTimer->remainingTime() <= remaining);
    QCOMPARE(reader.receivedCommands().size(), 2);
    // No answer came: the new Read starts over with a second of its own.
    QTRY_COMPARE(reader.receivedCommands().size(), 3);
    QCOMPARE(reader.receivedCommands().last(), QStringLiteral("I"));
    QVERIFY(replyTimer->isActive());

    QVERIFY(runUntilQuit(quitDeadlineMs));
    QCOMPARE(catcher.texts(), QStringList{QStringLiteral("The device is not responding")});
}

void TestLink::cdcFailedOpenShowsNoDisconnectBox_data()
{
    QTest::addColumn<bool>("inUse");
    QTest::newRow("missing port") << false;
    QTest::newRow("port in use") << true;
}

void TestLink::cdcFailedOpenShowsNoDisconnectBox()
{
    QFETCH(bool, inUse);
    SimulatedAtReader reader(QStringLiteral("3.0e"), QStringLiteral("C0FFEE"));
    QVERIFY2(reader.isServing(), qPrintable(reader.errorString()));
    QString port = reader.portName();
    QSerialPort other;
    if (inUse) {
        other.setPortName(port);
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    } else {
        port = QDir(QDir::tempPath()).filePath(QStringLiteral("tavrix-no-such-port"));
        QVERIFY(!QFile::exists(port));
    }
    TAVRIXConfig window;
    DialogCatcher catcher;
    QSignalSpy errors(window.serialPort(), &QSerialPort::errorOccurred);

    QVERIFY(!window.connectReader(ReaderId::port(port, QString())));
    QVERIFY(!window.serialPort()->isOpen());
    QCOMPARE(window.transportKind(), -1);
    QVERIFY(reader.receivedFrames().isEmpty());
    QCoreApplication::processEvents();
    // The open's own error is kept from the link supervision.
    QCOMPARE(errors.count(), 0);
    QVERIFY(catcher.boxes.isEmpty());
    // The window stays usable for another attempt.
    if (inUse)
        other.close();
    else
        port = reader.portName();
    QVERIFY(window.connectReader(ReaderId::port(port, QString())));
    QTRY_VERIFY(!reader.receivedFrames().isEmpty());
    QCOMPARE(reader.receivedFrames().first(), QByteArray("ATH\r"));
    QVERIFY2(catcher.boxes.isEmpty(), qPrintable(catcher.texts().join('|')));
}

QTEST_MAIN(TestLink)
#include "tst_link.moc"
