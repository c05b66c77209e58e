// The CDC-AT read, write and verification sequences of the main window,
// against a simulated reader served on a real pseudo-terminal.
#include "core/firmwareversion.h"
#include "fixtures/dialogcatcher.h"
#include "fixtures/replytimes.h"
#include "fixtures/waituntil.h"
#include "sim/simulatedatreader.h"
#include "ui/qhexlineedit.h"
#include "ui/tavrixconfig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace
{
// Generous: the tests share two cores with sanitizer builds.
constexpr int waitMs = 20000;

const QString classicKey = "0A1B2C3D4E5F";
const QString ulevKey = "DEADBEEF";
const QString plusKey = "00112233445566778899AABBCCDDEEFF";

// One reader, the window connected to it, and a recorder of message boxes.
class AtSession
{
public:
    explicit AtSession(const QString &versionText) : reader(versionText, "C0FFEE")
    {
        window.session()->setReplyTimes(shortReplyTimes());
    }

    bool connectReader()
    {
        return window.connectReader(ReaderId::port(reader.portName(), QStringLiteral("C0FFEE")));
    }

    template <class T> T *widget(const char *name) const
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QCheckBox *check(const char *name) const { return widget<QCheckBox>(name); }
    QAction *action(const char *name) const { return widget<QAction>(name); }
    QString status() const { return window.statusBar()->currentMessage(); }
    bool toolBarEnabled() const { return widget<QToolBar>("mainToolBar")->isEnabled(); }

    QTimer *replyTimer() const
    {
        const QList<QTimer *> timers = window.findChildren<QTimer *>();
        for (QTimer *timer : timers) {
            if (timer->isSingleShot() && timer->interval() == replyMs())
                return timer;
        }
        qFatal("no reply timer");
        return nullptr;
    }
    int replyMs() const { return window.session()->replyTimes().atMs; }

    // A sequence has ended with this status message.
    bool waitForEnd(const QString &message)
    {
        return waitUntil(
            [this, &message] {
                return window.operationState() == TAVRIXConfig::idle && status() == message;
            },
            waitMs);
    }
    bool waitForRead() { return waitForEnd(QStringLiteral("Config read")); }
    bool waitForWrite() { return waitForEnd(QStringLiteral("Configuration has been written")); }

    DialogCatcher catcher;
    SimulatedAtReader reader;
    TAVRIXConfig window;
};

QVersionNumber atVersion(const QString &text)
{
    QVersionNumber version;
    QString shown;
    if (!parseAtVersionLine(text, &version, &shown))
        qFatal("not a version: %s", qPrintable(text));
    return version;
}

QStringList scannedMessages(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &call : spy) {
        const QString message = call.at(0).toString();
        if (message.startsWith(QLatin1String("Scanned: ")))
            result << message;
    }
    return result;
}
} // namespace

class TestAtExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsByCapability_data();
    void readsByCapability();
    void writesAndReadsBack_data();
    void writesAndReadsBack();
    void resendsFrontEndThatDiffers();
    void ignoresCardLinesOutsideReading_data();
    void ignoresCardLinesOutsideReading();
    void showsUnexpectedLinesWhileReading();
    void acceptsOnlyWholeHexKeys();
    void acceptsUltralightAndPlusKeysAnyTime();
    void readsLowerCaseInterface();
    void secondVersionLineWins();
    void cutsLinesWhileIdle_data();
    void cutsLinesWhileIdle();
    void errorWhileReadingIsFatal();
    void silenceIsFatal_data();
    void silenceIsFatal();
    void identificationWithoutSerialNumberWaits();
    void secondCommandKeepsTimeout();
    void refusesLineBreaks_data();
    void refusesLineBreaks();
    void upgradeSendsCommandAndQuits();
};

void TestAtExchange::initTestCase()
{
    // The window stays hidden here, so a closed message box is the last
    // window: its quit request would otherwise outlive the event loop of the
    // test that caused it and end the modal loops of the tests after it.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestAtExchange::readsByCapability_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QStringList>("queries");
    QTest::newRow("HF only, 1.0F")
        << "1.0F" << QStringList{"+L?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+F?"};
    QTest::newRow("HF only, 2.9F")
        << "2.9F" << QStringList{"+L?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+F?"};
    QTest::newRow("EM only, 2.8e") << "2.8e" << QStringList{"+Z?", "+T?", "+SCAN?", "+F?"};
    QTest::newRow("both, 2.8m") << "2.8m" << QStringList{"+m?", "+h?", "+Z?",    "+G?",
                                                         "+T?", "+K?", "+SCAN?", "+F?"};
    QTest::newRow("combined interface, 2.9m")
        << "2.9m"
        << QStringList{"+m?", "+h?", "+L?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+H?", "+F?"};
    QTest::newRow("switchable interface, 3.0e")
        << "3.0e" << QStringList{"+L?", "+Z?", "+T?", "+SCAN?", "+IF?", "+F?"};
}

void TestAtExchange::readsByCapability()
{
    QFETCH(QString, versionText);
    QFETCH(QStringList, queries);
    AtSession s(versionText);
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    const QVersionNumber version = atVersion(versionText);
    const bool hf = hasCapability(version, HF_Reader);
    const bool em = hasCapability(version, EM_Reader);
    // A reader with one front end is not asked about it: the form shows it
    // as the active one. One with both reports 125 kHz on, 13.56 MHz off.
    s.reader.model().settings().emEnabled = hf && em;
    s.reader.model().settings().hfEnabled = false;
    s.check("emCheck")->setChecked(false);
    s.check("hfCheck")->setChecked(false);
    s.check("capsCheck")->setChecked(true);

    QVERIFY(s.connectReader());
    QCOMPARE(s.window.operationState(), int(TAVRIXConfig::identifying));
    QVERIFY(!s.toolBarEnabled());
    QVERIFY(s.waitForRead());

    QCOMPARE(s.reader.receivedCommands(), QStringList({"H", "I"}) + queries);
    QVERIFY(s.toolBarEnabled());
    QCOMPARE(s.window.firmwareVersion(), version);
    QCOMPARE(s.window.firmwareVersionText(), versionText);
    QVERIFY(!s.check("capsCheck")->isChecked());
    QVERIFY(!s.check("capsCheck")->isEnabled());
    QVERIFY(s.catcher.boxes.isEmpty());

    if (hf && em) {
        QVERIFY(s.check("emCheck")->isEnabled());
        QVERIFY(s.check("hfCheck")->isEnabled());
        QVERIFY(s.check("emCheck")->isChecked());
        QVERIFY(!s.check("hfCheck")->isChecked());
    } else if (em) {
        QVERIFY(s.check("emCheck")->isChecked());
        QVERIFY(!s.widget<QGroupBox>("keyGroup")->isEnabled());
        QVERIFY(!s.widget<QGroupBox>("ulevGroup")->isEnabled());
        QVERIFY(!s.widget<QSpinBox>("gainSpin")->isEnabled());
    } else {
        QVERIFY(s.check("hfCheck")->isChecked());
        QVERIFY(s.widget<QSpinBox>("gainSpin")->isEnabled());
    }
}

void TestAtExchange::writesAndReadsBack_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QStringList>("writes");
    const QString key = "+KA" + classicKey;
    const QString ulev = "+KU" + ulevKey;
    const QString plus = "+KX" + plusKey;
    QTest::newRow("HF only, 1.0F")
        << "1.0F" << QStringList{"+L1", "+Z1", "+G=42", key, "+T1234", "+SCAN2", "+F=%U-x", "+P"};
    QTest::newRow("both, 1.x, 1.5m")
        << "1.5m" << QStringList{"+m1", "+h0",    "+Z1",    "+G=42",   key,
                                 ulev,  "+T1234", "+SCAN2", "+F=%U-x", "+P"};
    QTest::newRow("both, 2.x, verified, 2.9m")
        << "2.9m" << QStringList{"+m1", "+h0",    "+L1",    "+Z1",     "+G=42", key,  ulev,
                                 plus,  "+T1234", "+SCAN2", "+F=%U-x", "+H1",   "+P", "+h?"};
    QTest::newRow("both, 3.x, 3.0m")
        << "3.0m" << QStringList{"+m1", "+h0",    "+L1",    "+Z1",     "+G=42", key, ulev,
                                 plus,  "+T1234", "+SCAN2", "+F=%U-x", "+H1",   "+P"};
    QTest::newRow("EM only, 2.8e")
        << "2.8e" << QStringList{"+Z1", "+T1234", "+SCAN2", "+F=%U-x", "+P"};
    QTest::newRow("switchable interface, 3.0e")
        << "3.0e" << QStringList{"+L1", "+Z1", "+T1234", "+SCAN2", "+F=%U-x", "+IF=H", "+P"};
    QTest::newRow("combined interface, 3.1e")
        << "3.1e" << QStringList{"+L1", "+Z1", "+T1234", "+SCAN2", "+F=%U-x", "+H1", "+P"};
}

// Read a reader whose every setting differs from the factory, edit every
// setting in the form, write, and read again: the reader keeps every edit and
// the form shows it.
void TestAtExchange::writesAndReadsBack()
{
    QFETCH(QString, versionText);
    QFETCH(QStringList, writes);
    AtSession s(versionText);
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    const QVersionNumber version = atVersion(versionText);
    const bool hf = hasCapability(version, HF_Reader);
    const bool both = hasCapabilities(version, HF_Reader | EM_Reader);
    const bool ulev = hf && hasCapability(version, MF_Ulev);
    const bool plus = hf && hasCapability(version, MF_Plus);
    const bool led = hasCapability(version, IND_Led);
    const bool ifSwitch = hasCapability(version, IF_Switch);
    const bool ifCombo = hasCapability(version, IF_Combo);

    ReaderSettings preset = s.reader.model().settings();
    preset.led = false;
    preset.buzzer = false;
    if (both) {
        preset.emEnabled = false;
        preset.hfEnabled = true;
    }
    preset.gain = 22;
    preset.scanInterval = 777;
    preset.automaticScan = false;
    preset.classicKeyType = 'B';
    preset.classicKey = QByteArray::fromHex("112233445566");
    preset.ulevKey = QByteArray::fromHex("0A0B0C0D");
    preset.plusKey = QByteArray::fromHex("FFEEDDCCBBAA99887766554433221100");
    preset.formatLine = "%U";
    preset.interfaceCdc = true;
    preset.keyboardEnabled = false;
    s.reader.model().setSettings(preset);

    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());

    // What the first read brought into the form.
    if (led)
        QVERIFY(!s.check("ledCheck")->isChecked());
    QVERIFY(!s.check("buzzCheck")->isChecked());
    if (both) {
        QVERIFY(!s.check("emCheck")->isChecked());
        QVERIFY(s.check("hfCheck")->isChecked());
    }
    if (hf) {
        QCOMPARE(s.widget<QSpinBox>("gainSpin")->value(), 22);
        QVERIFY(s.widget<QRadioButton>("keyBRadio")->isChecked());
        QCOMPARE(s.widget<QHexLineEdit>("keyEdit")->text(), QString("112233445566"));
    }
    if (ulev) {
        QVERIFY(s.widget<QGroupBox>("ulevGroup")->isEnabled());
        QCOMPARE(s.widget<QHexLineEdit>("ulevEdit")->text(), QString("0A0B0C0D"));
    }
    if (plus) {
        QVERIFY(s.widget<QGroupBox>("plusBox")->isEnabled());
        QCOMPARE(s.widget<QHexLineEdit>("keyplusEdit")->text(),
                 QString("FFEEDDCCBBAA99887766554433221100"));
    }
    QCOMPARE(s.widget<QSpinBox>("intervalSpin")->value(), 777);
    QCOMPARE(s.widget<QComboBox>("scanCombo")->currentIndex(), 1);
    QCOMPARE(s.widget<QLineEdit>("fmtEdit")->text(), QString("%U"));
    if (ifSwitch || ifCombo)
        QCOMPARE(s.widget<QComboBox>("ifaceCombo")->currentIndex(), 1);

    // Every setting edited.
    s.check("ledCheck")->setChecked(true);
    s.check("buzzCheck")->setChecked(true);
    s.check("emCheck")->setChecked(true);
    s.check("hfCheck")->setChecked(false);
    s.widget<QSpinBox>("gainSpin")->setValue(42);
    s.widget<QRadioButton>("keyARadio")->setChecked(true);
    s.widget<QHexLineEdit>("keyEdit")->setText(classicKey);
    s.widget<QHexLineEdit>("ulevEdit")->setText(ulevKey);
    s.widget<QHexLineEdit>("keyplusEdit")->setText(plusKey);
    s.widget<QSpinBox>("intervalSpin")->setValue(1234);
    s.widget<QComboBox>("scanCombo")->setCurrentIndex(0);
    s.widget<QLineEdit>("fmtEdit")->setText("%U-x");
    s.widget<QComboBox>("ifaceCombo")->setCurrentIndex(0);

    s.reader.clearLog();
    s.action("actionWrite")->trigger();
    QCOMPARE(s.window.writeMode(), 1);
    QVERIFY(!s.toolBarEnabled());
    QVERIFY(s.waitForWrite());
    // The Write, then the read-back that checks it.
    QCOMPARE(s.reader.receivedCommands().mid(0, writes.size()), writes);
    QVERIFY(s.reader.receivedCommands().size() > writes.size());
    QVERIFY(s.toolBarEnabled());
    QVERIFY(s.catcher.boxes.isEmpty());

    const ReaderSettings &saved = s.reader.model().savedSettings();
    QCOMPARE(s.reader.model().saveCount(), 1);
    QCOMPARE(saved.led, led ? true : preset.led);
    QCOMPARE(saved.buzzer, true);
    if (both) {
        QCOMPARE(saved.emEnabled, true);
        QCOMPARE(saved.hfEnabled, false);
    }
    QCOMPARE(saved.gain, hf ? 42 : preset.gain);
    QCOMPARE(saved.classicKeyType, hf ? 'A' : 'B');
    QCOMPARE(saved.classicKey.toHex().toUpper(),
             hf ? classicKey.toLatin1() : QByteArray("112233445566"));
    QCOMPARE(saved.ulevKey.toHex().toUpper(), ulev ? ulevKey.toLatin1() : QByteArray("0A0B0C0D"));
    QCOMPARE(saved.plusKey.toHex().toUpper(),
             plus ? plusKey.toLatin1() : QByteArray("FFEEDDCCBBAA99887766554433221100"));
    QCOMPARE(saved.scanInterval, 1234);
    QCOMPARE(saved.automaticScan, true);
    QCOMPARE(saved.formatLine, QByteArray("%U-x"));
    QCOMPARE(saved.interfaceCdc, !ifSwitch);
    QCOMPARE(saved.keyboardEnabled, ifCombo);

    // Read again: the form shows what the reader kept.
    s.widget<QSpinBox>("intervalSpin")->setValue(0);
    s.widget<QLineEdit>("fmtEdit")->clear();
    // Those edits are given up: the Read asks first.
    s.catcher.setButtonChoice(QStringLiteral("Read"));
    s.action("actionRead")->trigger();
    QCOMPARE(s.catcher.texts(), QStringList{QStringLiteral("The changed settings have not been "
                                                           "written to the reader. Read anyway?")});
    s.catcher.boxes.clear();
    QCOMPARE(s.window.writeMode(), 0);
    QVERIFY(s.waitForRead());
    if (led)
        QVERIFY(s.check("ledCheck")->isChecked());
    QVERIFY(s.check("buzzCheck")->isChecked());
    if (both) {
        QVERIFY(s.check("emCheck")->isChecked());
        QVERIFY(!s.check("hfCheck")->isChecked());
    }
    if (hf) {
        QCOMPARE(s.widget<QSpinBox>("gainSpin")->value(), 42);
        QVERIFY(s.widget<QRadioButton>("keyARadio")->isChecked());
        QCOMPARE(s.widget<QHexLineEdit>("keyEdit")->text(), classicKey);
    }
    if (ulev)
        QCOMPARE(s.widget<QHexLineEdit>("ulevEdit")->text(), ulevKey);
    if (plus)
        QCOMPARE(s.widget<QHexLineEdit>("keyplusEdit")->text(), plusKey);
    QCOMPARE(s.widget<QSpinBox>("intervalSpin")->value(), 1234);
    QCOMPARE(s.widget<QComboBox>("scanCombo")->currentIndex(), 0);
    QCOMPARE(s.widget<QLineEdit>("fmtEdit")->text(), QString("%U-x"));
    if (ifSwitch || ifCombo)
        QCOMPARE(s.widget<QComboBox>("ifaceCombo")->currentIndex(), 0);
}

// A 2.x reader that reports another 13.56 MHz state than the form gets it
// once more, and the write ends on that command's own "OK".
void TestAtExchange::resendsFrontEndThatDiffers()
{
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());

    s.check("emCheck")->setChecked(true);
    s.check("hfCheck")->setChecked(true);
    // The reader drops the 13.56 MHz front end when the settings are saved.
    QObject::connect(&s.reader, &SimulatedAtReader::commandReceived, &s.reader,
                     [&s](const QString &command) {
                         if (command == QLatin1String("+P"))
                             s.reader.model().settings().hfEnabled = false;
                     });
    QStringList commandsWhenWritten;
    QObject::connect(s.window.statusBar(), &QStatusBar::messageChanged, &s.reader,
                     [&s, &commandsWhenWritten](const QString &message) {
                         if (message == QLatin1String("Configuration has been written"))
                             commandsWhenWritten = s.reader.receivedCommands();
                     });
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);

    s.reader.clearLog();
    s.action("actionWrite")->trigger();
    QVERIFY(s.waitForWrite());
    const QStringList commands = s.reader.receivedCommands();
    // Then the read-back, before the outcome is shown.
    QCOMPARE(commands.mid(commands.indexOf("+P"), 3), QStringList({"+P", "+h?", "+h1"}));
    QCOMPARE(commandsWhenWritten, commands);
    QVERIFY(s.reader.model().settings().hfEnabled);

    // Nothing of the write is left over to show up as a card afterwards.
    s.reader.sendLine("END");
    QTRY_VERIFY_WITH_TIMEOUT(scannedMessages(messages).contains("Scanned: END"), waitMs);
    QCOMPARE(scannedMessages(messages), QStringList{"Scanned: END"});
    QVERIFY(s.catcher.boxes.isEmpty());
}

void TestAtExchange::ignoresCardLinesOutsideReading_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("beforeRead");
    QTest::newRow("identifying") << "I" << true;
    QTest::newRow("writing") << "+P" << false;
    QTest::newRow("verifying") << "+h?" << false;
}

void TestAtExchange::ignoresCardLinesOutsideReading()
{
    QFETCH(QString, command);
    QFETCH(bool, beforeRead);
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);
    const auto addNoise = [&s, &command] {
        s.reader.faults().noiseLines = {"0012345678", "+L0"};
        s.reader.faults().noiseAtCommand = command;
    };
    if (beforeRead)
        addNoise();
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    if (!beforeRead)
        addNoise();
    // The read-back after the Write is a Read: a card line there is a card.
    QObject::connect(&s.reader, &SimulatedAtReader::commandReceived, &s.reader,
                     [&s](const QString &received) {
                         if (received == QLatin1String("I"))
                             s.reader.faults().noiseLines.clear();
                     });
    s.action("actionWrite")->trigger();
    QVERIFY(s.waitForWrite());
    QVERIFY(s.reader.receivedCommands().contains(command));
    QVERIFY(s.check("ledCheck")->isChecked());
    QCOMPARE(scannedMessages(messages), QStringList());
}

void TestAtExchange::showsUnexpectedLinesWhileReading()
{
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    s.reader.faults().noiseLines = {"0012345678", "OK ", "ok", "+Q1"};
    s.reader.faults().noiseAtCommand = "+T?";
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    QCOMPARE(scannedMessages(messages),
             QStringList({"Scanned: 0012345678", "Scanned: OK ", "Scanned: ok"}));
    // None of them counted as an acknowledgement: one query per "OK".
    QCOMPARE(s.reader.receivedCommands(), QStringList({"H", "I", "+m?", "+h?", "+L?", "+Z?", "+G?",
                                                       "+T?", "+K?", "+SCAN?", "+H?", "+F?"}));
    QCOMPARE(s.widget<QSpinBox>("intervalSpin")->value(), 250);
}

void TestAtExchange::acceptsOnlyWholeHexKeys()
{
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    s.reader.faults().noiseLines = {"+B0123456789A",
                                    "+BXYZ123456789",
                                    "+B0A1B2C\rD4E5F",
                                    "+U0A0B0C0",
                                    "+U0A0B0C0G",
                                    "+X" + plusKey.left(31).toLatin1(),
                                    "+X" + plusKey.left(30).toLatin1() + "\n0"};
    s.reader.faults().noiseAtCommand = "+F?";
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    QVERIFY(s.widget<QRadioButton>("keyARadio")->isChecked());
    QCOMPARE(s.widget<QHexLineEdit>("keyEdit")->text(), QString("FFFFFFFFFFFF"));
    QCOMPARE(s.widget<QHexLineEdit>("ulevEdit")->text(), QString("FFFFFFFF"));
    QCOMPARE(s.widget<QHexLineEdit>("keyplusEdit")->text(), QString(32, 'F'));

    // A whole key of lower-case digits is a key.
    s.reader.faults().noiseLines = {"+B0a1b2c3d4e5f"};
    s.action("actionRead")->trigger();
    QVERIFY(s.waitForRead());
    QVERIFY(s.widget<QRadioButton>("keyBRadio")->isChecked());
    QCOMPARE(s.widget<QHexLineEdit>("keyEdit")->text(), QString("0a1b2c3d4e5f"));
}

void TestAtExchange::acceptsUltralightAndPlusKeysAnyTime()
{
    // 1.0F has neither key; the lines are taken while reading all the same.
    // A Write would not send them, so the keys are shown but not editable.
    AtSession s("1.0F");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    s.reader.faults().noiseLines = {"+U" + ulevKey.toLatin1(), "+X" + plusKey.toLatin1()};
    s.reader.faults().noiseAtCommand = "+SCAN?";
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    QCOMPARE(s.widget<QHexLineEdit>("ulevEdit")->text(), ulevKey);
    QCOMPARE(s.widget<QHexLineEdit>("keyplusEdit")->text(), plusKey);
    for (const char *group : {"ulevGroup", "plusBox"}) {
        QVERIFY(!s.widget<QGroupBox>(group)->isEnabled());
        QCOMPARE(s.widget<QGroupBox>(group)->toolTip(),
                 QString("This reader does not have this setting"));
    }
}

void TestAtExchange::readsLowerCaseInterface()
{
    AtSession s("3.0e");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    s.reader.faults().noiseLines = {"+IF=c"};
    s.reader.faults().noiseAtCommand = "+F?";
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    QCOMPARE(s.widget<QComboBox>("ifaceCombo")->currentIndex(), 1);

    s.reader.faults().noiseLines = {"+IF=x"};
    s.action("actionRead")->trigger();
    QVERIFY(s.waitForRead());
    QCOMPARE(s.widget<QComboBox>("ifaceCombo")->currentIndex(), 0);
}

void TestAtExchange::secondVersionLineWins()
{
    AtSession s("2.8m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    s.reader.faults().noiseLines = {"firmware 2.9m build 7"};
    s.reader.faults().noiseAtCommand = "I";
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    QCOMPARE(s.window.firmwareVersion(), QVersionNumber(2, 8, 3));
    QCOMPARE(s.window.firmwareVersionText(), QString("2.8m"));
    QCOMPARE(s.reader.receivedCommands(),
             QStringList({"H", "I", "+m?", "+h?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+F?"}));
}

void TestAtExchange::cutsLinesWhileIdle_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("shown");
    using Chunks = QList<QByteArray>;
    QTest::newRow("card") << Chunks{"0012345678\r\n"} << QStringList{"Scanned: 0012345678"};
    QTest::newRow("two lines in one chunk")
        << Chunks{"0011\r\n0022\r\n"} << QStringList{"Scanned: 0011", "Scanned: 0022"};
    QTest::newRow("line over two chunks")
        << Chunks{"00123", "45678\r", "\n"} << QStringList{"Scanned: 0012345678"};
    QTest::newRow("OK and ERROR are cards here")
        << Chunks{"OK\r\nERROR\r\n"} << QStringList{"Scanned: OK", "Scanned: ERROR"};
    QTest::newRow("LF alone ends nothing")
        << Chunks{"OK\n", "\r\n"} << QStringList{"Scanned: OK\n"};
    QTest::newRow("empty lines") << Chunks{"\r\n\r\n"} << QStringList{};
    QTest::newRow("settings line") << Chunks{"+L0\r\n"} << QStringList{};
    // The reader's character set: one byte, one character.
    QTest::newRow("Latin-1") << Chunks{"caf\xe9\r\n"}
                             << QStringList{QStringLiteral("Scanned: caf\u00e9")};
    QTest::newRow("endless line dropped")
        << Chunks{QByteArray(3000, '7'), QByteArray(3000, '7'), "7\r\n0012345678\r\n"}
        << QStringList{"Scanned: 0012345678"};
}

void TestAtExchange::cutsLinesWhileIdle()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, shown);
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    QSignalSpy messages(s.window.statusBar(), &QStatusBar::messageChanged);

    QSignalSpy arrivals(s.window.serialPort(), &QSerialPort::readyRead);
    for (const QByteArray &chunk : chunks) {
        const int sent = s.reader.sentBytes().size();
        const int arrived = arrivals.count();
        s.reader.sendRaw(chunk);
        // Each chunk on its own: wait until the window has taken it.
        QTRY_VERIFY_WITH_TIMEOUT(s.reader.sentBytes().size() == sent + chunk.size() &&
                                     arrivals.count() > arrived &&
                                     s.window.serialPort()->bytesAvailable() == 0,
                                 waitMs);
    }
    s.reader.sendLine("END");
    QTRY_VERIFY_WITH_TIMEOUT(scannedMessages(messages).contains("Scanned: END"), waitMs);
    QCOMPARE(scannedMessages(messages), shown + QStringList{"Scanned: END"});
    QCOMPARE(s.window.operationState(), int(TAVRIXConfig::idle));
    QVERIFY(s.check("ledCheck")->isChecked());
    QVERIFY(s.catcher.boxes.isEmpty());
}

void TestAtExchange::errorWhileReadingIsFatal()
{
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    s.reader.faults().errorAtCommand = "+G?";
    QVERIFY(runUntilQuit(waitMs, [&s] { QVERIFY(s.connectReader()); }));
    QCOMPARE(s.catcher.boxes.size(), 1);
    QCOMPARE(s.catcher.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(s.catcher.boxes.first().title, QString("TAVRIX Config"));
    QCOMPARE(s.catcher.boxes.first().text, QString("Device communication error"));
    QCOMPARE(s.reader.receivedCommands().last(), QString("+G?"));
}

void TestAtExchange::silenceIsFatal_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no answer") << "+T?" << QByteArray();
    // Empty lines are no answer and leave the supervision running.
    QTest::newRow("empty lines") << "+T?" << QByteArray("\r\n\r\n");
    QTest::newRow("no line end") << "+T?" << QByteArray("+T250\n");
}

void TestAtExchange::silenceIsFatal()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, answer);
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    if (answer.isEmpty()) {
        s.reader.faults().silentAtCommand = command;
    } else {
        s.reader.faults().endlessAtCommand = command;
        s.reader.faults().endlessBytes = answer;
    }
    QVERIFY(runUntilQuit(waitMs, [&s] { QVERIFY(s.connectReader()); }));
    QCOMPARE(s.catcher.texts(), QStringList{"The device is not responding"});
    QCOMPARE(s.catcher.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(s.reader.receivedCommands().last(), command);
    // The silence has ended the sequence.
    QCOMPARE(s.window.operationState(), int(TAVRIXConfig::idle));
}

void TestAtExchange::identificationWithoutSerialNumberWaits()
{
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    s.reader.faults().endlessAtCommand = "I";
    s.reader.faults().endlessBytes = "TAVRIX RFID reader 2.9m\r\nOK\r\n";
    QVERIFY(s.connectReader());
    QTRY_COMPARE_WITH_TIMEOUT(s.window.firmwareVersionText(), QString("2.9m"), waitMs);
    // A later version line proves the "OK" before it has been handled.
    s.reader.sendLine("TAVRIX RFID reader 3.1e");
    QTRY_COMPARE_WITH_TIMEOUT(s.window.firmwareVersionText(), QString("3.1e"), waitMs);
    QCOMPARE(s.window.firmwareVersion(), QVersionNumber(3, 1, 5));
    QCOMPARE(s.window.operationState(), int(TAVRIXConfig::identifying));
    QCOMPARE(s.reader.receivedCommands(), QStringList({"H", "I"}));
    // The wait for the serial number is bounded.
    QVERIFY(s.replyTimer()->isActive());
    QVERIFY(!s.toolBarEnabled());

    // A new Read starts over.
    s.reader.faults().endlessAtCommand.clear();
    s.action("actionRead")->trigger();
    QVERIFY(s.waitForRead());
    QCOMPARE(s.window.firmwareVersionText(), QString("2.9m"));
    QVERIFY(s.catcher.boxes.isEmpty());
}

void TestAtExchange::secondCommandKeepsTimeout()
{
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    s.reader.faults().silentAfter = 0; // not even the "OK" of "H"
    int before = -1;
    int after = -1;
    QVERIFY(runUntilQuit(waitMs, [&] {
        QVERIFY(s.connectReader());
        QTimer *timer = s.replyTimer();
        QVERIFY(timer->isActive());
        // Let a tenth of the reply time pass, then send another command.
        const int partLeft = s.replyMs() * 9 / 10;
        QVERIFY(QTest::qWaitFor([&] { return timer->remainingTime() <= partLeft; }, waitMs));
        before = timer->remainingTime();
        s.action("actionRead")->trigger();
        after = timer->remainingTime();
    }));
    // A restarted timer would have the whole reply time left again.
    QVERIFY(before >= 0);
    QVERIFY(after >= 0);
    QVERIFY2(after <= before, qPrintable(QString("%1 ms left, %2 before").arg(after).arg(before)));
    QCOMPARE(s.catcher.texts(), QStringList{"The device is not responding"});
    QCOMPARE(s.reader.receivedCommands(), QStringList({"H", "I", "I"}));
}

void TestAtExchange::refusesLineBreaks_data()
{
    QTest::addColumn<QByteArray>("readerFormat");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    const QString lineBreak("The setting contains a line break and cannot be sent to the device.");
    const QString notAKey("The key must consist of %1 hexadecimal digits.");
    QTest::newRow("format line from the reader")
        << QByteArray("%U\rAT+X") << QString() << QString() << "Output Format" << lineBreak;
    QTest::newRow("format line typed") << QByteArray() << "fmtEdit"
                                       << "%U\nAT+X"
                                       << "Output Format" << lineBreak;
    // A key with a line break in it is no whole key.
    QTest::newRow("classic key") << QByteArray() << "keyEdit"
                                 << "0A1B2C\r3D4E5"
                                 << "Mifare Classic Key" << notAKey.arg(12);
    QTest::newRow("ultralight key") << QByteArray() << "ulevEdit"
                                    << "DEAD\nEEF"
                                    << "Mifare Ultralight / NTAG Key" << notAKey.arg(8);
    QTest::newRow("plus key") << QByteArray() << "keyplusEdit" << plusKey.left(31) + "\r"
                              << "Mifare Plus Key" << notAKey.arg(32);
}

void TestAtExchange::refusesLineBreaks()
{
    QFETCH(QByteArray, readerFormat);
    QFETCH(QString, editor);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, message);
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    if (!readerFormat.isEmpty())
        s.reader.model().settings().formatLine = readerFormat;
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    if (!editor.isEmpty())
        s.widget<QLineEdit>(qPrintable(editor))->setText(text);

    s.reader.clearLog();
    s.action("actionWrite")->trigger();
    QCOMPARE(s.catcher.boxes.size(), 1);
    QCOMPARE(s.catcher.boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(s.catcher.boxes.first().title, title);
    QCOMPARE(s.catcher.boxes.first().text, message);
    QVERIFY(s.toolBarEnabled());
    QCOMPARE(s.window.writeMode(), 0);
    QCOMPARE(s.window.operationState(), int(TAVRIXConfig::idle));
    QVERIFY(!s.replyTimer()->isActive());

    // The next command the reader sees is the one of the next Read (which
    // gives up the refused edit).
    s.catcher.setButtonChoice(QStringLiteral("Read"));
    s.action("actionRead")->trigger();
    QVERIFY(s.waitForRead());
    QCOMPARE(s.reader.receivedCommands().first(), QString("I"));
    QCOMPARE(s.reader.model().saveCount(), 0);
}

void TestAtExchange::upgradeSendsCommandAndQuits()
{
    AtSession s("2.9m");
    QVERIFY2(s.reader.isServing(), qPrintable(s.reader.errorString()));
    QVERIFY(s.connectReader());
    QVERIFY(s.waitForRead());
    s.reader.clearLog();
    QSignalSpy upgraded(&s.reader, &SimulatedAtReader::upgradeModeEntered);
    s.catcher.setButtonChoice(QStringLiteral("Upgrade"));
    QVERIFY(runUntilQuit(waitMs, [&s] { s.action("actionUpgrade")->trigger(); }));
    QTRY_COMPARE_WITH_TIMEOUT(upgraded.count(), 1, waitMs);
    QCOMPARE(s.reader.receivedFrames(), QList<QByteArray>{"AT+X\r"});
    // Only the question before it.
    QCOMPARE(s.catcher.boxes.size(), 1);
}

QTEST_MAIN(TestAtExchange)
#include "tst_atexchange.moc"
