// The reader engine on the program's own hidapi binding (HidapiAccess and the
// reader thread), linked with the stand-in for libhidapi whose reads wait as
// hidapi's do: what an idle HID reader costs, how long closing a reader takes
// while its read waits, and how soon an unplugged reader is noticed. tavrixctl
// holds a reader the same way.
//
//   tavrix-bench-hidapi REPEATS IDLE_SECONDS
//
// Prints "key value" lines: idle_base_wakeups_per_s (the process with no
// reader open), idle_wakeups_per_s (the same with a session holding an idle
// reader after a Read; context switches of the whole process) and
// idle_reads_per_s (the reads the reader thread made meanwhile); then per
// repeat close_ms (the session closed while its read waits, at a random point
// of that wait), reopen_ms (another reader opened instead) and unplug_ms
// (from the reader's unplugging to the session's report of it).
#include "core/readerid.h"
#include "core/settingsstore.h"
#include "engine/readersession.h"
#include "sim/hidapistandin.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedhidreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace
{
constexpr int waitMs = 30000;

void report(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "tavrix-bench-hidapi: %s\n", what);
    std::exit(2);
}

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long switches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Runs the event loop until done() holds; false after waitMs.
bool runUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > waitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the event loop for ms, waking only for what comes.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Session {
    explicit Session(SimulatedHidReader *reader)
    {
        QObject::connect(&session, &ReaderSession::sequenceFinished, [this] { ++finished; });
        QObject::connect(&session, &ReaderSession::reported, [this](const EngineEvent &event) {
            if (event.face() == EngineEvent::Face::LinkLost)
                lostAt = nowMs();
        });
        if (!session.open(ReaderId::hid(reader->serialNumber(), reader->path())))
            fail("cannot open the reader through hidapi");
    }
    void read()
    {
        const int before = finished;
        if (!session.startRead() || !runUntil([&] { return finished > before; }))
            fail("the Read did not end");
    }

    ReaderConfig config;
    ReaderConfigStore store{&config};
    ReaderSession session{&store};
    int finished = 0;
    double lostAt = -1;
};

// Waits until the reader thread waits in its read again.
void untilReadWaits()
{
    if (!runUntil([] { return HidapiStandIn::counters().readsWaiting == 1; }))
        fail("the reader thread does not read");
}

// Waits until every device the sessions closed is closed, and so no read of
// theirs runs on.
void untilAllClosed(int open)
{
    if (!runUntil([open] { return HidapiStandIn::counters().openDevices == open; }))
        fail("a device stays open");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        fail("usage: tavrix-bench-hidapi REPEATS IDLE_SECONDS");
    const int repeats = std::atoi(argv[1]);
    const double idleS = std::strtod(argv[2], nullptr);
    qRegisterMetaType<ReaderSession::Outcome>();

    SimulatedHidAccess readers;
    HidapiStandIn::setAccess(&readers);
    // A real reader's pace.
    SimulatedHidReader *reader =
        readers.addReader(QStringLiteral("2.9m"), QStringLiteral("IDLE01"));
    reader->faults().lateMs = 2;
    SimulatedHidReader *other = readers.addReader(QStringLiteral("2.9m"), QStringLiteral("IDLE02"));
    other->faults().lateMs = 2;

    // Idle: the process alone, then holding a reader.
    const int idleMs = int(idleS * 1000);
    long before = switches();
    double start = nowMs();
    idleFor(idleMs);
    report("idle_base_wakeups_per_s", double(switches() - before) * 1000 / (nowMs() - start));
    {
        Session held(reader);
        held.read();
        untilReadWaits();
        const int readsBefore = HidapiStandIn::counters().reads;
        before = switches();
        start = nowMs();
        idleFor(idleMs);
        const double spanMs = nowMs() - start;
        report("idle_wakeups_per_s", double(switches() - before) * 1000 / spanMs);
        report("idle_reads_per_s",
               double(HidapiStandIn::counters().reads - readsBefore) * 1000 / spanMs);
    }
    untilAllClosed(0);

    for (int i = 0; i < repeats; ++i) {
        // Closed, and another reader opened instead, somewhere in the read's wait.
        for (const bool reopen : {false, true}) {
            auto session = std::make_unique<Session>(reader);
            session->read();
            untilReadWaits();
            idleFor(QRandomGenerator::global()->bounded(200));
            start = nowMs();
            if (reopen) {
                if (!session->session.open(ReaderId::hid(other->serialNumber(), other->path())))
                    fail("cannot open the other reader");
            } else {
                session.reset();
            }
            report(reopen ? "reopen_ms" : "close_ms", nowMs() - start);
            session.reset();
            untilAllClosed(0);
        }

        // Unplugged while idle.
        Session session(reader);
        session.read();
        untilReadWaits();
        start = nowMs();
        reader->unplug();
        if (!runUntil([&] { return session.lostAt >= 0; }))
            fail("the unplugged reader was not noticed");
        report("unplug_ms", session.lostAt - start);
        reader->plugIn();
    }
    untilAllClosed(0);
    HidapiStandIn::setAccess(nullptr);
    return 0;
}
