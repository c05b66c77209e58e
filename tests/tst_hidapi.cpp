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
        HidapiStandIn::holdReads(false);
        HidapiStandIn::resetCounters();
        session->setReplyTimes(shortReplyTimes());
    }
    ~Rig()
    {
        session.reset();
        HidapiStandIn::holdReads(false);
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
    // "link lost: TEXT".
    QString run(bool write)
    {
        finished.clear();
        if (!(write ? session->startWrite() : session->startRead()))
            return QStringLiteral("not started");
        waitUntil([this] { return !finished.isEmpty() || !lost.isEmpty(); }, waitMs);
        if (!lost.isEmpty())
            return QStringLiteral("link lost: ") + lost.first().at(0).toString();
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
    QSignalSpy lost{session.get(), &ReaderSession::linkLost};
};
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
    for (const ReaderId &id : listReaderInterfaces(rig.session->hidAccessInUse(), &ports)) {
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

    rig.session.reset();
    QTRY_COMPARE_WITH_TIMEOUT(counters().openDevices, 0, waitMs);
    QCOMPARE(counters().closed, 1);
}

void TestHidapi::readFailure_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("unplugWhenIdle");
    QTest::addColumn<QString>("ending");
    QTest::newRow("reads fail, the reader still listed")
        << "error-on=0x01" << false << "link lost: Device communication error";
    QTest::newRow("unplugged during a Read")
        << "unplug-after=3" << false << "link lost: The device has been disconnected";
    QTest::newRow("unplugged while idle")
        << QString() << true << "link lost: The device has been disconnected";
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
        QCOMPARE(QStringLiteral("link lost: ") + rig.lost.first().at(0).toString(), ending);
    } else {
        QCOMPARE(rig.run(false), ending);
    }
    // The failed read ended the thread, and the device is closed.
    QVERIFY(!rig.session->isConnected());
    QCOMPARE(counters().openDevices, 0);
    QCOMPARE(rig.lost.size(), 1);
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
    QCOMPARE(listed().first().serialNumber, QStringLiteral("COME01"));
    reader->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, waitMs);
    QVERIFY(listed().isEmpty());
}

QTEST_GUILESS_MAIN(TestHidapi)
#include "tst_hidapi.moc"
