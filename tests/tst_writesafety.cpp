// A Write in the window is never a surprise: it waits for a whole Read, sends
// the form as it was when it started, backs the reader up first and checks
// what the reader kept; Read and a lost reader never drop edits unasked.
#include "core/backup.h"
#include "fixtures/dialogcatcher.h"
#include "fixtures/filemode.h"
#include "fixtures/windowrig.h"
#include "ui/statusfields.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace
{
constexpr int timeoutMs = 30000;
const QString textWritten = QStringLiteral("Configuration has been written");
const QString textReadAnyway =
    QStringLiteral("The changed settings have not been written to the reader. Read anyway?");
const QString textNotWritten = QStringLiteral(
    "The changed settings have not been written to the reader. Save them to a settings file to "
    "keep them.");

bool saveReached(const WindowRig &rig)
{
    return rig.hidReader ? rig.hidReader->receivedCommands().contains(0x3F)
                         : rig.atReader->receivedCommands().contains(QStringLiteral("+P"));
}

int commandCount(const WindowRig &rig)
{
    return rig.hidReader ? rig.hidReader->receivedCommands().size()
                         : rig.atReader->receivedCommands().size();
}

int saveCount(const WindowRig &rig)
{
    return rig.hidReader ? rig.hidReader->model().saveCount() : rig.atReader->model().saveCount();
}

QStringList backups()
{
    return QDir(backupDirectory()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}
} // namespace

class TestWriteSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeRefusedUntilReadComplete_data();
    void writeRefusedUntilReadComplete();
    void writeRefusedAfterIncompleteRead();
    void formLockedWhileSequenceRuns_data();
    void formLockedWhileSequenceRuns();
    void readAsksBeforeReplacingEdits();
    void lostReaderOffersToSaveEdits();
    void writeBrokenOffSaysWhatTheReaderHolds_data();
    void writeBrokenOffSaysWhatTheReaderHolds();
    void verifiedWriteNamesWhatTheReaderDidNotKeep_data();
    void verifiedWriteNamesWhatTheReaderDidNotKeep();
    void backupBeforeFirstCommand();
    void backupThatFailsStopsWrite();
    void backupThatCannotHoldAValueAsks();
    void failedSaveExplained();

private:
    QTemporaryDir state;
};

void TestWriteSafety::initTestCase()
{
    QVERIFY(state.isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
}

void TestWriteSafety::writeRefusedUntilReadComplete_data()
{
    QTest::addColumn<bool>("hid");
    QTest::addColumn<bool>("fromMenu"); // a Read from the Tools menu rather than the first one
    QTest::newRow("HID, first Read") << true << false;
    QTest::newRow("HID, Read from the menu") << true << true;
    QTest::newRow("CDC-AT, first Read") << false << false;
    QTest::newRow("CDC-AT, Read from the menu") << false << true;
}

// Pressing Write (Ctrl+S) at once must not send the form's blank defaults,
// nor a form that a running Read has only partly filled.
void TestWriteSafety::writeRefusedUntilReadComplete()
{
    QFETCH(bool, hid);
    QFETCH(bool, fromMenu);
    WindowRig rig(hid, QStringLiteral("2.9m"));
    DialogCatcher catcher;
    if (fromMenu)
        QVERIFY(rig.connectAndRead());
    const ReaderSettings before = rig.settings();
    // Each answer takes a moment, as a real reader's does.
    rig.faults().lateMs = 30;
    if (fromMenu)
        rig.trigger("actionRead");
    else
        QVERIFY(rig.connect());
    QSignalSpy messages(rig.w<QStatusBar>("statusBar"), &QStatusBar::messageChanged);
    rig.trigger("actionWrite");
    QCOMPARE(rig.status(), QStringLiteral("Not written"));
    // Whole beside the running sequence's label, at the window's own width.
    auto *bar = rig.w<QStatusBar>("statusBar");
    QVERIFY2(bar->fontMetrics().horizontalAdvance(rig.status()) <=
                 statusMessageRoom(bar, rig.window->width()),
             qPrintable(QStringLiteral("%1 > %2 in %3")
                            .arg(bar->fontMetrics().horizontalAdvance(rig.status()))
                            .arg(statusMessageRoom(bar, rig.window->width()))
                            .arg(rig.window->width())));
    QVERIFY(rig.waitFor(QStringLiteral("Config read")));
    QVERIFY(!saveReached(rig));
    QCOMPARE(saveCount(rig), 0);
    QVERIFY(rig.settings() == before);
    QVERIFY(catcher.boxes.isEmpty());

    // Once the Read is whole, the same key writes.
    rig.faults().lateMs = 0;
    QVERIFY(rig.run("actionWrite", textWritten));
    QCOMPARE(saveCount(rig), 1);
}

// A Read stopped by the reader's data leaves the form partly stale.
void TestWriteSafety::writeRefusedAfterIncompleteRead()
{
    WindowRig rig(true, QStringLiteral("2.9m"));
    DialogCatcher catcher;
    rig.faults().keysReplyLetter = 'Q';
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, timeoutMs);
    rig.faults().keysReplyLetter = -1;
    const int sent = commandCount(rig);
    rig.trigger("actionWrite");
    QCOMPARE(rig.status(), QStringLiteral("Not written: read again first"));
    auto *bar = rig.w<QStatusBar>("statusBar");
    QVERIFY(bar->fontMetrics().horizontalAdvance(rig.status()) <=
            statusMessageRoom(bar, rig.window->width()));
    QCOMPARE(commandCount(rig), sent);
    // A whole Read from the menu lifts it.
    QVERIFY(rig.run("actionRead", QStringLiteral("Config read")));
    QVERIFY(rig.run("actionWrite", textWritten));
}

void TestWriteSafety::formLockedWhileSequenceRuns_data()
{
    QTest::addColumn<bool>("hid");
    QTest::newRow("HID") << true;
    QTest::newRow("CDC-AT") << false;
}

// The form takes no input while a Read or a Write runs, each control comes
// back as it was, and a Write sends the values of its start.
void TestWriteSafety::formLockedWhileSequenceRuns()
{
    QFETCH(bool, hid);
    WindowRig rig(hid, QStringLiteral("2.9m"));
    DialogCatcher catcher;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QVERIFY(rig.connectAndRead());
    auto *tabs = rig.w<QTabWidget>("tabWidget");
    auto *interval = rig.w<QSpinBox>("intervalSpin");
    // Capitalize is off over CDC-AT, on over HID: each comes back as it was.
    const bool capsEnabled = rig.w<QCheckBox>("capsCheck")->isEnabled();
    QCOMPARE(capsEnabled, hid);
    QVERIFY(tabs->isEnabled());

    rig.faults().lateMs = 20;
    interval->setValue(777);
    interval->setFocus();
    rig.trigger("actionWrite");
    QVERIFY(!tabs->isEnabled());
    QVERIFY(!interval->isEnabled());
    // What a program or a stray event still changes is not sent.
    interval->setValue(999);
    QVERIFY(rig.waitFor(textWritten));
    QCOMPARE(rig.saved().scanInterval, 777);
    QVERIFY(tabs->isEnabled());
    QCOMPARE(rig.w<QCheckBox>("capsCheck")->isEnabled(), capsEnabled);
    QTRY_VERIFY(interval->hasFocus());
    // The form shows what the reader echoed (HID) or still holds 999, which
    // is then marked as not written.
    QCOMPARE(rig.window->isWindowModified(), interval->value() != 777);

    rig.settings().scanInterval = 555;
    catcher.setButtonChoice(QStringLiteral("Read"));
    rig.trigger("actionRead");
    QVERIFY(!tabs->isEnabled());
    QVERIFY(rig.waitFor(QStringLiteral("Config read")));
    QVERIFY(tabs->isEnabled());
    QCOMPARE(interval->value(), 555);
    QVERIFY(!rig.window->isWindowModified());
}

void TestWriteSafety::readAsksBeforeReplacingEdits()
{
    WindowRig rig(false, QStringLiteral("3.0e"));
    QVERIFY(rig.connectAndRead());
    rig.w<QSpinBox>("intervalSpin")->setValue(4321);
    QVERIFY(rig.window->isWindowModified());
    const int sent = commandCount(rig);
    {
        // Cancel is the default: nothing is sent and the edit stays.
        DialogCatcher catcher;
        rig.trigger("actionRead");
        QCOMPARE(catcher.texts(), QStringList{textReadAnyway});
        QCOMPARE(commandCount(rig), sent);
        QCOMPARE(rig.w<QSpinBox>("intervalSpin")->value(), 4321);
        QVERIFY(rig.window->isWindowModified());
    }
    DialogCatcher catcher;
    catcher.setButtonChoice(QStringLiteral("Read"));
    QVERIFY(rig.run("actionRead", QStringLiteral("Config read")));
    QCOMPARE(catcher.texts(), QStringList{textReadAnyway});
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->value(), rig.settings().scanInterval);
    QVERIFY(!rig.window->isWindowModified());
    // Without edits it asks nothing.
    QVERIFY(rig.run("actionRead", QStringLiteral("Config read")));
    QCOMPARE(catcher.boxes.size(), 1);
}

// Unplugged with unwritten edits: the box offers to save them first.
void TestWriteSafety::lostReaderOffersToSaveEdits()
{
    const QString path = state.filePath(QStringLiteral("kept.json"));
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.w<QSpinBox>("intervalSpin")->setValue(4321);
    DialogCatcher catcher;
    catcher.setButtonChoice(QStringLiteral("Save Settings…"));
    catcher.setFileChoice(path);
    QVERIFY(runUntilQuit(timeoutMs, [&rig] { rig.hidReader->unplug(); }));
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes.first().text, QStringLiteral("The device has been disconnected"));
    QCOMPARE(catcher.fileDialogs, QStringList{QStringLiteral("Export Settings")});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("4321"));
}

void TestWriteSafety::writeBrokenOffSaysWhatTheReaderHolds_data()
{
    QTest::addColumn<bool>("hid");
    QTest::addColumn<QString>("fault");
    // For unplug-after: the commands of the Write the reader answers first
    // (the version query or the identification comes first).
    QTest::addColumn<int>("answered");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("partly");
    const QString error = QStringLiteral("Device communication error");
    const QString gone = QStringLiteral("The device has been disconnected");
    // Every setting was acknowledged; the Save itself fails.
    QTest::newRow("HID, Save fails") << true << "error-on=0x3f" << 0 << error << true;
    QTest::newRow("CDC-AT, Save fails") << false << "error-on=+P" << 0 << error << true;
    QTest::newRow("HID, unplugged mid-Write") << true << "unplug-after" << 3 << gone << true;
    QTest::newRow("CDC-AT, unplugged mid-Write") << false << "unplug-after" << 3 << gone << true;
    // Nothing reached the reader.
    QTest::newRow("HID, unplugged at once") << true << "unplug-after" << 0 << gone << false;
    QTest::newRow("CDC-AT, unplugged at once") << false << "unplug-after" << 0 << gone << false;
}

// A Write that breaks off after the reader took some of its settings: the box
// says that the reader may be partly written and names the backup; before
// that, that nothing was written. Either way the edits can be saved, and the
// program ends.
void TestWriteSafety::writeBrokenOffSaysWhatTheReaderHolds()
{
    QFETCH(bool, hid);
    QFETCH(QString, fault);
    QFETCH(int, answered);
    QFETCH(QString, box);
    QFETCH(bool, partly);
    const QString path = state.filePath(QStringLiteral("broken-off.json"));
    QFile::remove(path);
    WindowRig rig(hid, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.w<QSpinBox>("intervalSpin")->setValue(4321);
    rig.w<QSpinBox>("gainSpin")->setValue(40);
    if (fault == QLatin1String("unplug-after"))
        fault += QStringLiteral("=%1").arg(commandCount(rig) + answered);
    QString error;
    QVERIFY2(rig.faults().apply(fault, hid ? ReaderTransport::Hid : ReaderTransport::CdcAt, &error),
             qPrintable(error));
    DialogCatcher catcher;
    catcher.setButtonChoice(QStringLiteral("Save Settings…"));
    catcher.setFileChoice(path);
    QVERIFY(runUntilQuit(timeoutMs, [&rig] { rig.trigger("actionWrite"); }));
    QVERIFY(!catcher.boxes.isEmpty());
    const DialogCatcher::Box &shown = catcher.boxes.first();
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.text, box);
    const QString backup = QDir::toNativeSeparators(rig.window->lastBackupPath());
    QVERIFY(QFileInfo::exists(backup));
    if (partly) {
        QVERIFY2(shown.informativeText.startsWith(
                     QStringLiteral("The reader may be partly written: it acknowledged settings "
                                    "before the Write broke off. Its settings from before the "
                                    "Write are in the backup ") +
                     backup + QStringLiteral(".")),
                 qPrintable(shown.informativeText));
    } else {
        QCOMPARE(shown.informativeText, textNotWritten);
    }
    // "Save Settings…" leads to Export with the form's settings.
    QCOMPARE(catcher.fileDialogs, QStringList{QStringLiteral("Export Settings")});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("4321"));
}

void TestWriteSafety::verifiedWriteNamesWhatTheReaderDidNotKeep_data()
{
    QTest::addColumn<bool>("hid");
    QTest::addColumn<QString>("forget");
    QTest::addColumn<int>("interval");
    QTest::newRow("HID") << true << QStringLiteral("0x33") << 777;
    QTest::newRow("CDC-AT") << false << QStringLiteral("+T") << 777;
    // Over HID an interval of 0 is the query: the reader answers and keeps
    // its own, and only the read-back tells.
    QTest::newRow("HID, interval 0") << true << QString() << 0;
}

// A reader that answers as if it took a value and keeps its own: the user
// learns which, and the form keeps the value as not written.
void TestWriteSafety::verifiedWriteNamesWhatTheReaderDidNotKeep()
{
    QFETCH(bool, hid);
    QFETCH(QString, forget);
    QFETCH(int, interval);
    WindowRig rig(hid, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    const int kept = rig.settings().scanInterval;
    QString error;
    if (!forget.isEmpty())
        QVERIFY2(rig.faults().apply(QStringLiteral("forget-on=") + forget,
                                    hid ? ReaderTransport::Hid : ReaderTransport::CdcAt, &error),
                 qPrintable(error));
    rig.w<QSpinBox>("intervalSpin")->setValue(interval);
    rig.w<QSpinBox>("gainSpin")->setValue(40);
    DialogCatcher catcher;
    QSignalSpy messages(rig.w<QStatusBar>("statusBar"), &QStatusBar::messageChanged);
    rig.trigger("actionWrite");
    QCOMPARE(rig.w<QLabel>("sequenceLabel")->text(), QStringLiteral("Writing settings…"));
    QVERIFY(rig.waitFor(QStringLiteral("Not kept by the reader: Scan Interval")));
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Warning);
    QVERIFY2(catcher.boxes.first().text.contains(
                 QStringLiteral("Scan Interval: sent %1, the reader reports %2")
                     .arg(interval)
                     .arg(kept)),
             qPrintable(catcher.boxes.first().text));
    QVERIFY(!catcher.boxes.first().text.contains(QStringLiteral("Gain")));
    // "Written" alone is never shown for it.
    for (const QVariantList &message : qAsConst(messages))
        QVERIFY(message.first().toString() != textWritten);
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->value(), interval);
    QVERIFY(rig.window->isWindowModified());
    QCOMPARE(rig.saved().gain, 40);
}

// The reader's settings as last read, keys included, are saved before the
// Write's first command.
void TestWriteSafety::backupBeforeFirstCommand()
{
    WindowRig rig(false, QStringLiteral("2.9m"));
    rig.settings().scanInterval = 321;
    QVERIFY(rig.connectAndRead());
    rig.w<QSpinBox>("intervalSpin")->setValue(777);
    const QStringList before = backups();
    QStringList atFirstCommand;
    bool first = true;
    QObject::connect(rig.atReader.get(), &SimulatedAtReader::commandReceived, rig.atReader.get(),
                     [&](const QString &) {
                         if (first)
                             atFirstCommand = backups();
                         first = false;
                     });
    QVERIFY(rig.run("actionWrite", textWritten));
    QCOMPARE(atFirstCommand.size(), before.size() + 1);
    QCOMPARE(backups(), atFirstCommand);
    const QString path = rig.window->lastBackupPath();
    // Named by the reader's serial number and place, here its port /dev/pts/N.
    QVERIFY2(QFileInfo(path).fileName().startsWith(QStringLiteral("C0FFEE@pts_")),
             qPrintable(path));
    QCOMPARE(modeOf(path), 0600);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("\"scanIntervalMs\": 321"), text.constData());
    QVERIFY(text.contains("classicKey"));
}

void TestWriteSafety::backupThatFailsStopsWrite()
{
    // The backups folder cannot be made: a file stands where it would go.
    QTemporaryDir blocked;
    QFile file(blocked.filePath(QStringLiteral("tavrixcfg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_STATE_HOME", QFile::encodeName(blocked.path()));
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.w<QSpinBox>("intervalSpin")->setValue(777);
    const int sent = commandCount(rig);
    DialogCatcher catcher;
    rig.trigger("actionWrite");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QCOMPARE(catcher.boxes.size(), 1);
    QVERIFY(catcher.boxes.first().text.startsWith(
        QStringLiteral("Nothing was written: the reader's settings could not be backed up")));
    QCOMPARE(commandCount(rig), sent);
    QVERIFY(rig.w<QTabWidget>("tabWidget")->isEnabled());
}

// A format line with an escape character can be read but no file can hold
// it: the Write that replaces it asks first, and goes on only when told to.
void TestWriteSafety::backupThatCannotHoldAValueAsks()
{
    WindowRig rig(false, QStringLiteral("2.9m"));
    rig.settings().formatLine = QByteArray("%U\x1b[2J");
    QVERIFY(rig.connectAndRead());
    rig.w<QLineEdit>("fmtEdit")->setText(QStringLiteral("%U"));
    const QString question = QStringLiteral(
        "The backup cannot hold the reader's Format, which no settings file can store. Write "
        "anyway, backing up the rest?");
    {
        DialogCatcher catcher;
        const int sent = commandCount(rig);
        rig.trigger("actionWrite");
        QCOMPARE(catcher.texts(), QStringList{question});
        QCOMPARE(commandCount(rig), sent);
    }
    DialogCatcher catcher;
    catcher.setButtonChoice(QStringLiteral("Write"));
    QVERIFY(rig.run("actionWrite", textWritten));
    QCOMPARE(catcher.texts(), QStringList{question});
    QCOMPARE(rig.saved().formatLine, QByteArray("%U"));
    QVERIFY(QFileInfo::exists(rig.window->lastBackupPath()));
}

// "Config write error N" says what it means, and so do the buttons it turns off.
void TestWriteSafety::failedSaveExplained()
{
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.faults().saveStatus = 7;
    rig.trigger("actionWrite");
    const QString next = QStringLiteral(
        "The reader did not keep the settings. Read them (Tools → Read), then write again.");
    QVERIFY(rig.waitFor(QStringLiteral("Config write error 7 — read, then write again")));
    QVERIFY(!rig.w<QToolBar>("mainToolBar")->isEnabled());
    auto *write = rig.w<QAction>("actionWrite");
    QVERIFY2(write->toolTip().endsWith(next), qPrintable(write->toolTip()));
    rig.faults().saveStatus = 0;
    QVERIFY(rig.run("actionRead", QStringLiteral("Config read")));
    QVERIFY(rig.w<QToolBar>("mainToolBar")->isEnabled());
    QVERIFY(!write->toolTip().contains(next));
}

QTEST_MAIN(TestWriteSafety)
#include "tst_writesafety.moc"
