/*
 * Runs the main window against simulated readers and checks what a user would see, along with the
 * bytes that reach the reader. A rig joins one window to one reader, over HID or a
 * pseudo-terminal, and its connect() starts a first read. Tests that go on from there wait for the
 * status "Config read", trigger a menu action, then look at the widgets and the reader's log.
 * DialogCatcher collects message boxes, and runUntilQuit() runs the event loop where the program
 * may end. Rigs are local to a test function, so no reader state passes from one test to the next.
 */
#include "core/readerid.h"
#include "fixtures/dialogcatcher.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedportprovider.h"
#include "ui/tavrixconfig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace
{
// Generous: a whole read is some fifteen poll ticks, slower under sanitizers.
constexpr int sequenceTimeoutMs = 30000;

QByteArray report(quint8 command)
{
    // The expected report is compared whole: 0x02, the command, then zeros up to 64 bytes.
    // report(0x01) is thus 02 01 followed by 62 zeros, and a stray byte anywhere in a sent report
    // fails the comparison.
    QByteArray bytes(64, '\0');
    bytes[0] = 0x02;
    bytes[1] = char(command);
    return bytes;
}

// A window talking to one simulated HID reader. The window goes first, so
// it closes its handle while the access still exists.
struct HidRig {
    explicit HidRig(const QString &versionText)
        : reader(access.addReader(versionText, QStringLiteral("A1B2C3"))),
          window(std::make_unique<TAVRIXConfig>())
    {
        window->setHidAccess(&access);
    }
    bool connect()
    {
        return window->connectReader(ReaderId::hid(reader->serialNumber(), reader->path()));
    }

    // Members are built in this order. The reader comes from access.addReader(), so access must
    // exist first; the rig keeps only a plain pointer to the reader and does not delete it.
    SimulatedHidAccess access;
    SimulatedHidReader *reader;
    std::unique_ptr<TAVRIXConfig> window;
};

// The same over a pseudo-terminal.
struct AtRig {
    explicit AtRig(const QString &versionText)
        : reader(versionText, QStringLiteral("C0FFEE")), window(std::make_unique<TAVRIXConfig>())
    {
        ports.addReader(&reader);
        window->setSerialPortProvider(&ports);
    }
    bool connect()
    {
        return window->connectReader(ReaderId::port(reader.portName(), reader.serialNumber()));
    }

    // ports is given the address of reader, so reader stands first and is destroyed last; the
    // window, which is given ports, stands last and goes first.
    SimulatedAtReader reader;
    SimulatedPortProvider ports;
    std::unique_ptr<TAVRIXConfig> window;
};

// Finds a child by object name and type. Base types match too, so widget<QWidget> serves where the
// exact class does not matter. The result is null when nothing matches and is used unchecked here,
// so an object renamed in the window has to be renamed in these tests as well.
template <typename T> T *widget(const TAVRIXConfig &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

QString statusText(const TAVRIXConfig &window)
{
    // currentMessage() is the message set with showMessage(), and empty when there is none, as the
    // Read and Write rows of withoutReader() expect.
    return widget<QStatusBar>(window, "statusBar")->currentMessage();
}

QStringList items(const QComboBox *combo)
{
    QStringList result;
    for (int i = 0; i < combo->count(); ++i)
        result << combo->itemText(i);
    return result;
}

// Slots connected directly have run when this returns, so a test can check the first effects of an
// action at once. Replies from the reader need the event loop to run first.
void trigger(const TAVRIXConfig &window, const char *action)
{
    widget<QAction>(window, action)->trigger();
}
} // namespace

class TestController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refreshAfterVersion_data();
    void refreshAfterVersion();
    void refreshStatus();
    void readStarts();
    void writeFormatLength_data();
    void writeFormatLength();
    void refusalInRussian();
    void withoutReader_data();
    void withoutReader();
    void upgradeOnClosedPort();
    void outcomeStays();
    void upgradeAsksFirst_data();
    void upgradeAsksFirst();
    void upgrade_data();
    void upgrade();
    void interfaceKeptDuringWrite_data();
    void interfaceKeptDuringWrite();
};

void TestController::initTestCase()
{
    // The window is never shown here, so closing a message box would count as
    // closing the last window and post a quit that outlives runUntilQuit().
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestController::refreshAfterVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<bool>("ledEnabled");
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<bool>("interfaceEnabled");
    QTest::addColumn<bool>("authEnabled");
    QTest::addColumn<bool>("ulevEnabled");

    const QStringList hidCdc{"HID", "CDC"};
    const QStringList keyboard{"Keyboard Enabled", "Keyboard Blocked"};
    QTest::newRow("1.1F legacy") << "1.1F"
                                 << "legacyOutputWidget" << true << true << hidCdc << false << true
                                 << false;
    QTest::newRow("1.2F format line")
        << "1.2F"
        << "formatEditorWidget" << false << true << hidCdc << false << true << false;
    // A 125 kHz-only reader has the whole authTab disabled, and on 2.8e the LED box as well. The
    // interface list still offers HID and CDC, but cannot be changed.
    QTest::newRow("2.8e 125 kHz only")
        << "2.8e"
        << "formatEditorWidget" << false << false << hidCdc << false << false << false;
    // The keyboard setting of a combined interface is not written over HID.
    QTest::newRow("2.9e combined interface")
        << "2.9e"
        << "formatEditorWidget" << false << true << keyboard << false << false << false;
    QTest::newRow("2.9m combined interface")
        << "2.9m"
        << "formatEditorWidget" << false << true << keyboard << false << true << true;
    // The one row whose interface can be changed over HID. The list reads the same as for 1.1F;
    // what differs is that it is enabled.
    QTest::newRow("3.0e switchable interface")
        << "3.0e"
        << "formatEditorWidget" << false << true << hidCdc << true << false << false;
    // A text that is no version gets the same controls as 1.1F, and the label shows it as
    // received.
    QTest::newRow("unparseable") << "garbage"
                                 << "legacyOutputWidget" << true << true << hidCdc << false << true
                                 << false;
}

void TestController::refreshAfterVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, page);
    QFETCH(bool, legacy);
    QFETCH(bool, ledEnabled);
    QFETCH(QStringList, interfaces);
    QFETCH(bool, interfaceEnabled);
    QFETCH(bool, authEnabled);
    QFETCH(bool, ulevEnabled);

    DialogCatcher catcher;
    HidRig rig(version);
    const TAVRIXConfig &window = *rig.window;
    QVERIFY(rig.connect());
    // The macro keeps the event loop running until the status appears, so the checks below see the
    // window after the whole read and not in the middle of it.
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString("Config read"), sequenceTimeoutMs);

    QCOMPARE(widget<QLabel>(window, "deviceInfoLabel")->text(),
             "Connected to: TAVRIX version " + version);
    QCOMPARE(window.firmwareVersionText(), version);
    QCOMPARE(widget<QStackedWidget>(window, "outputFormatSelector")->currentWidget()->objectName(),
             page);
    QCOMPARE(window.isLegacyFormat(), legacy);
    QCOMPARE(widget<QWidget>(window, "ledCheck")->isEnabled(), ledEnabled);
    auto *iface = widget<QComboBox>(window, "ifaceCombo");
    QCOMPARE(items(iface), interfaces);
    QCOMPARE(iface->currentIndex(), 0);
    QCOMPARE(iface->isEnabled(), interfaceEnabled);
    QCOMPARE(widget<QWidget>(window, "authTab")->isEnabled(), authEnabled);
    QCOMPARE(widget<QGroupBox>(window, "ulevGroup")->isEnabled(), ulevEnabled);
    // The end of the read.
    QVERIFY(widget<QToolBar>(window, "mainToolBar")->isEnabled());
    QCOMPARE(window.operationState(), int(TAVRIXConfig::idle));
    QVERIFY(catcher.boxes.isEmpty());
}

void TestController::refreshStatus()
{
    // The reader answers the version query and nothing after it: the refresh
    // is the last thing the window shows before it gives up on the reader.
    DialogCatcher catcher;
    HidRig rig("2.9m");
    rig.reader->faults().silentAfter = 1;
    // The quit comes from the window, so connect() has to run inside the call that waits for it.
    // QVERIFY in the lambda leaves only the lambda, not the test.
    QVERIFY(runUntilQuit(sequenceTimeoutMs, [&rig] { QVERIFY(rig.connect()); }));

    QCOMPARE(statusText(*rig.window), QString("Connected to TAVRIX v2.9m"));
    QCOMPARE(widget<QLabel>(*rig.window, "deviceInfoLabel")->text(),
             QString("Connected to: TAVRIX version 2.9m"));
    QVERIFY(!widget<QToolBar>(*rig.window, "mainToolBar")->isEnabled());
    QCOMPARE(catcher.texts(), QStringList{"The device is not responding"});
}

void TestController::readStarts()
{
    DialogCatcher catcher;
    HidRig rig("2.9m");
    const TAVRIXConfig &window = *rig.window;
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString("Config read"), sequenceTimeoutMs);
    QVERIFY(widget<QGroupBox>(window, "ulevGroup")->isEnabled());
    QCOMPARE(widget<QLineEdit>(window, "ulevEdit")->text(), QString(8, 'F'));
    rig.reader->clearLog();

    // From the Tools menu, as the tool bar would.
    trigger(window, "actionRead");
    // Checked without running the event loop in between: trigger() has already emptied the version
    // text and the key field, disabled the group and the tool bar, and sent one report. That
    // report is the version query; the other queries wait for its answer.
    QCOMPARE(window.firmwareVersionText(), QString());
    QCOMPARE(window.firmwareVersion(), QVersionNumber(2, 9, 6)); // until the reply
    QVERIFY(!widget<QGroupBox>(window, "ulevGroup")->isEnabled());
    QCOMPARE(widget<QLineEdit>(window, "ulevEdit")->text(), QString());
    QVERIFY(!widget<QToolBar>(window, "mainToolBar")->isEnabled());
    QCOMPARE(window.writeMode(), 0);
    QCOMPARE(rig.reader->receivedReports(), QList<QByteArray>{report(0x01)});

    // The status still says "Config read" from the first read.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QToolBar>(window, "mainToolBar")->isEnabled(),
                             sequenceTimeoutMs);
    QCOMPARE(statusText(window), QString("Config read"));
    QCOMPARE(window.firmwareVersionText(), QString("2.9m"));
    QCOMPARE(widget<QLineEdit>(window, "ulevEdit")->text(), QString(8, 'F'));
    QVERIFY(catcher.boxes.isEmpty());
}

void TestController::writeFormatLength_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("refusal"); // empty: the write starts

    const QString euro = QString(QChar(0x20AC));
    const QString tooLong("The format line is too long. Maximum allowed length is %1 characters.");
    // The limit depends on the version: 32 characters for 1.2F, 58 for 2.9m. Each is tested at the
    // limit and one past it.
    QTest::newRow("33 over 32") << "1.2F" << QString(33, 'x') << tooLong.arg(32);
    QTest::newRow("32 on 32") << "1.2F" << QString(32, 'x') << QString();
    QTest::newRow("59 over 58") << "2.9m" << QString(59, 'x') << tooLong.arg(58);
    QTest::newRow("58 on 58") << "2.9m" << QString(58, 'x') << QString();
    QTest::newRow("legacy format unchecked") << "1.1F" << QString(33, 'x') << QString();
    // The reader stores Latin-1; anything else would arrive as "?".
    QTest::newRow("non-Latin-1 refused")
        << "1.2F" << QString(30, 'x') + euro + euro
        << "The format line contains characters that the device cannot store: " + euro;
    // 32 characters and one euro sign make 33, so the length is refused before the characters are
    // looked at. The row above has 30 plus 2, which fits 32 and is refused for the character,
    // named once in the message although it occurs twice.
    QTest::newRow("non-Latin-1 is one byte, 33")
        << "1.2F" << QString(32, 'x') + euro << tooLong.arg(32);
    QTest::newRow("line break") << "2.9m" << QString("%U\r\n")
                                << "The setting contains a line break and cannot be sent to the "
                                   "device.";
}

void TestController::writeFormatLength()
{
    QFETCH(QString, version);
    QFETCH(QString, format);
    QFETCH(QString, refusal);

    DialogCatcher catcher;
    HidRig rig(version);
    const TAVRIXConfig &window = *rig.window;
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString("Config read"), sequenceTimeoutMs);
    widget<QLineEdit>(window, "fmtEdit")->setText(format);
    rig.reader->clearLog();

    trigger(window, "actionWrite");
    auto *toolBar = widget<QToolBar>(window, "mainToolBar");
    if (!refusal.isEmpty()) {
        // The refusal is already recorded when trigger() returns, and the reader has seen nothing:
        // the format is checked before the version query, not between it and the settings.
        QCOMPARE(catcher.boxes.size(), 1);
        const DialogCatcher::Box &box = catcher.boxes.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QString("Output Format"));
        QCOMPARE(box.text, refusal);
        QCOMPARE(box.parent, rig.window.get());
        QVERIFY(rig.reader->receivedReports().isEmpty());
        QVERIFY(toolBar->isEnabled());
        QCOMPARE(window.writeMode(), 0);
    } else {
        QVERIFY(catcher.boxes.isEmpty());
        // A write opens with the same version query as a read, so this report does not tell them
        // apart; writeMode() does, with 1 here against 0 in readStarts().
        QCOMPARE(rig.reader->receivedReports(), QList<QByteArray>{report(0x01)});
        QVERIFY(!toolBar->isEnabled());
        QCOMPARE(window.writeMode(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString("Configuration has been written"),
                                  sequenceTimeoutMs);
    }
}

// The window built and run in Russian: the status bar and the warning box
// say the catalogue's words in Russian.
void TestController::refusalInRussian()
{
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    // Has to come before the rig, since texts set while the window is being built are looked up at
    // that moment.
    QVERIFY(QCoreApplication::installTranslator(&russian));
    DialogCatcher catcher;
    HidRig rig(QStringLiteral("2.9m"));
    const TAVRIXConfig &window = *rig.window;
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString("Конфигурация прочитана"),
                              sequenceTimeoutMs);
    widget<QLineEdit>(window, "fmtEdit")->setText(QString(59, 'x'));
    trigger(window, "actionWrite");
    // The box has been recorded by now and keeps its Russian text, so the translator is taken out
    // before the comparisons, where a failure would leave the function early.
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QString("Формат вывода"));
    QCOMPARE(
        catcher.boxes.first().text,
        QString("Строка формата слишком длинная. Наибольшая допустимая длина (символов): 58."));
}

void TestController::withoutReader_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");

    QTest::newRow("Read") << "actionRead" << QString();
    QTest::newRow("Write") << "actionWrite" << QString();
    QTest::newRow("Upgrade") << "actionUpgrade"
                             << "No active connection";
}

void TestController::withoutReader()
{
    QFETCH(QString, action);
    QFETCH(QString, status);

    DialogCatcher catcher;
    TAVRIXConfig window;
    QCOMPARE(window.transportKind(), -1);
    auto *toolBar = widget<QToolBar>(window, "mainToolBar");
    // Enabled by hand so that an action which starts a sequence, and so disables the tool bar,
    // would be noticed below.
    toolBar->setEnabled(true);
    // 80 characters exceed both limits, 32 and 58. If Write got as far as the format check without
    // a reader, a warning box would turn up in the catcher.
    widget<QLineEdit>(window, "fmtEdit")->setText(QString(80, 'x'));

    // Whatever the action posts runs before the exit code 5 posted after it.
    const bool quitByWindow = runUntilQuit(sequenceTimeoutMs, [&window, &action] {
        widget<QAction>(window, action.toLatin1().constData())->trigger();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(5); }, Qt::QueuedConnection);
    });
    // false means that the posted exit code 5 ended the loop and not a quit by the window.
    QVERIFY(!quitByWindow);
    QVERIFY(catcher.boxes.isEmpty());
    QVERIFY(toolBar->isEnabled());
    QCOMPARE(window.writeMode(), 0);
    QCOMPARE(statusText(window), status);
}

void TestController::upgradeOnClosedPort()
{
    DialogCatcher catcher;
    AtRig rig("3.0e");
    QVERIFY2(rig.reader.isServing(), qPrintable(rig.reader.errorString()));
    QVERIFY(rig.connect());
    QCOMPARE(rig.window->transportKind(), 1);
    // The port is closed directly, without going through the window. The upgrade must then notice
    // that the port is no longer open, send no +X and leave the program running.
    rig.window->serialPort()->close();

    const bool quitByWindow = runUntilQuit(sequenceTimeoutMs, [&rig] {
        trigger(*rig.window, "actionUpgrade");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(5); }, Qt::QueuedConnection);
    });
    QVERIFY(!quitByWindow);
    QCOMPARE(statusText(*rig.window), QString("No active connection"));
    QVERIFY(!rig.reader.receivedCommands().contains("+X"));
    QVERIFY(catcher.boxes.isEmpty());
}

void TestController::upgrade_data()
{
    QTest::addColumn<bool>("hid");
    QTest::newRow("HID") << true;
    QTest::newRow("CDC-AT") << false;
}

void TestController::outcomeStays()
{
    DialogCatcher catcher;
    AtRig rig("2.9m");
    QVERIFY2(rig.reader.isServing(), qPrintable(rig.reader.errorString()));
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(statusText(*rig.window), QString("Config read"), sequenceTimeoutMs);

    // Hovering a menu item (an empty status tip) leaves the outcome alone.
    QStatusTipEvent hover{QString()};
    // Qt's main window shows a status tip as a status bar message, so an empty tip would wipe the
    // text unless the window prevents it.
    QCoreApplication::sendEvent(rig.window.get(), &hover);
    QCOMPARE(statusText(*rig.window), QString("Config read"));

    // A scanned card shows for its two seconds, then the outcome is back.
    rig.reader.sendLine("0012345678");
    QTRY_COMPARE_WITH_TIMEOUT(statusText(*rig.window), QString("Scanned: 0012345678"),
                              sequenceTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(*rig.window), QString("Config read"), 5000);
    QVERIFY(catcher.boxes.isEmpty());
}

void TestController::upgradeAsksFirst_data()
{
    upgrade_data();
}

void TestController::upgradeAsksFirst()
{
    QFETCH(bool, hid);

    // The question closed without choosing Upgrade: nothing is sent.
    DialogCatcher catcher;
    // Both rigs are built for either row, but only one is connected. The idle one has an empty
    // log, so the checks at the end can look at both without asking which was used.
    HidRig hidRig("2.9m");
    AtRig atRig("3.0e");
    TAVRIXConfig *window = hid ? hidRig.window.get() : atRig.window.get();
    QVERIFY(hid ? hidRig.connect() : atRig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(statusText(*window), QString("Config read"), sequenceTimeoutMs);
    hidRig.reader->clearLog();
    atRig.reader.clearLog();
    const bool quit = runUntilQuit(sequenceTimeoutMs, [window] {
        trigger(*window, "actionUpgrade");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(5); }, Qt::QueuedConnection);
    });
    QVERIFY(!quit);
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Question);
    QCOMPARE(catcher.boxes.first().text,
             QString("Put the reader into firmware-upgrade mode? The program will close."));
    QVERIFY(hidRig.reader->receivedReports().isEmpty());
    QVERIFY(atRig.reader.receivedCommands().isEmpty());
    QCOMPARE(statusText(*window), QString("Config read"));
}

void TestController::upgrade()
{
    QFETCH(bool, hid);

    DialogCatcher catcher;
    // Names the button to press, and has to be set before the action opens the question. Without
    // it the box is closed unanswered, as in upgradeAsksFirst().
    catcher.setButtonChoice(QStringLiteral("Upgrade"));
    if (hid) {
        HidRig rig("2.9m");
        QVERIFY(rig.connect());
        QTRY_COMPARE_WITH_TIMEOUT(statusText(*rig.window), QString("Config read"),
                                  sequenceTimeoutMs);
        rig.reader->clearLog();
        // No reply comes to the upgrade command; the window quits regardless.
        QVERIFY(runUntilQuit(sequenceTimeoutMs, [&rig] { trigger(*rig.window, "actionUpgrade"); }));
        // 0x81 is the only report: no version query comes first, unlike in a read or a write.
        QCOMPARE(rig.reader->receivedReports(), QList<QByteArray>{report(0x81)});
        QVERIFY(rig.reader->model().inUpgradeMode());
    } else {
        AtRig rig("3.0e");
        QVERIFY2(rig.reader.isServing(), qPrintable(rig.reader.errorString()));
        QVERIFY(rig.connect());
        QTRY_COMPARE_WITH_TIMEOUT(statusText(*rig.window), QString("Config read"),
                                  sequenceTimeoutMs);
        // Created before the action, since a spy counts only signals emitted after it is attached.
        QSignalSpy upgraded(&rig.reader, &SimulatedAtReader::upgradeModeEntered);
        QVERIFY(runUntilQuit(sequenceTimeoutMs, [&rig] { trigger(*rig.window, "actionUpgrade"); }));
        // The bytes were on their way before the quit; let the reader take them.
        QTRY_COMPARE_WITH_TIMEOUT(upgraded.count(), 1, sequenceTimeoutMs);
        QCOMPARE(rig.reader.receivedCommands().last(), QString("+X"));
    }
    // The question, answered with Upgrade.
    QCOMPARE(catcher.boxes.size(), 1);
}

void TestController::interfaceKeptDuringWrite_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<bool>("written"); // the HID write carries the interface

    QTest::newRow("switchable") << "3.0e" << QStringList{"HID", "CDC"} << true;
    QTest::newRow("combined") << "2.9m" << QStringList{"Keyboard Enabled", "Keyboard Blocked"}
                              << false;
}

void TestController::interfaceKeptDuringWrite()
{
    QFETCH(QString, version);
    QFETCH(QStringList, interfaces);
    QFETCH(bool, written);

    DialogCatcher catcher;
    HidRig rig(version);
    const TAVRIXConfig &window = *rig.window;
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString("Config read"), sequenceTimeoutMs);
    auto *iface = widget<QComboBox>(window, "ifaceCombo");
    QCOMPARE(items(iface), interfaces);
    // Chosen after the first read, since a read puts the index back to 0, as the end of this test
    // shows.
    iface->setCurrentIndex(1);
    rig.reader->clearLog();

    trigger(window, "actionWrite");
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString("Configuration has been written"),
                              sequenceTimeoutMs);
    // The version query at the start of the write must leave the list and the chosen entry alone;
    // an index put back to 0 would select HID instead of CDC on 3.0e.
    QCOMPARE(items(iface), interfaces);
    QCOMPARE(iface->currentIndex(), 1);
    QByteArray interfaceReport;
    const QList<QByteArray> reports = rig.reader->receivedReports();
    for (const QByteArray &sent : reports) {
        // The command stands in byte 1. char may be signed, so the byte is compared as quint8. If
        // no report matches, interfaceReport stays empty, which is the result expected for the
        // combined interface.
        if (quint8(sent.at(1)) == 0x44)
            interfaceReport = sent;
    }
    if (written) {
        // Index 1, CDC, travels as 2 in the byte after the command. The next check makes sure that
        // the reader's saved settings hold it as well.
        QCOMPARE(int(interfaceReport.at(2)), 2);
        QVERIFY(rig.reader->model().savedSettings().interfaceCdc);
    } else {
        QVERIFY(interfaceReport.isEmpty());
    }

    // A Read refills the list from its first item: HID carries no query for it.
    trigger(window, "actionRead");
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QString("Config read"), sequenceTimeoutMs);
    QCOMPARE(items(iface), interfaces);
    QCOMPARE(iface->currentIndex(), 0);
    QVERIFY(catcher.boxes.isEmpty());
}

// Widgets need a full QApplication, which this macro creates before the first slot runs.
QTEST_MAIN(TestController)
#include "tst_controller.moc"
