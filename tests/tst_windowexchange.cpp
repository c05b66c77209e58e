// What the main window does with a reader's exchange: one whole round trip
// per transport (connect, Read fills the form, edit, Write, read-back), and
// the form, tool bar, status bar and message boxes after the sequences whose
// wire behaviour tst_hidexchange and tst_atexchange check on the engine.
#include "core/firmwareversion.h"
#include "core/readerid.h"
#include "fixtures/dialogcatcher.h"
#include "fixtures/forwardinghidaccess.h"
#include "fixtures/simconfig.h"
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
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
// Generous: a whole sequence is some fifteen commands, slower under sanitizers.
constexpr int sequenceTimeoutMs = 30000;

const QString readDone = QStringLiteral("Config read");
const QString written = QStringLiteral("Configuration has been written");

// The simulated HID readers behind the seam, with a hook that may rewrite
// each report before the window sees it.
class TamperingAccess : public ForwardingHidAccess
{
public:
    std::function<void(QByteArray *)> tamper;

    int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                    int milliseconds) override
    {
        const int count = sim.readTimeout(handle, data, length, milliseconds);
        if (count <= 0 || !tamper)
            return count;
        QByteArray report(reinterpret_cast<const char *>(data), count);
        tamper(&report);
        std::memcpy(data, report.constData(), size_t(count));
        return count;
    }
};

// A window talking to one simulated reader, HID or CDC-AT. The window goes
// first, so it closes its link while the reader still exists.
struct Rig {
    Rig(bool hid, const QString &versionText)
    {
        if (hid)
            hidReader = access.sim.addReader(versionText, QStringLiteral("A1B2C3"));
        else
            atReader = std::make_unique<SimulatedAtReader>(versionText, QStringLiteral("C0FFEE"));
        window = std::make_unique<TAVRIXConfig>();
        window->setHidAccess(&access);
    }
    ~Rig() { window.reset(); }

    bool serving() const { return hidReader || atReader->isServing(); }
    bool connect()
    {
        return window->connectReader(
            hidReader ? ReaderId::hid(hidReader->serialNumber(), hidReader->path())
                      : ReaderId::port(atReader->portName(), atReader->serialNumber()));
    }
    bool waitFor(const QString &message)
    {
        return waitUntil([&] { return status() == message; }, sequenceTimeoutMs);
    }
    bool connectAndRead() { return connect() && waitFor(readDone); }

    template <typename T> T *w(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QString status() const { return window->statusBar()->currentMessage(); }
    bool toolBarEnabled() const { return w<QToolBar>("mainToolBar")->isEnabled(); }
    bool has(Capability capability) const
    {
        return hasCapability(window->firmwareVersion(), capability);
    }
    void trigger(const char *action)
    {
        window->statusBar()->clearMessage();
        clearLog();
        w<QAction>(action)->trigger();
    }

    FirmwareModel &model() { return hidReader ? hidReader->model() : atReader->model(); }
    SimFaults &faults() { return hidReader ? hidReader->faults() : atReader->faults(); }
    void clearLog()
    {
        if (hidReader)
            hidReader->clearLog();
        else
            atReader->clearLog();
    }
    // What the reader heard: AT command texts, or HID reports cut to their
    // code and as many payload bytes as the expected text gives, in hex.
    QStringList heard(const QStringList &expected) const
    {
        if (atReader)
            return atReader->receivedCommands();
        QStringList result;
        const QList<QByteArray> &reports = hidReader->receivedReports();
        for (int i = 0; i < reports.size(); ++i) {
            const int length = i < expected.size() ? expected.at(i).size() / 2 : 1;
            result << QString::fromLatin1(reports.at(i).mid(1, length).toHex().toUpper());
        }
        return result;
    }

    DialogCatcher catcher;
    TamperingAccess access;
    SimulatedHidReader *hidReader = nullptr;
    std::unique_ptr<SimulatedAtReader> atReader;
    std::unique_ptr<TAVRIXConfig> window;
};

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

QString hex(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex().toUpper());
}

// The form shows what the reader holds, for every setting the reader has
// (and a CDC-AT reader has no capitalisation: the form shows it off).
void compareForm(const Rig &rig, const ReaderSettings &s)
{
    const QVersionNumber version = rig.window->firmwareVersion();
    const bool hid = rig.hidReader != nullptr;
    if (rig.has(IND_Led))
        QCOMPARE(rig.w<QCheckBox>("ledCheck")->isChecked(), s.led);
    QCOMPARE(rig.w<QCheckBox>("buzzCheck")->isChecked(), s.buzzer);
    if (hasCapabilities(version, HF_Reader | EM_Reader)) {
        QCOMPARE(rig.w<QCheckBox>("emCheck")->isChecked(), s.emEnabled);
        QCOMPARE(rig.w<QCheckBox>("hfCheck")->isChecked(), s.hfEnabled);
    }
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->value(), s.scanInterval);
    QCOMPARE(rig.w<QComboBox>("scanCombo")->currentIndex(), s.automaticScan ? 0 : 1);
    if (rig.has(HF_Reader)) {
        QCOMPARE(rig.w<QSpinBox>("gainSpin")->value(), s.gain);
        QCOMPARE(rig.w<QRadioButton>("keyBRadio")->isChecked(), s.classicKeyType == 'B');
        QCOMPARE(rig.w<QHexLineEdit>("keyEdit")->text(), hex(s.classicKey));
        if (rig.has(MF_Ulev))
            QCOMPARE(rig.w<QHexLineEdit>("ulevEdit")->text(), hex(s.ulevKey));
        if (rig.has(MF_Plus))
            QCOMPARE(rig.w<QHexLineEdit>("keyplusEdit")->text(), hex(s.plusKey));
    }
    QCOMPARE(rig.w<QCheckBox>("capsCheck")->isChecked(), hid && s.capitalize);
    if (rig.window->isLegacyFormat()) {
        QCOMPARE(rig.w<QCheckBox>("crnlCheck")->isChecked(), s.appendReturn);
        QCOMPARE(rig.w<QCheckBox>("uidsakCheck")->isChecked(), s.appendSak);
        QCOMPARE(rig.w<QRadioButton>("uidRadio")->isChecked(), s.outputUid);
        QCOMPARE(rig.w<QSpinBox>("blockSpin")->value(), s.blockNumber);
    } else {
        QCOMPARE(rig.w<QLineEdit>("fmtEdit")->text(), QString::fromLatin1(s.formatLine));
    }
    // Over HID no query tells the interface.
    if (!hid && rig.has(IF_Combo))
        QCOMPARE(rig.w<QComboBox>("ifaceCombo")->currentIndex(), s.keyboardEnabled ? 0 : 1);
}

// The user's edits before a Write: every setting differs from the preset.
void applyEdits(Rig &rig)
{
    rig.w<QCheckBox>("ledCheck")->setChecked(true);
    rig.w<QCheckBox>("buzzCheck")->setChecked(true);
    rig.w<QCheckBox>("emCheck")->setChecked(false);
    rig.w<QCheckBox>("hfCheck")->setChecked(true);
    rig.w<QSpinBox>("gainSpin")->setValue(44);
    rig.w<QSpinBox>("intervalSpin")->setValue(258);
    rig.w<QComboBox>("scanCombo")->setCurrentIndex(0);
    rig.w<QRadioButton>("keyARadio")->setChecked(true);
    rig.w<QHexLineEdit>("keyEdit")->setText(QStringLiteral("112233445566"));
    rig.w<QHexLineEdit>("ulevEdit")->setText(QStringLiteral("A1A2A3A4"));
    rig.w<QHexLineEdit>("keyplusEdit")->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    rig.w<QCheckBox>("capsCheck")->setChecked(false);
    rig.w<QLineEdit>("fmtEdit")->setText(QStringLiteral("E%U"));
    rig.w<QComboBox>("ifaceCombo")->setCurrentIndex(1);
}

// What a 2.9m reader should hold after writing those edits; the AT command
// set has no capitalisation.
ReaderSettings edited(const FirmwareModel &model, bool hid)
{
    ReaderSettings s = model.settings();
    s.led = true;
    s.buzzer = true;
    s.emEnabled = false;
    s.hfEnabled = true;
    s.gain = 44;
    s.scanInterval = 258;
    s.automaticScan = true;
    s.classicKeyType = 'A';
    s.classicKey = bytes("112233445566");
    s.ulevKey = bytes("A1A2A3A4");
    s.plusKey = bytes("00112233445566778899AABBCCDDEEFF");
    if (hid)
        s.capitalize = false;
    s.formatLine = "E%U";
    s.keyboardEnabled = false;
    return s;
}
} // namespace

class TestWindowExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readEditWriteReadBack_data();
    void readEditWriteReadBack();
    void hidFormFollowsReader_data();
    void hidFormFollowsReader();
    void atFormFollowsReader_data();
    void atFormFollowsReader();
    void stoppedSequenceTurnsToolBarOff_data();
    void stoppedSequenceTurnsToolBarOff();
    void frontEndNotKeptIsNamed();
    void keysTheReaderLacksAreShownNotEditable();
};

void TestWindowExchange::initTestCase()
{
    // The window stays hidden here, so a closed message box is the last
    // window: its quit request would otherwise outlive the event loop of the
    // test that caused it and end the modal loops of the tests after it.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWindowExchange::readEditWriteReadBack_data()
{
    QTest::addColumn<bool>("hid");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("HID") << true
                         << QStringList{"01",           "4302",
                                        "4201",         "3001",
                                        "3101",         "322C",
                                        "330201",       "3441112233445566",
                                        "3455A1A2A3A4", "345800112233445566778899AABBCCDDEEFF",
                                        "4101",         "3502",
                                        "3A0145255500", "3F"}
                         << "01";
    QTest::newRow("CDC-AT") << false
                            << QStringList{"+m0",         "+h1",
                                           "+L1",         "+Z1",
                                           "+G=44",       "+KA112233445566",
                                           "+KUA1A2A3A4", "+KX00112233445566778899AABBCCDDEEFF",
                                           "+T258",       "+SCAN2",
                                           "+F=E%U",      "+H0",
                                           "+P",          "+h?"}
                            << "I";
}

// Connect to a 2.9m reader whose every setting differs from the factory: the
// Read fills the form; every setting edited, written and read back; a Read
// asks before it gives up edits, and shows what the reader kept.
void TestWindowExchange::readEditWriteReadBack()
{
    QFETCH(bool, hid);
    QFETCH(QStringList, writes);
    QFETCH(QString, readBack);

    Rig rig(hid, QStringLiteral("2.9m"));
    QVERIFY(rig.serving());
    presetNonDefaultSettings(rig.model());
    QVERIFY(rig.connect());
    QVERIFY(!rig.toolBarEnabled());
    QVERIFY(rig.waitFor(readDone));
    QVERIFY(rig.toolBarEnabled());
    QCOMPARE(rig.window->firmwareVersionText(), QStringLiteral("2.9m"));
    compareForm(rig, rig.model().settings());
    if (QTest::currentTestFailed())
        return;

    applyEdits(rig);
    const ReaderSettings expected = edited(rig.model(), hid);
    rig.trigger("actionWrite");
    QCOMPARE(rig.window->writeMode(), 1);
    QVERIFY(!rig.toolBarEnabled());
    QVERIFY(rig.waitFor(written));
    // The Write, then the read-back that checks it.
    const QStringList got = rig.heard(writes);
    QCOMPARE(got.mid(0, writes.size()), writes);
    QCOMPARE(got.value(writes.size()), readBack);
    QVERIFY(rig.toolBarEnabled());
    QCOMPARE(rig.model().saveCount(), 1);
    QVERIFY(rig.model().savedSettings() == expected);
    QCOMPARE(rig.w<QComboBox>("ifaceCombo")->currentIndex(), 1);
    QVERIFY(rig.catcher.boxes.isEmpty());

    // Edits are given up only when the Read is allowed to.
    rig.w<QSpinBox>("intervalSpin")->setValue(0);
    rig.w<QLineEdit>("fmtEdit")->clear();
    rig.catcher.setButtonChoice(QStringLiteral("Read"));
    rig.trigger("actionRead");
    QCOMPARE(rig.catcher.texts(),
             QStringList{QStringLiteral("The changed settings have not been "
                                        "written to the reader. Read anyway?")});
    rig.catcher.boxes.clear();
    QCOMPARE(rig.window->writeMode(), 0);
    QVERIFY(rig.waitFor(readDone));
    compareForm(rig, expected);
    QVERIFY(rig.catcher.boxes.isEmpty());
}

void TestWindowExchange::hidFormFollowsReader_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("emChecked");
    QTest::addColumn<bool>("hfChecked");
    QTest::addColumn<bool>("keyGroupEnabled");
    QTest::addColumn<bool>("ulevEnabled");
    QTest::addColumn<bool>("plusEnabled");
    QTest::addColumn<bool>("gainEnabled");

    // Both front ends: the preset has 125 kHz on and 13.56 MHz off.
    QTest::newRow("2.9m") << "2.9m" << true << false << true << true << true << true;
    QTest::newRow("2.8e 125 kHz only")
        << "2.8e" << true << false << false << false << false << false;
    QTest::newRow("1.0F legacy") << "1.0F" << false << true << true << false << false << true;
    QTest::newRow("1.5F") << "1.5F" << false << true << true << true << false << true;
    QTest::newRow("3.0e") << "3.0e" << true << false << false << false << false << false;
    QTest::newRow("unparseable version is 1.0")
        << "beta" << false << true << true << false << false << true;
}

void TestWindowExchange::hidFormFollowsReader()
{
    QFETCH(QString, versionText);
    QFETCH(bool, emChecked);
    QFETCH(bool, hfChecked);
    QFETCH(bool, keyGroupEnabled);
    QFETCH(bool, ulevEnabled);
    QFETCH(bool, plusEnabled);
    QFETCH(bool, gainEnabled);

    Rig rig(true, versionText);
    presetNonDefaultSettings(rig.model());
    QVERIFY(rig.connectAndRead());

    QCOMPARE(rig.window->firmwareVersionText(), versionText);
    QCOMPARE(rig.w<QCheckBox>("emCheck")->isChecked(), emChecked);
    QCOMPARE(rig.w<QCheckBox>("hfCheck")->isChecked(), hfChecked);
    QCOMPARE(rig.w<QGroupBox>("keyGroup")->isEnabled(), keyGroupEnabled);
    QCOMPARE(rig.w<QGroupBox>("ulevGroup")->isEnabled(), ulevEnabled);
    QCOMPARE(rig.w<QGroupBox>("plusBox")->isEnabled(), plusEnabled);
    QCOMPARE(rig.w<QSpinBox>("gainSpin")->isEnabled(), gainEnabled);
    QVERIFY(rig.toolBarEnabled());
    compareForm(rig, rig.model().settings());
    QVERIFY(rig.catcher.boxes.isEmpty());
}

void TestWindowExchange::atFormFollowsReader_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::newRow("HF only, 1.0F") << "1.0F";
    QTest::newRow("HF only, 2.9F") << "2.9F";
    QTest::newRow("EM only, 2.8e") << "2.8e";
    QTest::newRow("both, 2.8m") << "2.8m";
    QTest::newRow("combined interface, 2.9m") << "2.9m";
    QTest::newRow("switchable interface, 3.0e") << "3.0e";
}

void TestWindowExchange::atFormFollowsReader()
{
    QFETCH(QString, versionText);
    Rig rig(false, versionText);
    QVERIFY2(rig.serving(), qPrintable(rig.atReader->errorString()));
    const QVersionNumber version = rig.atReader->model().version();
    const bool hf = hasCapability(version, HF_Reader);
    const bool em = hasCapability(version, EM_Reader);
    // A reader with one front end is not asked about it: the form shows it
    // as the active one. One with both reports 125 kHz on, 13.56 MHz off.
    rig.model().settings().emEnabled = hf && em;
    rig.model().settings().hfEnabled = false;
    auto *emCheck = rig.w<QCheckBox>("emCheck");
    auto *hfCheck = rig.w<QCheckBox>("hfCheck");
    auto *capsCheck = rig.w<QCheckBox>("capsCheck");
    emCheck->setChecked(false);
    hfCheck->setChecked(false);
    capsCheck->setChecked(true);

    QVERIFY(rig.connect());
    QVERIFY(!rig.toolBarEnabled());
    QVERIFY(rig.waitFor(readDone));
    QVERIFY(rig.toolBarEnabled());
    // The AT command set has no capitalisation.
    QVERIFY(!capsCheck->isChecked());
    QVERIFY(!capsCheck->isEnabled());
    QVERIFY(rig.catcher.boxes.isEmpty());

    if (hf && em) {
        QVERIFY(emCheck->isEnabled());
        QVERIFY(hfCheck->isEnabled());
        QVERIFY(emCheck->isChecked());
        QVERIFY(!hfCheck->isChecked());
    } else if (em) {
        QVERIFY(emCheck->isChecked());
        QVERIFY(!rig.w<QGroupBox>("keyGroup")->isEnabled());
        QVERIFY(!rig.w<QGroupBox>("ulevGroup")->isEnabled());
        QVERIFY(!rig.w<QSpinBox>("gainSpin")->isEnabled());
    } else {
        QVERIFY(hfCheck->isChecked());
        QVERIFY(rig.w<QSpinBox>("gainSpin")->isEnabled());
    }
}

void TestWindowExchange::stoppedSequenceTurnsToolBarOff_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("letter");
    QTest::addColumn<QStringList>("boxes");
    const QString invalid = QStringLiteral("The data reported by the device is invalid");
    // Invalid key data is shown; keys the reader takes no further are not.
    QTest::newRow("read, invalid keys") << false << int('Q') << QStringList{invalid};
    QTest::newRow("write, keys pending") << true << int('P') << QStringList();
}

// A sequence stopped by the reader's data leaves the tool bar off, and its
// buttons say why, until a Read succeeds.
void TestWindowExchange::stoppedSequenceTurnsToolBarOff()
{
    QFETCH(bool, write);
    QFETCH(int, letter);
    QFETCH(QStringList, boxes);

    Rig rig(true, QStringLiteral("2.9m"));
    if (write) {
        QVERIFY(rig.connectAndRead());
        rig.faults().keysReplyLetter = letter;
        rig.trigger("actionWrite");
    } else {
        rig.faults().keysReplyLetter = letter;
        QVERIFY(rig.connect());
    }
    const QString reason = QStringLiteral(
        "The reader's data stopped the last sequence. Read the settings again (Tools → Read).");
    auto *read = rig.w<QAction>("actionRead");
    QVERIFY(waitUntil([&] { return read->toolTip().endsWith(reason); }, sequenceTimeoutMs));
    QVERIFY(!rig.toolBarEnabled());
    QCOMPARE(rig.catcher.texts(), boxes);
    if (!boxes.isEmpty()) {
        QCOMPARE(rig.catcher.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(rig.catcher.boxes.first().title, QStringLiteral("Mifare Classic Key"));
    }
    QCOMPARE(rig.hidReader->receivedCommands().constLast(), quint8(0x34));
}

// The reader keeps reporting the 13.56 MHz front end off: the read-back
// after the Write names it, and the form keeps what was sent.
void TestWindowExchange::frontEndNotKeptIsNamed()
{
    Rig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    QVERIFY(rig.w<QCheckBox>("hfCheck")->isChecked());
    rig.access.tamper = [](QByteArray *report) {
        if (report->at(1) == 0x42)
            (*report)[6] = 0;
    };
    rig.trigger("actionWrite");
    QVERIFY(rig.waitFor(QStringLiteral("Not kept by the reader: 13.56MHz")));
    QVERIFY(rig.w<QCheckBox>("hfCheck")->isChecked());
}

void TestWindowExchange::keysTheReaderLacksAreShownNotEditable()
{
    // 1.0F has neither key; the lines are taken while reading all the same.
    // A Write would not send them, so the keys are shown but not editable.
    const QString ulevKey = QStringLiteral("DEADBEEF");
    const QString plusKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    Rig rig(false, QStringLiteral("1.0F"));
    QVERIFY2(rig.serving(), qPrintable(rig.atReader->errorString()));
    rig.faults().noiseLines = {"+U" + ulevKey.toLatin1(), "+X" + plusKey.toLatin1()};
    rig.faults().noiseAtCommand = "+SCAN?";
    QVERIFY(rig.connectAndRead());
    QCOMPARE(rig.w<QHexLineEdit>("ulevEdit")->text(), ulevKey);
    QCOMPARE(rig.w<QHexLineEdit>("keyplusEdit")->text(), plusKey);
    for (const char *group : {"ulevGroup", "plusBox"}) {
        QVERIFY(!rig.w<QGroupBox>(group)->isEnabled());
        QCOMPARE(rig.w<QGroupBox>(group)->toolTip(),
                 QStringLiteral("This reader does not have this setting"));
    }
}

QTEST_MAIN(TestWindowExchange)
#include "tst_windowexchange.moc"
