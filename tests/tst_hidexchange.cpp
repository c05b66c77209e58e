#include "core/firmwareversion.h"
#include "core/readerid.h"
#include "fixtures/dialogcatcher.h"
#include "fixtures/forwardinghidaccess.h"
#include "sim/simulatedhidaccess.h"
#include "ui/qhexlineedit.h"
#include "ui/tavrixconfig.h"

#include <QAction>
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
// Generous: a whole sequence is some fifteen poll ticks, slower under sanitizers.
constexpr int sequenceTimeoutMs = 30000;

// The simulated readers behind the seam, with a hook that may rewrite each
// report before the window sees it (for replies no sane firmware sends), and
// a count of the poll ticks since the last delivered report.
class TamperingAccess : public ForwardingHidAccess
{
public:
    std::function<void(QByteArray *)> tamper;
    int lastDeliveredCode = -1;
    int ticksSinceDelivery = 0;

    int read(HidHandle *handle, unsigned char *data, size_t length) override
    {
        const int count = sim.read(handle, data, length);
        if (count <= 0) {
            ++ticksSinceDelivery;
            return count;
        }
        QByteArray report(reinterpret_cast<const char *>(data), count);
        if (tamper)
            tamper(&report);
        std::memcpy(data, report.constData(), size_t(count));
        lastDeliveredCode = quint8(report.at(1));
        ticksSinceDelivery = 0;
        return count;
    }
};

// A window talking to one simulated HID reader. The window goes last, so it
// closes its handle while the access still exists.
struct Rig {
    explicit Rig(const QString &versionText)
        : reader(access.sim.addReader(versionText, QStringLiteral("A1B2C3"))),
          window(std::make_unique<TAVRIXConfig>())
    {
        window->setHidAccess(&access);
    }
    bool connect()
    {
        return window->connectReader(ReaderId::hid(reader->serialNumber(), reader->path()));
    }
    template <typename T> T *w(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QString status() const { return w<QStatusBar>("statusBar")->currentMessage(); }
    bool has(Capability capability) const
    {
        return hasCapability(window->firmwareVersion(), capability);
    }
    void trigger(const char *action)
    {
        w<QStatusBar>("statusBar")->clearMessage();
        reader->clearLog();
        w<QAction>(action)->trigger();
    }
    // The reader has answered and the window has taken at least two more
    // poll ticks: whatever the reply caused has been sent by now.
    bool settledAfter(quint8 code) const
    {
        return reader->pendingReports() == 0 && !reader->sentReports().isEmpty() &&
               quint8(reader->sentReports().last().at(1)) == code &&
               access.lastDeliveredCode == code && access.ticksSinceDelivery >= 2;
    }

    DialogCatcher catcher;
    TamperingAccess access;
    SimulatedHidReader *reader;
    std::unique_ptr<TAVRIXConfig> window;
};

// The received reports, each cut to its code and as many payload bytes as
// the expected text gives, in hex.
QStringList received(const SimulatedHidReader *reader, const QStringList &expected)
{
    QStringList result;
    const QList<QByteArray> &reports = reader->receivedReports();
    for (int i = 0; i < reports.size(); ++i) {
        const int length = i < expected.size() ? expected.at(i).size() / 2 : 1;
        result << QString::fromLatin1(reports.at(i).mid(1, length).toHex().toUpper());
    }
    return result;
}

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

bool bothFrontEnds(const QVersionNumber &version)
{
    return hasCapabilities(version, HF_Reader | EM_Reader);
}

// Settings preset in the reader before the first Read: none is a default.
void presetReader(SimulatedHidReader *reader)
{
    ReaderSettings &s = reader->model().settings();
    s.led = false;
    s.buzzer = false;
    if (reader->model().hasBothFrontEnds()) {
        s.emEnabled = true;
        s.hfEnabled = false;
    }
    s.gain = 40;
    s.scanInterval = 1000;
    s.automaticScan = false;
    s.classicKeyType = 'B';
    s.classicKey = bytes("0A1B2C3D4E5F");
    s.ulevKey = bytes("60718293");
    s.plusKey = bytes("A4B5C6D7E8F9000102030405060708FF");
    s.capitalize = true;
    s.appendReturn = false;
    s.appendSak = true;
    s.outputUid = false;
    s.blockNumber = 9;
    s.formatLine = "%U;x";
    reader->model().setSavedSettings(s);
}

// The form shows what the reader holds, for every setting the reader has.
void compareForm(const Rig &rig, const ReaderSettings &s)
{
    const QVersionNumber version = rig.window->firmwareVersion();
    if (rig.has(IND_Led))
        QCOMPARE(rig.w<QCheckBox>("ledCheck")->isChecked(), s.led);
    QCOMPARE(rig.w<QCheckBox>("buzzCheck")->isChecked(), s.buzzer);
    if (bothFrontEnds(version)) {
        QCOMPARE(rig.w<QCheckBox>("emCheck")->isChecked(), s.emEnabled);
        QCOMPARE(rig.w<QCheckBox>("hfCheck")->isChecked(), s.hfEnabled);
    }
    QCOMPARE(rig.w<QSpinBox>("intervalSpin")->value(), s.scanInterval);
    QCOMPARE(rig.w<QComboBox>("scanCombo")->currentIndex(), s.automaticScan ? 0 : 1);
    if (rig.has(HF_Reader)) {
        QCOMPARE(rig.w<QSpinBox>("gainSpin")->value(), s.gain);
        QCOMPARE(rig.w<QRadioButton>("keyBRadio")->isChecked(), s.classicKeyType == 'B');
        QCOMPARE(rig.w<QHexLineEdit>("keyEdit")->text(),
                 QString::fromLatin1(s.classicKey.toHex().toUpper()));
        if (rig.has(MF_Ulev))
            QCOMPARE(rig.w<QHexLineEdit>("ulevEdit")->text(),
                     QString::fromLatin1(s.ulevKey.toHex().toUpper()));
        if (rig.has(MF_Plus))
            QCOMPARE(rig.w<QHexLineEdit>("keyplusEdit")->text(),
                     QString::fromLatin1(s.plusKey.toHex().toUpper()));
    }
    QCOMPARE(rig.w<QCheckBox>("capsCheck")->isChecked(), s.capitalize);
    if (rig.window->isLegacyFormat()) {
        QCOMPARE(rig.w<QCheckBox>("crnlCheck")->isChecked(), s.appendReturn);
        QCOMPARE(rig.w<QCheckBox>("uidsakCheck")->isChecked(), s.appendSak);
        QCOMPARE(rig.w<QRadioButton>("uidRadio")->isChecked(), s.outputUid);
        QCOMPARE(rig.w<QSpinBox>("blockSpin")->value(), s.blockNumber);
    } else {
        QCOMPARE(rig.w<QLineEdit>("fmtEdit")->text(), QString::fromLatin1(s.formatLine));
    }
}

// The user's edits before a Write: every setting differs from the preset.
struct Edits {
    bool keyB = false;
    QString format = QStringLiteral("E%U");
};

void applyEdits(Rig &rig, const Edits &edits)
{
    rig.w<QCheckBox>("ledCheck")->setChecked(true);
    rig.w<QCheckBox>("buzzCheck")->setChecked(true);
    rig.w<QCheckBox>("emCheck")->setChecked(false);
    rig.w<QCheckBox>("hfCheck")->setChecked(true);
    rig.w<QSpinBox>("gainSpin")->setValue(44);
    rig.w<QSpinBox>("intervalSpin")->setValue(258);
    rig.w<QComboBox>("scanCombo")->setCurrentIndex(0);
    rig.w<QRadioButton>(edits.keyB ? "keyBRadio" : "keyARadio")->setChecked(true);
    rig.w<QHexLineEdit>("keyEdit")->setText(QStringLiteral("112233445566"));
    rig.w<QHexLineEdit>("ulevEdit")->setText(QStringLiteral("A1A2A3A4"));
    rig.w<QHexLineEdit>("keyplusEdit")->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    rig.w<QCheckBox>("capsCheck")->setChecked(false);
    rig.w<QCheckBox>("crnlCheck")->setChecked(true);
    rig.w<QCheckBox>("uidsakCheck")->setChecked(false);
    rig.w<QRadioButton>("uidRadio")->setChecked(true);
    rig.w<QSpinBox>("blockSpin")->setValue(77);
    rig.w<QLineEdit>("fmtEdit")->setText(edits.format);
    rig.w<QComboBox>("ifaceCombo")->setCurrentIndex(1);
}

// What the reader should hold after writing those edits.
ReaderSettings edited(const Rig &rig, const Edits &edits)
{
    ReaderSettings s = rig.reader->model().settings();
    const FirmwareModel &model = rig.reader->model();
    if (model.has(IND_Led))
        s.led = true;
    s.buzzer = true;
    if (model.hasBothFrontEnds()) {
        s.emEnabled = false;
        s.hfEnabled = true;
    }
    s.scanInterval = 258;
    s.automaticScan = true;
    if (model.has(HF_Reader)) {
        s.gain = 44;
        s.classicKeyType = edits.keyB ? 'B' : 'A';
        s.classicKey = bytes("112233445566");
        const bool ulev = edits.keyB ? model.has(MF_Ulev) : isVersion15OrLater(model.version());
        if (ulev) {
            s.ulevKey = bytes("A1A2A3A4");
            if (model.has(MF_Plus))
                s.plusKey = bytes("00112233445566778899AABBCCDDEEFF");
        }
    }
    s.capitalize = false;
    if (model.usesLegacyFormat()) {
        s.appendReturn = true;
        s.appendSak = false;
        s.outputUid = true;
        s.blockNumber = 77;
    } else {
        s.formatLine = edits.format.toLatin1();
    }
    if (model.has(IF_Switch))
        s.interfaceCdc = true;
    return s;
}

QByteArray replyReport(quint8 code, const QByteArray &data)
{
    QByteArray report(64, '\0');
    report[0] = 0x02;
    report[1] = char(code);
    report.replace(6, data.size(), data);
    return report;
}
} // namespace

class TestHidExchange : public QObject
{
    Q_OBJECT
private slots:
    void readSequence_data();
    void readSequence();
    void writeSequence_data();
    void writeSequence();
    void scanModeReply_data();
    void scanModeReply();
    void hfEnableRetry_data();
    void hfEnableRetry();
    void formatLinePayload_data();
    void formatLinePayload();
    void saveOutcome_data();
    void saveOutcome();
    void keysPendingEndsWriteSilently();
    void invalidKeysLetter_data();
    void invalidKeysLetter();
    void incompleteKeyIsNotWritten_data();
    void incompleteKeyIsNotWritten();
    void interfaceReply_data();
    void interfaceReply();
    void ignoredReplyStopsSequence_data();
    void ignoredReplyStopsSequence();
    void lateReplyKeepsWriteMode();
    void versionLengthBeyondReport();
};

void TestHidExchange::readSequence_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("emChecked");
    QTest::addColumn<bool>("hfChecked");
    QTest::addColumn<bool>("keyGroupEnabled");
    QTest::addColumn<bool>("ulevEnabled");
    QTest::addColumn<bool>("plusEnabled");
    QTest::addColumn<bool>("gainEnabled");

    const QStringList legacyTail = {"3600", "3700", "3800", "3900"};
    // Both front ends: the preset has 125 kHz on and 13.56 MHz off.
    QTest::newRow("2.9m") << "2.9m" << QStringList{"01",     "4300", "4200", "3000", "3100", "3200",
                                                   "330000", "343F", "4100", "3500", "3A00"}
                          << true << false << true << true << true << true;
    QTest::newRow("2.8e 125 kHz only")
        << "2.8e" << QStringList{"01", "3100", "330000", "4100", "3500", "3A00"} << true << false
        << false << false << false << false;
    QTest::newRow("1.0F legacy") << "1.0F"
                                 << QStringList{"01",     "3000", "3100", "3200",
                                                "330000", "343F", "4100", "3500"} +
                                        legacyTail
                                 << false << true << true << false << false << true;
    QTest::newRow("1.5F") << "1.5F" << QStringList{"01",   "3000", "3100", "3200", "330000",
                                                   "343F", "4100", "3500", "3A00"}
                          << false << true << true << true << false << true;
    QTest::newRow("3.0e") << "3.0e"
                          << QStringList{"01", "3000", "3100", "330000", "4100", "3500", "3A00"}
                          << true << false << false << false << false << false;
    QTest::newRow("unparseable version is 1.0")
        << "beta"
        << QStringList{"01", "3000", "3100", "3200", "330000", "343F", "4100", "3500"} + legacyTail
        << false << true << true << false << false << true;
}

void TestHidExchange::readSequence()
{
    QFETCH(QString, versionText);
    QFETCH(QStringList, commands);
    QFETCH(bool, emChecked);
    QFETCH(bool, hfChecked);
    QFETCH(bool, keyGroupEnabled);
    QFETCH(bool, ulevEnabled);
    QFETCH(bool, plusEnabled);
    QFETCH(bool, gainEnabled);

    Rig rig(versionText);
    presetReader(rig.reader);
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);

    // Every query is its code and payload followed by zeros; the first is
    // the version query, 02 01 and 62 zeros.
    QCOMPARE(received(rig.reader, commands), commands);
    for (int i = 0; i < commands.size(); ++i) {
        QByteArray expected = bytes("02") + QByteArray::fromHex(commands.at(i).toLatin1());
        expected.append(QByteArray(64 - expected.size(), '\0'));
        QCOMPARE(rig.reader->receivedReports().at(i).toHex(), expected.toHex());
    }

    QCOMPARE(rig.window->firmwareVersionText(), versionText);
    QCOMPARE(rig.w<QCheckBox>("emCheck")->isChecked(), emChecked);
    QCOMPARE(rig.w<QCheckBox>("hfCheck")->isChecked(), hfChecked);
    QCOMPARE(rig.w<QGroupBox>("keyGroup")->isEnabled(), keyGroupEnabled);
    QCOMPARE(rig.w<QGroupBox>("ulevGroup")->isEnabled(), ulevEnabled);
    QCOMPARE(rig.w<QGroupBox>("plusBox")->isEnabled(), plusEnabled);
    QCOMPARE(rig.w<QSpinBox>("gainSpin")->isEnabled(), gainEnabled);
    QVERIFY(rig.w<QToolBar>("mainToolBar")->isEnabled());
    if (rig.has(HF_Reader)) {
        // Keys reply "B" and six bytes: twelve upper-case digits, first byte first.
        QVERIFY(rig.w<QRadioButton>("keyBRadio")->isChecked());
        QCOMPARE(rig.w<QHexLineEdit>("keyEdit")->text(), QStringLiteral("0A1B2C3D4E5F"));
    }
    compareForm(rig, rig.reader->model().settings());
    QVERIFY(rig.catcher.boxes.isEmpty());
}

void TestHidExchange::writeSequence_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("keyB");
    QTest::addColumn<QStringList>("commands");

    const QString keyA = QStringLiteral("3441112233445566");
    const QString keyB = QStringLiteral("3442112233445566");
    const QString ulev = QStringLiteral("3455A1A2A3A4");
    const QString plus = QStringLiteral("345800112233445566778899AABBCCDDEEFF");
    const QString format32 = QStringLiteral("3A0145255500");
    QTest::newRow("2.9m") << "2.9m" << false
                          << QStringList{"01", "4302", "4201", "3001", "3101", "322C",   "330201",
                                         keyA, ulev,   plus,   "4101", "3502", format32, "3F"};
    QTest::newRow("2.8e") << "2.8e" << false
                          << QStringList{"01", "3101", "330201", "4101", "3502", format32, "3F"};
    QTest::newRow("1.0F legacy") << "1.0F" << false
                                 << QStringList{"01",   "3001",   "3101", "322C", "330201",
                                                keyA,   "4101",   "3502", "3601", "3702",
                                                "3801", "39314D", "3F"};
    QTest::newRow("1.5F") << "1.5F" << false
                          << QStringList{"01", "3001", "3101", "322C",   "330201", keyA,
                                         ulev, "4101", "3502", format32, "3F"};
    QTest::newRow("3.0e interface")
        << "3.0e" << false
        << QStringList{"01", "3001", "3101", "330201", "4101", "3502", format32, "4402", "3F"};
    // 1.4 is below 1.5, but the "n" model has the Ultralight key: only key B
    // leads on to it.
    QTest::newRow("1.4n key A") << "1.4n" << false
                                << QStringList{"01",   "3101", "322C",   "330201", keyA,
                                               "4101", "3502", format32, "3F"};
    QTest::newRow("1.4n key B") << "1.4n" << true
                                << QStringList{"01", "3101", "322C", "330201", keyB, ulev,
                                               plus, "4101", "3502", format32, "3F"};
}

void TestHidExchange::writeSequence()
{
    QFETCH(QString, versionText);
    QFETCH(bool, keyB);
    QFETCH(QStringList, commands);

    Rig rig(versionText);
    presetReader(rig.reader);
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);

    Edits edits;
    edits.keyB = keyB;
    applyEdits(rig, edits);
    const ReaderSettings expected = edited(rig, edits);
    rig.trigger("actionWrite");
    QCOMPARE(rig.window->writeMode(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Configuration has been written"),
                              sequenceTimeoutMs);
    // The Write, then the read-back that checks it.
    const QStringList got = received(rig.reader, commands);
    QCOMPARE(got.mid(0, commands.size()), commands);
    QCOMPARE(got.value(commands.size()), QStringLiteral("01"));
    QVERIFY(rig.w<QToolBar>("mainToolBar")->isEnabled());

    // Saved once, exactly the edits.
    QCOMPARE(rig.reader->model().saveCount(), 1);
    QVERIFY(rig.reader->model().savedSettings() == expected);
    if (rig.has(IF_Switch))
        QCOMPARE(rig.w<QComboBox>("ifaceCombo")->currentIndex(), 1);

    // Reading back keeps every edit.
    rig.trigger("actionRead");
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    compareForm(rig, expected);
    QVERIFY(rig.catcher.boxes.isEmpty());
}

void TestHidExchange::scanModeReply_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("index");
    QTest::newRow("0 manual") << 0 << 1;
    QTest::newRow("1 automatic") << 1 << 0;
    QTest::newRow("2 automatic") << 2 << 0;
    QTest::newRow("255 automatic") << 255 << 0;
}

void TestHidExchange::scanModeReply()
{
    QFETCH(int, reply);
    QFETCH(int, index);

    // A first read selects "Manual".
    Rig rig(QStringLiteral("2.9m"));
    rig.reader->model().settings().automaticScan = false;
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    QCOMPARE(rig.w<QComboBox>("scanCombo")->currentIndex(), 1);

    rig.access.tamper = [reply](QByteArray *report) {
        if (report->at(1) == 0x41)
            (*report)[6] = char(reply);
    };
    rig.trigger("actionRead");
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    QCOMPARE(rig.w<QComboBox>("scanCombo")->currentIndex(), index);
}

void TestHidExchange::hfEnableRetry_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("reportOff");
    QTest::addColumn<int>("hfWrites");
    QTest::newRow("2.9m mismatch: once more, never twice") << "2.9m" << true << 2;
    QTest::newRow("2.9m as asked") << "2.9m" << false << 1;
    QTest::newRow("3.0m mismatch: not major 2") << "3.0m" << true << 1;
}

void TestHidExchange::hfEnableRetry()
{
    QFETCH(QString, versionText);
    QFETCH(bool, reportOff);
    QFETCH(int, hfWrites);

    Rig rig(versionText);
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    QVERIFY(rig.w<QCheckBox>("hfCheck")->isChecked());

    // The reader keeps reporting the 13.56 MHz front end off.
    if (reportOff) {
        rig.access.tamper = [](QByteArray *report) {
            if (report->at(1) == 0x42)
                (*report)[6] = 0;
        };
    }
    rig.trigger("actionWrite");
    // The read-back finds the front end off where it was sent on (a 2.x
    // reader that kept it after the second try, or any other).
    const QString written = QStringLiteral("Configuration has been written");
    QTRY_COMPARE_WITH_TIMEOUT(
        rig.status(), reportOff ? QStringLiteral("Not kept by the reader: 13.56MHz") : written,
        sequenceTimeoutMs);
    QList<quint8> codes = rig.reader->receivedCommands();
    // The Write's commands, up to its Save.
    codes = codes.mid(0, codes.indexOf(0x3F) + 1);
    QCOMPARE(codes.count(0x42), hfWrites);
    for (const QByteArray &report : rig.reader->receivedReports().mid(0, codes.size())) {
        if (report.at(1) == 0x42)
            QCOMPARE(report.at(2), char(1));
    }
    // The write goes on with the LED after the front ends.
    QCOMPARE(codes.at(codes.lastIndexOf(0x42) + 1), quint8(0x30));
    // A Write does not take the front-end state from the reply.
    QVERIFY(rig.w<QCheckBox>("hfCheck")->isChecked());
}

void TestHidExchange::formatLinePayload_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("terminated");
    QTest::newRow("58 of 58") << "2.9m" << 58 << false;
    QTest::newRow("57 of 58") << "2.9m" << 57 << true;
    QTest::newRow("32 of 32") << "1.5F" << 32 << false;
    QTest::newRow("31 of 32") << "1.5F" << 31 << true;
    QTest::newRow("empty") << "2.9m" << 0 << true;
}

void TestHidExchange::formatLinePayload()
{
    QFETCH(QString, versionText);
    QFETCH(int, length);
    QFETCH(bool, terminated);

    Rig rig(versionText);
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);

    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(QLatin1Char(char('a' + i % 26)));
    rig.w<QLineEdit>("fmtEdit")->setText(text);
    rig.trigger("actionWrite");
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Configuration has been written"),
                              sequenceTimeoutMs);

    const QList<quint8> codes = rig.reader->receivedCommands();
    const int at = codes.indexOf(0x3A);
    QVERIFY(at > 0);
    const QByteArray line = rig.reader->receivedReports().at(at);
    QCOMPARE(line.mid(0, 3), bytes("023A01"));
    QCOMPARE(line.mid(3, length), text.toLatin1());
    if (terminated)
        QCOMPARE(line.at(3 + length), '\0');
    QCOMPARE(rig.reader->model().savedSettings().formatLine, text.toLatin1());

    // Save right after it: bytes 2 to 63 are zero again.
    QCOMPARE(codes.at(at + 1), quint8(0x3F));
    QCOMPARE(rig.reader->receivedReports().at(at + 1).toHex(),
             (bytes("023F") + QByteArray(62, '\0')).toHex());
}

void TestHidExchange::saveOutcome_data()
{
    QTest::addColumn<quint32>("saveStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("toolBarEnabled");
    QTest::newRow("0 written") << 0u << "Configuration has been written" << true;
    QTest::newRow("5") << 5u << "Config write error 5" << false;
    QTest::newRow("02 01 00 00") << 258u << "Config write error 258" << false;
    QTest::newRow("largest, unsigned") << 0xFFFFFFFFu << "Config write error 4294967295" << false;
}

void TestHidExchange::saveOutcome()
{
    QFETCH(quint32, saveStatus);
    QFETCH(QString, message);
    QFETCH(bool, toolBarEnabled);

    Rig rig(QStringLiteral("2.9m"));
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    rig.reader->faults().saveStatus = saveStatus;
    rig.trigger("actionWrite");
    // A saved Write is read back; a failed Save ends it.
    if (saveStatus == 0)
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), message, sequenceTimeoutMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(rig.settledAfter(0x3F), sequenceTimeoutMs);

    // The specified text first, then what it means for the user.
    const QString next = QStringLiteral(" — read, then write again");
    QCOMPARE(rig.status(), saveStatus == 0 ? message : message + next);
    QCOMPARE(rig.w<QToolBar>("mainToolBar")->isEnabled(), toolBarEnabled);
    if (saveStatus == 258)
        QCOMPARE(rig.reader->sentReports().last().mid(2, 4), bytes("02010000"));
    QCOMPARE(rig.reader->model().saveCount(), saveStatus == 0 ? 1 : 0);
    QVERIFY(rig.catcher.boxes.isEmpty());
}

void TestHidExchange::keysPendingEndsWriteSilently()
{
    Rig rig(QStringLiteral("2.9m"));
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);

    rig.reader->faults().keysReplyLetter = 'P';
    rig.trigger("actionWrite");
    QTRY_VERIFY_WITH_TIMEOUT(rig.settledAfter(0x34), sequenceTimeoutMs);
    QCOMPARE(rig.reader->receivedCommands().last(), quint8(0x34));
    QCOMPARE(rig.reader->receivedCommands().count(0x34), 1);
    QVERIFY(rig.catcher.boxes.isEmpty());
    QVERIFY(!rig.w<QToolBar>("mainToolBar")->isEnabled());
    QCOMPARE(rig.reader->model().saveCount(), 0);
}

void TestHidExchange::invalidKeysLetter_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("letter");
    QTest::newRow("read Q") << false << int('Q');
    QTest::newRow("read U (a write echo)") << false << int('U');
    QTest::newRow("read P") << false << int('P');
    QTest::newRow("write Q") << true << int('Q');
    QTest::newRow("write ?") << true << int('?');
}

void TestHidExchange::invalidKeysLetter()
{
    QFETCH(bool, write);
    QFETCH(int, letter);

    Rig rig(QStringLiteral("2.9m"));
    if (write) {
        QVERIFY(rig.connect());
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
        rig.reader->faults().keysReplyLetter = letter;
        rig.trigger("actionWrite");
    } else {
        rig.reader->faults().keysReplyLetter = letter;
        QVERIFY(rig.connect());
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.catcher.boxes.size(), 1, sequenceTimeoutMs);
    QCOMPARE(rig.catcher.boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(rig.catcher.boxes.first().title, QStringLiteral("Mifare Classic Key"));
    QCOMPARE(rig.catcher.boxes.first().text,
             QStringLiteral("The data reported by the device is invalid"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.settledAfter(0x34), sequenceTimeoutMs);
    QCOMPARE(rig.reader->receivedCommands().last(), quint8(0x34));
    QVERIFY(!rig.w<QToolBar>("mainToolBar")->isEnabled());
    QCOMPARE(rig.catcher.boxes.size(), 1);
}

void TestHidExchange::incompleteKeyIsNotWritten_data()
{
    QTest::addColumn<QString>("ulevText");
    QTest::newRow("cleared by the read") << QString();
    QTest::newRow("partly typed") << QStringLiteral("A1A");
    QTest::newRow("not hex") << QStringLiteral("A1A2A3AZ");
}

void TestHidExchange::incompleteKeyIsNotWritten()
{
    QFETCH(QString, ulevText);

    // The Read stops at the keys, leaving the Ultralight key editor cleared.
    Rig rig(QStringLiteral("2.9m"));
    rig.reader->model().settings().ulevKey = bytes("60718293");
    rig.reader->faults().keysReplyLetter = 'Q';
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.catcher.boxes.size(), 1, sequenceTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.settledAfter(0x34), sequenceTimeoutMs);
    QCOMPARE(rig.w<QHexLineEdit>("ulevEdit")->text(), QString());
    rig.reader->faults().keysReplyLetter = -1;
    rig.catcher.boxes.clear();

    // The form is partly stale after that Read: a Write is refused outright.
    rig.reader->clearLog();
    rig.trigger("actionWrite");
    QCOMPARE(rig.status(), QStringLiteral("Not written: read again first"));
    QVERIFY(rig.reader->receivedReports().isEmpty());
    QVERIFY(rig.catcher.boxes.isEmpty());
    // A whole Read, then the key as the user leaves it.
    rig.trigger("actionRead");
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    QCOMPARE(rig.w<QHexLineEdit>("ulevEdit")->text(), QStringLiteral("60718293"));

    rig.w<QHexLineEdit>("ulevEdit")->setText(ulevText);
    rig.w<QRadioButton>("keyBRadio")->setChecked(true);
    rig.reader->clearLog();
    rig.trigger("actionWrite");
    QCOMPARE(rig.catcher.boxes.size(), 1);
    QCOMPARE(rig.catcher.boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(rig.catcher.boxes.first().title, QStringLiteral("Mifare Ultralight / NTAG Key"));
    QCOMPARE(rig.catcher.boxes.first().text,
             QStringLiteral("The key must consist of 8 hexadecimal digits."));

    // Refused before the first command: nothing of the form reached the reader.
    QVERIFY(rig.reader->receivedReports().isEmpty());
    QCOMPARE(rig.reader->model().saveCount(), 0);
    QCOMPARE(rig.reader->model().settings().ulevKey, bytes("60718293"));
    QCOMPARE(rig.window->writeMode(), 0);

    // The user can put the key right and write again.
    rig.w<QHexLineEdit>("ulevEdit")->setText(QStringLiteral("0A0B0C0D"));
    rig.trigger("actionWrite");
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Configuration has been written"),
                              sequenceTimeoutMs);
    QCOMPARE(rig.reader->model().savedSettings().ulevKey, bytes("0A0B0C0D"));
    QCOMPARE(rig.catcher.boxes.size(), 1);
}

void TestHidExchange::interfaceReply_data()
{
    QTest::addColumn<quint32>("replyStatus");
    QTest::addColumn<int>("replyData");
    QTest::addColumn<int>("index");
    QTest::newRow("status 0, 2: CDC") << 0u << 2 << 1;
    QTest::newRow("status 0, 1: HID") << 0u << 1 << 0;
    QTest::newRow("status 0, 7: HID") << 0u << 7 << 0;
    QTest::newRow("status 3: unchanged") << 3u << 1 << 1;
}

void TestHidExchange::interfaceReply()
{
    QFETCH(quint32, replyStatus);
    QFETCH(int, replyData);
    QFETCH(int, index);

    Rig rig(QStringLiteral("3.0e"));
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    rig.w<QComboBox>("ifaceCombo")->setCurrentIndex(1);
    rig.access.tamper = [replyStatus, replyData](QByteArray *report) {
        if (report->at(1) != 0x44)
            return;
        for (int i = 0; i < 4; ++i)
            (*report)[2 + i] = char((replyStatus >> (8 * i)) & 0xFF);
        (*report)[6] = char(replyData);
    };
    rig.trigger("actionWrite");
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Configuration has been written"),
                              sequenceTimeoutMs);
    // The Write ends with Interface and Save; the read-back follows.
    const QList<quint8> codes = rig.reader->receivedCommands();
    QCOMPARE(codes.mid(codes.indexOf(0x3F) - 1, 2), (QList<quint8>{0x44, 0x3F}));
    QCOMPARE(rig.w<QComboBox>("ifaceCombo")->currentIndex(), index);
}

void TestHidExchange::ignoredReplyStopsSequence_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("replyCode");
    QTest::newRow("0x3B") << "2.9m" << 0x33 << 0x3B;
    QTest::newRow("0x40") << "2.9m" << 0x33 << 0x40;
    QTest::newRow("0x45") << "2.9m" << 0x33 << 0x45;
    QTest::newRow("0x00") << "2.9m" << 0x33 << 0x00;
    QTest::newRow("0x81") << "2.9m" << 0x33 << 0x81;
    QTest::newRow("EmEnable on 2.8e") << "2.8e" << 0x31 << 0x43;
    QTest::newRow("HfEnable on 1.5F") << "1.5F" << 0x31 << 0x42;
}

void TestHidExchange::ignoredReplyStopsSequence()
{
    QFETCH(QString, versionText);
    QFETCH(int, answered);
    QFETCH(int, replyCode);

    Rig rig(versionText);
    rig.access.tamper = [answered, replyCode](QByteArray *report) {
        if (quint8(report->at(1)) == answered)
            (*report)[1] = char(replyCode);
    };
    QVERIFY(rig.connect());
    QTRY_VERIFY_WITH_TIMEOUT(rig.access.lastDeliveredCode == replyCode &&
                                 rig.access.ticksSinceDelivery >= 2,
                             sequenceTimeoutMs);
    QCOMPARE(int(rig.reader->receivedCommands().last()), answered);
    QVERIFY(rig.status() != QStringLiteral("Config read"));
    QVERIFY(!rig.w<QToolBar>("mainToolBar")->isEnabled());
    QVERIFY(rig.catcher.boxes.isEmpty());
}

void TestHidExchange::lateReplyKeepsWriteMode()
{
    Rig rig(QStringLiteral("2.9m"));
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    rig.trigger("actionWrite");
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Configuration has been written"),
                              sequenceTimeoutMs);

    // A ScanMode reply arriving after the Write is taken as part of the last
    // sequence, the Write's read-back: the next step asks for Capitalize
    // instead of writing the form's value.
    rig.w<QCheckBox>("capsCheck")->setChecked(true);
    rig.reader->clearLog();
    rig.reader->queueReport(replyReport(0x41, bytes("00")));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.reader->receivedReports().isEmpty(), sequenceTimeoutMs);
    QCOMPARE(rig.reader->receivedReports().first().mid(1, 2), bytes("3500"));
    QCOMPARE(rig.window->writeMode(), 0);
}

void TestHidExchange::versionLengthBeyondReport()
{
    Rig rig(QStringLiteral("2.9m"));
    // A length byte of 200 and a report full of text.
    rig.access.tamper = [](QByteArray *report) {
        if (report->at(1) != 0x01)
            return;
        QByteArray text = QByteArray("2.9m ") + QByteArray(52, 'z');
        (*report)[6] = char(200);
        report->replace(7, text.size(), text);
    };
    QVERIFY(rig.connect());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), sequenceTimeoutMs);
    QCOMPARE(rig.window->firmwareVersionText(), QStringLiteral("2.9m ") + QString(52, 'z'));
    QCOMPARE(rig.window->firmwareVersion(), QVersionNumber({2, 9, 6}));
}

QTEST_MAIN(TestHidExchange)
#include "tst_hidexchange.moc"
