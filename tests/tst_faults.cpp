// Readers that misbehave: answers that end too early or wrongly, sequences
// replaced while an answer is still due, and Writes with a value that cannot
// be sent. Every sequence ends in its result or in a message, and the session
// goes on working once the reader answers properly again.
#include "fixtures/enginebench.h"

#include <QElapsedTimer>
#include <QtTest>

Q_DECLARE_METATYPE(ReaderTransport)
Q_DECLARE_METATYPE(Setting)

namespace
{
using Outcome = ReaderSession::Outcome;
constexpr int waitMs = EngineBench::waitMs;
// How much later than the reply time a silent reader may be given up on.
constexpr int lateLossMs = 500;
constexpr SettingMask allSettings = (SettingMask(1) << settingCount) - 1;

const QString notResponding = QStringLiteral("link lost: NotResponding");
const QString communicationError = QStringLiteral("link lost: CommunicationError");

// The engine bench on a 2.9m reader (both front ends, all three keys), whose
// spies are cleared by each sequence, and which notes how long the reader
// had been quiet when the link was given up on.
struct Bench : EngineBench {
    explicit Bench(ReaderTransport transport) : EngineBench(transport, QStringLiteral("2.9m"))
    {
        if (atReader)
            QObject::connect(atReader.get(), &SimulatedAtReader::dataSent, &session,
                             [this] { quiet.restart(); });
        quiet.start();
        QObject::connect(&session, &ReaderSession::reported, &session,
                         [this](const EngineEvent &event) {
                             if (event.face() == EngineEvent::Face::LinkLost && quietAtLoss < 0)
                                 quietAtLoss = quiet.elapsed();
                         });
    }

    void clearSpies()
    {
        finished.clear();
        linkLost.clear();
        warnings.clear();
        statuses.clear();
        quietAtLoss = -1;
    }
    QString run(bool write)
    {
        clearSpies();
        if (!start(write))
            return QStringLiteral("not started");
        return waitForEnd();
    }
    QString read() { return run(false); }
    QString write() { return run(true); }

    // Since the reader last sent anything (CDC-AT), and that time when the
    // first link loss since clearSpies() was reported.
    QElapsedTimer quiet;
    qint64 quietAtLoss = -1;
};

// Lets the reader answer properly again: a Read and then a Write of a changed
// setting both complete, and the Write reaches the reader's Save.
void checkRecovers(Bench &bench)
{
    bench.faults() = SimFaults();
    bench.clearLog();
    const int saves = bench.model().saveCount();
    QCOMPARE(bench.read(), QString("ReadDone"));
    QCOMPARE(bench.heard().value(0), bench.identifyCommand());
    const int gain = bench.config.gain == 23 ? 24 : 23;
    bench.config.gain = gain;
    QCOMPARE(bench.write(), QString("WriteDone"));
    QVERIFY(bench.saveSent());
    QCOMPARE(bench.model().saveCount(), saves + 1);
    QCOMPARE(bench.model().savedSettings().gain, gain);
}
} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void atSequenceEndsAndSessionRecovers_data();
    void atSequenceEndsAndSessionRecovers();
    void atReadReplacesReadWithUnendedAnswer_data();
    void atReadReplacesReadWithUnendedAnswer();
    void hidVersionReplyServesNewSequence_data();
    void hidVersionReplyServesNewSequence();
    void hidReadKeepsSaveOutcomeOfReplacedWrite_data();
    void hidReadKeepsSaveOutcomeOfReplacedWrite();
    void refusesWriteBeforeSendingAnything_data();
    void refusesWriteBeforeSendingAnything();
};

void TestFaults::initTestCase()
{
    qRegisterMetaType<ReaderSession::Outcome>();
}

void TestFaults::atSequenceEndsAndSessionRecovers_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("fault");
    // What the reader sends instead of its answer (endless-on).
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");
    const QByteArray identity = "TAVRIX RFID reader 2.9m\r\nS/N: C0FFEE\r\n";
    // The Write sets gain 41 and a scan interval of 1234 ms; the keys are
    // the reader's defaults.
    QTest::newRow("Read, no OK after I") << false << "endless-on=I" << identity << notResponding;
    QTest::newRow("Read, OK with a trailing blank after I")
        << false << "endless-on=I" << identity + "OK \r\n"
        << notResponding;
    QTest::newRow("Read, ERROR on I")
        << false << "error-on=I" << QByteArray() << communicationError;
    QTest::newRow("Read, no OK after +G?")
        << false << "endless-on=+G?" << QByteArray("+G=30\r\n") << notResponding;
    QTest::newRow("Read, OK with a trailing blank after +G?")
        << false << "endless-on=+G?" << QByteArray("+G=30\r\nOK \r\n") << notResponding;
    QTest::newRow("Read, lower-case ok after +G?")
        << false << "endless-on=+G?" << QByteArray("+G=30\r\nok\r\n") << notResponding;
    QTest::newRow("Read, first key line of +K? then silence")
        << false << "endless-on=+K?" << QByteArray("+AFFFFFFFFFFFF\r\n") << notResponding;
    QTest::newRow("Read, no answer to +T?")
        << false << "silent-on=+T?" << QByteArray() << notResponding;
    QTest::newRow("Read, ERROR on +G?")
        << false << "error-on=+G?" << QByteArray() << communicationError;
    QTest::newRow("Write, no OK after +T1234")
        << true << "silent-on=+T1234" << QByteArray() << notResponding;
    QTest::newRow("Write, OK with a trailing blank after +G=41")
        << true << "endless-on=+G=41" << QByteArray("OK \r\n") << notResponding;
    QTest::newRow("Write, lower-case ok after +KAFFFFFFFFFFFF")
        << true << "endless-on=+KAFFFFFFFFFFFF" << QByteArray("ok\r\n") << notResponding;
    QTest::newRow("Write, no OK after +P")
        << true << "silent-on=+P" << QByteArray() << notResponding;
    QTest::newRow("Write, no OK after the closing +h?")
        << true << "endless-on=+h?" << QByteArray("+h1\r\n") << notResponding;
    QTest::newRow("Write, ERROR on +T1234")
        << true << "error-on=+T1234" << QByteArray() << communicationError;
}

void TestFaults::atSequenceEndsAndSessionRecovers()
{
    QFETCH(bool, write);
    QFETCH(QString, fault);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    Bench bench(ReaderTransport::CdcAt);
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));

    QVERIFY(bench.applyFault(fault));
    if (!answer.isEmpty())
        bench.faults().endlessBytes = answer;
    bench.config.gain = 41;
    bench.config.scanInterval = 1234;
    QCOMPARE(bench.run(write), result);
    QVERIFY(!bench.outcomes().contains(write ? Outcome::WriteDone : Outcome::ReadDone));
    // Given up on within the reply time of the reader's last output.
    QVERIFY2(bench.quietAtLoss <= bench.session.replyTimes().atMs + lateLossMs,
             qPrintable(QStringLiteral("given up on %1 ms after the reader's last output")
                            .arg(bench.quietAtLoss)));

    checkRecovers(bench);
}

void TestFaults::atReadReplacesReadWithUnendedAnswer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("old +G? unanswered") << "silent-on=+G?" << QByteArray();
    QTest::newRow("old +G? answered without OK") << "endless-on=+G?" << QByteArray("+G=30\r\n");
    QTest::newRow("old +G? answered with OK and a trailing blank")
        << "endless-on=+G?" << QByteArray("+G=30\r\nOK \r\n");
    QTest::newRow("old +G? answered with lower-case ok")
        << "endless-on=+G?" << QByteArray("+G=30\r\nok\r\n");
    // Late, but well within the reply time.
    QTest::newRow("old +G? answered late but whole")
        << QStringLiteral("late-ms=%1:+G?").arg(shortReplyTimes().atMs * 3 / 10) << QByteArray();
}

void TestFaults::atReadReplacesReadWithUnendedAnswer()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, answer);
    Bench bench(ReaderTransport::CdcAt);
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));

    QVERIFY(bench.applyFault(fault));
    if (!answer.isEmpty())
        bench.faults().endlessBytes = answer;
    // The new Read starts the moment the reader has taken "+G?", before it
    // answers; the reader behaves again from the new Read's "I" on.
    bool replaced = false;
    bool restarted = false;
    QObject::connect(bench.atReader.get(), &SimulatedAtReader::commandReceived, &bench.session,
                     [&](const QString &command) {
                         if (!replaced && command == QLatin1String("+G?")) {
                             replaced = true;
                             restarted = bench.session.startRead();
                         } else if (replaced && command == QLatin1String("I")) {
                             bench.faults() = SimFaults();
                         }
                     });
    bench.clearSpies();
    QVERIFY(bench.session.startRead());
    QCOMPARE(bench.waitForEnd(), QString("ReadDone"));
    QVERIFY(replaced);
    QVERIFY(restarted);
    QCOMPARE(bench.outcomes(), QList<Outcome>{Outcome::ReadDone});
    QCOMPARE(bench.config.gain, bench.model().settings().gain);

    checkRecovers(bench);
}

void TestFaults::hidVersionReplyServesNewSequence_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("Read") << false;
    QTest::newRow("Write") << true;
}

void TestFaults::hidVersionReplyServesNewSequence()
{
    QFETCH(bool, write);
    Bench bench(ReaderTransport::Hid);
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));
    bench.config.gain = 41;

    // The first Version query goes unanswered; the same sequence starts
    // again well within its reply time.
    bench.clearLog();
    bench.clearSpies();
    bench.faults().silentHidCommand = 0x01;
    QVERIFY(bench.start(write));
    QCOMPARE(bench.heard(), QStringList{"0x01"});
    bench.faults().silentHidCommand = -1;
    QVERIFY(bench.start(write));
    QCOMPARE(bench.waitForEnd(), QString(write ? "WriteDone" : "ReadDone"));
    QCOMPARE(bench.heard().mid(0, 2), QStringList({"0x01", "0x01"}));
    QCOMPARE(bench.linkLost.count(), 0);
    QCOMPARE(bench.warnings.count(), 0);
    QCOMPARE(bench.model().saveCount(), write ? 1 : 0);
    if (write)
        QCOMPARE(bench.model().savedSettings().gain, 41);
}

void TestFaults::hidReadKeepsSaveOutcomeOfReplacedWrite_data()
{
    QTest::addColumn<int>("saveStatus");
    QTest::newRow("saved") << 0;
    QTest::newRow("refused with status 5") << 5;
}

void TestFaults::hidReadKeepsSaveOutcomeOfReplacedWrite()
{
    QFETCH(int, saveStatus);
    Bench bench(ReaderTransport::Hid);
    bench.faults().saveStatus = quint32(saveStatus);
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));
    bench.config.gain = 41;

    bench.clearSpies();
    // The Save reply is held back until the Read has started, however slow
    // the machine: the Read surely starts before it has come.
    bench.hidReader->holdRepliesFrom(0x3F);
    QVERIFY(bench.session.startWrite());
    QVERIFY(waitUntil([&] { return bench.saveSent() || !bench.linkLost.isEmpty(); }, waitMs));
    QVERIFY(bench.saveSent());
    QCOMPARE(bench.hidReader->pendingReports(), 1);
    QVERIFY(bench.session.startRead());
    bench.hidReader->holdReplies(false);
    QTRY_VERIFY_WITH_TIMEOUT(
        bench.outcomes().contains(Outcome::ReadDone) || !bench.linkLost.isEmpty(), waitMs);
    QCOMPARE(bench.linkLost.count(), 0);
    QCOMPARE(bench.statuses.count(EngineEvent::saveOutcome(quint32(saveStatus))), 1);
    QCOMPARE(bench.model().saveCount(), saveStatus == 0 ? 1 : 0);
}

void TestFaults::refusesWriteBeforeSendingAnything_data()
{
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<EngineEvent>("refusal");
    const QString tooLong = QStringLiteral("UID ") + QString(55, QLatin1Char('a'));
    for (const auto transport : {ReaderTransport::Hid, ReaderTransport::CdcAt}) {
        const char *name = transport == ReaderTransport::Hid ? "HID" : "CDC-AT";
        QTest::addRow("%s, Classic key a digit short", name)
            << transport << Setting::ClassicKey << "0A1B2C3D4E5"
            << EngineEvent::keyNotWhole(Setting::ClassicKey);
        QTest::addRow("%s, Ultralight key not hexadecimal", name)
            << transport << Setting::UltralightKey << "DEADBEEG"
            << EngineEvent::keyNotWhole(Setting::UltralightKey);
        QTest::addRow("%s, Plus key empty", name)
            << transport << Setting::PlusKey << "" << EngineEvent::keyNotWhole(Setting::PlusKey);
        QTest::addRow("%s, format line a character too long", name)
            << transport << Setting::FormatLine << tooLong
            << EngineEvent::formatLineRefused(FormatLineProblem::TooLong, 58, QString());
        QTest::addRow("%s, format line with LF", name)
            << transport << Setting::FormatLine << "UID\nAT+P"
            << EngineEvent::formatLineRefused(FormatLineProblem::LineBreak, 0, QString());
        QTest::addRow("%s, format line with a character outside Latin-1", name)
            << transport << Setting::FormatLine << QString::fromUtf8("UID \u20AC")
            << EngineEvent::formatLineRefused(FormatLineProblem::NotLatin1, 0,
                                              QString::fromUtf8("\u20AC"));
        QTest::addRow("%s, format line with control characters", name)
            << transport << Setting::FormatLine << QStringLiteral("U\u001b[2J\u0000\u009b\u001b")
            << EngineEvent::formatLineRefused(FormatLineProblem::ControlCharacter, 0,
                                              QStringLiteral("\\x1b\\x00\\x9b"));
    }
}

void TestFaults::refusesWriteBeforeSendingAnything()
{
    QFETCH(ReaderTransport, transport);
    QFETCH(Setting, setting);
    QFETCH(QString, value);
    QFETCH(EngineEvent, refusal);
    Bench bench(transport);
    QVERIFY(bench.open());
    QCOMPARE(bench.read(), QString("ReadDone"));
    const ReaderSettings live = bench.model().settings();
    const int saves = bench.model().saveCount();
    bench.config.setText(setting, value);
    bench.config.gain = 41;
    const ReaderConfig form = bench.config;

    bench.clearLog();
    bench.clearSpies();
    QVERIFY(!bench.session.startWrite());
    QCOMPARE(bench.warnings.count(), 1);
    QCOMPARE(bench.warnings.first(), refusal);
    QVERIFY(bench.finished.isEmpty());
    QVERIFY(bench.config.sameSettings(form, allSettings));
    QVERIFY(bench.heard().isEmpty());

    // The Read after the refusal is the first thing the reader hears.
    QCOMPARE(bench.read(), QString("ReadDone"));
    QCOMPARE(bench.heard().value(0), bench.identifyCommand());
    QVERIFY(!bench.saveSent());
    QVERIFY(bench.model().settings() == live);
    QCOMPARE(bench.model().saveCount(), saves);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
