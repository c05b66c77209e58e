// The provisioning station's window on simulated readers plugged in over both
// transports: a row per reader with its result, the counts, Retry, the
// reports (never a key), a reader lost mid-way, and the Russian texts; the
// panel of the last reader, the box, the sound, opening paused, what it
// remembers, working through failures, and fitting the screen.
#include "app/theme.h"
#include "fixtures/dialogcatcher.h"
#include "fixtures/waituntil.h"
#include "icons/qmaterialicon.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedreaderset.h"
#include "station/jobreason.h"
#include "ui/language.h"
#include "ui/resultsound.h"
#include "ui/stationwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace
{
// Limit in milliseconds, 30 seconds, handed to waitUntil. Its result goes into QVERIFY, so a run
// in which a reader never reaches a result ends as a failed test and not as a hang.
constexpr int waitMs = 30000;
// Kept as hexadecimal text because that is how the settings file holds it and how the reports are
// searched for it. The simulated model holds raw bytes, so code that sets a reader directly goes
// through QByteArray::fromHex, which turns these 12 digits into 6 bytes.
const QByteArray fileKey = QByteArrayLiteral("A0A1A2A3A4A5");
// The second key text that must not turn up in a report line; rowsReportsAndRetry searches for
// both.
const QByteArray simulatorKey = QByteArrayLiteral("FFFFFFFFFFFF");

// Simulated readers, those given attached before the window opens.
struct Readers {
    // A spec that is refused is only warned about here, since a constructor cannot stop the test
    // that calls it. The test then fails later, when the table does not reach the expected number
    // of rows; the warning says why.
    explicit Readers(const QStringList &attached)
    {
        for (const QString &text : attached) {
            SimReaderSpec spec;
            QString error;
            // The order of the two calls matters: addReader runs only on a spec that parsed. Both
            // write their complaint into the same string.
            if (!SimulatedReaderSet::parseSpec(text, &spec, &error) || !set.addReader(spec, &error))
                qWarning("%s", qPrintable(error));
        }
    }
    // Held in a base class so that it exists before Rig's window is built from it and is destroyed
    // after that window. The window keeps working with the access objects taken from this set, so
    // the set must outlive it.
    SimulatedReaderSet set;
};

// Simulated readers and the station window over them, with a settings file
// that turns the LED off, sets a scan interval and a Classic key.
struct Rig : Readers {
    // The file is written here but not loaded; start() or the test itself hands it to the window.
    // A test can therefore still change options, the report path or the simulated readers before
    // the first one is taken.
    explicit Rig(const QStringList &attached = {})
        : Readers(attached), window(set.hidAccess(), set.serialPortProvider(), set.discovery())
    {
        QFile file(dir.filePath(QStringLiteral("golden.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write("{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, "
                       "\"settings\": {\"led\": false, \"scanIntervalMs\": 500, "
                       "\"classicKeyType\": \"A\", \"classicKey\": \"" +
                       fileKey + "\"}}");
        file.close();
        // Report and settings file share the temporary folder, so each rig starts with no report
        // and the number of its lines can be compared exactly. The CSV beside it gets its name
        // from this path: report.jsonl gives report.csv.
        window.setReportPath(dir.filePath(QStringLiteral("report.jsonl")));
        // The CDC-AT readers have no Classic key.
        window.setSkipUnsupported(true);
    }
    // Plugs a reader in after the window was built, unlike the constructor's list. On false the
    // reason is in the member error, which callers pass to QVERIFY2. A plug-ms in the spec delays
    // the arrival further, so a true result does not mean that the row is there yet.
    bool add(const QString &text)
    {
        SimReaderSpec spec;
        return SimulatedReaderSet::parseSpec(text, &spec, &error) && set.addReader(spec, &error);
    }
    // False means that the settings file was refused, nothing else. The window may still decline
    // to run, for instance when the report cannot be opened, and it may have stopped again already
    // when a box is filled at once; tests that care ask isRunning() afterwards.
    bool start()
    {
        if (!window.setSettingsFile(dir.filePath(QStringLiteral("golden.json"))))
            return false;
        window.setRunning(true);
        return true;
    }
    QTableWidget *table() const { return window.table(); }
    // Rows are looked up by serial number each time because sorting moves them, so a row number
    // must not be kept across a sort. With a duplicate serial number the first row wins; -1 means
    // there is none.
    int rowOf(const QString &serial) const
    {
        for (int row = 0; row < table()->rowCount(); ++row) {
            const QTableWidgetItem *item = table()->item(row, StationWindow::SerialColumn);
            if (item && item->text() == serial)
                return row;
        }
        return -1;
    }
    // A missing row or item reads as an empty string, so a comparison with some text fails cleanly
    // without a null access. A comparison with an empty text would pass for a missing row, though,
    // so check rowOf first where emptiness is expected.
    QString cell(const QString &serial, int column) const
    {
        const int row = rowOf(serial);
        const QTableWidgetItem *item = row < 0 ? nullptr : table()->item(row, column);
        return item ? item->text() : QString();
    }
    // "ok", "failed", ... as the core says it; empty while running.
    QString state(int row) const
    {
        // Read from the item's user data because the text in the cell is for people: it follows
        // the language and may say more, as in "ok, 2 left out" for the plain state "ok".
        const QTableWidgetItem *item = table()->item(row, StationWindow::ResultColumn);
        return item ? item->data(Qt::UserRole).toString() : QString();
    }
    // The row count must match exactly, not just be reached. With readers still to be plugged in,
    // all present rows may be finished already; allFinished(4) stays false at three rows and so
    // keeps the wait going until the fourth has arrived and ended.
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
    // Reads the file anew on each call, so it can be polled while the window is appending. A
    // report that does not exist gives an empty list, and so does an empty one: splitting it
    // yields a single empty piece, which is dropped below.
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
    // The simulated device behind a row, for changing its settings or faults from the test. The
    // set owns it. Callers use the pointer without a check, so the serial number has to be that of
    // a HID reader already added; a plug-ms still running is no obstacle.
    SimulatedHidReader *hid(const QString &serial) const
    {
        const auto hidReaders = set.hidReaders();
        for (SimulatedHidReader *reader : hidReaders) {
            if (reader->serialNumber() == serial)
                return reader;
        }
        return nullptr;
    }
    // The reader already holds what the file sets.
    void holdsTheFile(const QString &serial)
    {
        // A reference into the model, so the assignments change the simulated reader itself. They
        // have to come before the run starts. The key type is not set: the "unchanged" that tests
        // expect relies on the reader having the file's type A from the beginning.
        ReaderSettings &settings = hid(serial)->model().settings();
        settings.led = false;
        settings.scanInterval = 500;
        settings.classicKey = QByteArray::fromHex(fileKey);
    }
    QString golden() const { return dir.filePath(QStringLiteral("golden.json")); }
    // Looks a child up by its object name, at any depth. T may be something other than a widget,
    // such as QAction or QMenu. A wrong name or type gives null, and most callers use the result
    // at once, so renaming an object in the window means changing these tests too.
    template <typename T = QWidget> T *w(const char *name) const
    {
        return window.findChild<T *>(QLatin1String(name));
    }

    // Declared before the window so that it is destroyed after it: the folder with the settings
    // file and the reports goes away only when nothing in the window uses them any more.
    QTemporaryDir dir;
    StationWindow window;
    QString error;
};

// The contrast of two colours as WCAG counts it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: the three channels, made linear, weighted by how bright the eye sees
    // them. White gives 1 and black 0. The alpha value plays no part, so a half transparent colour
    // counts as if it were opaque.
    const auto luminance = [](const QColor &color) {
        // Undoes the sRGB curve for a channel between 0 and 1. The dark end is a straight line,
        // the rest a power: 0.5 becomes ((0.5 + 0.055) / 1.055) to the power of 2.4, about 0.214.
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    // The added 0.05 keeps the ratio finite for black. White on black is 1.05 / 0.05 = 21, and two
    // equal colours give 1.
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    // Lighter over darker, so callers may pass text and background in either order.
    return std::max(first, second) / std::min(first, second);
}

// Warnings while it lives (the sound must not add any).
struct WarningCatcher {
    // Qt's message handler is a plain function pointer, so the lambda cannot capture this object;
    // what it needs lives in the two static functions below. That state is shared, so only one
    // catcher may exist at a time: a second would record the first one's handler as the previous
    // one and forward to itself.
    WarningCatcher()
    {
        // The static list outlives the object, so what an earlier data row caught has to go first.
        caught().clear();
        previous() = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                // Debug and info messages are passed on without being counted. The note that there
                // is no sound server is a debug message and therefore no warning here.
                if (type == QtWarningMsg || type == QtCriticalMsg)
                    caught() << message;
                // Handing every message on keeps the test library's own handler at work, which
                // QTest::ignoreMessage depends on.
                previous()(type, context, message);
            });
    }
    ~WarningCatcher() { qInstallMessageHandler(previous()); }
    static QStringList &caught()
    {
        static QStringList list;
        return list;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};
} // namespace

// Lets a JobReason travel through a QVariant, which addColumn and QFETCH need for it. The macro
// specialises a Qt template and so has to stand at global scope, outside the unnamed namespaces
// around it.
Q_DECLARE_METATYPE(JobReason)

class TestStationWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots by itself and runs them in this order. initTestCase runs once
    // before the others and init before each test function, again for each data row. A slot whose
    // name ends in _data only fills the table for the test of the same name.
    void initTestCase();
    void init();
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
    void lastReaderPanel_data();
    void lastReaderPanel();
    void panelReadableInBothThemes_data();
    void panelReadableInBothThemes();
    void resultIconsStandOut_data();
    void resultIconsStandOut();
    void boxOfReaders();
    void opensPaused();
    void remembered();
    void fileKeptWhileWriting();
    void workingThroughFailures();
    void newestKeptInView();
    void traceableReport();
    void checkOnly();
    void helpOpensFolders();
    void fitsTheScreen_data();
    void fitsTheScreen();
};

namespace
{
// Takes the folders the window opens, instead of a file manager.
class FolderCatcher : public QObject
{
    Q_OBJECT

public:
    // The handler is registered for the whole process and called by the slot's name, so open must
    // remain a slot of that name taking a QUrl. The destructor has to unregister it, or Qt would
    // keep a pointer to an object that is gone.
    FolderCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FolderCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // In the order of the calls, so a test can compare both the folders and their sequence.
    QStringList opened;

public slots:
    // Stored as a local path and not as a URL, which lets tests compare it with paths built from a
    // QDir or QTemporaryDir.
    void open(const QUrl &url) { opened << url.toLocalFile(); }
};
} // namespace

void TestStationWindow::initTestCase()
{
    // Several tests close or destroy the only visible window. By default Qt would then ask the
    // application to quit, while later tests still need their event loops.
    QApplication::setQuitOnLastWindowClosed(false);
}

// What a window remembers stays out of the next test.
void TestStationWindow::init()
{
    // Done before a test and not after it, so leftovers of a run that broke off are cleared too.
    // Inside one test the group stays, which lets a second window read what the first one stored.
    QSettings().remove(QStringLiteral("Station"));
}

// Readers over both transports plugged in at different times, one already
// holding the settings and one silent: a row each with its result, the
// counts, the report line by line without a key, the CSV, and Retry.
void TestStationWindow::rowsReportsAndRetry()
{
    Rig rig;
    // A spec reads transport:firmware:serial, then options. The plug-ms values 20, 60, 100 and 140
    // spread the arrivals, so rows are added while earlier readers are already being worked on.
    // silent-after=0 makes a reader that does not answer from the start.
    for (const char *spec :
         {"hid:2.9m:HID001,plug-ms=20", "cdc:3.0e:CDC001,plug-ms=60", "hid:3.0m:SAME01,plug-ms=100",
          "hid:2.9m:MUTE01,silent-after=0,plug-ms=140"})
        QVERIFY2(rig.add(QLatin1String(spec)), qPrintable(rig.error));
    // Set before the run starts, so the first reading already finds the values of the file. That
    // is what makes SAME01 "unchanged", with an empty list of changes.
    ReaderSettings &same = rig.hid(QStringLiteral("SAME01"))->model().settings();
    same.led = false;
    same.scanInterval = 500;
    same.classicKey = QByteArray::fromHex(fileKey);
    rig.window.show();
    QVERIFY(rig.start());
    QVERIFY(rig.window.isRunning());
    QVERIFY(rig.window.isVisible());
    // The table, the counts and the report all keep moving until the last reader has ended, so
    // nothing below may be compared earlier.
    QVERIFY(waitUntil([&] { return rig.allFinished(4); }, waitMs));

    // "result" is the state as the core says it and "shown" the text of the cell. They differ for
    // CDC001, where the two fields named in its reason give "2 left out". MUTE01 has no firmware
    // because it did not answer.
    const struct {
        const char *serial;
        const char *transport;
        const char *result;
        const char *shown;
        const char *firmware;
        const char *changed;
        const char *reason;
    } expected[] = {
        {"HID001", "hid", "ok", "ok", "2.9m", "led, scanIntervalMs, classicKey", ""},
        // A 125 kHz reader has no Classic key: written, with the key left out.
        {"CDC001", "cdc-at", "ok", "ok, 2 left out", "3.0e", "led, scanIntervalMs",
         "Left out: classicKeyType, classicKey"},
        {"SAME01", "hid", "unchanged", "unchanged", "3.0m", "", ""},
        {"MUTE01", "hid", "failed", "failed", "", "", "The device is not responding"},
    };
    for (const auto &row : expected) {
        const QString serial = QLatin1String(row.serial);
        // Has to come first: cell() returns an empty string for a row that does not exist, and
        // several expected texts are empty.
        QVERIFY2(rig.rowOf(serial) >= 0, row.serial);
        QCOMPARE(rig.cell(serial, StationWindow::TransportColumn), QLatin1String(row.transport));
        QCOMPARE(rig.cell(serial, StationWindow::ResultColumn), QLatin1String(row.shown));
        QCOMPARE(rig.state(rig.rowOf(serial)), QLatin1String(row.result));
        QCOMPARE(rig.cell(serial, StationWindow::ChangedColumn), QLatin1String(row.changed));
        QCOMPARE(rig.cell(serial, StationWindow::ReasonColumn), QLatin1String(row.reason));
        QCOMPARE(rig.cell(serial, StationWindow::FirmwareColumn), QLatin1String(row.firmware));
        // Only a failed row offers Retry.
        const bool failed = qstrcmp(row.result, "failed") == 0;
        // Compares in both directions: a missing button on the failed row is an error, and so is a
        // button on one of the others.
        QCOMPARE(rig.table()->cellWidget(rig.rowOf(serial), StationWindow::RetryColumn) != nullptr,
                 failed);
    }
    // The reader written without the settings it does not have is counted
    // apart.
    QCOMPARE(rig.window.countText(),
             QStringLiteral("done 1 · 1 left out · failed 1 · unchanged 1"));
    // The text is worked out in one place and displayed in another; this catches a label that was
    // not refreshed.
    QCOMPARE(rig.window.statusBar()->findChild<QLabel *>(QStringLiteral("countLabel"))->text(),
             rig.window.countText());
    // The summary names the key field, never its value.
    const QString summary = rig.window.findChild<QLabel *>(QStringLiteral("summaryLabel"))->text();
    QVERIFY2(summary.contains(QLatin1String("classicKey")), qPrintable(summary));
    QVERIFY2(!summary.contains(QLatin1String(fileKey)), qPrintable(summary));

    // One report line per reader as it finished, never a key.
    const QList<QByteArray> lines = rig.reportLines();
    QCOMPARE(lines.size(), 4);
    int leftOutLines = 0;
    for (const QByteArray &line : lines) {
        QVERIFY2(!line.contains(fileKey) && !line.contains(simulatorKey), line.constData());
        // JSON Lines: each line has to parse by itself, without its neighbours.
        QVERIFY(QJsonDocument::fromJson(line).isObject());
        // Counted apart in the window, the reader written without some
        // settings is "ok" in the report, with what it was left without.
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        if (result.value("serial").toString() == QLatin1String("CDC001")) {
            QCOMPARE(result.value("result").toString(), QStringLiteral("ok"));
            QStringList skipped;
            const QJsonArray entries = result.value("skipped").toArray();
            for (const QJsonValue &entry : entries)
                skipped << entry.toObject().value("field").toString();
            QCOMPARE(skipped, (QStringList{"classicKeyType", "classicKey"}));
            ++leftOutLines;
        }
    }
    // The checks on skipped fields sit behind an if and would pass unnoticed if no line carried
    // that serial number. This shows that they ran, exactly once.
    QCOMPARE(leftOutLines, 1);

    // The CSV holds the table.
    const QString csvPath = rig.dir.filePath(QStringLiteral("table.csv"));
    QVERIFY(rig.window.saveReport(csvPath));
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> csvLines = csv.readAll().split('\n');
    QCOMPARE(csvLines.size(), 6); // header, four readers, the end of the last line
    for (const auto &row : expected) {
        // The comma after the serial number makes this a search for a whole cell at its end. One
        // hit per reader rules out both a lost row and one written twice.
        const auto rows =
            std::count_if(csvLines.cbegin(), csvLines.cend(), [&](const QByteArray &line) {
                return line.contains(QByteArray(row.serial) + ',');
            });
        QCOMPARE(int(rows), 1);
    }

    // A card shown to a finished reader: its Scans.
    const auto atReaders = rig.set.atReaders();
    for (SimulatedAtReader *reader : atReaders)
        reader->sendLine(QByteArrayLiteral("0012345678"));
    // The card number travels through the simulated port and the window's event handling, so the
    // cell is filled some time after sendLine returned.
    QVERIFY(waitUntil(
        [&] { return rig.cell("CDC001", StationWindow::ScansColumn) == "0012345678"; }, waitMs));
    // Put aside, a reader is let go; its row keeps its result and last card.
    QPointer<SimulatedAtReader> putAside;
    // The QPointer turns null by itself when the simulated device is deleted, and the wait below
    // uses that as a sign that it is really gone.
    for (SimulatedAtReader *reader : atReaders) {
        if (reader->serialNumber() == QLatin1String("CDC001"))
            putAside = reader;
    }
    QVERIFY(putAside);
    rig.set.removeReader(putAside.data());
    // Taken before the reader is removed. The table has not been sorted in this test, so the row
    // number also serves as the station's number for the reader in isAttached and job.
    const int putAsideRow = rig.rowOf(QStringLiteral("CDC001"));
    // Three things have to happen, in whatever order: the simulated device is deleted, the station
    // sees the reader as detached, and it lets go of the job.
    QVERIFY(waitUntil(
        [&] {
            return !putAside && !rig.window.provisioning()->isAttached(putAsideRow) &&
                   !rig.window.provisioning()->job(putAsideRow);
        },
        waitMs));
    QCOMPARE(rig.cell("CDC001", StationWindow::ScansColumn), QStringLiteral("0012345678"));
    QCOMPARE(rig.cell("CDC001", StationWindow::ResultColumn), QStringLiteral("ok, 2 left out"));

    // The fault gone, Retry takes the reader again and its row follows.
    rig.hid(QStringLiteral("MUTE01"))->faults().silentAfter = -1;
    // Looked up by serial number at the moment of use, since the button is a widget inside that
    // row's cell. It is enabled because the reader is still plugged in; readerLostMidway shows the
    // opposite case.
    auto *retry = qobject_cast<QPushButton *>(
        rig.table()->cellWidget(rig.rowOf(QStringLiteral("MUTE01")), StationWindow::RetryColumn));
    QVERIFY(retry && retry->isEnabled());
    QVERIFY(!retry->accessibleName().isEmpty());
    retry->click();
    QVERIFY(
        waitUntil([&] { return rig.cell("MUTE01", StationWindow::ResultColumn) == "ok"; }, waitMs));
    // A retry reuses the reader's row and does not add one.
    QCOMPARE(rig.table()->rowCount(), 4);
    // The counts follow the latest result of each reader: MUTE01 moves from failed to done, so
    // done goes from 1 to 2 and failed from 1 to 0.
    QCOMPARE(rig.window.countText(),
             QStringLiteral("done 2 · 1 left out · failed 0 · unchanged 1"));
    // Looks at the saved settings of the model, not at those in use, so a value that was sent but
    // not stored would be noticed.
    QVERIFY(!rig.hid(QStringLiteral("MUTE01"))->model().savedSettings().led);
    // The report, unlike the table, is a log: the four first results stay and the retry adds a
    // fifth line.
    QCOMPARE(rig.reportLines().size(), 5);
}

// A reader pulled out mid-way is a failed row with the reason; the window
// stays, and its Retry waits for the reader to come back.
void TestStationWindow::readerLostMidway()
{
    Rig rig;
    // The number after unplug-after has to fall between the first write and the save, or the
    // reason would not speak of a partly written reader. If the exchange with the reader becomes
    // longer or shorter, this value may have to move with it.
    QVERIFY2(rig.add(QStringLiteral("cdc:3.0e:GONE01,unplug-after=14,plug-ms=20")),
             qPrintable(rig.error));
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:STAYS1,plug-ms=40")), qPrintable(rig.error));
    rig.window.show();
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(2); }, waitMs));
    QCOMPARE(rig.cell("GONE01", StationWindow::ResultColumn), QStringLiteral("failed"));
    // Lost while writing: what was written, and how to undo it.
    const QString reason = rig.cell("GONE01", StationWindow::ReasonColumn);
    // Compared by its beginning only, because the path of the backup follows and differs from run
    // to run.
    QVERIFY2(reason.startsWith(QStringLiteral("The device has been disconnected — may be partly "
                                              "written; restore with: tavrixctl --serial GONE01 "
                                              "apply ")),
             qPrintable(reason));
    QCOMPARE(rig.cell("STAYS1", StationWindow::ResultColumn), QStringLiteral("ok"));
    QVERIFY(rig.window.isVisible());
    auto *retry = qobject_cast<QPushButton *>(
        rig.table()->cellWidget(rig.rowOf(QStringLiteral("GONE01")), StationWindow::RetryColumn));
    QVERIFY(retry);
    // Tried repeatedly: the row may get its result before the station has noticed that the device
    // is gone from the system.
    QTRY_VERIFY(!retry->isEnabled());
}

void TestStationWindow::closing_data()
{
    QTest::addColumn<QString>("step");   // when the window is closed
    QTest::addColumn<QString>("result"); // the reader's
    // The step is compared with the beginning of the station's progress texts, so these words
    // depend on the wording of those messages.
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
    // In the row for writing, the false expected at the end can come only from the slot below,
    // which shows that it ran. In the row for reading it is the result "interrupted" that shows
    // the window was closed on the way.
    bool closedAtOnce = true;
    // Connected before the start so that the first progress message is not missed. Closing from
    // inside the signal hits the station in the middle of its work, with no race against a timer.
    // If several messages begin with the step, close() is called again and the last look at the
    // window counts.
    connect(rig.window.provisioning(), &ProvisioningStation::progress, this,
            [&](int, const QString &text) {
                if (text.startsWith(step)) {
                    rig.window.close();
                    closedAtOnce = !rig.window.isVisible();
                }
            });
    QVERIFY(rig.start());
    // The table can still be asked after closing, since the window is a member of the rig and
    // close() merely hides it.
    QVERIFY(waitUntil([&] { return rig.allFinished(1); }, waitMs));
    QCOMPARE(rig.state(0), result);
    // An interrupted reader has nothing to wait for, so the window is gone when close() returns.
    // During a write it has to be still visible at that moment.
    QCOMPARE(closedAtOnce, result == QLatin1String("interrupted"));
    QTRY_VERIFY(!rig.window.isVisible());
    // An interrupted reader is reported as well: one line in both cases.
    QCOMPARE(rig.reportLines().size(), 1);
}

// Twenty readers over both transports plugged in one after another, one
// silent.
void TestStationWindow::twentyReadersPluggedIn()
{
    Rig rig;
    // Even numbers come over HID and odd ones over the serial port, named R00 to R19. They arrive
    // 25 ms apart, from 20 ms for the first to 20 + 25 * 19 = 495 ms for the last, so many jobs
    // overlap. Both kinds have firmware 2.9m, so nothing is left out and the serial ones end as
    // plain "ok".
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
    // The run above went on with the window hidden. A key press reaches a shortcut only in an
    // active window, so that has to be waited for before F9 is sent.
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    QTest::keyClick(&rig.window, Qt::Key_F9);
    QVERIFY(!rig.window.isRunning());
    for (int i = 0; i < 20; ++i)
        QCOMPARE(rig.cell(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')),
                          StationWindow::ResultColumn),
                 QLatin1String(i == 13 ? "failed" : "ok"));
    // Nineteen written plus the silent R13. The interleaved arrivals must neither lose a reader
    // nor count one twice, and the report below has to agree with 20 lines.
    QCOMPARE(rig.window.countText(), QStringLiteral("done 19 · failed 1 · unchanged 0"));
    QCOMPARE(rig.reportLines().size(), 20);
}

// The window follows the language: its headers and counts in Russian.
void TestStationWindow::russian()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    Rig rig;
    // Fetches the header item again on each call, as QTRY_COMPARE evaluates it repeatedly while
    // the change of language makes its way to the window as an event.
    const auto header = [&] {
        return rig.table()->horizontalHeaderItem(StationWindow::ResultColumn)->text();
    };
    // Installed after the window was built, so this tests that existing texts are translated
    // again, not merely that new ones come out in Russian.
    QCoreApplication::installTranslator(&translator);
    QTRY_COMPARE(header(), QStringLiteral("Результат"));
    QCOMPARE(rig.window.countText(), QStringLiteral("готово 0 · ошибок 0 · без изменений 0"));
    // Check only has its own wording for the counts, with the groups in another order. Switching
    // it on under the Russian translation shows that this second set of texts is translated too.
    rig.window.setCheckOnly(true);
    QCOMPARE(rig.window.countText(),
             QStringLiteral("проверено 0, ничего не записано · без изменений 0 · с отличиями 0 · "
                            "ошибок 0"));
    QVERIFY(rig.w<QPushButton>("startButton")->toolTip().contains(QStringLiteral("ничего не")));
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(header(), QStringLiteral("Result"));
}

void TestStationWindow::reportCannotBeWritten_data()
{
    QTest::addColumn<QString>("report"); // in the rig's folder unless a full path
    QTest::addColumn<QString>("said");   // %1: the report
    QTest::addColumn<bool>("started");
    // The report is opened when the run starts, so a missing folder is noticed before a reader is
    // touched. %1 is the path of the report and %2 its folder, which the window does not create.
    QTest::newRow("its folder missing")
        << "missing/report.jsonl"
        << "The report cannot be written: Cannot write the report \"%1\": the folder \"%2\" does "
           "not exist."
        << false;
    // /dev/full is a Linux device that opens normally and fails each write with "No space left on
    // device". The run can therefore start, and the trouble shows when the first result is
    // written.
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
    // A relative name goes into the rig's folder, an absolute one is used as it is. Either way it
    // replaces the report path that the rig set.
    const QString path = QDir::isAbsolutePath(report) ? report : rig.dir.filePath(report);
    rig.window.setReportPath(path);
    // Has to exist before the start, because the message box may open while setRunning is still on
    // the stack.
    DialogCatcher catcher;
    // True in both cases, as start() reports on the settings file alone. Whether the window runs
    // is checked separately.
    QVERIFY(rig.start());
    if (!started) {
        QCOMPARE(catcher.texts(), QStringList{said.arg(path, QFileInfo(path).path())});
        QVERIFY(!rig.window.isRunning());
        // The refusal must not have the side effect of creating the folder.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
        // Not a single report reached the reader, so it was not even read, let alone written.
        QVERIFY(rig.hid(QStringLiteral("HID001"))->receivedReports().isEmpty());
        return;
    }
    QVERIFY(waitUntil([&] { return rig.allFinished(1); }, waitMs));
    // The reader that was under way still got its result in the table; what ends is the run.
    QVERIFY(!rig.window.isRunning());
    // In the middle of a run the trouble is said in the status bar and no box is opened, so
    // nothing waits for an answer at an unattended station.
    QCOMPARE(rig.window.statusBar()->currentMessage(), said.arg(path));
    QVERIFY(catcher.boxes.isEmpty());
}

namespace
{
// Builds a reason of the given kind. What path and detail mean depends on the kind: detail is a
// process number, a serial number, a group, a number of seconds or the system's own words in the
// rows below.
JobReason reasonOf(JobReason::Kind kind, const QString &path = QString(),
                   const QString &detail = QString())
{
    JobReason reason;
    reason.kind = kind;
    reason.path = path;
    reason.detail = detail;
    return reason;
}

// For kinds that name settings. The fields stay separate here and are joined with commas when the
// sentence is made.
JobReason reasonOf(JobReason::Kind kind, const QStringList &fields)
{
    JobReason reason = reasonOf(kind);
    reason.fields = fields;
    return reason;
}

// For failures that come from the engine: the kind merely says so, and the sentence is made from
// the event inside.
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
    // Every kind whose name begins with Open and that is tested below starts with this sentence,
    // so the rows spell out only what follows it.
    const QString open = QStringLiteral("The reader cannot be opened. ");
    // The end of tavrixctl's sentence for backup failures. It names a command line option that the
    // window does not have, so rows ending in it fill in the third column with a text that stops
    // at "Nothing was written."
    const QString noBackup = QStringLiteral(" Nothing was written; --no-backup writes without a "
                                            "backup.");
    // Here the path is the lock file and the detail the process holding it. An empty third column
    // says that the window uses the same English as tavrixctl.
    QTest::newRow("lock file with its process")
        << reasonOf(Kind::OpenPortLocked, "/var/lock/LCK..ttyACM0", "4242")
        << open + "The port is in use by another program (process 4242; lock file "
                  "/var/lock/LCK..ttyACM0)."
        << ""
        << "Считыватель не удаётся открыть. Порт занят другой программой (процесс 4242; файл "
           "блокировки /var/lock/LCK..ttyACM0)."
        << QStringList();
    // The same reason with the name of the process known as well, which adds it to the sentence.
    // Without a name only the number is shown, and without both only the lock file, as two other
    // rows have it.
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
    // The detail is missing, so the sentence must do without the process instead of showing an
    // empty number.
    QTest::newRow("lock file") << reasonOf(Kind::OpenPortLocked, "/run/lock/LCK..pts_3")
                               << open + "The port is in use by another program (lock file "
                                         "/run/lock/LCK..pts_3)."
                               << ""
                               << "" << QStringList{"/run/lock/LCK..pts_3"};
    // The detail holds the system's own words. They are passed on untranslated, which is why they
    // are among the arguments to be found in the Russian text.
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
    // The path is the port and the detail the group that owns it. Both must survive the
    // translation, since the advice is of no use without them.
    QTest::newRow("no permission")
        << reasonOf(Kind::OpenPermission, "/dev/ttyACM0", "dialout")
        << open + "You are not allowed to use /dev/ttyACM0. Install the udev rule "
                  "/usr/lib/udev/rules.d/70-tavrixcfg.rules that comes with the program, then "
                  "unplug the reader and plug it in again; or ask for your user to be added to "
                  "the group \"dialout\" that owns the port, then log in again."
        << ""
        << "" << QStringList{"/dev/ttyACM0", "dialout"};
    // The count and the limit are two different fields of the reason: number is what the line has,
    // limit what this reader takes.
    JobReason tooLong = reasonOf(Kind::FormatLineTooLong);
    tooLong.number = 40;
    tooLong.limit = 32;
    QTest::newRow("format line too long for the reader")
        << tooLong << "The format line has 40 characters; this reader takes at most 32."
        << ""
        << "В строке формата символов: 40; этот считыватель принимает не более 32."
        << QStringList();
    // Another failure than the one before: the engine's own maximum, whatever the reader. The 40
    // is here the limit and not the length of the line.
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
    // The flag notVerified puts its words in front of the event's sentence. The next but one row
    // has a kind for the case in which there is no event to add.
    JobReason unverified = engineReason(EngineEvent::of(EngineEvent::Kind::Disconnected));
    unverified.notVerified = true;
    QTest::newRow("written, not verified")
        << unverified << "written, not verified: The device has been disconnected"
        << ""
        << "записано, не проверено: Устройство отключено" << QStringList();
    // The seconds arrive as finished text, so "2.5" keeps its point in Russian too.
    QTest::newRow("deadline") << reasonOf(Kind::Deadline, QString(), "2.5")
                              << "The reader gave no result within 2.5 seconds."
                              << ""
                              << "Считыватель не дал результата за 2.5 с." << QStringList();
    QTest::newRow("deadline after the save")
        << reasonOf(Kind::NotVerified) << "written, not verified"
        << ""
        << "записано, не проверено" << QStringList();
    // The flag partlyWritten adds the warning and the restore command the advice after it. The
    // command is not translated, as it is meant to be typed as it stands.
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
    // Partly written but without a restore command, so the sentence has to end after the warning
    // and not offer an empty command.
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
    // The two programs offer different ways out, an option here and a check box there, so the
    // sentences differ even in English. The Russian text has to quote the check box by its Russian
    // label.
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
    // Without a detail the directory could not be created. With one, as in a later row of the same
    // kind, it exists but is refused, and the detail says why.
    QTest::newRow("backup directory")
        << reasonOf(Kind::BackupDirectory, "/s/tavrixcfg/backups")
        << "Cannot create the backup directory \"/s/tavrixcfg/backups\"." + noBackup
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
    // Translated sentence, untranslated system words: the Russian text must contain the English
    // error message unchanged.
    QTest::newRow("backup not saved, the system's words")
        << reasonOf(Kind::BackupSave, "/s/A1.json", "No space left on device")
        << "Cannot save the backup \"/s/A1.json\": No space left on device." + noBackup
        << "Cannot save the backup \"/s/A1.json\": No space left on device. Nothing was written."
        << "Не удалось сохранить резервную копию «/s/A1.json»: No space left on device. Ничего не "
           "записано."
        << QStringList();
    QTest::newRow("backup not protected")
        << reasonOf(Kind::BackupProtect, "/s/A1.json")
        << "Cannot protect the backup \"/s/A1.json\"." + noBackup
        << "Cannot protect the backup \"/s/A1.json\". Nothing was written."
        << "" << QStringList{"/s/A1.json"};
    // Two forms in one sentence. The first mismatch tells the sent value 40 and the reported 30.
    // The second has its last flag set and carries no values, so that the sentence says merely
    // that the key differs.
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
    // The flag nothingWritten adds the second half of the sentence; a bare interruption would not
    // tell whether the reader had been touched.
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
    // An empty third column stands for "same as tavrixctl", which saves repeating the sentence in
    // most of the rows.
    QCOMPARE(stationReasonText(reason), english.isEmpty() ? error : english);
    // The window offers no tavrixctl option (a restore command is typed as it is).
    for (const char *option : {"--skip-unsupported", "--no-backup"})
        QVERIFY(!stationReasonText(reason).contains(QLatin1String(option)));

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Both texts are made while the Russian translation is installed, and it is removed before
    // anything is compared. A check that fails then returns with English already back.
    const QString shown = stationReasonText(reason);
    const QString sentence = jobReasonSentence(reason);
    QCoreApplication::removeTranslator(&translator);
    // The sentence for reports and tavrixctl has to stay English whatever language is installed,
    // as other programs may read it.
    QCOMPARE(sentence, error);
    if (!russian.isEmpty()) {
        QCOMPARE(shown, russian);
        return;
    }
    // With no exact Russian text given, the sentence must at least differ from both English ones,
    // which catches a message missing from the translation.
    QVERIFY2(shown != error && shown != english, qPrintable(shown));
    // Cyrillic words around the arguments.
    QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]{4}"))),
             qPrintable(shown));
    // Whatever was filled in, such as paths, numbers and names of fields, has to appear unchanged
    // in the translated sentence.
    for (const QString &argument : arguments)
        QVERIFY2(shown.contains(argument), qPrintable(shown));
}

// Readers that really fail, in the Russian window: each row's reason in
// Russian, the English "error" of the report as tavrixctl gives it, and the
// window's English again once the language goes back.
void TestStationWindow::failuresInRussian()
{
    Rig rig;
    // Four different ways to fail: the save is refused with status 5, a setting is dropped so that
    // reading back finds the old 250, no answer comes at all, and the older 2.8m firmware lacks
    // the LED setting.
    for (const char *spec : {"hid:2.9m:SAVE01,save-status=5", "hid:2.9m:FORG01,forget-on=0x33",
                             "hid:2.9m:MUTE01,silent-after=0", "hid:2.8m:OLD001"})
        QVERIFY2(rig.add(QLatin1String(spec)), qPrintable(rig.error));
    // The rig switches leaving out on. With it on, OLD001 would be written without the LED setting
    // and would not fail.
    rig.window.setSkipUnsupported(false);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    // Installed before the start, so the reasons are made in Russian from the first moment; the
    // report must nevertheless be in English.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(4); }, waitMs));

    // Keyed by serial number, so that the results can be looked up although the readers finish in
    // no fixed order. A later line for the same reader replaces the earlier one.
    QHash<QString, QJsonObject> reported;
    const auto lines = rig.reportLines();
    for (const QByteArray &line : lines) {
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        reported.insert(result.value(QLatin1String("serial")).toString(), result);
    }
    QCOMPARE(reported.size(), 4);
    // The path of the backup cannot be known in advance, so it is taken from the reader's own
    // report line. The check is thus that the advice names the very file which the report gives.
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
    // A format line of 40 characters: more than the 32 that OLD001 takes, yet accepted for the
    // newer SAVE01, which gets as far as the backup and fails there.
    QFile file(longer);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, \"settings\": "
               "{\"formatLine\": \"" +
               QByteArray(40, 'U') + "\"}}");
    file.close();
    QVERIFY(rig.window.setSettingsFile(longer));
    // The backups' directory would be below a file.
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    // The state folder is set to the path of a regular file. No directory can be created below a
    // file, so the backup fails whatever rights the test has.
    qputenv("XDG_STATE_HOME", QFile::encodeName(longer));
    // Retried by number through the station. OLD001 is refused for its format line although the
    // backup would fail as well, which shows which of the two is checked first.
    for (const char *serial : {"OLD001", "SAVE01"})
        QVERIFY(rig.window.provisioning()->retry(rig.rowOf(QLatin1String(serial))));
    // Waits for the report to grow from 4 to 6 lines, as the table still has the four rows it had
    // before and its row count says nothing about the retries.
    QVERIFY(waitUntil([&] { return rig.reportLines().size() == 6; }, waitMs));
    qputenv("XDG_STATE_HOME", state);
    // Skips the four lines of the first round, so that just the two retried readers get new
    // entries.
    const auto laterLines = rig.reportLines().mid(4);
    for (const QByteArray &line : laterLines) {
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        reported.insert(result.value(QLatin1String("serial")).toString(), result);
    }
    // The message names the program's own folder below the state path, one level above the
    // backups, because creating it is what fails first.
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
         "Cannot create the backup directory \"" + directory +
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
    // OLD001 and SAVE01 now show the reasons of their second failure, so only the two readers that
    // were not retried can still be compared with the first table.
    for (const auto &row : expected) {
        if (qstrcmp(row.serial, "MUTE01") == 0 || qstrcmp(row.serial, "FORG01") == 0)
            QTRY_COMPARE(rig.cell(row.serial, StationWindow::ReasonColumn),
                         row.english.isEmpty() ? row.error : row.english);
    }
    // Rows written while Russian was installed have to change back by themselves. This works only
    // if the window keeps the reason itself and not just its finished text.
    for (const auto &row : again)
        QTRY_COMPARE(rig.cell(row.serial, StationWindow::ReasonColumn),
                     row.english.isEmpty() ? row.error : row.english);
}

void TestStationWindow::lastReaderPanel_data()
{
    // "state" is the core's word and "word" the large one on the panel. "sound" is the name under
    // which the sound is played and its resource found, and "serial" the whole line with transport
    // and firmware.
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QString>("serial");
    QTest::newRow("written") << "hid:2.9m:PASS01"
                             << "ok"
                             << "PASS"
                             << "Changed: led, scanIntervalMs, classicKey"
                             << "pass"
                             << "PASS01 · hid · 2.9m";
    QTest::newRow("already holding the settings") << "hid:2.9m:SAME01"
                                                  << "unchanged"
                                                  << "UNCHANGED"
                                                  << "It already had these settings."
                                                  << "unchanged"
                                                  << "SAME01 · hid · 2.9m";
    // The line under the word ends after the transport, because a reader that did not answer has
    // no firmware to show and must not leave an empty place behind a separator.
    QTest::newRow("silent") << "hid:2.9m:MUTE01,silent-after=0"
                            << "failed"
                            << "FAIL"
                            << "The device is not responding"
                            << "fail"
                            << "MUTE01 · hid";
}

// The last reader finished, large: its word, serial and reason in the
// result's colours, the count of the box, and its sound; without a sound
// server only a debug message says there is none.
void TestStationWindow::lastReaderPanel()
{
    QFETCH(QString, spec);
    QFETCH(QString, state);
    QFETCH(QString, word);
    QFETCH(QString, reason);
    QFETCH(QString, sound);
    QFETCH(QString, serial);
    Rig rig;
    QVERIFY2(rig.add(spec), qPrintable(rig.error));
    // The other rows need no preparation; this one must hold the file's values before the run
    // starts.
    if (state == QLatin1String("unchanged"))
        rig.holdsTheFile(QStringLiteral("SAME01"));
    rig.window.setBoxSize(20);
    rig.window.setSoundEnabled(true);
    // Created before the start, as a spy records only signals sent during its life.
    QSignalSpy played(rig.window.sound(), &ResultSound::played);
    auto *panel = rig.w<QFrame>("resultPanel");
    QVERIFY(panel);
    QCOMPARE(rig.w<QLabel>("panelResultLabel")->text(), QStringLiteral("PAUSED"));
    // The sound's resource is a short WAV file.
    QFile wav(ResultSound::resourcePath(sound));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // A WAV file begins with "RIFF", four bytes of length, then "WAVE". Twelve bytes are therefore
    // enough to check the beginning and the end of the header.
    const QByteArray head = wav.read(12);
    QVERIFY(head.startsWith("RIFF") && head.endsWith("WAVE"));
    QVERIFY(wav.size() < 64 * 1024);

    // Created after the window and its sound were set up, so that it listens to the run itself.
    WarningCatcher warnings;
    // ignoreMessage does more than hide the text: the test fails if the message does not come.
    // Without a sound server the note is thus required, and with one it is not expected.
    if (!ResultSound::serverReachable())
        QTest::ignoreMessage(QtDebugMsg, "No sound server: the station's results are not sounded.");
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(1); }, waitMs));
    QCOMPARE(rig.state(0), state);
    QCOMPARE(rig.w<QLabel>("panelResultLabel")->text(), word);
    QCOMPARE(rig.w<QLabel>("panelSerialLabel")->text(), serial);
    // The reason is read from the tool tip, which holds it whole even where the label has to
    // shorten it to fit.
    QCOMPARE(rig.w<QLabel>("panelReasonLabel")->toolTip(), reason);
    QCOMPARE(rig.w<QLabel>("boxCountLabel")->text(), QStringLiteral("1 / 20"));
    QCOMPARE(rig.window.boxText(), QStringLiteral("1 / 20"));
    // A pair of background and text colour, made here from the same palette as the window's, so
    // the check follows the theme the test runs in.
    const auto colors = StationWindow::panelColors(state, rig.window.palette());
    QCOMPARE(panel->palette().color(QPalette::Window), colors.first);
    QCOMPARE(panel->palette().color(QPalette::WindowText), colors.second);
    QCOMPARE(played.size(), 1);
    // The first argument of the first signal is the name of the sound, one of pass, unchanged and
    // fail.
    QCOMPARE(played.constFirst().constFirst().toString(), sound);
    QVERIFY2(warnings.caught().isEmpty(), qPrintable(warnings.caught().join(QLatin1Char('\n'))));

    // The sound off, nothing is played.
    rig.window.setSoundEnabled(false);
    // The station takes a reader again whatever its last result was, so this works for the rows
    // that ended well too. The window's buttons are what limit Retry to failures.
    QVERIFY(rig.window.provisioning()->retry(0));
    QVERIFY(waitUntil([&] { return rig.allFinished(1); }, waitMs));
    // Still the one sound of the first run, although a second result has come in.
    QCOMPARE(played.size(), 1);
}

void TestStationWindow::panelReadableInBothThemes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("least");
    // Five rows per theme, ten in all. The four results have to reach 7:1; the panel without a
    // result yet, with an empty state, gets by with 4.5:1.
    for (const bool dark : {false, true}) {
        for (const char *state : {"ok", "unchanged", "failed", "interrupted"})
            QTest::addRow("%s, %s", dark ? "dark" : "light", state)
                << dark << QString::fromLatin1(state) << 7.0;
        QTest::addRow("%s, none yet", dark ? "dark" : "light") << dark << QString() << 4.5;
    }
}

// Read at 3 m: each result's text stands out at least 7:1 from its panel in
// either theme, and no two results share a colour.
void TestStationWindow::panelReadableInBothThemes()
{
    QFETCH(bool, dark);
    QFETCH(QString, state);
    QFETCH(double, least);
    // The dark theme is set on the whole application, so the palette and the style are noted first
    // in order to put them back.
    const QPalette light = QApplication::palette();
    const QString style = QApplication::style()->objectName();
    if (dark)
        applyDarkPalette();
    // A copy of the palette is all that the checks need. Everything is put back before the first
    // of them, so that a failure cannot leave the dark theme to the tests that follow.
    const QPalette palette = QApplication::palette();
    QApplication::setPalette(light);
    QApplication::setStyle(style);
    qApp->setStyleSheet(QString());

    const auto colors = StationWindow::panelColors(state, palette);
    QVERIFY2(contrast(colors.first, colors.second) >= least,
             qPrintable(QString::number(contrast(colors.first, colors.second))));
    // Compares the background with that of the other states, the empty one included. The state is
    // not compared with itself; a null string equals the empty one here, so this holds for the row
    // without a result as well.
    for (const char *other : {"ok", "unchanged", "failed", "interrupted", ""}) {
        if (state != QLatin1String(other))
            QVERIFY(StationWindow::panelColors(QLatin1String(other), palette).first !=
                    colors.first);
    }
}

void TestStationWindow::resultIconsStandOut_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Each result's icon in the table stands out from it at least 3:1 in either
// theme (the theme's pale amber and red are deepened on a light table), in
// the hue of its result.
void TestStationWindow::resultIconsStandOut()
{
    QFETCH(bool, dark);
    const QPalette light = QApplication::palette();
    const QString style = QApplication::style()->objectName();
    // This test needs the theme for as long as the window lives, so it cannot be put back early.
    // The guard does it on each way out, a failed check included, and as it is declared before the
    // rig it runs after the window is gone.
    const auto restore = qScopeGuard([&] {
        QApplication::setPalette(light);
        QApplication::setStyle(style);
        qApp->setStyleSheet(QString());
        QMaterialIcon::instance()->setupColors(false);
    });
    if (dark)
        applyDarkPalette();
    // The icons keep their own set of colours, which does not follow the application's palette and
    // has to be switched along with it.
    QMaterialIcon::instance()->setupColors(dark);
    Rig rig({"hid:2.9m:OK0001", "hid:2.9m:MUTE01,silent-after=0", "cdc:3.0e:CDC001"});
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(3); }, waitMs));
    const QColor base = rig.table()->palette().color(QPalette::Base);
    // One reader per colour: written in full, failed, and written with settings left out. The last
    // is "ok" for the core, yet its icon has the colour of a warning.
    const QHash<QString, QMaterialIcon::Color> roles{{"OK0001", QMaterialIcon::Success},
                                                     {"MUTE01", QMaterialIcon::Error},
                                                     {"CDC001", QMaterialIcon::Warning}};
    for (auto role = roles.cbegin(); role != roles.cend(); ++role) {
        const QIcon icon =
            rig.table()->item(rig.rowOf(role.key()), StationWindow::ResultColumn)->icon();
        const QImage image = icon.pixmap(32, 32).toImage();
        // The glyph's colour: its most opaque pixel.
        QColor glyph;
        // The edges of a glyph are blended and partly transparent, so an arbitrary pixel would
        // give a washed out colour. The search keeps the first pixel of the highest opacity, which
        // lies inside the shape.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (!glyph.isValid() || pixel.alpha() > glyph.alpha())
                    glyph = pixel;
            }
        }
        glyph.setAlpha(255);
        // Measured against the base colour of the table, on which the icon is drawn. The message
        // gives both colours and the ratio, so a failure can be judged without looking at the
        // screen.
        QVERIFY2(contrast(glyph, base) >= 3.0,
                 qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                .arg(role.key(), glyph.name(), base.name())
                                .arg(contrast(glyph, base))));
        // Only the hue is compared, within 8 degrees, because the lightness may have been changed
        // to reach the contrast. Green must stay green and not drift towards the amber of a
        // warning.
        const QColor theme = QMaterialIcon::instance()->color(role.value());
        QVERIFY2(
            qAbs(glyph.hslHue() - theme.hslHue()) <= 8,
            qPrintable(QStringLiteral("%1: %2, %3").arg(role.key(), glyph.name(), theme.name())));
    }
    // A colour that stands out already is kept.
    QCOMPARE(readableOn(QColor(Qt::black), QColor(Qt::white), 3.0), QColor(Qt::black));
}

// Readers per box: once the box's readers have been started no more are;
// the panel counts the box, Start begins the next box, and a reader of the
// box before retried is not one of the next.
void TestStationWindow::boxOfReaders()
{
    Rig rig({"hid:2.9m:BOX001", "hid:2.9m:BOX002,silent-after=0", "hid:2.9m:BOX003"});
    // The box is filled from the readers waiting in the table, so all three have to be there
    // before the start or the order of the first two would be left to chance.
    QTRY_COMPARE(rig.table()->rowCount(), 3);
    // Set through the spin box and read back from the window, which tests their connection as
    // well; other tests call setBoxSize.
    rig.w<QSpinBox>("boxSizeSpin")->setValue(2);
    QCOMPARE(rig.window.boxSize(), 2);
    QCOMPARE(rig.window.boxText(), QStringLiteral("0 / 2"));
    QVERIFY(rig.start());
    // Both places of the box are taken as soon as the run starts, since enough readers are
    // waiting. The window is therefore no longer running here, although the two jobs have yet to
    // finish.
    QVERIFY(!rig.window.isRunning());
    // allFinished cannot be used: the third reader is not started, so it would wait in vain. Only
    // the first two rows are expected to end.
    QVERIFY(waitUntil([&] { return !rig.state(0).isEmpty() && !rig.state(1).isEmpty(); }, waitMs));
    // A failed reader takes up its place in the box as well: BOX001 is written, BOX002 silent, and
    // the count is 2 of 2.
    QCOMPARE(rig.window.boxText(), QStringLiteral("2 / 2"));
    QCOMPARE(rig.w<QLabel>("boxCountLabel")->text(), QStringLiteral("2 / 2"));
    QCOMPARE(rig.cell("BOX003", StationWindow::ResultColumn), QStringLiteral("waiting"));
    // The table is unsorted, so the third row is also the station's reader number 2.
    QCOMPARE(rig.window.provisioning()->state(2), ProvisioningStation::State::Waiting);
    QVERIFY2(rig.w<QLabel>("panelReasonLabel")->toolTip().contains(QLatin1String("next")),
             qPrintable(rig.w<QLabel>("panelReasonLabel")->toolTip()));
    // The next box.
    rig.window.setRunning(true);
    // Starting again began a new count: BOX003 is the first of its box, hence 1 of 2.
    QVERIFY(waitUntil([&] { return rig.allFinished(3); }, waitMs));
    QCOMPARE(rig.window.boxText(), QStringLiteral("1 / 2"));
    rig.hid(QStringLiteral("BOX002"))->faults().silentAfter = -1;
    // The return value is the number of readers taken again, here BOX002 alone.
    QCOMPARE(rig.window.retryAllFailed(), 1);
    QVERIFY(waitUntil([&] { return rig.allFinished(3); }, waitMs));
    QCOMPARE(rig.cell("BOX002", StationWindow::ResultColumn), QStringLiteral("ok"));
    // BOX002 was counted in its first box. Were its retry counted here too, this would say 2 of 2
    // and the run would have stopped, which the check of isRunning would notice.
    QCOMPARE(rig.window.boxText(), QStringLiteral("1 / 2"));
    QVERIFY(rig.window.isRunning());
    // Without a box, the readers finished.
    rig.window.setBoxSize(0);
    // Size 0 means no box: the text has no second number and counts the three readers finished,
    // not the four results.
    QCOMPARE(rig.window.boxText(), QStringLiteral("3"));
    // Three first results and the retry of BOX002.
    QCOMPARE(rig.reportLines().size(), 4);
}

// Readers attached when the window opens and plugged in while it is paused
// wait; Start (F9) takes them.
void TestStationWindow::opensPaused()
{
    Rig rig({"hid:2.9m:WAIT01"});
    QVERIFY2(rig.add(QStringLiteral("cdc:3.0e:WAIT02,plug-ms=30")), qPrintable(rig.error));
    // Choosing the file must not start anything; everything up to the key press checks that the
    // window stays paused.
    QVERIFY(rig.window.setSettingsFile(rig.golden()));
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    QVERIFY(!rig.window.isRunning());
    // Both ways of arriving are covered: one reader was there before the window, the other is
    // plugged in 30 ms later. The rows appear even though nothing is running.
    QTRY_COMPARE(rig.table()->rowCount(), 2);
    for (const char *serial : {"WAIT01", "WAIT02"})
        QCOMPARE(rig.cell(serial, StationWindow::ResultColumn), QStringLiteral("waiting"));
    QCOMPARE(rig.window.provisioning()->runningCount(), 0);
    // Waiting is not a result, so no line may be written for it.
    QVERIFY(rig.reportLines().isEmpty());
    QCOMPARE(rig.w<QLabel>("panelResultLabel")->text(), QStringLiteral("PAUSED"));
    auto *start = rig.w<QAction>("startAction");
    QVERIFY(start && start->isEnabled());
    // The shortcut is checked on the action and then used through a real key press, which also
    // fails if another shortcut in the window claims the same key.
    QCOMPARE(start->shortcut(), QKeySequence(Qt::Key_F9));
    QTest::keyClick(&rig.window, Qt::Key_F9);
    QVERIFY(rig.window.isRunning());
    QVERIFY(waitUntil([&] { return rig.allFinished(2); }, waitMs));
    QCOMPARE(rig.cell("WAIT01", StationWindow::ResultColumn), QStringLiteral("ok"));
    QCOMPARE(rig.cell("WAIT02", StationWindow::ResultColumn), QStringLiteral("ok, 2 left out"));
    QCOMPARE(rig.reportLines().size(), 2);
}

// The file, "Leave out settings a reader does not have", the box size, the
// sound and the window's size are there the next time.
void TestStationWindow::remembered()
{
    Rig first;
    QVERIFY(first.window.setSettingsFile(first.golden()));
    first.window.setSkipUnsupported(true);
    first.window.setBoxSize(12);
    first.window.setSoundEnabled(true);
    first.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first.window));
    // Only the height is changed, to a value that is checked again below. The width stays what the
    // window chose.
    first.window.resize(first.window.width(), 450);
    // Closed before the second window is built, so that what is stored on closing, such as the
    // size, is there for it to read.
    QVERIFY(first.window.close());

    // Built without a discovery, as the stored choices are all that matters here and no reader is
    // needed.
    StationWindow next(first.set.hidAccess(), first.set.serialPortProvider(), nullptr);
    // The remembered file is not taken by the constructor; whoever opens the window has to ask for
    // it with restoreSettingsFile.
    QVERIFY(next.settingsFile().isEmpty());
    QVERIFY(next.restoreSettingsFile());
    QCOMPARE(next.settingsFile(), first.golden());
    // The option is checked in the request the station works with and again in the check box,
    // since a box ticked for show would mislead the operator. The box size and the sound get the
    // same double check.
    QVERIFY(next.provisioning()->request().skipUnsupported);
    QVERIFY(next.findChild<QCheckBox *>(QStringLiteral("skipUnsupportedBox"))->isChecked());
    QCOMPARE(next.boxSize(), 12);
    QCOMPARE(next.findChild<QSpinBox *>(QStringLiteral("boxSizeSpin"))->value(), 12);
    QVERIFY(next.sound()->isEnabled());
    QVERIFY(next.findChild<QCheckBox *>(QStringLiteral("soundBox"))->isChecked());
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QCOMPARE(next.size(), first.window.size());
    QCOMPARE(next.height(), 450);
    // A file gone since is not taken.
    QVERIFY(QFile::remove(first.golden()));
    StationWindow gone(first.set.hidAccess(), first.set.serialPortProvider(), nullptr);
    QVERIFY(!gone.restoreSettingsFile());
}

// While a reader is being written its file stays; once none is, another
// file is taken after a question when readers were done.
void TestStationWindow::fileKeptWhileWriting()
{
    Rig rig;
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:SLOW01,late-ms=5")), qPrintable(rig.error));
    const QString other = rig.dir.filePath(QStringLiteral("other.json"));
    // The same content under another path, so a change can be told from the path alone and the
    // reader's result does not depend on it.
    QVERIFY(QFile::copy(rig.golden(), other));
    auto *open = rig.w<QAction>("actionChooseSettings");
    QVERIFY(open->isEnabled());
    // Starts false, so the test also fails if no progress message about writing ever came.
    bool keptWhileWriting = false;
    // Tries each way to another file while the write is going on: the action, the button, the
    // direct call and the call that would ask. The last must refuse before it opens a dialog, as
    // nothing here would answer one yet.
    connect(rig.window.provisioning(), &ProvisioningStation::progress, this,
            [&](int, const QString &text) {
                if (text.startsWith(QLatin1String("writing")))
                    keptWhileWriting =
                        !open->isEnabled() && !rig.w<QPushButton>("chooseButton")->isEnabled() &&
                        !rig.window.setSettingsFile(other) && !rig.window.chooseSettingsFile();
            });
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(1); }, waitMs));
    QVERIFY(keptWhileWriting);
    QCOMPARE(rig.window.settingsFile(), rig.golden());
    // The action becomes available again once the job is over, which may take the event loop a
    // moment after the row has its result.
    QTRY_VERIFY(open->isEnabled());

    // From here on the dialogs are answered: the file dialog with the other file, the question
    // after it with the button chosen.
    DialogCatcher catcher;
    catcher.setFileChoice(other);
    catcher.setButtonChoice(QStringLiteral("Cancel"));
    QVERIFY(!rig.window.chooseSettingsFile());
    QCOMPARE(catcher.boxes.size(), 1);
    QVERIFY2(catcher.boxes.constFirst().text.contains(QLatin1String("other.json")),
             qPrintable(catcher.boxes.constFirst().text));
    // Cancel leaves the old file in place although another had been picked in the dialog.
    QCOMPARE(rig.window.settingsFile(), rig.golden());
    catcher.setButtonChoice(QStringLiteral("Yes"));
    QVERIFY(rig.window.chooseSettingsFile());
    QCOMPARE(rig.window.settingsFile(), other);
}

// Failed only, sorting by a column, Retry All Failed, Retry by Enter and by
// the row's menu; every row keeps one height.
void TestStationWindow::workingThroughFailures()
{
    // Attached in the order C, B, A, D, E, so that neither direction of sorting happens to match
    // the order of arrival.
    Rig rig({"hid:2.9m:C00001", "hid:2.9m:B00001,silent-after=0", "hid:2.9m:A00001",
             "hid:2.9m:D00001,silent-after=0", "hid:2.9m:E00001,silent-after=0"});
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    QTRY_COMPARE(rig.table()->rowCount(), 5);
    // Noted before there are results. Long reasons and the Retry buttons come later and must not
    // change it; three lines of text is the room a reason gets.
    const int height = rig.table()->rowHeight(0);
    QVERIFY(height >= 3 * rig.table()->fontMetrics().lineSpacing());
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(5); }, waitMs));
    // Collects over all calls of shownStates and is checked once at the end, so the heights are
    // watched through filtering, sorting and retrying.
    bool heightsKept = true;
    // Skips hidden rows, so its length tells what "Failed only" leaves visible. As a side effect
    // it measures the height of the rows it visits.
    const auto shownStates = [&] {
        QStringList states;
        for (int row = 0; row < rig.table()->rowCount(); ++row) {
            if (rig.table()->isRowHidden(row))
                continue;
            heightsKept = heightsKept && rig.table()->rowHeight(row) == height;
            states << rig.state(row);
        }
        return states;
    };
    const auto serials = [&] {
        QStringList list;
        for (int row = 0; row < rig.table()->rowCount(); ++row)
            list << rig.table()->item(row, StationWindow::SerialColumn)->text();
        return list;
    };
    QCOMPARE(shownStates(), (QStringList{"ok", "failed", "ok", "failed", "failed"}));

    rig.w<QCheckBox>("failedOnlyBox")->click();
    QCOMPARE(shownStates(), (QStringList{"failed", "failed", "failed"}));
    rig.w<QCheckBox>("failedOnlyBox")->click();
    QCOMPARE(shownStates().size(), 5);

    // A header's click sorts by its column, a second one the other way.
    QHeaderView *header = rig.table()->horizontalHeader();
    // A table's header receives its mouse events in its viewport. The point lies 4 pixels inside
    // the section and halfway down, and its position allows for scrolling to the side.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
    };
    clickHeader(StationWindow::SerialColumn);
    QCOMPARE(serials(), (QStringList{"A00001", "B00001", "C00001", "D00001", "E00001"}));
    clickHeader(StationWindow::SerialColumn);
    QCOMPARE(serials(), (QStringList{"E00001", "D00001", "C00001", "B00001", "A00001"}));
    // Sorted by result, "failed" comes before "ok". The order of the readers within a group is
    // left open, which is why the states are compared and not the serial numbers.
    clickHeader(StationWindow::ResultColumn);
    QCOMPARE(shownStates(), (QStringList{"failed", "failed", "failed", "ok", "ok"}));
    // The Retry buttons stay with their readers.
    for (int row = 0; row < 5; ++row)
        QCOMPARE(rig.table()->cellWidget(row, StationWindow::RetryColumn) != nullptr,
                 rig.state(row) == QLatin1String("failed"));

    // Makes a silent reader answer again; without this a retry would fail as the first attempt
    // did.
    const auto cure = [&](const char *serial) {
        rig.hid(QLatin1String(serial))->faults().silentAfter = -1;
    };
    // Enter on a failed row takes it again.
    cure("B00001");
    rig.table()->setFocus();
    // The row is looked up afresh because the table is now sorted by result. The key goes to the
    // table itself, which needs the focus and a current cell to know which reader is meant.
    rig.table()->setCurrentCell(rig.rowOf(QStringLiteral("B00001")), StationWindow::SerialColumn);
    QTest::keyClick(rig.table(), Qt::Key_Return);
    QVERIFY(
        waitUntil([&] { return rig.cell("B00001", StationWindow::ResultColumn) == "ok"; }, waitMs));
    // The row's menu: Retry for a failed row only, and Retry All Failed.
    auto *retry = rig.w<QAction>("retryAction");
    auto *menu = rig.w<QMenu>("readerMenu");
    QVERIFY(menu->actions().contains(retry));
    QVERIFY(menu->actions().contains(rig.w<QAction>("retryAllFailedAction")));
    // Asks for the menu as a right click on that row would, hides it and tells whether Retry was
    // enabled. The menu must not block while open, or the emit would not return. The row it was
    // opened on stays the one Retry acts on.
    const auto menuOn = [&](const char *serial) {
        const int row = rig.rowOf(QLatin1String(serial));
        const QRect cell = rig.table()->visualItemRect(rig.table()->item(row, 0));
        emit rig.table()->customContextMenuRequested(cell.center());
        menu->hide();
        return retry->isEnabled();
    };
    QVERIFY(!menuOn("A00001"));
    QVERIFY(menuOn("D00001"));
    cure("D00001");
    // Acts on D00001, the row for which the menu was last opened.
    retry->trigger();
    QVERIFY(
        waitUntil([&] { return rig.cell("D00001", StationWindow::ResultColumn) == "ok"; }, waitMs));
    // The last one by Retry All Failed.
    cure("E00001");
    auto *all = rig.w<QAction>("retryAllFailedAction");
    QVERIFY(all->isEnabled());
    all->trigger();
    // Waits for the whole text, so the three former failures have to have moved to done and none
    // may be counted twice.
    QVERIFY(waitUntil([&] { return rig.window.countText() == "done 5 · failed 0 · unchanged 0"; },
                      waitMs));
    QVERIFY(!all->isEnabled());
    QVERIFY(!rig.w<QPushButton>("retryAllFailedButton")->isEnabled());
    // Called for its measuring alone: one more look at the heights after the last retry.
    shownStates();
    QVERIFY(heightsKept);
}

// Readers plugged in one after another: the newest row is kept in view until
// the user scrolls away from it, and again once they scroll back.
void TestStationWindow::newestKeptInView()
{
    Rig rig;
    // N00 to N09, 30 ms apart, from 20 ms to 20 + 30 * 9 = 290 ms, so that rows are added one by
    // one and the view has to follow each.
    for (int i = 0; i < 10; ++i)
        QVERIFY2(rig.add(QStringLiteral("hid:2.9m:N%1,plug-ms=%2")
                             .arg(i, 2, 10, QLatin1Char('0'))
                             .arg(20 + 30 * i)),
                 qPrintable(rig.error));
    // Small enough that ten rows of three lines do not fit, which the check of the scroll bar
    // below confirms.
    rig.window.resize(800, 520);
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QTableWidget *table = rig.table();
    int outOfView = 0;
    // Looks at the new row while the signal is being delivered, so the window has to have added
    // the row and scrolled to it by then. The row is asked of the window, which knows where the
    // station's reader stands in the table.
    connect(rig.window.provisioning(), &ProvisioningStation::readerAdded, this, [&](int reader) {
        const int row = rig.window.rowOf(reader);
        const int top = table->rowViewportPosition(row);
        // Counts a miss unless the whole row lies inside the viewport; a row cut at the lower edge
        // counts as out of view.
        outOfView += top >= 0 && top + table->rowHeight(row) <= table->viewport()->height() ? 0 : 1;
    });
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(10); }, waitMs));
    QCOMPARE(outOfView, 0);
    // Without something to scroll, no row could have been out of view and the check before it
    // would prove nothing.
    QVERIFY(table->verticalScrollBar()->maximum() > 0);

    // Scrolled to the top, the view stays there.
    table->verticalScrollBar()->setValue(0);
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:LATE01")), qPrintable(rig.error));
    QTRY_COMPARE(table->rowCount(), 11);
    QCOMPARE(table->verticalScrollBar()->value(), 0);
    // This one miss is wanted: LATE01 was added below while the user was looking at the top. The
    // count must stay at 1 from here on.
    QCOMPARE(outOfView, 1);
    // Back at the newest, it follows again.
    table->scrollToBottom();
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:LATE02")), qPrintable(rig.error));
    QTRY_COMPARE(table->rowCount(), 12);
    // LATE02 was in view when it arrived, so no second miss was added.
    QCOMPARE(outOfView, 1);
}

void TestStationWindow::fitsTheScreen_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("checkOnly");
    // Three rows per language, six in all: both sizes of screen, and the small one once more with
    // check only.
    for (const bool russian : {false, true}) {
        for (const QSize &screen : {QSize(1024, 768), QSize(1920, 1080)})
            QTest::addRow("%s %dx%d", russian ? "Russian" : "English", screen.width(),
                          screen.height())
                << russian << screen << false;
        // The longest summary and counts: checked only after readers were
        // written.
        QTest::addRow("%s 1024x768, check only", russian ? "Russian" : "English")
            << russian << QSize(1024, 768) << true;
    }
}

// On a screen of 1024 x 768 or 1920 x 1080, in English and Russian, the
// window opens within the screen, and no header, button, label or reason is
// cut: a reason wraps in at most three lines of its row.
void TestStationWindow::fitsTheScreen()
{
    QFETCH(bool, russian);
    QFETCH(QSize, screen);
    QFETCH(bool, checkOnly);
    QTranslator translator;
    if (russian) {
        QVERIFY(translator.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    // One reader for each kind of row. With leaving out switched off below, OLD001 and CDC001 fail
    // for want of a setting, so that together with MUTE01 there are three reasons to measure.
    Rig rig({"hid:2.9m:OK0001", "hid:2.9m:SAME01", "hid:2.9m:MUTE01,silent-after=0",
             "hid:2.8m:OLD001", "cdc:3.0e:CDC001"});
    rig.holdsTheFile(QStringLiteral("SAME01"));
    rig.window.setSkipUnsupported(false);
    rig.window.setBoxSize(20);
    // A report deep in folders does not widen the window.
    QString deep = rig.dir.path();
    // Adds 6 times 41 characters, 246 in all, to the path. A label showing it whole would push the
    // window beyond a screen of 1024 pixels.
    for (int level = 0; level < 6; ++level)
        deep += QLatin1Char('/') + QString(40, QLatin1Char('d'));
    // The folders have to exist, since a run does not start when the report's folder is missing.
    QVERIFY(QDir().mkpath(deep));
    rig.window.setReportPath(deep + QStringLiteral("/report.jsonl"));
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(5); }, waitMs));
    // Paused before the sixth reader is added, so that it stays as a waiting row among the
    // finished ones.
    rig.window.setRunning(false);
    // Switched after the run, so the counts hold results that were written while the wording is
    // that of checking, which gives the longest text.
    rig.window.setCheckOnly(checkOnly);
    QCOMPARE(rig.window.countText().startsWith(russian ? QStringLiteral("проверено")
                                                       : QStringLiteral("checked")),
             checkOnly);
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:WAITS1")), qPrintable(rig.error));
    QTRY_COMPARE(rig.table()->rowCount(), 6);
    const QRect area(QPoint(0, 0), screen);
    // Called before the window is shown, with the screen given as a rectangle, so the test does
    // not depend on the display it runs on.
    rig.window.fitInto(area);
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // The frame counts too, and its size is known only once the window has been shown.
    QVERIFY2(
        area.contains(rig.window.frameGeometry()),
        qPrintable(QStringLiteral("%1 x %2").arg(rig.window.width()).arg(rig.window.height())));

    QTableWidget *table = rig.table();
    QHeaderView *header = table->horizontalHeader();
    QStyle *style = table->style();
    // Every column in view, no header cut.
    QVERIFY2(header->length() <= table->viewport()->width(),
             qPrintable(
                 QStringLiteral("%1 > %2").arg(header->length()).arg(table->viewport()->width())));
    // The style leaves this margin on both sides of a header's text, so a section needs the width
    // of the text and twice the margin.
    const int headerMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < StationWindow::ColumnCount; ++column) {
        if (header->isSectionHidden(column))
            continue;
        const QString text = table->horizontalHeaderItem(column)->text();
        QVERIFY2(header->sectionSize(column) >=
                     header->fontMetrics().horizontalAdvance(text) + headerMargin,
                 qPrintable(text));
    }
    if (russian)
        QCOMPARE(table->horizontalHeaderItem(StationWindow::ResultColumn)->text(),
                 QStringLiteral("Результат"));

    // Every button, box and label whole, within the window.
    const QList<QWidget *> widgets = rig.window.findChildren<QWidget *>();
    int measured = 0;
    // Restricted to visible buttons, labels and spin boxes, the widgets whose text could be cut.
    // Cells drawn by the table itself are measured further down.
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() ||
            !(qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget) ||
              qobject_cast<QSpinBox *>(widget)))
            continue;
        // Names the widget in a failure. A spin box has no text property, so only its object name
        // appears.
        const QString what =
            widget->objectName() + QLatin1Char(' ') + widget->property("text").toString();
        auto *label = qobject_cast<QLabel *>(widget);
        // A wrapping label is short of room when it is too low for its width, any other widget
        // when it is narrower than it asks to be. The panel's reason is excused, as its tool tip
        // holds the whole text.
        if (label && label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(what));
        else if (widget->objectName() != QLatin1String("panelReasonLabel"))
            QVERIFY2(widget->width() >= widget->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(what)
                                    .arg(widget->width())
                                    .arg(widget->sizeHint().width())));
        // A cell's within the table's width (its rows scroll).
        const bool inCell = table->viewport()->isAncestorOf(widget);
        QWidget *frame = inCell ? table->viewport() : &rig.window;
        // Mapped into the frame it is judged against: the viewport for a button in a cell,
        // otherwise the window. For a cell only left and right count, because a row further down
        // may be scrolled out of sight.
        const QRect shown(widget->mapTo(frame, QPoint(0, 0)), widget->size());
        QVERIFY2(inCell ? shown.left() >= 0 && shown.right() < frame->width()
                        : frame->rect().contains(shown),
                 qPrintable(what));
        ++measured;
    }
    // Makes sure that the filter above found the window's controls at all; a loop that skipped
    // everything would otherwise pass.
    QVERIFY(measured > 15);
    QVERIFY(rig.w<QLabel>("reportLabel")->toolTip().endsWith(QLatin1String("report.jsonl")));

    // Each reason and list of settings in at most three lines of its row; a
    // reason longer than that ends in "…", the whole in its tool tip. A short
    // reason is whole.
    const int lineSpacing = table->fontMetrics().lineSpacing();
    // The space the style keeps free on both sides of an item's text, one pixel more than the
    // focus frame's margin on each. The text has the width of the column less this.
    const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    int reasons = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(table->rowHeight(row), table->rowHeight(0));
        QVERIFY(table->rowHeight(row) >= 3 * lineSpacing);
        for (const int column : {StationWindow::ReasonColumn, StationWindow::ChangedColumn}) {
            const QTableWidgetItem *item = table->item(row, column);
            if (item->text().isEmpty())
                continue;
            // Counts the rows with a reason, so that the number can be checked after the loop.
            reasons += column == StationWindow::ReasonColumn ? 1 : 0;
            QCOMPARE(item->toolTip(), item->text());
            const int width = table->columnWidth(column) - margin;
            // Lays the text out in the column's width with practically unlimited height, to learn
            // how much it would need.
            const QRect needed = table->fontMetrics().boundingRect(QRect(0, 0, width, 10000),
                                                                   Qt::TextWordWrap, item->text());
            // Whole division gives the number of lines. With a line spacing of 17, a height of 51
            // is 3 lines and fits, while 68 is 4 and has to be cut.
            const bool whole = needed.height() / lineSpacing <= 3;
            const QString serial = table->item(row, StationWindow::SerialColumn)->text();
            // Only the long reasons may need more than three lines. The lists of changed settings
            // have to fit, and so does the short reason of MUTE01.
            QVERIFY2(whole || (column == StationWindow::ReasonColumn && serial != "MUTE01"),
                     qPrintable(QStringLiteral("%1 lines at %2: %3")
                                    .arg(needed.height() / lineSpacing)
                                    .arg(width)
                                    .arg(item->text())));
            bool cut = false;
            // The same text, font and width are given to the function that shortens it. Its
            // verdict must agree with the measurement above: cut exactly when more than three
            // lines would be needed.
            const QString shown = wrappedLines(item->text(), table->font(), width, 3, &cut);
            QCOMPARE(cut, !whole);
            // Three lines have two breaks between them.
            QVERIFY(shown.count(QLatin1Char('\n')) <= 2);
            if (cut)
                QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        }
    }
    // MUTE01, OLD001 and CDC001. Fewer would mean that the measurements above had skipped one.
    QCOMPARE(reasons, 3);
}

// The operator and the lot typed in reach every report line from then on and
// are remembered; the CSV beside the JSON Lines holds the same readers in the
// same order.
void TestStationWindow::traceableReport()
{
    Rig rig({"hid:2.9m:HID001"});
    // Typed key by key, as an operator would. The comma in the text is there for the CSV, where
    // such a value has to be quoted so as not to split into two cells.
    QTest::keyClicks(rig.w<QLineEdit>("operatorEdit"), QStringLiteral("Anna, K."));
    QTest::keyClicks(rig.w<QLineEdit>("lotEdit"), QStringLiteral("L-7"));
    QVERIFY2(rig.add(QStringLiteral("cdc:3.0e:CDC001,plug-ms=40")), qPrintable(rig.error));
    QVERIFY2(rig.add(QStringLiteral("hid:3.0m:HID002,plug-ms=80")), qPrintable(rig.error));
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(3); }, waitMs));

    QList<QJsonObject> results;
    const auto lines = rig.reportLines();
    for (const QByteArray &line : lines) {
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        QCOMPARE(result.value("operator").toString(), QStringLiteral("Anna, K."));
        QCOMPARE(result.value("lot").toString(), QStringLiteral("L-7"));
        QCOMPARE(result.value("settingsFile").toString(), rig.golden());
        // The hash is worked out again here from the file itself, so a report can later be matched
        // to the exact content and not just to a path.
        QCOMPARE(result.value("settingsSha256").toString(), fileSha256(rig.golden()));
        QVERIFY(result.value("program").toString().startsWith(QLatin1String("TAVRIX Config ")));
        QVERIFY(!result.value("host").toString().isEmpty());
        results << result;
    }
    // All checks in the loop would pass on an empty report; this shows that three lines went
    // through them.
    QCOMPARE(results.size(), 3);
    QCOMPARE(rig.window.csvReportPath(), rig.dir.filePath(QStringLiteral("report.csv")));
    QFile csv(rig.window.csvReportPath());
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The expected CSV is built from the parsed JSON lines and compared byte for byte, so both
    // files must hold the same readers, values and order.
    QCOMPARE(csv.readAll(), csvReport(results));

    // The first window is still open, so what was typed must have been stored while typing or
    // running and not when the window closes.
    StationWindow next(rig.set.hidAccess(), rig.set.serialPortProvider(), nullptr);
    QCOMPARE(next.findChild<QLineEdit *>(QStringLiteral("operatorEdit"))->text(),
             QStringLiteral("Anna, K."));
    QCOMPARE(next.findChild<QLineEdit *>(QStringLiteral("lotEdit"))->text(), QStringLiteral("L-7"));
    // The lot has to reach the context that goes into the report lines, not just the edit field.
    QCOMPARE(next.provisioning()->context().lot, QStringLiteral("L-7"));
}

// Checked only, each reader is read and compared with the file, nothing
// written: the one that differs is a finding, not a failure to retry, but
// "Failed only" shows it; the summary, the counts and Start say that nothing
// is written.
void TestStationWindow::checkOnly()
{
    Rig rig({"hid:2.9m:SAME01"});
    rig.holdsTheFile(QStringLiteral("SAME01"));
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:DIFF01,plug-ms=60")), qPrintable(rig.error));
    // Arrives last and has to run into its timeout, so it is also the last to finish; the panel is
    // expected to show its FAIL further down.
    QVERIFY2(rig.add(QStringLiteral("hid:2.9m:MUTE01,silent-after=0,plug-ms=120")),
             qPrintable(rig.error));
    auto *summary = rig.w<QLabel>("summaryLabel");
    auto *start = rig.w<QPushButton>("startButton");
    QVERIFY(rig.window.setSettingsFile(rig.golden()));
    QVERIFY2(summary->text().startsWith(QLatin1String("Every reader gets: led")),
             qPrintable(summary->text()));
    QVERIFY2(start->toolTip().startsWith(QLatin1String("Start: configure")),
             qPrintable(start->toolTip()));
    // Ticked after the file was set and before the start: the summary, the tool tip and the counts
    // have to change at once, not with the next run.
    rig.w<QCheckBox>("checkOnlyBox")->click();
    QVERIFY(rig.window.isCheckOnly());
    QVERIFY2(summary->text().startsWith(
                 QLatin1String("Every reader is read and compared with: led, scanIntervalMs, "
                               "classicKeyType; nothing is written.")),
             qPrintable(summary->text()));
    QCOMPARE(start->toolTip(),
             QStringLiteral("Start: compare every reader plugged in with the file, write nothing "
                            "(F9)"));
    QCOMPARE(rig.window.countText(),
             QStringLiteral("checked 0, nothing written · unchanged 0 · differs 0 · failed 0"));
    QVERIFY(rig.start());
    QVERIFY(waitUntil([&] { return rig.allFinished(3); }, waitMs));

    const struct {
        const char *serial;
        const char *shown;
        const char *changed;
    } expected[] = {{"SAME01", "unchanged", ""},
                    {"DIFF01", "differs", "led, scanIntervalMs, classicKey"}};
    for (const auto &row : expected) {
        const QString serial = QLatin1String(row.serial);
        // The model counts its saves, so this holds even if a value had been written that happened
        // to equal the old one.
        QCOMPARE(rig.hid(serial)->model().saveCount(), 0);
        QCOMPARE(rig.cell(serial, StationWindow::ResultColumn), QLatin1String(row.shown));
        QCOMPARE(rig.state(rig.rowOf(serial)), QLatin1String(row.shown));
        QCOMPARE(rig.cell(serial, StationWindow::ChangedColumn), QLatin1String(row.changed));
        // A difference is an answer and not a failure, so there is nothing for Retry to repeat.
        QVERIFY(!rig.table()->cellWidget(rig.rowOf(serial), StationWindow::RetryColumn));
    }
    // Looks at the settings in use, in addition to the count of saves: a value sent without saving
    // would show here.
    QVERIFY(rig.hid(QStringLiteral("DIFF01"))->model().settings().scanInterval != 500);
    QCOMPARE(rig.cell("MUTE01", StationWindow::ResultColumn), QStringLiteral("failed"));
    QCOMPARE(rig.w<QLabel>("panelResultLabel")->text(), QStringLiteral("FAIL"));
    // "checked" covers the readers that could be compared, 1 unchanged + 1 that differs = 2; the
    // silent one is counted under failed alone.
    QCOMPARE(rig.window.countText(),
             QStringLiteral("checked 2, nothing written · unchanged 1 · differs 1 · failed 1"));
    QCOMPARE(rig.window.statusBar()->findChild<QLabel *>(QStringLiteral("countLabel"))->text(),
             rig.window.countText());
    // Only the silent reader is taken again.
    QCOMPARE(rig.table()->cellWidget(rig.rowOf(QStringLiteral("MUTE01")),
                                     StationWindow::RetryColumn) != nullptr,
             true);
    QCOMPARE(rig.reportLines().size(), 3);

    // "Failed only": the failed reader and the one that differs.
    const auto shown = [&] {
        // The serial numbers of the rows not hidden, from top to bottom, so the comparison covers
        // both the filter and the order.
        QStringList serials;
        for (int row = 0; row < rig.table()->rowCount(); ++row) {
            if (!rig.table()->isRowHidden(row))
                serials << rig.table()->item(row, StationWindow::SerialColumn)->text();
        }
        return serials;
    };
    auto *failedOnly = rig.w<QCheckBox>("failedOnlyBox");
    QVERIFY2(failedOnly->toolTip().contains(QLatin1String("differ")),
             qPrintable(failedOnly->toolTip()));
    failedOnly->click();
    QCOMPARE(shown(), (QStringList{"DIFF01", "MUTE01"}));
    failedOnly->click();
    QCOMPARE(shown().size(), 3);

    // The silent reader retried once it answers: it differs too.
    rig.hid(QStringLiteral("MUTE01"))->faults().silentAfter = -1;
    // One reader, MUTE01. The one that differs is not taken again, although "Failed only" lists
    // both.
    QCOMPARE(rig.window.retryAllFailed(), 1);
    QVERIFY(waitUntil([&] { return rig.cell("MUTE01", StationWindow::ResultColumn) == "differs"; },
                      waitMs));
    QCOMPARE(rig.window.retryAllFailed(), 0);
    QCOMPARE(rig.w<QLabel>("panelResultLabel")->text(), QStringLiteral("DIFFERS"));
    QVERIFY2(rig.w<QLabel>("panelReasonLabel")->toolTip().startsWith("Differs in: led"),
             qPrintable(rig.w<QLabel>("panelReasonLabel")->toolTip()));
    // MUTE01 has moved from failed to differs: 1 + 2 = 3 checked.
    QCOMPARE(rig.window.countText(),
             QStringLiteral("checked 3, nothing written · unchanged 1 · differs 2 · failed 0"));

    // Written from then on: the counts say so again, the readers that
    // differed among them.
    rig.w<QCheckBox>("checkOnlyBox")->click();
    QVERIFY(!rig.window.isCheckOnly());
    // Going back to writing does not turn results of checking into written readers: done is 0, and
    // the two that differ keep a group of their own.
    QCOMPARE(rig.window.countText(), QStringLiteral("done 0 · failed 0 · unchanged 1 · differs 2"));
    QVERIFY2(summary->text().startsWith(QLatin1String("Every reader gets: led")),
             qPrintable(summary->text()));
    // The run was not stopped by the change, so the button still offers Pause.
    QCOMPARE(start->toolTip(), QStringLiteral("Pause: start no new reader (F9)"));

    // Each window below is built while the one before it still exists, so the choice has to be
    // stored when it is made. This one sees the box unticked, the third sees the tick that this
    // one sets.
    StationWindow next(rig.set.hidAccess(), rig.set.serialPortProvider(), nullptr);
    QVERIFY(!next.isCheckOnly());
    next.setCheckOnly(true);
    // The verb is what the station acts on: Diff reads and compares, Apply writes. A tick without
    // this change would lead to writing while the window says otherwise.
    QVERIFY(next.provisioning()->request().verb == JobVerb::Diff);
    StationWindow third(rig.set.hidAccess(), rig.set.serialPortProvider(), nullptr);
    QVERIFY(third.isCheckOnly());
    third.setCheckOnly(false);
    QVERIFY(third.provisioning()->request().verb == JobVerb::Apply);
}

// The Help menu opens the folder of the report and the backups; a folder
// that is not there is said in the status bar.
void TestStationWindow::helpOpensFolders()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    // Set before the rig is built, and to a fresh folder, so that the path of the backups is known
    // and the user's own folder is not touched.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", previous); });
    Rig rig;
    FolderCatcher catcher;
    rig.w<QAction>("actionOpenReportsFolder")->trigger();
    rig.w<QAction>("actionOpenBackupsFolder")->trigger();
    // Both folders in the order of the two triggers. The report's is the folder of the rig, as the
    // report path points into it.
    QCOMPARE(catcher.opened,
             (QStringList{rig.dir.path(), state.path() + QStringLiteral("/tavrixcfg/backups")}));
    // No reader has run, so no backup can have created this folder; asking to open it is enough to
    // make it.
    QVERIFY(QFileInfo(catcher.opened.last()).isDir());

    rig.window.setReportPath(rig.dir.filePath(QStringLiteral("missing/report.jsonl")));
    rig.w<QAction>("actionOpenReportsFolder")->trigger();
    // Still the two from before: a missing report folder is neither opened nor created, unlike
    // that of the backups.
    QCOMPARE(catcher.opened.size(), 2);
    QCOMPARE(rig.window.statusBar()->currentMessage(),
             QStringLiteral("The folder %1 does not exist.")
                 .arg(rig.dir.filePath(QStringLiteral("missing"))));
}

// Supplies main with a QApplication and runs the slots of the class. The moc file is included
// after it because this source file itself declares classes with Q_OBJECT, whose generated code
// has to see them.
QTEST_MAIN(TestStationWindow)
#include "tst_stationwindow.moc"
