// The reader engine on its own, without the window: ReaderSession over a plain
// ReaderConfig, against simulated readers on both transports.
#include "core/firmwareversion.h"
#include "fixtures/enginebench.h"
#include "fixtures/simconfig.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>

Q_DECLARE_METATYPE(ReaderTransport)
Q_DECLARE_METATYPE(ReaderId)
Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(EngineEvent::Kind)
Q_DECLARE_METATYPE(ReaderSession::ReplyTimes)

namespace
{
using Outcome = ReaderSession::Outcome;

// Longer than either reply time of the bench, several times over.
const int quietMs = 3 * std::max(shortReplyTimes().hidMs, shortReplyTimes().atMs);
// How much later than its reply time a silent reader may be given up on.
constexpr int lateLossMs = 300;

const char *const settingNames[settingCount] = {
    "Led",          "Buzzer",       "Rf125kHz",       "Rf13MHz",      "Gain",          "ScanMode",
    "ScanInterval", "Interface",    "ClassicKeyType", "ClassicKey",   "UltralightKey", "PlusKey",
    "Capitalize",   "OutputSource", "OutputBlock",    "AppendReturn", "AppendSak",     "FormatLine",
};

QString valueText(const ReaderConfig &config, Setting setting)
{
    switch (settingKind(setting)) {
    case SettingKind::Flag:
        return config.flag(setting) ? QStringLiteral("on") : QStringLiteral("off");
    case SettingKind::Number:
        return QString::number(config.number(setting));
    case SettingKind::Text:
        break;
    }
    return QLatin1Char('"') + config.text(setting) + QLatin1Char('"');
}

// "Gain: 41 != 30, ..." for every setting of the mask that differs.
QString differences(const ReaderConfig &actual, const ReaderConfig &expected, SettingMask mask)
{
    QStringList lines;
    for (int i = 0; i < settingCount; ++i) {
        const auto setting = Setting(i);
        if ((mask & settingBit(setting)) && !actual.sameSettings(expected, settingBit(setting)))
            lines << QStringLiteral("%1: %2 != %3")
                         .arg(QLatin1String(settingNames[i]), valueText(actual, setting),
                              valueText(expected, setting));
    }
    return lines.join(QStringLiteral(", "));
}

// Every setting of the mask set to another value the reader accepts.
ReaderConfig changedSettings(const ReaderConfig &read, SettingMask mask, int formatLength)
{
    const auto other = [](int value, int first, int second) {
        return value == first ? second : first;
    };
    ReaderConfig changed = read;
    for (int i = 0; i < settingCount; ++i) {
        const auto setting = Setting(i);
        if (!(mask & settingBit(setting)))
            continue;
        const int number = read.number(setting);
        switch (setting) {
        case Setting::Gain:
            changed.setNumber(setting, other(number, 41, 23));
            break;
        case Setting::ScanInterval: // the HID command cannot set 0
            changed.setNumber(setting, other(number, 1234, 4321));
            break;
        case Setting::Interface:
            changed.setNumber(setting, 1 - number);
            break;
        case Setting::OutputBlock:
            changed.setNumber(setting, other(number, 17, 9));
            break;
        case Setting::ClassicKey:
        case Setting::UltralightKey:
        case Setting::PlusKey:
            changed.setText(
                setting,
                QStringLiteral("0A1B2C3D4E5F60718293A4B5C6D7E8F9").left(keyDigits(setting)));
            break;
        case Setting::FormatLine: {
            // The longest line the reader takes.
            QString line = QStringLiteral("UID ");
            while (line.size() < formatLength)
                line += QChar(u'a' + int(line.size() % 26));
            changed.setText(setting, line);
            break;
        }
        default:
            changed.setFlag(setting, !read.flag(setting));
            break;
        }
    }
    return changed;
}

// The engine bench; a sequence's spies keep what earlier ones reported until
// the test clears them.
struct Bench : EngineBench {
    using EngineBench::EngineBench;

    SettingMask mask() const { return availableSettings(session.firmwareVersion(), transport); }

    // Starts a Read or a Write and waits for what ends it: the outcome's name,
    // "link lost: KIND", "warning: KIND" or why it did not end. A refused
    // value may stop the sequence before it starts (with its warning) or on
    // its way.
    QString run(bool write)
    {
        finished.clear();
        if (!start(write))
            return linkLost.isEmpty() && warnings.isEmpty() ? QStringLiteral("not started")
                                                            : ending();
        return waitForEnd();
    }
    QString read() { return run(false); }
    QString write() { return run(true); }
};
} // namespace

class TestEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replyTimesDefaultToTheReaders();
    void failedOpenLeavesNoTransport_data();
    void failedOpenLeavesNoTransport();
    void givesUpAfterTheReplyTime_data();
    void givesUpAfterTheReplyTime();
    void writesEverySettingAndReadsItBack_data();
    void writesEverySettingAndReadsItBack();
    void reportsLostLinkOnce_data();
    void reportsLostLinkOnce();
    void reportsSaveErrorStatus();
    void warnsOfInvalidKeyReply();
    void refusesPartialKey_data();
    void refusesPartialKey();
    void refusesLineBreakInFormatLine_data();
    void refusesLineBreakInFormatLine();
    void keepsLatin1FormatLine_data();
    void keepsLatin1FormatLine();
};

void TestEngine::initTestCase()
{
    qRegisterMetaType<ReaderSession::Outcome>();
}

void TestEngine::replyTimesDefaultToTheReaders()
{
    ReaderConfig config;
    ReaderConfigStore store(&config);
    const ReaderSession session(&store);
    // The reader answers each HID command within nine 50 ms poll periods and
    // each CDC-AT command within a second.
    QCOMPARE(session.replyTimes().hidMs, 450);
    QCOMPARE(session.replyTimes().atMs, 1000);
}

void TestEngine::failedOpenLeavesNoTransport_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<ReaderId>("next");
    const ReaderId noSerial = ReaderId::hid(QString(), QByteArray("/dev/hidraw99"));
    const ReaderId noPort = ReaderId::port(QStringLiteral("/nonexistent/ttyACM9"), QString());
    QTest::newRow("HID, then HID without a serial") << ReaderTransport::Hid << noSerial;
    QTest::newRow("HID, then a missing port") << ReaderTransport::Hid << noPort;
    QTest::newRow("CDC-AT, then HID without a serial") << ReaderTransport::CdcAt << noSerial;
    QTest::newRow("CDC-AT, then a missing port") << ReaderTransport::CdcAt << noPort;
}

// A reader that cannot be opened leaves the session with no reader at all,
// not with the transport of the one open before.
void TestEngine::failedOpenLeavesNoTransport()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(ReaderId, next);
    Bench bench(transport, QStringLiteral("2.9m"));
    QVERIFY(bench.open());
    QCOMPARE(bench.session.transport(), std::optional<ReaderTransport>(transport));
    QVERIFY(!bench.session.open(next));
    QVERIFY(!bench.session.transport().has_value());
    QVERIFY(!bench.session.isConnected());
}

void TestEngine::givesUpAfterTheReplyTime_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<ReaderSession::ReplyTimes>("times");
    QTest::addColumn<int>("replyMs");
    const auto hid = ReaderTransport::Hid;
    const auto at = ReaderTransport::CdcAt;
    const ReaderSession::ReplyTimes real;
    QTest::newRow("HID, the reader's own time") << hid << real << 450;
    QTest::newRow("CDC-AT, the reader's own time") << at << real << 1000;
    ReaderSession::ReplyTimes shortHid = real;
    shortHid.hidMs = 100;
    ReaderSession::ReplyTimes shortAt = real;
    shortAt.atMs = 150;
    QTest::newRow("HID, 100 ms") << hid << shortHid << 100;
    QTest::newRow("CDC-AT, 150 ms") << at << shortAt << 150;
}

// A reader that does not answer the first command of a Read is given up on
// once the reply time has passed, and not before.
void TestEngine::givesUpAfterTheReplyTime()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(ReaderSession::ReplyTimes, times);
    QFETCH(int, replyMs);
    Bench bench(transport, QStringLiteral("2.9m"), times);
    QVERIFY(bench.open());
    QVERIFY(bench.applyFault(transport == ReaderTransport::Hid ? QStringLiteral("silent-on=0x01")
                                                               : QStringLiteral("silent-on=I")));
    QElapsedTimer clock;
    qint64 lostAfter = -1;
    QObject::connect(&bench.session, &ReaderSession::reported, &bench.session,
                     [&](const EngineEvent &event) {
                         if (event.face() == EngineEvent::Face::LinkLost)
                             lostAfter = clock.elapsed();
                     });
    clock.start();
    QCOMPARE(bench.read(), QString("link lost: NotResponding"));
    // The CDC-AT reply timer is a coarse one, which may fire 5% early, and
    // whole milliseconds are counted: a tenth early still tells the reply
    // time used from any other.
    QVERIFY2(lostAfter >= replyMs * 9 / 10 && lostAfter <= replyMs + lateLossMs,
             qPrintable(QStringLiteral("given up on after %1 ms").arg(lostAfter)));
}

void TestEngine::writesEverySettingAndReadsItBack_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<QString>("version");
    // 1.0F: legacy output options over HID, no Ultralight key; 1.5F: the
    // Ultralight key; 2.8e: 125 kHz only, no LED; 2.9m: both front ends,
    // Ultralight and Plus keys, combined interface, long format line; 3.0e:
    // interface switch.
    const QStringList versions = {"1.0F", "1.5F", "2.8e", "2.9m", "3.0e"};
    for (const QString &version : versions) {
        QTest::addRow("HID %s", qPrintable(version)) << ReaderTransport::Hid << version;
        QTest::addRow("CDC-AT %s", qPrintable(version)) << ReaderTransport::CdcAt << version;
    }
}

void TestEngine::writesEverySettingAndReadsItBack()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(QString, version);
    Bench bench(transport, version);
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));
    QCOMPARE(bench.statuses.last(), EngineEvent::of(EngineEvent::Kind::ConfigRead));

    const QVersionNumber firmware = bench.session.firmwareVersion();
    const SettingMask mask = bench.mask();
    QVERIFY2(
        bench.config.sameSettings(configOf(bench.model().settings(), firmware), mask),
        qPrintable(differences(bench.config, configOf(bench.model().settings(), firmware), mask)));

    const ReaderConfig written = changedSettings(bench.config, mask, maxFormatLength(firmware));
    QVERIFY2(!written.sameSettings(bench.config, mask), "nothing to change");
    bench.config = written;
    SettingMask acknowledged = 0;
    int acknowledgements = 0;
    const auto connection = QObject::connect(
        &bench.session, &ReaderSession::writeCommandAcknowledged, [&](SettingMask settings) {
            acknowledged |= settings;
            ++acknowledgements;
        });
    QCOMPARE(bench.write(), QString("WriteDone"));
    QObject::disconnect(connection);
    QCOMPARE(bench.statuses.last(), EngineEvent::of(EngineEvent::Kind::ConfigWritten));
    QCOMPARE(bench.model().saveCount(), 1);
    // Each acknowledged command names the settings its plan row carries:
    // together, every setting the Write sends, and none the reader has that
    // was not sent. (Legacy firmware takes "+F=" over CDC-AT, but keeps no
    // format line.)
    const SettingMask sent = sentSettings(firmware, transport, written.classicKeyB);
    const QString masks =
        QStringLiteral("acknowledged %1, sent %2").arg(acknowledged, 0, 16).arg(sent, 0, 16);
    QVERIFY2((acknowledged & sent) == sent, qPrintable(masks));
    QVERIFY2((acknowledged & ~sent & mask) == 0, qPrintable(masks));
    QVERIFY(acknowledgements > 1);
    const ReaderConfig saved = configOf(bench.model().savedSettings(), firmware);
    QVERIFY2(saved.sameSettings(written, mask), qPrintable(differences(saved, written, mask)));

    bench.config = ReaderConfig();
    QCOMPARE(bench.read(), QString("ReadDone"));
    QVERIFY2(bench.config.sameSettings(written, mask),
             qPrintable(differences(bench.config, written, mask)));
    QCOMPARE(bench.linkLost.count(), 0);
    QCOMPARE(bench.warnings.count(), 0);
}

void TestEngine::reportsLostLinkOnce_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<EngineEvent::Kind>("lost");
    const auto hid = ReaderTransport::Hid;
    const auto at = ReaderTransport::CdcAt;
    using Kind = EngineEvent::Kind;
    QTest::newRow("HID reader falls silent") << hid << "silent-after=3" << Kind::NotResponding;
    QTest::newRow("CDC-AT reader falls silent") << at << "silent-after=3" << Kind::NotResponding;
    QTest::newRow("HID reader unplugged") << hid << "unplug-after=3" << Kind::Disconnected;
    QTest::newRow("HID reads fail, reader attached")
        << hid << "error-on=0x01" << Kind::CommunicationError;
    QTest::newRow("CDC-AT reader unplugged") << at << "unplug-after=3" << Kind::Disconnected;
    QTest::newRow("CDC-AT reader answers ERROR")
        << at << "error-on=+G?" << Kind::CommunicationError;
}

void TestEngine::reportsLostLinkOnce()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(QString, fault);
    QFETCH(EngineEvent::Kind, lost);
    Bench bench(transport, QStringLiteral("2.9m"));
    QVERIFY(bench.applyFault(fault));
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QStringLiteral("link lost: ") + EngineEvent::kindName(lost));
    QCOMPARE(bench.linkLost.first(), EngineEvent::of(lost));
    QVERIFY(!bench.outcomes().contains(Outcome::ReadDone));
    // Nothing more once the reply time-outs have passed.
    QVERIFY(!bench.linkLost.wait(quietMs));
    QCOMPARE(bench.linkLost.count(), 1);
}

void TestEngine::reportsSaveErrorStatus()
{
    Bench bench(ReaderTransport::Hid, QStringLiteral("2.9m"));
    QVERIFY(bench.applyFault(QStringLiteral("save-status=5")));
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));
    bench.config.gain = 41;
    QCOMPARE(bench.write(), QString("WriteFailed"));
    QCOMPARE(bench.statuses.last(), EngineEvent::saveOutcome(5));
    QCOMPARE(bench.model().saveCount(), 0);
    QCOMPARE(bench.model().savedSettings().gain, 30);
    QCOMPARE(bench.linkLost.count(), 0);
}

void TestEngine::warnsOfInvalidKeyReply()
{
    Bench bench(ReaderTransport::Hid, QStringLiteral("2.9m"));
    QVERIFY(bench.applyFault(QStringLiteral("keys-letter=Q")));
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("warning: InvalidKeyData"));
    QCOMPARE(bench.warnings.count(), 1);
    QCOMPARE(bench.warnings.first(), EngineEvent::of(EngineEvent::Kind::InvalidKeyData));
    QVERIFY(!bench.outcomes().contains(Outcome::ReadDone));
    QCOMPARE(bench.linkLost.count(), 0);
}

void TestEngine::refusesPartialKey_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QString>("key");
    const auto hid = ReaderTransport::Hid;
    const auto at = ReaderTransport::CdcAt;
    QTest::newRow("HID Classic key a digit short") << hid << Setting::ClassicKey << "0A1B2C3D4E5";
    QTest::newRow("HID Classic key not hexadecimal")
        << hid << Setting::ClassicKey << "0A1B2C3D4E5G";
    QTest::newRow("HID Ultralight key a digit long")
        << hid << Setting::UltralightKey << "DEADBEEF0";
    QTest::newRow("HID Plus key empty") << hid << Setting::PlusKey << "";
    QTest::newRow("CDC-AT Classic key a digit short") << at << Setting::ClassicKey << "0A1B2C3D4E5";
    QTest::newRow("CDC-AT Ultralight key not hexadecimal")
        << at << Setting::UltralightKey << "DEADBEEG";
    QTest::newRow("CDC-AT Plus key empty") << at << Setting::PlusKey << "";
}

void TestEngine::refusesPartialKey()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(Setting, setting);
    QFETCH(QString, key);
    Bench bench(transport, QStringLiteral("2.9m"));
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));
    const ReaderSettings saved = bench.model().savedSettings();
    bench.config.setText(setting, key);
    bench.config.gain = 41;

    QCOMPARE(bench.write(), QString("warning: KeyNotWhole"));
    QCOMPARE(bench.warnings.count(), 1);
    QCOMPARE(bench.warnings.constFirst(), EngineEvent::keyNotWhole(setting));
    const auto outcomes = bench.outcomes();
    for (const Outcome outcome : outcomes)
        QCOMPARE(outcome, Outcome::WriteStopped);
    // A Read goes through after the refusal; by then any Save of the refused
    // Write would have come.
    bench.warnings.clear();
    QCOMPARE(bench.read(), QString("ReadDone"));
    QVERIFY(!bench.saveSent());
    QCOMPARE(bench.model().saveCount(), 0);
    QVERIFY(bench.model().savedSettings() == saved);
    QCOMPARE(bench.linkLost.count(), 0);
}

void TestEngine::refusesLineBreakInFormatLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("CR") << "UID\rAT+P";
    QTest::newRow("LF") << "UID\nAT+P";
    QTest::newRow("CR LF at the end") << "UID\r\n";
}

void TestEngine::refusesLineBreakInFormatLine()
{
    QFETCH(QString, line);
    Bench bench(ReaderTransport::CdcAt, QStringLiteral("2.9m"));
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));
    const ReaderSettings live = bench.model().settings();
    bench.config.formatLine = line;
    bench.config.gain = 41;

    QVERIFY(!bench.session.startWrite());
    QCOMPARE(bench.warnings.count(), 1);
    QCOMPARE(bench.warnings.first(),
             EngineEvent::formatLineRefused(FormatLineProblem::LineBreak, 0, QString()));
    // The Read after it is the first thing the reader hears: nothing of the
    // refused Write went out.
    bench.atReader->clearLog();
    bench.warnings.clear();
    bench.config.formatLine.clear();
    QCOMPARE(bench.read(), QString("ReadDone"));
    QVERIFY(!bench.saveSent());
    QCOMPARE(bench.atReader->receivedCommands().value(0), QString("I"));
    QVERIFY(bench.model().settings() == live);
    QCOMPARE(bench.model().saveCount(), 0);
    QCOMPARE(bench.linkLost.count(), 0);
}

void TestEngine::keepsLatin1FormatLine_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::newRow("HID") << ReaderTransport::Hid;
    QTest::newRow("CDC-AT") << ReaderTransport::CdcAt;
}

void TestEngine::keepsLatin1FormatLine()
{
    QFETCH(ReaderTransport, transport);
    // Accented letters and the top of Latin-1: one byte each on the wire.
    const QString line = QStringLiteral("caf\u00e9 %U \u00a1\u00ff\u00c0");
    Bench bench(transport, QStringLiteral("2.9m"));
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));
    bench.config.formatLine = line;
    QCOMPARE(bench.write(), QString("WriteDone"));
    QCOMPARE(bench.model().savedSettings().formatLine, line.toLatin1());

    // The reader's own bytes come back as the same text, not as UTF-8.
    bench.config = ReaderConfig();
    QCOMPARE(bench.read(), QString("ReadDone"));
    QCOMPARE(bench.config.formatLine, line);
    QCOMPARE(bench.linkLost.count(), 0);
    QCOMPARE(bench.warnings.count(), 0);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
