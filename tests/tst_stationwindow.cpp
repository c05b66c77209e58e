// The provisioning station's window on simulated readers plugged in over both
// transports: a row per reader with its result, the counts, Retry, the
// reports (never a key), a reader lost mid-way, and the Russian texts.
#include "fixtures/dialogcatcher.h"
#include "fixtures/waituntil.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedreaderset.h"
#include "station/jobreason.h"
#include "ui/language.h"
#include "ui/stationwindow.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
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

Q_DECLARE_METATYPE(JobReason)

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
    void reportCannotBeWritten_data();
    void reportCannotBeWritten();
    void reasonText_data();
    void reasonText();
    void failuresInRussian();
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
    QVERIFY2(reason.startsWith(QStringLiteral("The device has been disconnected — may be partly "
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

void TestStationWindow::reportCannotBeWritten_data()
{
    QTest::addColumn<QString>("report"); // in the rig's folder unless a full path
    QTest::addColumn<QString>("said");   // %1: the report
    QTest::addColumn<bool>("started");
    QTest::newRow("its folder missing")
        << "missing/report.jsonl"
        << "The report cannot be written: Cannot write the report \"%1\": the folder \"%2\" does "
           "not exist."
        << false;
    QTest::newRow("the disk full") << "/dev/full"
                                   << "The report cannot be written: Cannot write the report "
                                      "\"%1\": No space left on device."
                                   << true;
}

// A report that cannot be opened keeps every reader untouched; one that
// cannot be written ends the run: no new reader is started.
void TestStationWindow::reportCannotBeWritten()
{
    QFETCH(QString, report);
    QFETCH(QString, said);
    QFETCH(bool, started);
    Rig rig;
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:HID001")), qPrintable(rig.error));
    const QString path = QDir::isAbsolutePath(report) ? report : rig.dir.filePath(report);
    rig.window.setReportPath(path);
    DialogCatcher catcher;
    QVERIFY(rig.start());
    if (!started) {
        QCOMPARE(catcher.texts(), QStringList{said.arg(path, QFileInfo(path).path())});
        QVERIFY(!rig.window.isRunning());
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
        QVERIFY(rig.hid(QStringLiteral("HID001"))->receivedReports().isEmpty());
        return;
    }
    QVERIFY(waitUntil([&] { return rig.allFinished(1); }, waitMs));
    QVERIFY(!rig.window.isRunning());
    QCOMPARE(rig.window.statusBar()->currentMessage(), said.arg(path));
    QVERIFY(catcher.boxes.isEmpty());
}

namespace
{
JobReason reasonOf(JobReason::Kind kind, const QString &path = QString(),
                   const QString &detail = QString())
{
    JobReason reason;
    reason.kind = kind;
    reason.path = path;
    reason.detail = detail;
    return reason;
}

JobReason reasonOf(JobReason::Kind kind, const QStringList &fields)
{
    JobReason reason = reasonOf(kind);
    reason.fields = fields;
    return reason;
}

JobReason engineReason(const EngineEvent &event)
{
    JobReason reason = reasonOf(JobReason::Kind::Engine);
    reason.event = event;
    return reason;
}
} // namespace

void TestStationWindow::reasonText_data()
{
    QTest::addColumn<JobReason>("reason");
    QTest::addColumn<QString>("error");   // tavrixctl's, the results' and the reports'
    QTest::addColumn<QString>("english"); // the window's; empty: the same as error
    QTest::addColumn<QString>("russian"); // empty: Russian words around the arguments
    QTest::addColumn<QStringList>("arguments");

    using Kind = JobReason::Kind;
    const QString open = QStringLiteral("The reader cannot be opened. ");
    const QString noBackup = QStringLiteral(" Nothing was written; --no-backup writes without a "
                                            "backup.");
    QTest::newRow("lock file with its process")
        << reasonOf(Kind::OpenPortLocked, "/var/lock/LCK..ttyACM0", "4242")
        << open + "The port is in use by another program (process 4242; lock file "
                  "/var/lock/LCK..ttyACM0)."
        << ""
        << "Считыватель не удаётся открыть. Порт занят другой программой (процесс 4242; файл "
           "блокировки /var/lock/LCK..ttyACM0)."
        << QStringList();
    JobReason named = reasonOf(Kind::OpenPortLocked, "/var/lock/LCK..ttyACM0", "4242");
    named.processName = QStringLiteral("minicom");
    QTest::newRow("lock file with its process and name")
        << named
        << open + "The port is in use by another program, minicom (process 4242; lock file "
                  "/var/lock/LCK..ttyACM0)."
        << ""
        << "" << QStringList{"minicom", "4242", "/var/lock/LCK..ttyACM0"};
    QTest::newRow("lock file that is a link")
        << reasonOf(Kind::OpenPortLockUnsafe, "/tmp/LCK..ttyACM0")
        << open + "The port's lock file /tmp/LCK..ttyACM0 is a link or not a regular file, so it "
                  "is not read."
        << ""
        << "" << QStringList{"/tmp/LCK..ttyACM0"};
    QTest::newRow("lock file") << reasonOf(Kind::OpenPortLocked, "/run/lock/LCK..pts_3")
                               << open + "The port is in use by another program (lock file "
                                         "/run/lock/LCK..pts_3)."
                               << ""
                               << "" << QStringList{"/run/lock/LCK..pts_3"};
    QTest::newRow("port refused") << reasonOf(Kind::OpenPortRefused, QString(), "Permission denied")
                                  << open +
                                         "The port is in use by another program: Permission denied."
                                  << ""
                                  << "" << QStringList{"Permission denied"};
    QTest::newRow("not a serial port, the system's words")
        << reasonOf(Kind::OpenPortError, "/dev/pts/9", "Inappropriate ioctl for device")
        << open + "/dev/pts/9 is not a serial port: Inappropriate ioctl for device."
        << ""
        << "Считыватель не удаётся открыть. /dev/pts/9 — не последовательный порт: Inappropriate "
           "ioctl for device."
        << QStringList();
    QTest::newRow("not a serial port") << reasonOf(Kind::OpenNotSerialPort, "/tmp/plain")
                                       << open + "/tmp/plain is not a serial port."
                                       << ""
                                       << "" << QStringList{"/tmp/plain"};
    QTest::newRow("no port") << reasonOf(Kind::OpenNoPort, "/dev/ttyACM7")
                             << open + "There is no port /dev/ttyACM7."
                             << ""
                             << "" << QStringList{"/dev/ttyACM7"};
    QTest::newRow("no serial number")
        << reasonOf(Kind::OpenWithoutSerial)
        << open + "A reader without a serial number cannot be opened over HID."
        << ""
        << "" << QStringList{"HID"};
    QTest::newRow("no HID answer") << reasonOf(Kind::OpenNoHidAnswer, QString(), "A1B2C3")
                                   << open + "No HID reader with the serial number A1B2C3 answered."
                                   << ""
                                   << "" << QStringList{"A1B2C3"};
    QTest::newRow("no permission")
        << reasonOf(Kind::OpenPermission, "/dev/ttyACM0", "dialout")
        << open + "You are not allowed to use /dev/ttyACM0. Install the udev rule "
                  "/usr/lib/udev/rules.d/70-tavrixcfg.rules that comes with the program, then "
                  "unplug the reader and plug it in again; or ask for your user to be added to "
                  "the group \"dialout\" that owns the port, then log in again."
        << ""
        << "" << QStringList{"/dev/ttyACM0", "dialout"};
    JobReason tooLong = reasonOf(Kind::FormatLineTooLong);
    tooLong.number = 40;
    tooLong.limit = 32;
    QTest::newRow("format line too long for the reader")
        << tooLong << "The format line has 40 characters; this reader takes at most 32."
        << ""
        << "В строке формата символов: 40; этот считыватель принимает не более 32."
        << QStringList();
    QTest::newRow("format line too long")
        << engineReason(EngineEvent::formatLineRefused(FormatLineProblem::TooLong, 40, QString()))
        << "Output Format: The format line is too long. Maximum allowed length is 40 characters."
        << ""
        << "" << QStringList{"40"};
    QTest::newRow("key not whole")
        << engineReason(EngineEvent::keyNotWhole(Setting::ClassicKey))
        << "Mifare Classic Key: The key must consist of 12 hexadecimal digits."
        << ""
        << "" << QStringList{"12"};
    QTest::newRow("line break")
        << engineReason(EngineEvent::lineBreakUnnamed())
        << "TAVRIX Config: The setting contains a line break and cannot be sent to the device."
        << ""
        << "Настройка TAVRIX: Параметр содержит перевод строки и не может быть передан "
           "устройству."
        << QStringList();
    JobReason unverified = engineReason(EngineEvent::of(EngineEvent::Kind::Disconnected));
    unverified.notVerified = true;
    QTest::newRow("written, not verified")
        << unverified << "written, not verified: The device has been disconnected"
        << ""
        << "записано, не проверено: Устройство отключено" << QStringList();
    QTest::newRow("deadline") << reasonOf(Kind::Deadline, QString(), "2.5")
                              << "The reader gave no result within 2.5 seconds."
                              << ""
                              << "Считыватель не дал результата за 2.5 с." << QStringList();
    QTest::newRow("deadline after the save")
        << reasonOf(Kind::NotVerified) << "written, not verified"
        << ""
        << "записано, не проверено" << QStringList();
    JobReason refused = reasonOf(Kind::SaveRefused);
    refused.number = 3;
    refused.partlyWritten = true;
    refused.restoreCommand = QStringLiteral("tavrixctl --serial A1 apply /b.json");
    QTest::newRow("save refused, partly written")
        << refused
        << "Config write error 3. — may be partly written; restore with: tavrixctl --serial A1 "
           "apply /b.json"
        << "Config write error 3. — may be partly written; restore with: tavrixctl --serial A1 "
           "apply /b.json"
        << "Ошибка записи конфигурации 3. — возможно, записано частично; восстановить: "
           "tavrixctl --serial A1 apply /b.json"
        << QStringList();
    JobReason stopped = reasonOf(Kind::WriteStopped);
    stopped.partlyWritten = true;
    QTest::newRow("write stopped, no backup")
        << stopped << "The write stopped before the settings were saved. — may be partly written"
        << "The write stopped before the settings were saved. — may be partly written"
        << "Запись прервалась до сохранения настроек. — возможно, записано частично"
        << QStringList();
    QTest::newRow("not saved") << reasonOf(Kind::NotSaved)
                               << "The reader did not save the settings."
                               << ""
                               << "" << QStringList();
    QTest::newRow("no valid value")
        << reasonOf(Kind::NoValidValue, QStringList{"gain", "formatLine"})
        << "The reader reports no valid value for gain, formatLine."
        << ""
        << "" << QStringList{"gain, formatLine"};
    QTest::newRow("not reported") << reasonOf(Kind::NotReported, QStringList{"plusKey"})
                                  << "The reader does not report plusKey."
                                  << ""
                                  << "" << QStringList{"plusKey"};
    QTest::newRow("tavrixctl's option is the check box")
        << reasonOf(Kind::Unsupported, QStringList{"gain", "classicKey"})
        << "The reader does not have gain, classicKey; nothing was written. --skip-unsupported "
           "applies the other fields."
        << "The reader does not have gain, classicKey; nothing was written. “Leave out settings "
           "a reader does not have” writes the others."
        << "У считывателя нет gain, classicKey; ничего не записано. «Пропускать параметры, "
           "которых нет у считывателя» записывает остальные."
        << QStringList();
    QTest::newRow("unknown firmware")
        << reasonOf(Kind::UnknownFirmware) << "unknown firmware version; not written"
        << ""
        << "неизвестная версия прошивки; не записано" << QStringList();
    QTest::newRow("backup cannot hold")
        << reasonOf(Kind::BackupCannotHold, QStringList{"formatLine"})
        << "The backup cannot hold the reader's formatLine; nothing was written. --no-backup "
           "writes without a backup."
        << "The backup cannot hold the reader's formatLine; nothing was written."
        << "Резервная копия не может сохранить formatLine считывателя; ничего не записано."
        << QStringList();
    QTest::newRow("backup directory")
        << reasonOf(Kind::BackupDirectory, "/s/tavrixcfg/backups")
        << "Cannot create the directory \"/s/tavrixcfg/backups\"." + noBackup
        << "Cannot create the backup directory \"/s/tavrixcfg/backups\". Nothing was written."
        << "" << QStringList{"/s/tavrixcfg/backups"};
    QTest::newRow("no folder for backups")
        << reasonOf(Kind::BackupNoDirectory)
        << "There is no folder for backups: XDG_STATE_HOME is not set to a full path, and HOME "
           "is not set to a folder." +
               noBackup
        << "There is no folder for backups: XDG_STATE_HOME is not set to a full path, and HOME "
           "is not set to a folder. Nothing was written."
        << "" << QStringList{"XDG_STATE_HOME", "HOME"};
    QTest::newRow("backup directory of another user")
        << reasonOf(Kind::BackupDirectory, "/s/tavrixcfg/backups", "it belongs to another user")
        << "The directory \"/s/tavrixcfg/backups\" is not used for backups: it belongs to "
           "another user." +
               noBackup
        << "The directory \"/s/tavrixcfg/backups\" is not used for backups: it belongs to "
           "another user. Nothing was written."
        << "" << QStringList{"/s/tavrixcfg/backups"};
    QTest::newRow("backup not saved, the system's words")
        << reasonOf(Kind::BackupSave, "/s/A1.json", "No space left on device")
        << "Cannot save \"/s/A1.json\": No space left on device." + noBackup
        << "Cannot save the backup \"/s/A1.json\": No space left on device. Nothing was written."
        << "Не удалось сохранить резервную копию «/s/A1.json»: No space left on device. Ничего не "
           "записано."
        << QStringList();
    QTest::newRow("backup not protected")
        << reasonOf(Kind::BackupProtect, "/s/A1.json")
        << "Cannot protect \"/s/A1.json\"." + noBackup
        << "Cannot protect the backup \"/s/A1.json\". Nothing was written."
        << "" << QStringList{"/s/A1.json"};
    JobReason mismatch = reasonOf(Kind::Verification);
    mismatch.mismatches << VerifyMismatch{"gain", "40", "30", false}
                        << VerifyMismatch{"classicKey", QString(), QString(), true};
    QTest::newRow("verification")
        << mismatch
        << "Verification failed: gain was sent as 40, but the reader reports 30; classicKey was "
           "sent, but the reader reports another key."
        << ""
        << "Проверка не пройдена: gain: отправлено 40, но считыватель сообщает 30; classicKey: "
           "ключ отправлен, но считыватель сообщает другой."
        << QStringList();
    JobReason interrupted = reasonOf(Kind::Interrupted);
    interrupted.nothingWritten = true;
    QTest::newRow("interrupted") << interrupted << "interrupted; nothing was written"
                                 << ""
                                 << "прервано; ничего не записано" << QStringList();
}

// Each reason in tavrixctl's English, and in the window's words in English
// and Russian.
void TestStationWindow::reasonText()
{
    QFETCH(JobReason, reason);
    QFETCH(QString, error);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    QFETCH(QStringList, arguments);

    QCOMPARE(jobReasonSentence(reason), error);
    QCOMPARE(stationReasonText(reason), english.isEmpty() ? error : english);
    // The window offers no tavrixctl option (a restore command is typed as it is).
    for (const char *option : {"--skip-unsupported", "--no-backup"})
        QVERIFY(!stationReasonText(reason).contains(QLatin1String(option)));

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString shown = stationReasonText(reason);
    const QString sentence = jobReasonSentence(reason);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(sentence, error);
    if (!russian.isEmpty()) {
        QCOMPARE(shown, russian);
        return;
    }
    QVERIFY2(shown != error && shown != english, qPrintable(shown));
    // Cyrillic words around the arguments.
    QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]{4}"))),
             qPrintable(shown));
    for (const QString &argument : arguments)
        QVERIFY2(shown.contains(argument), qPrintable(shown));
}

// Readers that really fail, in the Russian window: each row's reason in
// Russian, the English "error" of the report as tavrixctl gives it, and the
// window's English again once the language goes back.
void TestStationWindow::failuresInRussian()
{
    Rig rig;
    for (const char *spec : {"hid:2.9m:SAVE01,save-status=5", "hid:2.9m:FORG01,forget-on=0x33",
                             "hid:2.9m:MUTE01,silent-after=0", "hid:2.8m:OLD001"})
        QVERIFY2(rig.add(QLatin1String(spec)), qPrintable(rig.error));
    rig.window.setSkipUnsupported(false);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(4); }, waitMs));

    QHash<QString, QJsonObject> reported;
    for (const QByteArray &line : rig.reportLines()) {
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        reported.insert(result.value(QLatin1String("serial")).toString(), result);
    }
    QCOMPARE(reported.size(), 4);
    const QString restore = QStringLiteral("tavrixctl --serial SAVE01 apply ") +
                            reported.value("SAVE01").value("backup").toString();
    const struct {
        const char *serial;
        QString error;
        QString russian;
        QString english;
    } expected[] = {
        {"SAVE01", "Config write error 5. — may be partly written; restore with: " + restore,
         "Ошибка записи конфигурации 5. — возможно, записано частично; восстановить: " + restore,
         "Config write error 5. — may be partly written; restore with: " + restore},
        {"FORG01",
         "Verification failed: scanIntervalMs was sent as 500, but the reader reports "
         "250.",
         "Проверка не пройдена: scanIntervalMs: отправлено 500, но считыватель сообщает 250.", ""},
        {"MUTE01", "The device is not responding", "Устройство не отвечает", ""},
        {"OLD001",
         "The reader does not have led; nothing was written. --skip-unsupported applies the "
         "other fields.",
         "У считывателя нет led; ничего не записано. «Пропускать параметры, которых нет у "
         "считывателя» записывает остальные.",
         "The reader does not have led; nothing was written. “Leave out settings a reader does "
         "not have” writes the others."},
    };
    for (const auto &row : expected) {
        QCOMPARE(reported.value(row.serial).value("error").toString(), row.error);
        QCOMPARE(rig.cell(row.serial, StationWindow::ReasonColumn), row.russian);
    }

    // Another file, with a format line longer than the older reader takes,
    // and no place for backups: taken again, each fails with that.
    const QString longer = rig.dir.filePath(QStringLiteral("long.json"));
    QFile file(longer);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, \"settings\": "
               "{\"formatLine\": \"" +
               QByteArray(40, 'U') + "\"}}");
    file.close();
    QVERIFY(rig.window.setSettingsFile(longer));
    // The backups' directory would be below a file.
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(longer));
    for (const char *serial : {"OLD001", "SAVE01"})
        QVERIFY(rig.window.provisioning()->retry(rig.rowOf(QLatin1String(serial))));
    QVERIFY(waitUntil([&] { return rig.reportLines().size() == 6; }, waitMs));
    qputenv("XDG_STATE_HOME", state);
    for (const QByteArray &line : rig.reportLines().mid(4)) {
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        reported.insert(result.value(QLatin1String("serial")).toString(), result);
    }
    const QString directory = QDir::toNativeSeparators(longer + QStringLiteral("/tavrixcfg"));
    const struct {
        const char *serial;
        QString error;
        QString russian;
        QString english;
    } again[] = {
        {"OLD001", "The format line has 40 characters; this reader takes at most 32.",
         "В строке формата символов: 40; этот считыватель принимает не более 32.", ""},
        {"SAVE01",
         "Cannot create the directory \"" + directory +
             "\". Nothing was written; --no-backup writes without a backup.",
         "Не удалось создать папку резервных копий «" + directory + "». Ничего не записано.",
         "Cannot create the backup directory \"" + directory + "\". Nothing was written."},
    };
    for (const auto &row : again) {
        QCOMPARE(reported.value(row.serial).value("error").toString(), row.error);
        QCOMPARE(rig.cell(row.serial, StationWindow::ReasonColumn), row.russian);
    }

    // Back in English, each reason in the window's English words.
    QCoreApplication::removeTranslator(&translator);
    for (const auto &row : expected) {
        if (qstrcmp(row.serial, "MUTE01") == 0 || qstrcmp(row.serial, "FORG01") == 0)
            QTRY_COMPARE(rig.cell(row.serial, StationWindow::ReasonColumn),
                         row.english.isEmpty() ? row.error : row.english);
    }
    for (const auto &row : again)
        QTRY_COMPARE(rig.cell(row.serial, StationWindow::ReasonColumn),
                     row.english.isEmpty() ? row.error : row.english);
}

QTEST_MAIN(TestStationWindow)
#include "tst_stationwindow.moc"
