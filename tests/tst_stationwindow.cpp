// The provisioning station's window on simulated readers plugged in over both
// transports: a row per reader with its result, the counts, Retry, the
// reports (never a key), a reader lost mid-way, and the Russian texts.
#include "fixtures/waituntil.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedreaderset.h"
#include "ui/language.h"
#include "ui/stationwindow.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace
{
constexpr int waitMs = 30000;
const QByteArray fileKey = QByteArrayLiteral("A0A1A2A3A4A5");
const QByteArray simulatorKey = QByteArrayLiteral("FFFFFFFFFFFF");

// Simulated readers and the station window over them, with a settings file
// that turns the LED off, sets a scan interval and a Classic key.
struct Rig {
    Rig() : window(set.hidAccess(), set.serialPortProvider(), set.discovery())
    {
        QFile file(dir.filePath(QStringLiteral("golden.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write("{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, "
                       "\"settings\": {\"led\": false, \"scanIntervalMs\": 500, "
                       "\"classicKeyType\": \"A\", \"classicKey\": \"" +
                       fileKey + "\"}}");
        file.close();
        window.setReportPath(dir.filePath(QStringLiteral("report.jsonl")));
        // The CDC-AT readers have no Classic key.
        window.setSkipUnsupported(true);
    }
    bool add(const QString &text)
    {
        SimReaderSpec spec;
        return SimulatedReaderSet::parseSpec(text, &spec, &error) && set.addReader(spec, &error);
    }
    bool start()
    {
        if (!window.setSettingsFile(dir.filePath(QStringLiteral("golden.json"))))
            return false;
        window.setRunning(true);
        return true;
    }
    QTableWidget *table() const { return window.table(); }
    int rowOf(const QString &serial) const
    {
        for (int row = 0; row < table()->rowCount(); ++row) {
            const QTableWidgetItem *item = table()->item(row, StationWindow::SerialColumn);
            if (item && item->text() == serial)
                return row;
        }
        return -1;
    }
    QString cell(const QString &serial, int column) const
    {
        const int row = rowOf(serial);
        const QTableWidgetItem *item = row < 0 ? nullptr : table()->item(row, column);
        return item ? item->text() : QString();
    }
    // "ok", "failed", ... as the core says it; empty while running.
    QString state(int row) const
    {
        const QTableWidgetItem *item = table()->item(row, StationWindow::ResultColumn);
        return item ? item->data(Qt::UserRole).toString() : QString();
    }
    bool allFinished(int count) const
    {
        if (table()->rowCount() != count)
            return false;
        for (int row = 0; row < count; ++row) {
            if (state(row).isEmpty())
                return false;
        }
        return true;
    }
    QList<QByteArray> reportLines() const
    {
        QFile file(window.reportPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        // The last line ends too.
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    SimulatedHidReader *hid(const QString &serial) const
    {
        for (SimulatedHidReader *reader : set.hidReaders()) {
            if (reader->serialNumber() == serial)
                return reader;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    SimulatedReaderSet set;
    StationWindow window;
    QString error;
};
} // namespace

class TestStationWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsReportsAndRetry();
    void readerLostMidway();
    void closing_data();
    void closing();
    void twentyReadersPluggedIn();
    void russian();
    void reasonText_data();
    void reasonText();
};

void TestStationWindow::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

// Readers over both transports plugged in at different times, one already
// holding the settings and one silent: a row each with its result, the
// counts, the report line by line without a key, the CSV, and Retry.
void TestStationWindow::rowsReportsAndRetry()
{
    Rig rig;
    for (const char *spec :
         {"hid:2.9m:HID001,plug-ms=20", "cdc:3.0e:CDC001,plug-ms=60", "hid:3.0m:SAME01,plug-ms=100",
          "hid:2.9m:MUTE01,silent-after=0,plug-ms=140"})
        QVERIFY2(rig.add(QLatin1String(spec)), qPrintable(rig.error));
    ReaderSettings &same = rig.hid(QStringLiteral("SAME01"))->model().settings();
    same.led = false;
    same.scanInterval = 500;
    same.classicKey = QByteArray::fromHex(fileKey);
    rig.window.show();
    QVERIFY(rig.start());
    QVERIFY(rig.window.isRunning());
    QVERIFY(rig.window.isVisible());
    QVERIFY(waitUntil([&] { return rig.allFinished(4); }, waitMs));

    const struct {
        const char *serial;
        const char *transport;
        const char *result;
        const char *firmware;
        const char *changed;
        const char *reason;
    } expected[] = {
        {"HID001", "hid", "ok", "2.9m", "led, scanIntervalMs, classicKey", ""},
        {"CDC001", "cdc-at", "ok", "3.0e", "led, scanIntervalMs", ""},
        {"SAME01", "hid", "unchanged", "3.0m", "", ""},
        {"MUTE01", "hid", "failed", "", "", "The device is not responding"},
    };
    for (const auto &row : expected) {
        const QString serial = QLatin1String(row.serial);
        QVERIFY2(rig.rowOf(serial) >= 0, row.serial);
        QCOMPARE(rig.cell(serial, StationWindow::TransportColumn), QLatin1String(row.transport));
        QCOMPARE(rig.cell(serial, StationWindow::ResultColumn), QLatin1String(row.result));
        QCOMPARE(rig.state(rig.rowOf(serial)), QLatin1String(row.result));
        QCOMPARE(rig.cell(serial, StationWindow::ChangedColumn), QLatin1String(row.changed));
        QCOMPARE(rig.cell(serial, StationWindow::ReasonColumn), QLatin1String(row.reason));
        QCOMPARE(rig.cell(serial, StationWindow::FirmwareColumn), QLatin1String(row.firmware));
        // Only a failed row offers Retry.
        const bool failed = qstrcmp(row.result, "failed") == 0;
        QCOMPARE(rig.table()->cellWidget(rig.rowOf(serial), StationWindow::RetryColumn) != nullptr,
                 failed);
    }
    QCOMPARE(rig.window.countText(), QStringLiteral("done 2 · failed 1 · unchanged 1"));
    QCOMPARE(rig.window.statusBar()->findChild<QLabel *>(QStringLiteral("countLabel"))->text(),
             rig.window.countText());
    // The summary names the key field, never its value.
    const QString summary = rig.window.findChild<QLabel *>(QStringLiteral("summaryLabel"))->text();
    QVERIFY2(summary.contains(QLatin1String("classicKey")), qPrintable(summary));
    QVERIFY2(!summary.contains(QLatin1String(fileKey)), qPrintable(summary));

    // One report line per reader as it finished, never a key.
    const QList<QByteArray> lines = rig.reportLines();
    QCOMPARE(lines.size(), 4);
    for (const QByteArray &line : lines) {
        QVERIFY2(!line.contains(fileKey) && !line.contains(simulatorKey), line.constData());
        QVERIFY(QJsonDocument::fromJson(line).isObject());
    }

    // The CSV holds the table.
    const QString csvPath = rig.dir.filePath(QStringLiteral("table.csv"));
    QVERIFY(rig.window.saveReport(csvPath));
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> csvLines = csv.readAll().split('\n');
    QCOMPARE(csvLines.size(), 6); // header, four readers, the end of the last line
    for (const auto &row : expected) {
        const auto rows =
            std::count_if(csvLines.cbegin(), csvLines.cend(), [&](const QByteArray &line) {
                return line.contains(QByteArray(row.serial) + ',');
            });
        QCOMPARE(int(rows), 1);
    }

    // A card shown to a finished reader: its Scans.
    for (SimulatedAtReader *reader : rig.set.atReaders())
        reader->sendLine(QByteArrayLiteral("0012345678"));
    QVERIFY(waitUntil(
        [&] { return rig.cell("CDC001", StationWindow::ScansColumn) == "0012345678"; }, waitMs));
    // Put aside, a reader is let go; its row keeps its result and last card.
    QPointer<SimulatedAtReader> putAside;
    for (SimulatedAtReader *reader : rig.set.atReaders()) {
        if (reader->serialNumber() == QLatin1String("CDC001"))
            putAside = reader;
    }
    QVERIFY(putAside);
    rig.set.removeReader(putAside.data());
    const int putAsideRow = rig.rowOf(QStringLiteral("CDC001"));
    QVERIFY(waitUntil(
        [&] {
            return !putAside && !rig.window.provisioning()->isAttached(putAsideRow) &&
                   !rig.window.provisioning()->job(putAsideRow);
        },
        waitMs));
    QCOMPARE(rig.cell("CDC001", StationWindow::ScansColumn), QStringLiteral("0012345678"));
    QCOMPARE(rig.cell("CDC001", StationWindow::ResultColumn), QStringLiteral("ok"));

    // The fault gone, Retry takes the reader again and its row follows.
    rig.hid(QStringLiteral("MUTE01"))->faults().silentAfter = -1;
    auto *retry = qobject_cast<QPushButton *>(
        rig.table()->cellWidget(rig.rowOf(QStringLiteral("MUTE01")), StationWindow::RetryColumn));
    QVERIFY(retry && retry->isEnabled());
    QVERIFY(!retry->accessibleName().isEmpty());
    retry->click();
    QVERIFY(
        waitUntil([&] { return rig.cell("MUTE01", StationWindow::ResultColumn) == "ok"; }, waitMs));
    QCOMPARE(rig.table()->rowCount(), 4);
    QCOMPARE(rig.window.countText(), QStringLiteral("done 3 · failed 0 · unchanged 1"));
    QVERIFY(!rig.hid(QStringLiteral("MUTE01"))->model().savedSettings().led);
    QCOMPARE(rig.reportLines().size(), 5);
}

// A reader pulled out mid-way is a failed row with the reason; the window
// stays, and its Retry waits for the reader to come back.
void TestStationWindow::readerLostMidway()
{
    Rig rig;
    QVERIFY2(rig.add(QStringLiteral("cdc:3.0e:GONE01,unplug-after=14,plug-ms=20")),
             qPrintable(rig.error));
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:STAYS1,plug-ms=40")), qPrintable(rig.error));
    rig.window.show();
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(2); }, waitMs));
    QCOMPARE(rig.cell("GONE01", StationWindow::ResultColumn), QStringLiteral("failed"));
    // Lost while writing: what was written, and how to undo it.
    const QString reason = rig.cell("GONE01", StationWindow::ReasonColumn);
    QVERIFY2(reason.startsWith(QLatin1String("The device has been disconnected may be partly "
                                             "written; restore with: tavrixctl --serial GONE01 "
                                             "apply ")),
             qPrintable(reason));
    QCOMPARE(rig.cell("STAYS1", StationWindow::ResultColumn), QStringLiteral("ok"));
    QVERIFY(rig.window.isVisible());
    auto *retry = qobject_cast<QPushButton *>(
        rig.table()->cellWidget(rig.rowOf(QStringLiteral("GONE01")), StationWindow::RetryColumn));
    QVERIFY(retry);
    QTRY_VERIFY(!retry->isEnabled());
}

void TestStationWindow::closing_data()
{
    QTest::addColumn<QString>("step");   // when the window is closed
    QTest::addColumn<QString>("result"); // the reader's
    QTest::newRow("while reading") << "reading"
                                   << "interrupted";
    QTest::newRow("while writing") << "writing"
                                   << "ok";
}

// Closing the window starts no new reader; a reader being written finishes
// first (the window closes then), one not yet written ends at once.
void TestStationWindow::closing()
{
    QFETCH(QString, step);
    QFETCH(QString, result);
    Rig rig;
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:SLOW01,late-ms=5")), qPrintable(rig.error));
    rig.window.show();
    bool closedAtOnce = true;
    connect(rig.window.provisioning(), &ProvisioningStation::progress, this,
            [&](int, const QString &text) {
                if (text.startsWith(step)) {
                    rig.window.close();
                    closedAtOnce = !rig.window.isVisible();
                }
            });
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(1); }, waitMs));
    QCOMPARE(rig.state(0), result);
    QCOMPARE(closedAtOnce, result == QLatin1String("interrupted"));
    QTRY_VERIFY(!rig.window.isVisible());
    QCOMPARE(rig.reportLines().size(), 1);
}

// Twenty readers over both transports plugged in one after another, one
// silent.
void TestStationWindow::twentyReadersPluggedIn()
{
    Rig rig;
    for (int i = 0; i < 20; ++i)
        QVERIFY2(rig.add(QStringLiteral("%1:2.9m:R%2,plug-ms=%3%4")
                             .arg(i % 2 ? QStringLiteral("cdc") : QStringLiteral("hid"))
                             .arg(i, 2, 10, QLatin1Char('0'))
                             .arg(20 + 25 * i)
                             .arg(i == 13 ? QStringLiteral(",silent-after=0") : QString())),
                 qPrintable(rig.error));
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(20); }, waitMs));
    // F9 pauses.
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    QTest::keyClick(&rig.window, Qt::Key_F9);
    QVERIFY(!rig.window.isRunning());
    for (int i = 0; i < 20; ++i)
        QCOMPARE(rig.cell(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')),
                          StationWindow::ResultColumn),
                 QLatin1String(i == 13 ? "failed" : "ok"));
    QCOMPARE(rig.window.countText(), QStringLiteral("done 19 · failed 1 · unchanged 0"));
    QCOMPARE(rig.reportLines().size(), 20);
}

// The window follows the language: its headers and counts in Russian.
void TestStationWindow::russian()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    Rig rig;
    const auto header = [&] {
        return rig.table()->horizontalHeaderItem(StationWindow::ResultColumn)->text();
    };
    QCoreApplication::installTranslator(&translator);
    QTRY_COMPARE(header(), QStringLiteral("Результат"));
    QCOMPARE(rig.window.countText(), QStringLiteral("готово 0 · ошибок 0 · без изменений 0"));
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(header(), QStringLiteral("Result"));
}

void TestStationWindow::reasonText_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("reason"); // as the station gives it
    QTest::addColumn<QString>("shown");

    const QString lacking = QStringLiteral("The reader does not have gain; nothing was written.");
    QTest::newRow("link") << false << "The device is not responding"
                          << "The device is not responding";
    QTest::newRow("tavrixctl's option")
        << false << lacking + " --skip-unsupported applies the other fields."
        << lacking + " “Leave out settings a reader does not have” writes the others.";
    QTest::newRow("unknown") << false << "Verification failed: gain."
                             << "Verification failed: gain.";
    QTest::newRow("link, Russian") << true << "The device has been disconnected"
                                   << "Устройство отключено";
    QTest::newRow("partly written, Russian")
        << true
        << "The settings could not be sent. may be partly written; restore with: tavrixctl "
           "--serial A1 apply /b.json"
        << "Настройки не удалось передать. — возможно, записано частично; восстановить: "
           "tavrixctl --serial A1 apply /b.json";
}

// The station's English reasons in the window's words and language.
void TestStationWindow::reasonText()
{
    QFETCH(bool, russian);
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    if (russian)
        QCoreApplication::installTranslator(&translator);
    const QString text = stationReasonText(reason);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(text, shown);
}

QTEST_MAIN(TestStationWindow)
#include "tst_stationwindow.moc"
