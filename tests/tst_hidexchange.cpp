// The HID exchange of the reader engine, without the window: the reports a
// Read and a Write send, in order and byte for byte, what the replies put into
// the settings, and how odd replies end a sequence.
#include "core/firmwareversion.h"
#include "fixtures/enginebench.h"
#include "fixtures/simconfig.h"

#include <QAbstractEventDispatcher>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <functional>

namespace
{
// The simulated readers behind the seam, with a hook that may rewrite each
// report before the session sees it (for replies no sane firmware sends), the
// code of the last delivered report and whether the session's reader thread
// has gone back to reading since (so the report has been handed over).
class TamperingAccess : public HidAccess
{
public:
    SimulatedHidAccess *sim = nullptr;
    std::function<void(QByteArray *)> tamper;
    std::atomic<int> lastDeliveredCode{-1};
    std::atomic<int> readsSinceDelivery{0};
    // The test's thread, woken when the reader thread goes back to reading:
    // a wait on the counts above sleeps until then.
    QAbstractEventDispatcher *const testThread = QAbstractEventDispatcher::instance();

    QVector<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override
    {
        return sim->enumerate(vendorId, productId);
    }
    HidHandle *open(unsigned short vendorId, unsigned short productId,
                    const QString &serialNumber) override
    {
        return sim->open(vendorId, productId, serialNumber);
    }
    HidHandle *openPath(const QByteArray &path) override { return sim->openPath(path); }
    // On the session's reader thread.
    int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                    int milliseconds) override
    {
        ++readsSinceDelivery;
        testThread->wakeUp();
        const int count = sim->readTimeout(handle, data, length, milliseconds);
        if (count <= 0)
            return count;
        QByteArray report(reinterpret_cast<const char *>(data), count);
        if (tamper)
            tamper(&report);
        std::memcpy(data, report.constData(), size_t(count));
        lastDeliveredCode = quint8(report.at(1));
        readsSinceDelivery = 0;
        return count;
    }
    void cancelRead(HidHandle *handle) override { sim->cancelRead(handle); }
    int write(HidHandle *handle, const unsigned char *data, size_t length) override
    {
        return sim->write(handle, data, length);
    }
    void close(HidHandle *handle) override { sim->close(handle); }
};

// The engine bench on one HID reader, its reports passing the tampering
// access. The access goes first: the session closes its handle through it.
struct HidBench {
    explicit HidBench(const QString &versionText,
                      const ReaderSession::ReplyTimes &times = shortReplyTimes())
        : bench(ReaderTransport::Hid, versionText, times), reader(bench.hidReader)
    {
        access.sim = &bench.hidAccess;
        bench.session.setHidAccess(&access);
    }

    bool open() { return bench.open(); }
    // Starts a Read or a Write and waits for what ends it (EngineBench::ending()),
    // or "not started" (with the warning, if one was given).
    QString run(bool write)
    {
        bench.finished.clear();
        bench.warnings.clear();
        bench.linkLost.clear();
        if (!bench.start(write))
            return bench.warnings.isEmpty() ? QStringLiteral("not started")
                                            : QStringLiteral("not started, ") + bench.ending();
        return bench.waitForEnd();
    }
    QString read() { return run(false); }
    QString write() { return run(true); }
    EngineEvent lastStatus() const { return bench.statuses.last(); }
    // The last report delivered had this code and the session has taken it:
    // the reader thread went back to reading after handing it over, and the
    // handed-over reports have been handled here.
    bool tookDelivered(int code)
    {
        if (access.lastDeliveredCode != code || access.readsSinceDelivery < 1)
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        return access.lastDeliveredCode == code;
    }
    // The reader has answered and the session has taken the reply: whatever
    // the reply caused has been sent by now.
    bool settledAfter(quint8 code)
    {
        return tookDelivered(code) && reader->pendingReports() == 0 &&
               !reader->sentReports().isEmpty() &&
               quint8(reader->sentReports().constLast().at(1)) == code &&
               access.lastDeliveredCode == code;
    }
    bool waitSettledAfter(quint8 code)
    {
        return waitUntil([this, code] { return settledAfter(code); }, EngineBench::waitMs);
    }
    bool has(Capability capability) const
    {
        return hasCapability(bench.session.firmwareVersion(), capability);
    }
    SettingMask mask() const
    {
        return availableSettings(bench.session.firmwareVersion(), ReaderTransport::Hid);
    }

    TamperingAccess access;
    EngineBench bench;
    SimulatedHidReader *reader;
    ReaderConfig &config = bench.config;
    ReaderSession &session = bench.session;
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

// The settings of the mask in which two configurations differ, by number.
QString differences(const ReaderConfig &actual, const ReaderConfig &expected, SettingMask mask)
{
    QStringList settings;
    for (int i = 0; i < settingCount; ++i) {
        if ((mask & settingBit(Setting(i))) &&
            !actual.sameSettings(expected, settingBit(Setting(i))))
            settings << QString::number(i);
    }
    return QStringLiteral("settings differ: ") + settings.join(QLatin1Char(' '));
}

// The user's edits before a Write: every setting differs from the preset.
struct Edits {
    bool keyB = false;
    QString format = QStringLiteral("E%U");
};

void applyEdits(ReaderConfig *c, const Edits &edits)
{
    c->led = true;
    c->buzzer = true;
    c->rf125kHz = false;
    c->rf13MHz = true;
    c->gain = 44;
    c->scanInterval = 258;
    c->automaticScan = true;
    c->classicKeyB = edits.keyB;
    c->classicKey = QStringLiteral("112233445566");
    c->ultralightKey = QStringLiteral("A1A2A3A4");
    c->plusKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    c->capitalize = false;
    c->appendReturn = true;
    c->appendSak = false;
    c->outputUid = true;
    c->outputBlock = 77;
    c->formatLine = edits.format;
    c->interfaceIndex = 1;
}

// What the reader should hold after writing those edits.
ReaderSettings edited(const FirmwareModel &model, const Edits &edits)
{
    ReaderSettings s = model.settings();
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

const QString readDone = QStringLiteral("ReadDone");
const QString writeDone = QStringLiteral("WriteDone");
const EngineEvent written = EngineEvent::of(EngineEvent::Kind::ConfigWritten);
const QString invalidKeys = QStringLiteral("InvalidKeyData");
} // namespace

class TestHidExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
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

void TestHidExchange::initTestCase()
{
    qRegisterMetaType<ReaderSession::Outcome>();
}

void TestHidExchange::readSequence_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("rf125kHz");
    QTest::addColumn<bool>("rf13MHz");

    const QStringList legacyTail = {"3600", "3700", "3800", "3900"};
    // Both front ends: the preset has 125 kHz on and 13.56 MHz off.
    QTest::newRow("2.9m") << "2.9m" << QStringList{"01",     "4300", "4200", "3000", "3100", "3200",
                                                   "330000", "343F", "4100", "3500", "3A00"}
                          << true << false;
    QTest::newRow("2.8e 125 kHz only")
        << "2.8e" << QStringList{"01", "3100", "330000", "4100", "3500", "3A00"} << true << false;
    QTest::newRow("1.0F legacy") << "1.0F"
                                 << QStringList{"01",     "3000", "3100", "3200",
                                                "330000", "343F", "4100", "3500"} +
                                        legacyTail
                                 << false << true;
    QTest::newRow("1.5F") << "1.5F" << QStringList{"01",   "3000", "3100", "3200", "330000",
                                                   "343F", "4100", "3500", "3A00"}
                          << false << true;
    QTest::newRow("3.0e") << "3.0e"
                          << QStringList{"01", "3000", "3100", "330000", "4100", "3500", "3A00"}
                          << true << false;
    QTest::newRow("unparseable version is 1.0")
        << "beta"
        << QStringList{"01", "3000", "3100", "3200", "330000", "343F", "4100", "3500"} + legacyTail
        << false << true;
}

void TestHidExchange::readSequence()
{
    QFETCH(QString, versionText);
    QFETCH(QStringList, commands);
    QFETCH(bool, rf125kHz);
    QFETCH(bool, rf13MHz);

    HidBench b(versionText);
    presetNonDefaultSettings(b.reader->model());
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.lastStatus(), EngineEvent::of(EngineEvent::Kind::ConfigRead));

    // Every query is its code and payload followed by zeros; the first is
    // the version query, 02 01 and 62 zeros.
    QCOMPARE(received(b.reader, commands), commands);
    for (int i = 0; i < commands.size(); ++i) {
        QByteArray expected = bytes("02") + QByteArray::fromHex(commands.at(i).toLatin1());
        expected.append(QByteArray(64 - expected.size(), '\0'));
        QCOMPARE(b.reader->receivedReports().at(i).toHex(), expected.toHex());
    }

    QCOMPARE(b.session.firmwareVersionText(), versionText);
    QCOMPARE(b.config.rf125kHz, rf125kHz);
    QCOMPARE(b.config.rf13MHz, rf13MHz);
    if (b.has(HF_Reader)) {
        // Keys reply "B" and six bytes: twelve upper-case digits, first byte first.
        QVERIFY(b.config.classicKeyB);
        QCOMPARE(b.config.classicKey, QStringLiteral("0A1B2C3D4E5F"));
    }
    // The settings show what the reader holds, for every setting the reader has.
    const ReaderConfig held = configOf(b.reader->model().settings(), b.session.firmwareVersion());
    QVERIFY2(b.config.sameSettings(held, b.mask()),
             qPrintable(differences(b.config, held, b.mask())));
    QVERIFY(b.bench.warnings.isEmpty());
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

    HidBench b(versionText);
    presetNonDefaultSettings(b.reader->model());
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);

    Edits edits;
    edits.keyB = keyB;
    applyEdits(&b.config, edits);
    const ReaderSettings expected = edited(b.reader->model(), edits);
    b.reader->clearLog();
    b.bench.finished.clear();
    QVERIFY(b.bench.start(true));
    QCOMPARE(b.session.writeMode(), 1);
    QCOMPARE(b.bench.waitForEnd(), writeDone);
    QCOMPARE(b.lastStatus(), written);
    // The Write, and nothing after its Save.
    QCOMPARE(received(b.reader, commands), commands);

    // Saved once, exactly the edits.
    QCOMPARE(b.reader->model().saveCount(), 1);
    QVERIFY(b.reader->model().savedSettings() == expected);
    if (b.has(IF_Switch))
        QCOMPARE(b.config.interfaceIndex, 1);

    // Reading back brings every edit.
    b.config = ReaderConfig();
    QCOMPARE(b.read(), readDone);
    const ReaderConfig held = configOf(expected, b.session.firmwareVersion());
    QVERIFY2(b.config.sameSettings(held, b.mask()),
             qPrintable(differences(b.config, held, b.mask())));
    QVERIFY(b.bench.warnings.isEmpty());
}

void TestHidExchange::scanModeReply_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("automatic");
    QTest::newRow("0 manual") << 0 << false;
    QTest::newRow("1 automatic") << 1 << true;
    QTest::newRow("2 automatic") << 2 << true;
    QTest::newRow("255 automatic") << 255 << true;
}

void TestHidExchange::scanModeReply()
{
    QFETCH(int, reply);
    QFETCH(bool, automatic);

    // A first read brings "manual".
    HidBench b(QStringLiteral("2.9m"));
    b.reader->model().settings().automaticScan = false;
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    QVERIFY(!b.config.automaticScan);

    b.access.tamper = [reply](QByteArray *report) {
        if (report->at(1) == 0x41)
            (*report)[6] = char(reply);
    };
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.config.automaticScan, automatic);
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

    HidBench b(versionText);
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    QVERIFY(b.config.rf13MHz);

    // The reader keeps reporting the 13.56 MHz front end off.
    if (reportOff) {
        b.access.tamper = [](QByteArray *report) {
            if (report->at(1) == 0x42)
                (*report)[6] = 0;
        };
    }
    b.reader->clearLog();
    // The Save is answered either way; what the reader kept is for the
    // read-back to find.
    QCOMPARE(b.write(), writeDone);
    QCOMPARE(b.lastStatus(), written);
    const QList<quint8> codes = b.reader->receivedCommands();
    QCOMPARE(codes.last(), quint8(0x3F));
    QCOMPARE(codes.count(0x42), hfWrites);
    const auto reports = b.reader->receivedReports();
    for (const QByteArray &report : reports) {
        if (report.at(1) == 0x42)
            QCOMPARE(report.at(2), char(1));
    }
    // The write goes on with the LED after the front ends.
    QCOMPARE(codes.at(codes.lastIndexOf(0x42) + 1), quint8(0x30));
    // A Write does not take the front-end state from the reply.
    QVERIFY(b.config.rf13MHz);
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

    HidBench b(versionText);
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);

    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(QLatin1Char(char('a' + i % 26)));
    b.config.formatLine = text;
    b.reader->clearLog();
    QCOMPARE(b.write(), writeDone);
    QCOMPARE(b.lastStatus(), written);

    const QList<quint8> codes = b.reader->receivedCommands();
    const int at = codes.indexOf(0x3A);
    QVERIFY(at > 0);
    const QByteArray line = b.reader->receivedReports().at(at);
    QCOMPARE(line.mid(0, 3), bytes("023A01"));
    QCOMPARE(line.mid(3, length), text.toLatin1());
    if (terminated)
        QCOMPARE(line.at(3 + length), '\0');
    QCOMPARE(b.reader->model().savedSettings().formatLine, text.toLatin1());

    // Save right after it: bytes 2 to 63 are zero again.
    QCOMPARE(codes.at(at + 1), quint8(0x3F));
    QCOMPARE(b.reader->receivedReports().at(at + 1).toHex(),
             (bytes("023F") + QByteArray(62, '\0')).toHex());
}

void TestHidExchange::saveOutcome_data()
{
    QTest::addColumn<quint32>("saveStatus");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<EngineEvent>("status");
    const auto refused = [](qint64 code) {
        EngineEvent event = EngineEvent::of(EngineEvent::Kind::WriteError);
        event.code = code;
        return event;
    };
    QTest::newRow("0 written") << 0u << writeDone << written;
    QTest::newRow("5") << 5u << "WriteFailed" << refused(5);
    QTest::newRow("02 01 00 00") << 258u << "WriteFailed" << refused(258);
    QTest::newRow("largest, unsigned") << 0xFFFFFFFFu << "WriteFailed" << refused(4294967295);
}

void TestHidExchange::saveOutcome()
{
    QFETCH(quint32, saveStatus);
    QFETCH(QString, outcome);
    QFETCH(EngineEvent, status);

    HidBench b(QStringLiteral("2.9m"));
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    b.reader->faults().saveStatus = saveStatus;
    QCOMPARE(b.write(), outcome);
    // The Save ends the Write: nothing follows it.
    QVERIFY(b.waitSettledAfter(0x3F));
    QCOMPARE(b.reader->receivedCommands().constLast(), quint8(0x3F));
    QCOMPARE(b.lastStatus(), status);
    QCOMPARE(b.bench.outcomes().size(), 1);
    if (saveStatus == 258)
        QCOMPARE(b.reader->sentReports().constLast().mid(2, 4), bytes("02010000"));
    QCOMPARE(b.reader->model().saveCount(), saveStatus == 0 ? 1 : 0);
    QVERIFY(b.bench.warnings.isEmpty());
}

void TestHidExchange::keysPendingEndsWriteSilently()
{
    HidBench b(QStringLiteral("2.9m"));
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);

    b.reader->faults().keysReplyLetter = 'P';
    b.reader->clearLog();
    QCOMPARE(b.write(), QStringLiteral("Stopped"));
    QVERIFY(b.waitSettledAfter(0x34));
    QCOMPARE(b.reader->receivedCommands().constLast(), quint8(0x34));
    QCOMPARE(b.reader->receivedCommands().count(0x34), 1);
    QVERIFY(b.bench.warnings.isEmpty());
    QVERIFY(b.bench.linkLost.isEmpty());
    QCOMPARE(b.reader->model().saveCount(), 0);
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

    HidBench b(QStringLiteral("2.9m"));
    QVERIFY(b.open());
    if (write)
        QCOMPARE(b.read(), readDone);
    b.reader->faults().keysReplyLetter = letter;
    QCOMPARE(b.run(write), QStringLiteral("warning: ") + invalidKeys);
    QCOMPARE(b.bench.warnings.constFirst(), EngineEvent::of(EngineEvent::Kind::InvalidKeyData));
    QVERIFY(b.waitSettledAfter(0x34));
    QCOMPARE(b.reader->receivedCommands().constLast(), quint8(0x34));
    QCOMPARE(b.bench.outcomes(), QList<ReaderSession::Outcome>{ReaderSession::Outcome::Stopped});
    QCOMPARE(b.bench.warnings.size(), 1);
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

    // The Read stops at the keys, leaving the Ultralight key cleared.
    HidBench b(QStringLiteral("2.9m"));
    b.reader->model().settings().ulevKey = bytes("60718293");
    b.reader->faults().keysReplyLetter = 'Q';
    QVERIFY(b.open());
    QCOMPARE(b.read(), QStringLiteral("warning: ") + invalidKeys);
    QVERIFY(b.waitSettledAfter(0x34));
    QCOMPARE(b.config.ultralightKey, QString());
    b.reader->faults().keysReplyLetter = -1;

    // A whole Read, then the key as the user leaves it.
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.config.ultralightKey, QStringLiteral("60718293"));
    b.config.ultralightKey = ulevText;
    b.config.classicKeyB = true;
    b.reader->clearLog();
    QCOMPARE(b.write(), QStringLiteral("not started, warning: KeyNotWhole"));
    QCOMPARE(b.bench.warnings.size(), 1);
    QCOMPARE(b.bench.warnings.first(), EngineEvent::keyNotWhole(Setting::UltralightKey));

    // Refused before the first command: nothing of the settings reached the reader.
    QVERIFY(b.reader->receivedReports().isEmpty());
    QCOMPARE(b.reader->model().saveCount(), 0);
    QCOMPARE(b.reader->model().settings().ulevKey, bytes("60718293"));
    QCOMPARE(b.session.writeMode(), 0);

    // The key put right writes.
    b.config.ultralightKey = QStringLiteral("0A0B0C0D");
    QCOMPARE(b.write(), writeDone);
    QCOMPARE(b.lastStatus(), written);
    QCOMPARE(b.reader->model().savedSettings().ulevKey, bytes("0A0B0C0D"));
    QVERIFY(b.bench.warnings.isEmpty());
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

    HidBench b(QStringLiteral("3.0e"));
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    b.config.interfaceIndex = 1;
    b.access.tamper = [replyStatus, replyData](QByteArray *report) {
        if (report->at(1) != 0x44)
            return;
        for (int i = 0; i < 4; ++i)
            (*report)[2 + i] = char((replyStatus >> (8 * i)) & 0xFF);
        (*report)[6] = char(replyData);
    };
    b.reader->clearLog();
    QCOMPARE(b.write(), writeDone);
    QCOMPARE(b.lastStatus(), written);
    // The Write ends with Interface and Save.
    const QList<quint8> codes = b.reader->receivedCommands();
    QCOMPARE(codes.mid(codes.indexOf(0x3F) - 1), (QList<quint8>{0x44, 0x3F}));
    QCOMPARE(b.config.interfaceIndex, index);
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

    // The reader's own reply time: the silence after the reply is not yet
    // taken for a lost reader when the reply has been taken.
    HidBench b(versionText, ReaderSession::ReplyTimes());
    b.access.tamper = [answered, replyCode](QByteArray *report) {
        if (quint8(report->at(1)) == answered)
            (*report)[1] = char(replyCode);
    };
    QVERIFY(b.open());
    QVERIFY(b.bench.start(false));
    QVERIFY(waitUntil([&b, replyCode] { return b.tookDelivered(replyCode); }, EngineBench::waitMs));
    QCOMPARE(int(b.reader->receivedCommands().constLast()), answered);
    // Nothing ended the Read, and nothing more was sent.
    QVERIFY(b.bench.finished.isEmpty());
    QVERIFY(b.bench.warnings.isEmpty());
    QVERIFY(b.bench.linkLost.isEmpty());
}

void TestHidExchange::lateReplyKeepsWriteMode()
{
    HidBench b(QStringLiteral("2.9m"));
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.write(), writeDone);
    // The read-back a Write is checked with, into settings of its own.
    ReaderConfig readBack;
    ReaderConfigStore readBackStore(&readBack);
    b.bench.finished.clear();
    QVERIFY(b.session.startRead(&readBackStore));
    QCOMPARE(b.bench.waitForEnd(), readDone);

    // A ScanMode reply arriving after the Write is taken as part of the last
    // sequence, the Write's read-back: the next step asks for Capitalize
    // instead of writing the settings' value.
    b.config.capitalize = true;
    b.reader->clearLog();
    b.reader->queueReport(replyReport(0x41, bytes("00")));
    QVERIFY(
        waitUntil([&b] { return !b.reader->receivedReports().isEmpty(); }, EngineBench::waitMs));
    QCOMPARE(b.reader->receivedReports().constFirst().mid(1, 2), bytes("3500"));
    QCOMPARE(b.session.writeMode(), 0);
}

void TestHidExchange::versionLengthBeyondReport()
{
    HidBench b(QStringLiteral("2.9m"));
    // A length byte of 200 and a report full of text.
    b.access.tamper = [](QByteArray *report) {
        if (report->at(1) != 0x01)
            return;
        QByteArray text = QByteArray("2.9m ") + QByteArray(52, 'z');
        (*report)[6] = char(200);
        report->replace(7, text.size(), text);
    };
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.session.firmwareVersionText(), QStringLiteral("2.9m ") + QString(52, 'z'));
    QCOMPARE(b.session.firmwareVersion(), QVersionNumber({2, 9, 6}));
}

QTEST_MAIN(TestHidExchange)
#include "tst_hidexchange.moc"
