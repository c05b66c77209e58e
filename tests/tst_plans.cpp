// The Read and Write plans against the simulated reader: for every firmware
// variant, the commands of a plan are the commands the reader hears in a real
// Read and Write, and a Read ends with what the reader holds.
#include "core/firmwareversion.h"
#include "fixtures/enginebench.h"
#include "fixtures/planmasks.h"
#include "fixtures/simconfig.h"
#include "protocol/hidplan.h"

#include <QtTest>

Q_DECLARE_METATYPE(ReaderTransport)

namespace
{
using Outcome = ReaderSession::Outcome;

// Every model code, the legacy output options, firmware with and without the
// Ultralight and Plus keys and the LED, both interfaces. Built before main(),
// in this one file only. clazy:excludeall=non-pod-global-static
const QStringList versions = {"1.0F", "1.4n", "1.5F", "1.6F", "2.8e", "2.8m",
                              "2.8n", "2.9e", "2.9m", "2.9n", "3.0e", "3.1e"};

// Settings preset in the reader, none a default of ReaderConfig or of the reader.
void presetReader(FirmwareModel &model)
{
    ReaderSettings &s = model.settings();
    s.led = model.has(IND_Led);
    s.buzzer = true;
    s.emEnabled = model.has(EM_Reader);
    s.hfEnabled = model.has(HF_Reader);
    s.gain = 40;
    s.scanInterval = 1000;
    s.automaticScan = false;
    s.classicKeyType = 'B';
    s.classicKey = QByteArray::fromHex("0A1B2C3D4E5F");
    s.ulevKey = QByteArray::fromHex("60718293");
    s.plusKey = QByteArray::fromHex("A4B5C6D7E8F9000102030405060708FF");
    s.capitalize = true;
    s.appendReturn = true;
    s.appendSak = true;
    s.outputUid = false;
    s.blockNumber = 9;
    s.formatLine = "%U;x";
    s.interfaceCdc = true;
    s.keyboardEnabled = false;
}

// Values a Write sends: every setting other than the preset.
ReaderConfig writtenValues(bool classicKeyB)
{
    ReaderConfig values;
    values.led = false;
    values.buzzer = false;
    values.rf125kHz = false;
    values.rf13MHz = true;
    values.gain = 23;
    values.automaticScan = true;
    values.scanInterval = 4321;
    values.interfaceIndex = 0;
    values.classicKeyB = classicKeyB;
    values.classicKey = QStringLiteral("112233445566");
    values.ultralightKey = QStringLiteral("A1A2A3A4");
    values.plusKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    values.capitalize = false;
    values.outputUid = true;
    values.outputBlock = 17;
    values.appendReturn = false;
    values.appendSak = false;
    values.formatLine = QStringLiteral("UID %U");
    return values;
}

// Each step as its code and payload in hex, built from the values.
QStringList hidCommands(const HidPlan &plan, const ReaderConfig &values,
                        const QVersionNumber &version)
{
    ReaderConfig copy = values;
    const ReaderConfigStore store(&copy);
    QStringList commands;
    for (const HidStep &step : plan) {
        QByteArray payload;
        Setting refused = Setting::ClassicKey;
        if (!hidStepPayload(step, store, version, &payload, &refused))
            return {QStringLiteral("refused")};
        commands << QString::fromLatin1((char(hidCode(step.command)) + payload).toHex());
    }
    return commands;
}

// The reports the reader received, each cut to the length of the command
// expected in its place.
QStringList hidHeard(const SimulatedHidReader *reader, const QStringList &expected)
{
    QStringList heard;
    const QList<QByteArray> &reports = reader->receivedReports();
    for (int i = 0; i < reports.size(); ++i) {
        const int length = i < expected.size() ? expected.at(i).size() / 2 : 1;
        heard << QString::fromLatin1(reports.at(i).mid(1, length).toHex());
    }
    return heard;
}

QString name(Setting setting)
{
    static const char *const names[settingCount] = {
        "Led",           "Buzzer",       "Rf125kHz",   "Rf13MHz",        "Gain",
        "ScanMode",      "ScanInterval", "Interface",  "ClassicKeyType", "ClassicKey",
        "UltralightKey", "PlusKey",      "Capitalize", "OutputSource",   "OutputBlock",
        "AppendReturn",  "AppendSak",    "FormatLine",
    };
    return QLatin1String(names[int(setting)]);
}

// The settings of the mask in which the two differ, by name.
QString differing(const ReaderConfig &actual, const ReaderConfig &expected, SettingMask mask)
{
    QStringList names;
    for (int i = 0; i < settingCount; ++i) {
        if ((mask & settingBit(Setting(i))) &&
            !actual.sameSettings(expected, settingBit(Setting(i))))
            names << name(Setting(i));
    }
    return QStringLiteral("differ: ") + names.join(QStringLiteral(", "));
}
} // namespace

class TestPlans : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hidPlansCarryTheSettings_data();
    void hidPlansCarryTheSettings();
    void readPlanIsWhatTheReaderHears_data();
    void readPlanIsWhatTheReaderHears();
    void writePlanIsWhatTheReaderHears_data();
    void writePlanIsWhatTheReaderHears();
    void stoppedReadHasNoResult_data();
    void stoppedReadHasNoResult();
};

void TestPlans::initTestCase()
{
    qRegisterMetaType<ReaderSession::Outcome>();
}

void TestPlans::hidPlansCarryTheSettings_data()
{
    QTest::addColumn<QString>("versionText");
    const auto allVersions = versions + QStringList{"beta"};
    for (const QString &version : allVersions)
        QTest::newRow(qPrintable(version)) << version;
}

// A Read asks for every setting the reader has over HID and a Write sends
// exactly those it can, for either Classic key type.
void TestPlans::hidPlansCarryTheSettings()
{
    QFETCH(QString, versionText);
    const QVersionNumber version = parseHidVersion(versionText);
    const auto hid = ReaderTransport::Hid;
    QCOMPARE(settingsOf(hidReadPlan(version)), availableSettings(version, hid));
    QCOMPARE(settingsOf(hidWritePlan(version, false)), sentSettings(version, hid, false));
    QCOMPARE(settingsOf(hidWritePlan(version, true)), sentSettings(version, hid, true));
}

void TestPlans::readPlanIsWhatTheReaderHears_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<QString>("versionText");
    for (const QString &version : versions) {
        QTest::addRow("HID %s", qPrintable(version)) << ReaderTransport::Hid << version;
        QTest::addRow("CDC-AT %s", qPrintable(version)) << ReaderTransport::CdcAt << version;
    }
    // Over HID a version that does not parse is 1.0.
    QTest::newRow("HID beta") << ReaderTransport::Hid << "beta";
}

void TestPlans::readPlanIsWhatTheReaderHears()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(QString, versionText);
    EngineBench bench(transport, versionText);
    presetReader(bench.model());
    const QVersionNumber version = bench.model().version();
    QVERIFY(bench.open());
    QVERIFY(bench.session.startRead());
    QCOMPARE(bench.session.lastRead().present, SettingMask(0));
    QCOMPARE(bench.waitForEnd(), QString("ReadDone"));

    if (transport == ReaderTransport::Hid) {
        const QStringList expected = hidCommands(hidReadPlan(version), ReaderConfig(), version);
        QCOMPARE(hidHeard(bench.hidReader, expected), expected);
    } else {
        // "H" goes out on opening the port, "I" asks for the version.
        QCOMPARE(bench.heard(), QStringList({"H", "I"}) + atReadQueue(version));
    }

    const ReaderConfig &read = bench.session.lastRead();
    QCOMPARE(read.present, availableSettings(version, transport));
    const ReaderConfig held = configOf(bench.model().settings(), version);
    QVERIFY2(read.sameSettings(held, read.present),
             qPrintable(differing(read, held, read.present)));
    // The store got the same.
    QVERIFY2(bench.config.sameSettings(read, read.present),
             qPrintable(differing(bench.config, read, read.present)));
}

void TestPlans::writePlanIsWhatTheReaderHears_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("classicKeyB");
    for (const QString &version : versions) {
        for (const bool keyB : {false, true}) {
            const char *key = keyB ? "key B" : "key A";
            QTest::addRow("HID %s %s", qPrintable(version), key)
                << ReaderTransport::Hid << version << keyB;
            QTest::addRow("CDC-AT %s %s", qPrintable(version), key)
                << ReaderTransport::CdcAt << version << keyB;
        }
    }
}

void TestPlans::writePlanIsWhatTheReaderHears()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(QString, versionText);
    QFETCH(bool, classicKeyB);
    EngineBench bench(transport, versionText);
    presetReader(bench.model());
    const QVersionNumber version = bench.model().version();
    QVERIFY(bench.open());
    QVERIFY(bench.session.startRead());
    QCOMPARE(bench.waitForEnd(), QString("ReadDone"));

    const ReaderConfig values = writtenValues(classicKeyB);
    bench.config = values;
    bench.clearLog();
    bench.finished.clear();
    QVERIFY(bench.session.startWrite());
    QCOMPARE(bench.waitForEnd(), QString("WriteDone"));

    SettingMask sent = 0;
    if (transport == ReaderTransport::Hid) {
        const HidPlan plan = hidWritePlan(version, classicKeyB);
        const QStringList expected = hidCommands(plan, values, version);
        QCOMPARE(hidHeard(bench.hidReader, expected), expected);
        sent = settingsOf(plan);
    } else {
        const QList<AtCommand> plan = atWritePlan(version, values);
        QStringList expected = atWriteQueue(version, values);
        // A 2.x reader with both front ends is asked which 13.56 MHz setting
        // it kept; this one kept what it was sent.
        if (isMajorVersion2(version) && hasCapabilities(version, HF_Reader | EM_Reader))
            expected << QStringLiteral("+h?");
        QCOMPARE(bench.heard(), expected);
        sent = settingsOf(plan);
    }
    // The reader saved what the plan says it sends.
    QCOMPARE(bench.model().saveCount(), 1);
    const ReaderConfig saved = configOf(bench.model().savedSettings(), version);
    QVERIFY2(saved.sameSettings(values, sent), qPrintable(differing(saved, values, sent)));
}

void TestPlans::stoppedReadHasNoResult_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("ending");
    QTest::newRow("HID, invalid keys") << ReaderTransport::Hid << "keys-letter=Q"
                                       << "warning: InvalidKeyData";
    QTest::newRow("CDC-AT, ERROR") << ReaderTransport::CdcAt << "error-on=+G?"
                                   << "link lost: CommunicationError";
}

// A Read that does not get to its end leaves no result, not the one before.
void TestPlans::stoppedReadHasNoResult()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(QString, fault);
    QFETCH(QString, ending);
    EngineBench bench(transport, QStringLiteral("2.9m"));
    QVERIFY(bench.open());
    QVERIFY(bench.session.startRead());
    QCOMPARE(bench.waitForEnd(), QString("ReadDone"));
    QVERIFY(bench.session.lastRead().present != 0);

    QVERIFY(bench.applyFault(fault));
    bench.finished.clear();
    QVERIFY(bench.session.startRead());
    QCOMPARE(bench.waitForEnd(), ending);
    QCOMPARE(bench.session.lastRead().present, SettingMask(0));
}

QTEST_GUILESS_MAIN(TestPlans)
#include "tst_plans.moc"
