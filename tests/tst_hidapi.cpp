// The program's own hidapi binding — HidapiAccess, the session's reader thread
// and the discovery's listing — over the stand-in this program is linked with
// in place of libhidapi (sim/hidapistandin.h), which waits in its reads as
// hidapi does: readers listed by vendor and product id, opened by serial
// number and by path, a Read and a Write, a failed read with the reader still
// listed and gone, closing while a read waits, and how often the thread of an
// idle reader wakes.
#include "core/readerid.h"
#include "core/settingsstore.h"
#include "device/hidapiaccess.h"
#include "device/readerdiscovery.h"
#include "device/readerlisting.h"
#include "engine/readersession.h"
#include "fixtures/eventspy.h"
#include "fixtures/replytimes.h"
#include "fixtures/waituntil.h"
#include "sim/hidapistandin.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedportprovider.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace
{
constexpr int waitMs = 10000;

HidapiStandIn::Counters counters()
{
    return HidapiStandIn::counters();
}

// Simulated readers behind the stand-in and a session on the program's own
// binding (its default HID access). The readers stay until every device the
// binding opened is closed again: a read that nobody waits for may outlive
// the session.
struct Rig {
    Rig()
    {
        HidapiStandIn::setAccess(&readers);
        HidapiStandIn::wakeOnCounts(true);
        HidapiStandIn::holdReads(false);
        HidapiStandIn::resetCounters();
        session->setReplyTimes(shortReplyTimes());
    }
    ~Rig()
    {
        session.reset();
        HidapiStandIn::holdReads(false);
        HidapiStandIn::endReads();
        waitUntil([] { return counters().openDevices == 0; }, waitMs);
        HidapiStandIn::setAccess(nullptr);
    }
    SimulatedHidReader *add(const QString &serial, const QByteArray &path = QByteArray())
    {
        return readers.addReader(QStringLiteral("2.9m"), serial, path);
    }
    static ReaderId idOf(const SimulatedHidReader *reader)
    {
        return ReaderId::hid(reader->serialNumber(), reader->path());
    }
    // Starts a Read or a Write and waits for what ends it: the outcome, or
    // "link lost: KIND".
    QString run(bool write)
    {
        finished.clear();
        if (!(write ? session->startWrite() : session->startRead()))
            return QStringLiteral("not started");
        waitUntil([this] { return !finished.isEmpty() || !lost.isEmpty(); }, waitMs);
        if (!lost.isEmpty())
            return QStringLiteral("link lost: ") + EngineEvent::kindName(lost.first().kind);
        if (finished.isEmpty())
            return QStringLiteral("no end");
        return QLatin1String(QMetaEnum::fromType<ReaderSession::Outcome>().valueToKey(
            int(finished.first().at(0).value<ReaderSession::Outcome>())));
    }

    SimulatedHidAccess readers;
    ReaderConfig config;
    ReaderConfigStore store{&config};
    std::unique_ptr<ReaderSession> session = std::make_unique<ReaderSession>(&store);
    QSignalSpy finished{session.get(), &ReaderSession::sequenceFinished};
    EventSpy lost{session.get(), EngineEvent::Face::LinkLost};
};

// A reader's answer to Identify, for a read that nobody waits for any more.
QByteArray identifyReply()
{
    QByteArray report(64, '\0');
    report[0] = 0x02;
    report[1] = 0x01;
    return report;
}
} // namespace

class TestHidapi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ReaderSession::Outcome>(); }
    void cleanup();
    void listsByVendorAndProductId_data();
    void listsByVendorAndProductId();
    void readAndWrite_data();
    void readAndWrite();
    void readFailure_data();
    void readFailure();
    void closeWhileReadWaits_data();
    void closeWhileReadWaits();
    void idleReaderWakesOnceASecondAtMost();
    void discoveryHearsReadersComeAndGo();
};

void TestHidapi::cleanup()
{
    // hidapi's device was never closed under a read that waited on it, and
    // every one was closed.
    QCOMPARE(counters().closedUnderRead, 0);
    QCOMPARE(counters().openDevices, 0);
    QCOMPARE(counters().readsWaiting, 0);
}

void TestHidapi::listsByVendorAndProductId_data()
{
    // "SERIAL", "SERIAL:VENDOR:PRODUCT" (hex) or "SERIAL:gone" (unplugged).
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("one reader") << QStringList{"A1"} << QStringList{"A1"};
    QTest::newRow("in the order listed") << QStringList{"B2", "A1"} << QStringList{"B2", "A1"};
    QTest::newRow("another vendor's device left out")
        << QStringList{"A1", "B2:046d:a26a"} << QStringList{"A1"};
    QTest::newRow("another product of the vendor left out")
        << QStringList{"B2:0483:5740", "A1"} << QStringList{"A1"};
    QTest::newRow("an unplugged reader left out")
        << QStringList{"A1:gone", "B2"} << QStringList{"B2"};
}

void TestHidapi::listsByVendorAndProductId()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, listed);
    Rig rig;
    for (const QString &device : devices) {
        const QStringList parts = device.split(QLatin1Char(':'));
        SimulatedHidReader *reader = rig.add(parts.first());
        if (parts.size() == 3)
            reader->setUsbIds(parts.at(1).toUShort(nullptr, 16), parts.at(2).toUShort(nullptr, 16));
        else if (parts.size() == 2)
            reader->unplug();
    }

    SimulatedPortProvider ports;
    QStringList serials;
    const auto ids = listReaderInterfaces(rig.session->hidAccessInUse(), &ports);
    for (const ReaderId &id : ids) {
        QCOMPARE(id.transport, ReaderTransport::Hid);
        serials << id.serialNumber;
    }
    QCOMPARE(serials, listed);

    // Each entry as hidapi gives it.
    HidapiAccess hidapi;
    const QVector<HidDeviceInfo> entries = hidapi.enumerate(readerVendorId, readerProductId);
    QCOMPARE(entries.size(), listed.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).serialNumber, listed.at(i));
        QVERIFY(entries.at(i).path.startsWith("sim-hid-"));
        QCOMPARE(entries.at(i).manufacturer, QStringLiteral("Quentara"));
        QCOMPARE(entries.at(i).product, QStringLiteral("USB HID RFID"));
    }
    QCOMPARE(counters().opened, 0);
}

void TestHidapi::readAndWrite_data()
{
    QTest::addColumn<bool>("byPath");
    QTest::addColumn<QString>("otherSerial");
    QTest::newRow("by serial number") << false << "OTHER1";
    QTest::newRow("by path, the serial number shared") << true << "SHARED";
}

void TestHidapi::readAndWrite()
{
    QFETCH(bool, byPath);
    QFETCH(QString, otherSerial);
    Rig rig;
    SimulatedHidReader *other = rig.add(otherSerial);
    SimulatedHidReader *reader = rig.add(QStringLiteral("SHARED"));
    reader->model().settings().gain = 23;
    QVERIFY(byPath ? rig.session->openHidPath(Rig::idOf(reader))
                   : rig.session->open(Rig::idOf(reader)));
    QCOMPARE(counters().opened, 1);

    QCOMPARE(rig.run(false), QString("ReadDone"));
    QCOMPARE(rig.config.gain, 23);
    rig.config.gain = 41;
    QCOMPARE(rig.run(true), QString("WriteDone"));
    QCOMPARE(reader->model().saveCount(), 1);
    QCOMPARE(reader->model().savedSettings().gain, 41);
    // Every command went to the reader opened, and each was answered.
    QVERIFY(other->receivedReports().isEmpty());
    QCOMPARE(reader->sentReports().size(), reader->receivedCommands().size());
    QVERIFY(rig.lost.isEmpty());
}

void TestHidapi::readFailure_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("unplugWhenIdle");
    QTest::addColumn<QString>("ending");
    QTest::newRow("reads fail, the reader still listed")
        << "error-on=0x01" << false << "link lost: CommunicationError";
    QTest::newRow("unplugged during a Read")
        << "unplug-after=3" << false << "link lost: Disconnected";
    QTest::newRow("unplugged while idle") << QString() << true << "link lost: Disconnected";
}

void TestHidapi::readFailure()
{
    QFETCH(QString, fault);
    QFETCH(bool, unplugWhenIdle);
    QFETCH(QString, ending);
    Rig rig;
    SimulatedHidReader *reader = rig.add(QStringLiteral("A1B2C3"));
    QString error;
    QVERIFY2(fault.isEmpty() || reader->faults().apply(fault, ReaderTransport::Hid, &error),
             qPrintable(error));
    QVERIFY(rig.session->open(Rig::idOf(reader)));
    if (unplugWhenIdle) {
        QCOMPARE(rig.run(false), QString("ReadDone"));
        QTRY_COMPARE_WITH_TIMEOUT(counters().readsWaiting, 1, waitMs);
        reader->unplug();
        QVERIFY(waitUntil([&] { return !rig.lost.isEmpty(); }, waitMs));
        QCOMPARE(QStringLiteral("link lost: ") + EngineEvent::kindName(rig.lost.first().kind),
                 ending);
    } else {
        QCOMPARE(rig.run(false), ending);
    }
    // The failed read ended the thread, and the device is closed.
    QVERIFY(!rig.session->isConnected());
    QCOMPARE(counters().openDevices, 0);
    QCOMPARE(rig.lost.size(), 1);
}

void TestHidapi::closeWhileReadWaits_data()
{
    QTest::addColumn<bool>("replyAwaited");
    QTest::addColumn<bool>("destroy");
    // How the read that nobody waits for ends: its time runs out, or a
    // report comes.
    QTest::addColumn<bool>("reportComes");
    QTest::newRow("idle, session destroyed") << false << true << false;
    QTest::newRow("reply awaited, session destroyed, the reply comes") << true << true << true;
    QTest::newRow("idle, another reader opened") << false << false << false;
    QTest::newRow("reply awaited, another reader opened, the reply comes") << true << false << true;
}

void TestHidapi::closeWhileReadWaits()
{
    QFETCH(bool, replyAwaited);
    QFETCH(bool, destroy);
    QFETCH(bool, reportComes);
    Rig rig;
    SimulatedHidReader *reader = rig.add(QStringLiteral("A1B2C3"));
    SimulatedHidReader *other = rig.add(QStringLiteral("D4E5F6"));
    // Reads wait on past their time: the one waiting when the reader is
    // closed stays waiting until the test ends it.
    HidapiStandIn::holdReads(true);
    QVERIFY(rig.session->open(Rig::idOf(reader)));
    QCOMPARE(rig.run(false), QString("ReadDone"));
    if (replyAwaited) {
        reader->faults().silentHidCommand = 0x01;
        QVERIFY(rig.session->startRead());
    }
    QTRY_COMPARE_WITH_TIMEOUT(counters().readsWaiting, 1, waitMs);
    rig.finished.clear();

    if (destroy)
        rig.session.reset();
    else
        QVERIFY(rig.session->open(Rig::idOf(other)));
    // Closing has not waited for the read: it still waits, and the device
    // stays open until it returns.
    QVERIFY(counters().readsWaiting >= 1);
    QCOMPARE(counters().closed, 0);
    QCOMPARE(counters().openDevices, destroy ? 1 : 2);

    HidapiStandIn::holdReads(false);
    if (reportComes)
        reader->queueReport(identifyReply());
    else
        HidapiStandIn::endReads();
    // The reader thread closes the device as its read returns.
    QTRY_COMPARE_WITH_TIMEOUT(counters().closed, 1, waitMs);
    QCOMPARE(counters().openDevices, destroy ? 0 : 1);
    if (destroy)
        return;
    // What the closed reader sent went nowhere, and the reader opened since
    // answers its own Read.
    QCoreApplication::sendPostedEvents();
    QVERIFY(rig.finished.isEmpty());
    QVERIFY(rig.lost.isEmpty());
    QCOMPARE(rig.run(false), QString("ReadDone"));
    QCOMPARE(other->sentReports().size(), other->receivedCommands().size());
}

void TestHidapi::idleReaderWakesOnceASecondAtMost()
{
    Rig rig;
    SimulatedHidReader *reader = rig.add(QStringLiteral("A1B2C3"));
    QVERIFY(rig.session->open(Rig::idOf(reader)));
    QCOMPARE(rig.run(false), QString("ReadDone"));
    QTRY_COMPARE_WITH_TIMEOUT(counters().readsWaiting, 1, waitMs);

    // Idle until the thread has come back from two reads without a report:
    // the one waiting now and a whole one after it.
    HidapiStandIn::resetCounters();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(waitUntil([] { return counters().readsTimedOut >= 2; }, waitMs));
    const qint64 elapsedMs = clock.elapsed();
    const HidapiStandIn::Counters seen = counters();
    // The thread woke for nothing but these reads, and each asked to wait a
    // second or more.
    QCOMPARE(seen.reads, seen.readsTimedOut + seen.readsWaiting);
    const QList<int> timeouts = HidapiStandIn::readTimeouts();
    QVERIFY(!timeouts.isEmpty());
    for (const int timeout : timeouts)
        QVERIFY2(timeout >= 1000, qPrintable(QString::number(timeout)));
    // Counted: every whole read waited its time out.
    QVERIFY2(
        elapsedMs >= 1000 * (seen.readsTimedOut - 1) - 1,
        qPrintable(QStringLiteral("%1 wake-ups in %2 ms").arg(seen.readsTimedOut).arg(elapsedMs)));
    QVERIFY(rig.session->isConnected());
    QVERIFY(rig.lost.isEmpty());
}

void TestHidapi::discoveryHearsReadersComeAndGo()
{
    Rig rig;
    SimulatedHidReader *reader = rig.add(QStringLiteral("COME01"));
    reader->unplug();
    HidapiAccess hidapi;
    SimulatedPortProvider ports;
    const std::unique_ptr<ReaderDiscovery> discovery =
        createReaderDiscovery(&hidapi, &ports, DiscoveryMethod::Listing);
    QVERIFY(discovery);
    QSignalSpy changed(discovery.get(), &ReaderDiscovery::readersChanged);
    const auto listed = [&] { return listReaderInterfaces(&hidapi, &ports); };
    QVERIFY(listed().isEmpty());

    reader->plugIn();
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, waitMs);
    QCOMPARE(listed().size(), 1);
    QCOMPARE(listed().constFirst().serialNumber, QStringLiteral("COME01"));
    reader->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, waitMs);
    QVERIFY(listed().isEmpty());
}

QTEST_GUILESS_MAIN(TestHidapi)
#include "tst_hidapi.moc"
