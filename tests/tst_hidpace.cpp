// The HID exchange at the reader's own pace: the session's reader thread hands
// each reply over when it comes, the reply time is time, one reply moves a
// sequence one step, an unplugged reader is noticed at once while a reply is
// awaited and while idle, and a read that waits never holds up closing.
#include "core/readerid.h"
#include "core/settingsstore.h"
#include "engine/readersession.h"
#include "fixtures/eventspy.h"
#include "sim/simulatedhidaccess.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace
{
constexpr int waitMs = 10000;

// The last command of a 2.9m Read.
constexpr quint8 formatLineCode = 0x3A;

// The simulated reader behind the seam; when asked, every reply but the last
// of a Read comes twice, the copy right behind the first: a burst of two
// reports for one command. (The copy of the last reply would come after the
// Read has ended, where a reply nobody waits for is taken as it comes.) It
// also tells how many reads are waiting in the reader.
class DoublingAccess : public SimulatedHidAccess
{
public:
    std::atomic<bool> doubled{false};
    std::atomic<int> waiting{0};
    SimulatedHidReader *reader = nullptr;

    // On the session's reader thread.
    int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                    int milliseconds) override
    {
        if (!copy.isEmpty()) {
            std::memcpy(data, copy.constData(), std::min(length, size_t(copy.size())));
            const int size = copy.size();
            copy.clear();
            return size;
        }
        ++waiting;
        const int result = SimulatedHidAccess::readTimeout(handle, data, length, milliseconds);
        --waiting;
        if (doubled && result > 1 && data[1] != formatLineCode)
            copy = QByteArray(reinterpret_cast<const char *>(data), result);
        return result;
    }

private:
    QByteArray copy;
};

struct Bench {
    Bench()
    {
        reader = access.addReader(QStringLiteral("2.9m"), QStringLiteral("A1B2C3"));
        access.reader = reader;
        session.setHidAccess(&access);
    }
    bool open() { return session.open(ReaderId::hid(reader->serialNumber(), reader->path())); }

    DoublingAccess access;
    SimulatedHidReader *reader;
    ReaderConfig config;
    ReaderConfigStore store{&config};
    ReaderSession session{&store};
    QSignalSpy finished{&session, &ReaderSession::sequenceFinished};
    EventSpy lost{&session, EngineEvent::Face::LinkLost};
};
} // namespace

class TestHidPace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ReaderSession::Outcome>(); }
    void repliesAtTheReadersPace();
    void burstMovesOneStepPerCommand();
    void unplugNoticed_data();
    void unplugNoticed();
    void readFailureBeforeTheNodeGoes();
    void closeDuringWaitingRead_data();
    void closeDuringWaitingRead();
};

void TestHidPace::repliesAtTheReadersPace()
{
    // 11 replies of 2 ms each: far below the 50 ms idle poll per reply.
    Bench bench;
    bench.reader->faults().lateMs = 2;
    QVERIFY(bench.open());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(bench.session.startRead());
    QTRY_COMPARE_WITH_TIMEOUT(bench.finished.size(), 1, waitMs);
    QCOMPARE(bench.finished.first().at(0).value<ReaderSession::Outcome>(),
             ReaderSession::Outcome::ReadDone);
    // Generous for a loaded machine and the sanitizers, yet well below the
    // 11 x 50 ms that polling alone would take.
    QVERIFY2(clock.elapsed() < 400, qPrintable(QString::number(clock.elapsed())));
    // Each command was answered before the next went out, in the order of a
    // Read, and every reply was taken.
    const QList<quint8> commands = bench.reader->receivedCommands();
    QCOMPARE(commands, (QList<quint8>{0x01, 0x43, 0x42, 0x30, 0x31, 0x32, 0x33, 0x34, 0x41, 0x35,
                                      formatLineCode}));
    QList<quint8> replies;
    const auto sent = bench.reader->sentReports();
    for (const QByteArray &reply : sent)
        replies << quint8(reply.at(1));
    QCOMPARE(replies, commands);
    QCOMPARE(bench.reader->pendingReports(), 0);
}

void TestHidPace::burstMovesOneStepPerCommand()
{
    Bench bench;
    QVERIFY(bench.open());
    bench.access.doubled = true;
    QVERIFY(bench.session.startRead());
    QTRY_COMPARE_WITH_TIMEOUT(bench.finished.size(), 1, waitMs);
    QVERIFY(bench.lost.isEmpty());
    // Each command went out once, in the order of a Read.
    const QList<quint8> commands = bench.reader->receivedCommands();
    QCOMPARE(commands.first(), quint8(0x01));
    for (int i = 0; i < commands.size(); ++i)
        QCOMPARE(commands.count(commands.at(i)), 1);
    QCOMPARE(commands.last(), formatLineCode);
    // Every copy has been delivered and none moved the Read on again.
    QTRY_VERIFY_WITH_TIMEOUT(bench.reader->pendingReports() == 0 && bench.access.waiting == 1,
                             waitMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(bench.finished.size(), 1);
}

void TestHidPace::unplugNoticed_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::newRow("while a reply is awaited") << true;
    QTest::newRow("while idle") << false;
}

void TestHidPace::unplugNoticed()
{
    QFETCH(bool, waiting);
    Bench bench;
    QVERIFY(bench.open());
    QVERIFY(bench.session.startRead());
    QTRY_COMPARE_WITH_TIMEOUT(bench.finished.size(), 1, waitMs);
    if (waiting) {
        bench.reader->faults().silentAfter = 0;
        bench.reader->faults().silentHidCommand = 0x01;
        QVERIFY(bench.session.startRead());
    }
    // The reader thread waits in its read.
    QTRY_COMPARE_WITH_TIMEOUT(bench.access.waiting.load(), 1, waitMs);
    QElapsedTimer clock;
    clock.start();
    bench.reader->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(bench.lost.size(), 1, waitMs);
    QCOMPARE(bench.lost.first(), EngineEvent::of(EngineEvent::Kind::Disconnected));
    // At once: the read that waited fails, far within the reader's 450 ms.
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(bench.access.openHandles(), 0);
    QCOMPARE(bench.access.waiting.load(), 0);
    QVERIFY(!bench.session.isConnected());
}

// The read fails while the reader is still listed, and it goes a moment
// later (the kernel wakes the read before it removes the device node): an
// unplug, not a communication error.
void TestHidPace::readFailureBeforeTheNodeGoes()
{
    Bench bench;
    // Long enough for the test to see the failed read before the second look.
    ReaderSession::ReplyTimes times;
    times.hidGoneRecheckMs = 3000;
    bench.session.setReplyTimes(times);
    QVERIFY(bench.open());
    bench.reader->faults().errorHidCommand = 0x01;
    QVERIFY(bench.session.startRead());
    QTRY_VERIFY_WITH_TIMEOUT(!bench.session.isConnected(), waitMs);
    QCOMPARE(bench.lost.size(), 0);
    bench.reader->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(bench.lost.size(), 1, waitMs);
    QCOMPARE(bench.lost.first(), EngineEvent::of(EngineEvent::Kind::Disconnected));
}

void TestHidPace::closeDuringWaitingRead_data()
{
    QTest::addColumn<bool>("waitingForReply");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("idle, session destroyed") << false << true;
    QTest::newRow("reply awaited, session destroyed") << true << true;
    QTest::newRow("idle, another reader opened") << false << false;
    QTest::newRow("reply awaited, another reader opened") << true << false;
}

void TestHidPace::closeDuringWaitingRead()
{
    QFETCH(bool, waitingForReply);
    QFETCH(bool, destroy);
    // The access outlives the session, as the program's does.
    DoublingAccess access;
    SimulatedHidReader *reader = access.addReader(QStringLiteral("2.9m"), QStringLiteral("A1B2C3"));
    SimulatedHidReader *other = access.addReader(QStringLiteral("3.0e"), QStringLiteral("D4E5F6"));
    ReaderConfig config;
    ReaderConfigStore store(&config);
    auto session = std::make_unique<ReaderSession>(&store);
    session->setHidAccess(&access);
    QSignalSpy finished(session.get(), &ReaderSession::sequenceFinished);
    EventSpy lost(session.get(), EngineEvent::Face::LinkLost);
    QVERIFY(session->open(ReaderId::hid(reader->serialNumber(), reader->path())));
    QVERIFY(session->startRead());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, waitMs);
    if (waitingForReply) {
        reader->faults().silentHidCommand = 0x01;
        QVERIFY(session->startRead());
    }
    // The reader thread waits in its read.
    QTRY_COMPARE_WITH_TIMEOUT(access.waiting.load(), 1, waitMs);

    QElapsedTimer clock;
    clock.start();
    if (destroy)
        session.reset();
    else
        QVERIFY(session->open(ReaderId::hid(other->serialNumber(), other->path())));
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed < 250, qPrintable(QString::number(elapsed)));
    // The read that waited has ended and its device is closed; the other
    // reader has a thread of its own that waits in turn.
    QCOMPARE(access.openHandles(), destroy ? 0 : 1);
    QTRY_COMPARE_WITH_TIMEOUT(access.waiting.load(), destroy ? 0 : 1, waitMs);
    QVERIFY(lost.isEmpty());
}

QTEST_GUILESS_MAIN(TestHidPace)
#include "tst_hidpace.moc"
