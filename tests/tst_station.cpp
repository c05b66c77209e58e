// The provisioning station on simulated readers over both transports: one
// job per physical reader, all at once, the results and reports (never a
// key), unplugging, pause and retry, and the cards a reader reports.
#include "fixtures/waituntil.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedreaderset.h"
#include "station/provisioning.h"
#include "station/report.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Generous for sanitizer builds; a silent reader takes a second to give up.
constexpr int waitMs = 15000;
// The key the settings write, and the simulated readers' own: neither may
// show in a result or a report.
const QString fileKey = QStringLiteral("A0A1A2A3A4A5");
const QString simulatorKey = QStringLiteral("FFFFFFFFFFFF");

// Simulated readers and a station over them, putting led false, a scan
// interval of 500 ms and a Classic key on each.
struct Rig {
    Rig() : station(set.hidAccess(), set.serialPortProvider())
    {
        QString error;
        const bool read = readSettingsDocument(
            QByteArrayLiteral("{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, "
                              "\"settings\": {\"led\": false, \"scanIntervalMs\": 500, "
                              "\"classicKeyType\": \"A\", \"classicKey\": \"A0A1A2A3A4A5\"}}"),
            &request.document, &error);
        Q_ASSERT(read);
        request.verb = JobVerb::Apply;
        request.skipUnsupported = true;
        request.deadlineMs = waitMs;
        station.setRequest(request);
        QObject::connect(&station, &ProvisioningStation::finished, &station,
                         [this](int, const QJsonObject &result) { results << result; });
    }
    bool add(const QString &text)
    {
        SimReaderSpec spec;
        return SimulatedReaderSet::parseSpec(text, &spec, &error) && set.addReader(spec, &error);
    }
    // The result of the reader with this serial number; empty for none.
    QJsonObject resultOf(const QString &serial) const
    {
        for (const QJsonObject &result : results) {
            if (result.value(QLatin1String("serial")).toString() == serial)
                return result;
        }
        return QJsonObject();
    }
    int numberOf(const QString &serial) const
    {
        for (int i = 0; i < station.count(); ++i) {
            if (station.label(i) == serial)
                return i;
        }
        return -1;
    }
    bool allDone(int count) const
    {
        return station.count() == count && station.runningCount() == 0 && results.size() >= count;
    }
    SimulatedAtReader *at(const QString &serial) const
    {
        const auto atReaders = set.atReaders();
        for (SimulatedAtReader *reader : atReaders) {
            if (reader->serialNumber() == serial)
                return reader;
        }
        return nullptr;
    }
    SimulatedHidReader *hid(const QString &serial) const
    {
        const auto hidReaders = set.hidReaders();
        for (SimulatedHidReader *reader : hidReaders) {
            if (reader->serialNumber() == serial)
                return reader;
        }
        return nullptr;
    }

    SimulatedReaderSet set;
    JobRequest request;
    ProvisioningStation station;
    QList<QJsonObject> results;
    QString error;
};
} // namespace

class TestStation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyReaderOnce();
    void readerLostMidway_data();
    void readerLostMidway();
    void keysBoundToKeyType_data();
    void keysBoundToKeyType();
    void settingRefusedIsNamed_data();
    void settingRefusedIsNamed();
    void combinedReaderPortFirst();
    void readersSharingASerialNumber_data();
    void readersSharingASerialNumber();
    void pauseAndRetry();
    void retryWhileStopping();
    void scansAfterResult();
    void unpluggedReaderFreed_data();
    void unpluggedReaderFreed();
    void readerPluggedInAgain_data();
    void readerPluggedInAgain();
    void csvRows_data();
    void csvRows();
    void reportFiles();
    void portLockFiles_data();
    void portLockFiles();

private:
    QTemporaryDir state;
};

void TestStation::initTestCase()
{
    QVERIFY(state.isValid());
    // Backups and reports go here, never to the home directory.
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
}

void TestStation::keysBoundToKeyType_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<QString>("error");
    const QString bound =
        "The reader takes ultralightKey, plusKey only when the Mifare Classic key is used as "
        "key B; nothing was written. --skip-unsupported applies the other fields.";
    // Over HID, firmware 1.4 takes the Ultralight key (and the Plus key after
    // it) only after a Classic key B; 2.9m takes both after either.
    QTest::newRow("1.4n over HID, key A")
        << "hid:1.4n:K1" << false << "failed" << QStringList() << bound;
    QTest::newRow("1.4n over HID, key A, left out")
        << "hid:1.4n:K1" << true << "ok" << QStringList{"ultralightKey", "plusKey"} << "";
    QTest::newRow("2.9m over HID, key A") << "hid:2.9m:K2" << false << "ok" << QStringList() << "";
    QTest::newRow("2.9m over CDC-AT, key A")
        << "cdc:2.9m:K3" << false << "ok" << QStringList() << "";
}

// A file with the Ultralight and Plus keys and the Classic key as key A: a
// reader that takes those keys only with key B fails before anything is
// written, or has them left out, and never fails its verification over them.
void TestStation::keysBoundToKeyType()
{
    QFETCH(QString, reader);
    QFETCH(bool, skip);
    QFETCH(QString, result);
    QFETCH(QStringList, skipped);
    QFETCH(QString, error);
    Rig rig;
    QString parseError;
    QVERIFY(readSettingsDocument(
        QByteArrayLiteral("{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, "
                          "\"settings\": {\"gain\": 40, \"classicKeyType\": \"A\", "
                          "\"classicKey\": \"A0A1A2A3A4A5\", \"ultralightKey\": \"0A0B0C0D\", "
                          "\"plusKey\": \"00112233445566778899AABBCCDDEEFF\"}}"),
        &rig.request.document, &parseError));
    rig.request.skipUnsupported = skip;
    rig.station.setRequest(rig.request);
    QVERIFY2(rig.add(reader), qPrintable(rig.error));
    rig.station.start();
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    const QJsonObject got = rig.results.first();
    QCOMPARE(got.value("result").toString(), result);
    QCOMPARE(got.value("error").toString(), error);
    QStringList skippedFields;
    const auto skippedEntries = got.value("skipped").toArray();
    for (const QJsonValue &entry : skippedEntries)
        skippedFields << entry.toObject().value("field").toString();
    QCOMPARE(skippedFields, skipped);
    const FirmwareModel &model = reader.startsWith("hid") ? rig.hid(reader.section(':', 2))->model()
                                                          : rig.at(reader.section(':', 2))->model();
    QCOMPARE(model.saveCount(), result == "ok" ? 1 : 0);
    if (result == "ok")
        QCOMPARE(model.savedSettings().gain, 40);
}

void TestStation::readersSharingASerialNumber_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("HID") << "hid:2.9m";
    QTest::newRow("CDC-AT") << "cdc:3.0e";
}

// Readers that share a serial number are each handled and told apart by
// their place: in the label, the result and the backup's name; a reader of
// its own serial number has its place and no such flag.
void TestStation::readersSharingASerialNumber()
{
    QFETCH(QString, transport);
    Rig rig;
    for (const char *serial : {"D1", "D1", "OTHER1"})
        QVERIFY2(rig.add(transport + QLatin1Char(':') + serial), qPrintable(rig.error));
    rig.station.start();
    QVERIFY(waitUntil([&] { return rig.allDone(3); }, waitMs));

    QStringList seen;
    for (int i = 0; i < rig.station.count(); ++i) {
        const QJsonObject result = rig.station.result(i);
        const QString place = result.value("place").toString();
        const bool shared = result.value("serial").toString() == QLatin1String("D1");
        seen << rig.station.label(i) + QLatin1Char('|') + place;
        QCOMPARE(result.value("result").toString(), QStringLiteral("ok"));
        QCOMPARE(result.value("sharedSerial").toBool(), shared);
        QCOMPARE(result.contains("sharedSerial"), shared);
        QCOMPARE(result.value("warnings").toArray(),
                 shared ? QJsonArray{"another reader has the serial number D1"} : QJsonArray());
        QVERIFY2(QFileInfo(result.value("backup").toString())
                     .fileName()
                     .startsWith(result.value("serial").toString() + '@' + place + '-'),
                 qPrintable(result.value("backup").toString()));
    }
    seen.sort();
    QCOMPARE(seen, QStringList({"D1 @ sim-1.1|sim-1.1", "D1 @ sim-1.2|sim-1.2", "OTHER1|sim-1.3"}));
}

void TestStation::settingRefusedIsNamed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("gain") << "error-on=+G=40"
                          << "The reader refused gain=40. — may be partly written; restore "
                             "with: tavrixctl --serial REF01 apply "
                          << QStringList{"led"};
    QTest::newRow("a key, named alone")
        << "error-on=+KAA0A1A2A3A4A5"
        << "The reader refused classicKeyType=A, classicKey. — may be partly written; "
           "restore with: tavrixctl --serial REF01 apply "
        << QStringList{"led", "gain"};
}

// A set command the reader answers with "ERROR" names the setting and the
// value refused, and what went before it counts as written.
void TestStation::settingRefusedIsNamed()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QFETCH(QStringList, changed);
    Rig rig;
    QString parseError;
    QVERIFY(readSettingsDocument(
        QByteArrayLiteral("{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, "
                          "\"settings\": {\"led\": false, \"gain\": 40, "
                          "\"classicKeyType\": \"A\", \"classicKey\": \"A0A1A2A3A4A5\"}}"),
        &rig.request.document, &parseError));
    rig.station.setRequest(rig.request);
    QVERIFY2(rig.add("cdc:2.9m:REF01," + fault), qPrintable(rig.error));
    rig.station.start();
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    const QJsonObject got = rig.results.first();
    QCOMPARE(got.value("result").toString(), QStringLiteral("failed"));
    QVERIFY2(got.value("error").toString().startsWith(error),
             qPrintable(got.value("error").toString()));
    QVERIFY(!got.value("error").toString().contains(fileKey));
    QCOMPARE(got.value("changed").toVariant().toStringList(), changed);
}

// Five readers over both transports, one of them combined, one silent: each
// physical reader is handled once, all at once, and no key is ever told.
void TestStation::everyReaderOnce()
{
    Rig rig;
    for (const char *spec : {"hid:2.9m:HID001", "cdc:3.0e:CDC001", "hid:3.0m:BOTH01",
                             "cdc:3.0m:BOTH01", "cdc:2.9m:MUTE01,silent-after=0"})
        QVERIFY2(rig.add(QLatin1String(spec)), qPrintable(rig.error));
    QSignalSpy added(&rig.station, &ProvisioningStation::readerAdded);
    rig.station.setReportContext({"golden.json", "ab12", "Ann", "L-7"});
    rig.station.start();
    // Every job began before any ended: they run at the same time.
    QCOMPARE(added.count(), 4);
    QCOMPARE(rig.station.runningCount(), 4);
    QVERIFY(waitUntil([&] { return rig.allDone(4); }, waitMs));

    const struct {
        const char *serial;
        const char *transport;
        const char *result;
        const char *error;
    } expected[] = {
        {"HID001", "hid", "ok", nullptr},
        {"BOTH01", "hid", "ok", nullptr},
        {"CDC001", "cdc-at", "ok", nullptr},
        {"MUTE01", "cdc-at", "failed", "The device is not responding"},
    };
    for (const auto &row : expected) {
        const QJsonObject result = rig.resultOf(QLatin1String(row.serial));
        QCOMPARE(result.value("transport").toString(), QLatin1String(row.transport));
        QCOMPARE(result.value("result").toString(), QLatin1String(row.result));
        QCOMPARE(result.value("error").toString(), QLatin1String(row.error));
        QCOMPARE(result.value("written").toBool(), !row.error);
        QCOMPARE(result.contains("backup"), !row.error);
        // UTC with milliseconds.
        const QDateTime time =
            QDateTime::fromString(result.value("time").toString(), Qt::ISODateWithMs);
        QVERIFY2(time.isValid() && time.timeSpec() == Qt::UTC,
                 qPrintable(result.value("time").toString()));
        // Which file, by whom, where: every line of a report can be traced.
        QCOMPARE(result.value("settingsFile").toString(), QStringLiteral("golden.json"));
        QCOMPARE(result.value("settingsSha256").toString(), QStringLiteral("ab12"));
        QCOMPARE(result.value("operator").toString(), QStringLiteral("Ann"));
        QCOMPARE(result.value("lot").toString(), QStringLiteral("L-7"));
        QVERIFY(result.value("program").toString().startsWith("TAVRIX Config "));
        QVERIFY(!result.value("host").toString().isEmpty());
        QCOMPARE(result.value("attempt").toInt(), 1);
    }
    QCOMPARE(rig.resultOf("BOTH01").value("alsoOver").toString(), QStringLiteral("cdc-at"));
    QVERIFY(rig.resultOf("HID001").value("changed").toArray().contains("classicKey"));
    QVERIFY(rig.at("BOTH01")->receivedCommands().isEmpty());
    for (const char *serial : {"HID001", "BOTH01"}) {
        QVERIFY(!rig.hid(QLatin1String(serial))->model().savedSettings().led);
        QCOMPARE(rig.hid(QLatin1String(serial))->model().savedSettings().scanInterval, 500);
    }
    QCOMPARE(rig.at("CDC001")->model().savedSettings().scanInterval, 500);

    // The objects, their JSON Lines and their CSV hold no key.
    QByteArray reports = csvReport(rig.results);
    for (const QJsonObject &result : qAsConst(rig.results))
        reports += jsonLine(result);
    for (const QString &key : {fileKey, simulatorKey})
        QVERIFY2(!reports.contains(key.toLatin1()), reports.constData());
    // Handled once: listing again starts nothing.
    rig.station.rescan();
    QCOMPARE(rig.station.count(), 4);
    QCOMPARE(rig.station.runningCount(), 0);
}

void TestStation::readerLostMidway_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("error");
    // Unplugged during the Read, and after the first command of the Write.
    QTest::newRow("hid, reading") << "hid:2.9m:GONE01,unplug-after=3"
                                  << "The device has been disconnected";
    QTest::newRow("cdc, writing") << "cdc:3.0e:GONE01,unplug-after=14"
                                  << "The device has been disconnected";
}

// A reader unplugged mid-way is a failed result with the reason; the others
// go on, and the station lets it go.
void TestStation::readerLostMidway()
{
    QFETCH(QString, spec);
    QFETCH(QString, error);
    Rig rig;
    QVERIFY2(rig.add(spec), qPrintable(rig.error));
    QVERIFY2(rig.add("cdc:2.9m:KEPT01"), qPrintable(rig.error));
    QSignalSpy detached(&rig.station, &ProvisioningStation::detached);
    rig.station.start();
    QVERIFY(waitUntil([&] { return rig.allDone(2); }, waitMs));
    const QJsonObject lost = rig.resultOf("GONE01");
    QCOMPARE(lost.value("result").toString(), QStringLiteral("failed"));
    QVERIFY2(lost.value("error").toString().startsWith(error),
             qPrintable(lost.value("error").toString()));
    QCOMPARE(rig.resultOf("KEPT01").value("result").toString(), QStringLiteral("ok"));
    rig.station.rescan();
    QCOMPARE(detached.count(), 1);
    QVERIFY(!rig.station.isAttached(rig.numberOf("GONE01")));
    QVERIFY(!rig.station.retry(rig.numberOf("GONE01")));
}

// A combined reader whose port shows up before its HID interface is handled
// once, over the port it came by.
void TestStation::combinedReaderPortFirst()
{
    Rig rig;
    QVERIFY2(rig.add("cdc:3.0m:BOTH02"), qPrintable(rig.error));
    rig.station.start();
    QVERIFY2(rig.add("hid:3.0m:BOTH02"), qPrintable(rig.error));
    rig.station.rescan();
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    rig.station.rescan();
    QCOMPARE(rig.station.count(), 1);
    QCOMPARE(rig.resultOf("BOTH02").value("transport").toString(), QStringLiteral("cdc-at"));
    QVERIFY(rig.hid("BOTH02")->receivedCommands().isEmpty());
}

// Paused, the station starts no reader; a failed one runs again on retry.
void TestStation::pauseAndRetry()
{
    Rig rig;
    QVERIFY2(rig.add("hid:2.9m:MUTE02,silent-after=0"), qPrintable(rig.error));
    rig.station.start();
    QVERIFY(!rig.station.retry(0)); // running
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    QCOMPARE(rig.resultOf("MUTE02").value("result").toString(), QStringLiteral("failed"));
    QCOMPARE(rig.resultOf("MUTE02").value("error").toString(),
             QStringLiteral("The device is not responding"));

    rig.station.pause();
    QVERIFY2(rig.add("cdc:3.0e:LATE01"), qPrintable(rig.error));
    rig.station.rescan();
    QCOMPARE(rig.station.count(), 1);

    rig.hid("MUTE02")->faults().silentAfter = -1;
    rig.results.clear();
    QSignalSpy restarted(&rig.station, &ProvisioningStation::readerRestarted);
    QVERIFY(rig.station.retry(0));
    QCOMPARE(restarted.count(), 1);
    QCOMPARE(rig.station.count(), 1);
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    QCOMPARE(rig.resultOf("MUTE02").value("result").toString(), QStringLiteral("ok"));
    QVERIFY(!rig.hid("MUTE02")->model().savedSettings().led);

    rig.station.start();
    QCOMPARE(rig.station.count(), 2);
    QVERIFY(waitUntil([&] { return rig.allDone(2); }, waitMs));
    QCOMPARE(rig.resultOf("LATE01").value("result").toString(), QStringLiteral("ok"));
}

// Retried once the station is told to stop, a reader is interrupted at once
// and told once, after its restart.
void TestStation::retryWhileStopping()
{
    Rig rig;
    QVERIFY2(rig.add("hid:2.9m:STOP01"), qPrintable(rig.error));
    rig.station.start();
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    rig.station.interrupt();

    QStringList told;
    connect(&rig.station, &ProvisioningStation::readerRestarted, this,
            [&](int) { told << QStringLiteral("restarted"); });
    connect(&rig.station, &ProvisioningStation::finished, this,
            [&](int, const QJsonObject &result) {
                told << result.value(QLatin1String("result")).toString();
            });
    QVERIFY(rig.station.retry(0));
    QCOMPARE(told, QStringList({"restarted", "interrupted"}));
    QCOMPARE(rig.station.runningCount(), 0);
}

// A finished CDC-AT reader stays open: the cards it reports are its Scans.
void TestStation::scansAfterResult()
{
    Rig rig;
    QVERIFY2(rig.add("cdc:3.0e:SCAN01"), qPrintable(rig.error));
    rig.station.start();
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    QCOMPARE(rig.station.lastScan(0), QString());
    QSignalSpy scanned(&rig.station, &ProvisioningStation::scanned);
    for (const QByteArray &card : {QByteArray("0012345678"), QByteArray("0087654321")})
        rig.at("SCAN01")->sendLine(card);
    QVERIFY(waitUntil([&] { return scanned.count() == 2; }, waitMs));
    QCOMPARE(rig.station.lastScan(0), QStringLiteral("0087654321"));
    QCOMPARE(scanned.at(0).at(1).toString(), QStringLiteral("0012345678"));
}

void TestStation::readerPluggedInAgain_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QStringList>("results");
    // The first time it goes silent, the second time it is written (a new
    // simulated reader: its settings are the defaults again).
    QTest::newRow("hid") << "hid:2.9m:BACK01,silent-after=0"
                         << "hid:2.9m:BACK01" << false << QStringList{"failed", "ok"};
    QTest::newRow("cdc") << "cdc:3.0e:BACK01,silent-after=0"
                         << "cdc:3.0e:BACK01" << false << QStringList{"failed", "ok"};
    QTest::newRow("hid, back while paused") << "hid:2.9m:BACK01"
                                            << "hid:2.9m:BACK01" << true << QStringList{"ok", "ok"};
}

// A reader pulled out and plugged in again keeps its row: one reader, its
// attempts numbered in its results; plugged in while the station is paused,
// it waits for the start.
void TestStation::readerPluggedInAgain()
{
    QFETCH(QString, first);
    QFETCH(QString, again);
    QFETCH(bool, paused);
    QFETCH(QStringList, results);
    Rig rig;
    QVERIFY2(rig.add(first), qPrintable(rig.error));
    QSignalSpy restarted(&rig.station, &ProvisioningStation::readerRestarted);
    rig.station.start();
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    if (SimulatedAtReader *at = rig.at("BACK01"))
        rig.set.removeReader(at);
    else
        rig.set.removeReader(rig.hid("BACK01"));
    rig.station.rescan();
    QVERIFY(!rig.station.isAttached(0));
    if (paused)
        rig.station.pause();
    QVERIFY2(rig.add(again), qPrintable(rig.error));
    rig.station.rescan();
    QCOMPARE(rig.station.count(), 1);
    QVERIFY(rig.station.isAttached(0));
    if (paused) {
        QCOMPARE(restarted.count(), 0);
        QCOMPARE(rig.station.state(0), ProvisioningStation::State::Waiting);
        rig.station.start();
    }
    QCOMPARE(restarted.count(), 1);
    QCOMPARE(restarted.first().first().toInt(), 0);
    QVERIFY(waitUntil([&] { return rig.allDone(1) && rig.results.size() == 2; }, waitMs));
    QCOMPARE(rig.station.count(), 1);
    QStringList got;
    for (int i = 0; i < rig.results.size(); ++i) {
        got << rig.results.at(i).value("result").toString();
        QCOMPARE(rig.results.at(i).value("attempt").toInt(), i + 1);
    }
    QCOMPARE(got, results);
}

void TestStation::unpluggedReaderFreed_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("finishFirst");
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("result");

    QTest::newRow("hid, finished") << "hid:2.9m:FREE01" << true << QByteArray() << "ok";
    QTest::newRow("cdc, finished, a card")
        << "cdc:3.0e:FREE01" << true << QByteArray("0012345678") << "ok";
    QTest::newRow("hid, running") << "hid:2.9m:FREE01,silent-after=0" << false << QByteArray()
                                  << "failed";
    QTest::newRow("cdc, running") << "cdc:3.0e:FREE01,silent-after=0" << false << QByteArray()
                                  << "failed";
}

// A reader pulled out, finished or while it runs, is let go once it has its
// result: its job is freed and the simulated reader closed and freed, while
// its result, label and last scan stay.
void TestStation::unpluggedReaderFreed()
{
    QFETCH(QString, spec);
    QFETCH(bool, finishFirst);
    QFETCH(QByteArray, card);
    QFETCH(QString, result);
    Rig rig;
    QVERIFY2(rig.add(spec), qPrintable(rig.error));
    rig.station.start();
    QPointer<const ReaderJob> job = rig.station.job(0);
    QVERIFY(job);
    QPointer<SimulatedAtReader> at = rig.at("FREE01");
    if (finishFirst)
        QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    if (!card.isEmpty()) {
        at->sendLine(card);
        QVERIFY(waitUntil([&] { return !rig.station.lastScan(0).isEmpty(); }, waitMs));
    }
    if (at)
        rig.set.removeReader(at.data());
    else
        rig.set.removeReader(rig.hid("FREE01"));
    rig.station.rescan();
    QVERIFY(!rig.station.isAttached(0));
    QVERIFY(waitUntil([&] { return rig.allDone(1) && !job && !at; }, waitMs));
    QVERIFY(!rig.station.job(0));
    QCOMPARE(rig.set.simulatedHidAccess()->openHandles(), 0);
    QVERIFY(rig.set.hidReaders().isEmpty() && rig.set.atReaders().isEmpty());
    QCOMPARE(rig.station.label(0), QStringLiteral("FREE01"));
    QCOMPARE(rig.station.result(0).value("result").toString(), result);
    QCOMPARE(rig.station.lastScan(0), QString::fromLatin1(card));
    QVERIFY(!rig.station.retry(0));
}

void TestStation::csvRows_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("row");

    QTest::newRow("ok") << QByteArray(R"j({"time": "2026-12-16T18:00:00.000Z", "serial": "A1",
        "transport": "hid", "firmware": "2.9m", "result": "ok", "changed": ["led", "gain"],
        "written": true, "backup": "/b/A1.json", "alsoOver": "cdc-at", "attempt": 2,
        "settingsFile": "golden.json", "settingsSha256": "ab12", "program": "TAVRIX Config 1.4.0",
        "host": "line3", "operator": "Ann", "lot": "L-7", "place": "1-1.4"})j")
                        << QByteArray("2026-12-16T18:00:00.000Z,A1,hid,2.9m,ok,led; gain,true,,"
                                      "/b/A1.json,cdc-at,,,2,golden.json,ab12,TAVRIX Config "
                                      "1.4.0,line3,Ann,L-7,1-1.4");
    QTest::newRow("failed, quoted")
        << QByteArray(R"j({"serial": "B\"2", "result": "failed",
        "changed": [], "written": false, "error": "The reader does not have a, b; nothing",
        "skipped": [{"field": "plusKey", "reason": "x"}], "warnings": ["w1", "w2"]})j")
        << QByteArray(",\"B\"\"2\",,,failed,,false,\"The reader does "
                      "not have a, b; nothing\",,,plusKey,w1; w2,,,,,,,,");
    QTest::newRow("formula") << QByteArray(R"j({"serial": "=HYPERLINK(1)", "firmware": "-1",
        "result": "ok"})j") << QByteArray(",'=HYPERLINK(1),,'-1,ok,,,,,,,,,,,,,,,");
}

void TestStation::csvRows()
{
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, row);
    const QJsonObject object = QJsonDocument::fromJson(result).object();
    QVERIFY(!object.isEmpty());
    QCOMPARE(csvReport({object}),
             "time,serial,transport,firmware,result,changed,written,error,backup,alsoOver,"
             "skipped,warnings,attempt,settingsFile,settingsSha256,program,host,operator,lot,"
             "place\r\n" +
                 row + "\r\n");
}

// The window's default report lies beside the backups; a JSON Lines report
// grows a line at a time, each on its own line whatever the text holds.
void TestStation::reportFiles()
{
    const QDateTime time(QDate(2026, 12, 16), QTime(18, 30, 5), Qt::UTC);
    QCOMPARE(defaultReportPath(time),
             state.filePath(QStringLiteral("tavrixcfg/reports/20261216T183005Z.jsonl")));

    // A folder the user names is never made.
    const QString path = state.filePath(QStringLiteral("made/here/report.jsonl"));
    QString error;
    JsonLinesReport missing;
    QVERIFY(!missing.open(path, &error));
    QCOMPARE(error, QStringLiteral("Cannot write the report \"%1\": the folder \"%2\" does not "
                                   "exist.")
                        .arg(path, state.filePath(QStringLiteral("made"))));
    QVERIFY(!QFileInfo::exists(state.filePath(QStringLiteral("made"))));
    QVERIFY(QDir(state.path()).mkpath(QStringLiteral("made/here")));
    for (const char *serial : {"A1", "B2\n\x7f\xc2\x9b"}) {
        JsonLinesReport report;
        QVERIFY2(report.open(path, &error), qPrintable(error));
        QJsonObject result;
        result.insert(QStringLiteral("serial"), QString::fromUtf8(serial));
        QVERIFY2(report.add(result, &error), qPrintable(error));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("{\"serial\":\"A1\"}\n{\"serial\":\"B2\\n\\u007f\\u009b\"}\n"));

    const QString settings = state.filePath(QStringLiteral("abc.json"));
    QFile abc(settings);
    QVERIFY(abc.open(QIODevice::WriteOnly) && abc.write("abc") == 3);
    abc.close();
    QCOMPARE(fileSha256(settings),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QVERIFY(fileSha256(state.filePath(QStringLiteral("missing.json"))).isEmpty());

    JsonLinesReport refused;
    QVERIFY(!refused.open(state.filePath(QStringLiteral("made")), &error));
    QVERIFY2(error.startsWith("Cannot write"), qPrintable(error));

    // The CSV beside it: its header once, then a row per reader as added,
    // also across openings.
    const QString csvPath = csvCompanionPath(path);
    QCOMPARE(csvPath, state.filePath(QStringLiteral("made/here/report.csv")));
    QList<QJsonObject> results;
    for (const char *serial : {"A1", "=B2"}) {
        CsvLinesReport report;
        QVERIFY2(report.open(csvPath, &error), qPrintable(error));
        QJsonObject result;
        result.insert(QStringLiteral("serial"), QLatin1String(serial));
        result.insert(QStringLiteral("lot"), QStringLiteral("L, 7"));
        QVERIFY2(report.add(result, &error), qPrintable(error));
        results << result;
    }
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), csvReport(results));
    CsvLinesReport missingCsv;
    QVERIFY(!missingCsv.open(state.filePath(QStringLiteral("made/not/report.csv")), &error));
}

void TestStation::portLockFiles_data()
{
    QTest::addColumn<QByteArray>("lock"); // "text", "link" or "folder"
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("said"); // %1: the lock file
    QTest::newRow("a process id with words after it")
        << QByteArray("text") << QByteArray("2147483000 secret words\n")
        << "The port is in use by another program (process 2147483000; lock file %1).";
    QTest::newRow("words alone") << QByteArray("text") << QByteArray("secret words\n")
                                 << "The port is in use by another program (lock file %1).";
    QTest::newRow("a link to a secret")
        << QByteArray("link") << QByteArray()
        << "The port's lock file %1 is a link or not a regular file, so it is not read.";
    QTest::newRow("a folder")
        << QByteArray("folder") << QByteArray()
        << "The port's lock file %1 is a link or not a regular file, so it is not read.";
}

// Anyone may leave a lock file for a port: only a process id is taken from
// it, never its text, and a link is not followed.
void TestStation::portLockFiles()
{
    QFETCH(QByteArray, lock);
    QFETCH(QByteArray, text);
    QFETCH(QString, said);
    if (!QFileInfo(QStringLiteral("/var/lock")).isWritable())
        QSKIP("The port's lock file goes to /var/lock, which this user may not write.");
    Rig rig;
    QVERIFY2(rig.add(QStringLiteral("cdc:3.0e:LOCK01")), qPrintable(rig.error));
    // "/dev/pts/3": LCK..pts_3, where the serial port looks first.
    const QString path = QStringLiteral("/var/lock/LCK..") +
                         rig.at(QStringLiteral("LOCK01"))->portName().mid(5).replace('/', '_');
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString secret = dir.filePath(QStringLiteral("secret"));
    QFile file(lock == "text" ? path : secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lock == "text" ? text : QByteArray("secret words\n"));
    file.close();
    const auto remove = qScopeGuard([&] {
        if (!QFile::remove(path))
            QDir().rmdir(path);
    });
    if (lock == "link")
        QVERIFY(QFile::link(secret, path));
    else if (lock == "folder")
        QVERIFY(QDir().mkdir(path));

    rig.station.start();
    QVERIFY(waitUntil([&] { return rig.allDone(1); }, waitMs));
    const QString error = rig.resultOf(QStringLiteral("LOCK01")).value("error").toString();
    QCOMPARE(error, QStringLiteral("The reader cannot be opened. ") + said.arg(path));
    QVERIFY(rig.at(QStringLiteral("LOCK01"))->receivedCommands().isEmpty());
}

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
