// The HID exchange at the reader's own pace: each reply is handled when it
// comes, the reply time is time, one reply moves a sequence one step, and an
// unplugged reader is noticed while a reply is awaited and while idle.
#include "core/readerid.h"
#include "core/settingsstore.h"
#include "engine/readersession.h"
#include "sim/simulatedhidaccess.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <cstring>

namespace
{
constexpr int waitMs = 10000;

// The simulated reader behind the seam; when asked, every reply comes twice,
// the copy right behind the first: a burst of two reports for one command.
class DoublingAccess : public SimulatedHidAccess
{
public:
    bool doubled = false;
    SimulatedHidReader *reader = nullptr;

    int read(HidHandle *handle, unsigned char *data, size_t length) override
    {
        if (!copy.isEmpty()) {
            std::memcpy(data, copy.constData(), std::min(length, size_t(copy.size())));
            const int size = copy.size();
            copy.clear();
            return size;
        }
        const int result = SimulatedHidAccess::read(handle, data, length);
        if (doubled && result > 0)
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
    QSignalSpy lost{&session, &ReaderSession::linkLost};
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
    QCOMPARE(commands.last(), quint8(0x3A));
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
    QElapsedTimer clock;
    clock.start();
    bench.reader->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(bench.lost.size(), 1, waitMs);
    QCOMPARE(bench.lost.first().at(0).toString(), QStringLiteral("Device communication error"));
    // At least as fast as the 50 ms idle poll notices it.
    QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestHidPace)
#include "tst_hidpace.moc"
