// Times full Read and Write sequences of the real window against the
// simulated reader, and the same exchange driven by a minimal scripted client
// over the same HID seam or pseudo-terminal.
//
//   tavrix-bench-exchange hid|cdc VERSION REPEATS [HID_DELAY_MS]
//   tavrix-bench-exchange cdc-line VERSION REPEATS
//     (CDC-AT at a real line's pace: 115200 baud, 10 bits a byte, each way,
//     and 1 ms in the reader before each answer)
//   tavrix-bench-exchange hid-engine VERSION REPEATS [HID_DELAY_MS]
//     (only the engine's Read, again and again: for a profiler)
//
// Prints "key value" lines: read_ms, write_ms, per sequence the number of
// replies, client_read_ms / client_write_ms, and the processor time of each
// (read_cpu_ms, client_read_cpu_ms, ...). HID adds read_floor_ms /
// write_floor_ms: replies x the reader's answer delay (HID_DELAY_MS, at
// least 1 ms), and engine_read_ms / engine_write_ms: the reader engine alone
// on a plain settings store, as tavrixctl runs it (its Write has no
// read-back: client_engine_write_ms replays just its engine_write_replies
// reports), and unplug_idle_ms /
// unplug_waiting_ms: from a reader's unplugging to the engine's report of it,
// idle after a Read and while a reply is awaited; engine_handover_us and
// client_handover_us: the median time of a Read's replies from the read that
// got one to the write of the next command (the engine: the hand-over from
// its reader thread and its work on the reply; the client: its own work). Each sequence starts from
// a settled window (20 ms of event loop after the previous one).
#include "core/readerid.h"
#include "core/settingsstore.h"
#include "engine/readersession.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedportprovider.h"
#include "ui/tavrixconfig.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int sequenceTimeoutMs = 30000;
constexpr int settleMs = 20;

// Processor time of the whole process (window, reader, client), in ms: unlike
// the wall clock it does not grow while other processes hold the processor.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Processor time of the last sequence timed by timeSequence.
double lastCpuMs = 0;

void report(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "tavrix-bench-exchange: %s\n", what);
    std::exit(2);
}

// Calls start() and runs the event loop until the sequence it starts ends:
// watch(end) connects what ends it and calls end(true) on success, end(false)
// on failure. Milliseconds from start() to a successful end (lastCpuMs: its
// processor time); -1 on failure or time-out.
using SequenceEnd = std::function<void(bool)>;
double timeSequence(const std::function<QMetaObject::Connection(const SequenceEnd &)> &watch,
                    const std::function<void()> &start)
{
    QEventLoop loop;
    QElapsedTimer clock;
    double elapsed = -1;
    double cpuStart = 0;
    bool done = false;
    const QMetaObject::Connection connection = watch([&](bool ok) {
        if (done)
            return;
        done = true;
        if (ok) {
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            lastCpuMs = cpuMs() - cpuStart;
        }
        loop.quit();
    });
    // A timer of this scope: a single-shot timer left pending by each
    // sequence would lengthen the event loop's timer list, and with it every
    // later timer event the program gets.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(sequenceTimeoutMs);
    cpuStart = cpuMs();
    clock.start();
    start();
    if (!done)
        loop.exec();
    QObject::disconnect(connection);
    return elapsed;
}

// Milliseconds from start() (called right before the action) until the status
// bar shows the message; -1 on time-out.
double waitForStatus(TAVRIXConfig *window, const QString &message,
                     const std::function<void()> &start)
{
    QStatusBar *bar = window->findChild<QStatusBar *>(QStringLiteral("statusBar"));
    bar->clearMessage();
    return timeSequence(
        [bar, &message](const SequenceEnd &end) {
            return QObject::connect(bar, &QStatusBar::messageChanged,
                                    [&message, end](const QString &text) {
                                        if (text == message)
                                            end(true);
                                    });
        },
        start);
}

// Lets the repaints and layout work left over from the previous sequence
// happen before the clock starts, as they would before a user's next click.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

double runAction(TAVRIXConfig *window, const char *action, const QString &message)
{
    settle();
    QAction *trigger = window->findChild<QAction *>(QLatin1String(action));
    const double ms = waitForStatus(window, message, [trigger] { trigger->trigger(); });
    if (ms < 0)
        fail("a sequence did not end");
    return ms;
}

// The simulated HID access, timing each reply from the read that got it to
// the write of the next command; over the engine the read is on its reader
// thread and the write on its own.
class ReplyTimingAccess : public SimulatedHidAccess
{
public:
    int readTimeout(HidHandle *handle, unsigned char *data, size_t length,
                    int milliseconds) override
    {
        const int count = SimulatedHidAccess::readTimeout(handle, data, length, milliseconds);
        if (count > 0 && data[0] == 0x02)
            replyNs.store(nowNs());
        return count;
    }
    int write(HidHandle *handle, const unsigned char *data, size_t length) override
    {
        const qint64 reply = replyNs.exchange(0);
        if (reply > 0)
            gapsUs.append(double(nowNs() - reply) / 1e3);
        return SimulatedHidAccess::write(handle, data, length);
    }
    // The median of the times since the last clear(); -1 without any.
    double medianUs()
    {
        if (gapsUs.isEmpty())
            return -1;
        std::sort(gapsUs.begin(), gapsUs.end());
        return gapsUs.at(gapsUs.size() / 2);
    }
    void clear()
    {
        replyNs.store(0);
        gapsUs.clear();
    }

private:
    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<qint64> replyNs{0};
    // Written by the writing thread alone.
    QList<double> gapsUs;
};

const QString readDone = QStringLiteral("Config read");
const QString writeDone = QStringLiteral("Configuration has been written");

// The least a client can do over the same HID seam: write each report and
// wait in a read, on the same thread, until its reply is there.
double hidClientRun(HidAccess *access, HidHandle *handle, const QList<QByteArray> &reports,
                    double *cpu)
{
    QElapsedTimer clock;
    const double cpuStart = cpuMs();
    clock.start();
    unsigned char reply[64];
    for (const QByteArray &report : reports) {
        access->write(handle, reinterpret_cast<const unsigned char *>(report.constData()),
                      size_t(report.size()));
        QElapsedTimer wait;
        wait.start();
        while (true) {
            const int n = access->readTimeout(handle, reply, sizeof reply, sequenceTimeoutMs);
            if (n <= 0 || wait.elapsed() > sequenceTimeoutMs)
                return -1;
            if (n > 0 && reply[0] == 0x02)
                break;
        }
    }
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    *cpu = cpuMs() - cpuStart;
    return elapsed;
}

// Milliseconds of one Read or Write of the reader engine alone, on a plain
// settings store (as tavrixctl runs it); -1 on failure.
double engineRun(ReaderSession *session, bool write)
{
    return timeSequence(
        [session](const SequenceEnd &end) {
            return QObject::connect(session, &ReaderSession::sequenceFinished,
                                    [end](ReaderSession::Outcome outcome) {
                                        end(outcome == ReaderSession::Outcome::ReadDone ||
                                            outcome == ReaderSession::Outcome::WriteDone);
                                    });
        },
        [session, write] {
            // The reader is open: a start that failed would be a run that
            // never ends, which timeSequence reports.
            if (write)
                (void)session->startWrite();
            else
                (void)session->startRead();
        });
}

// Milliseconds from unplugging a freshly added reader to the engine's report
// of it: after a Read, while idle or while the reply to a Read's first
// command is awaited; -1 on failure.
double unplugRun(SimulatedHidAccess *access, const QString &version, int index, bool waiting)
{
    SimulatedHidReader *reader =
        access->addReader(version, QStringLiteral("UNPLUG%1").arg(index, 3, 10, QLatin1Char('0')));
    ReaderConfig config;
    ReaderConfigStore store(&config);
    ReaderSession session(&store);
    session.setHidAccess(access);
    if (!session.open(ReaderId::hid(reader->serialNumber(), reader->path())) ||
        engineRun(&session, false) < 0)
        return -1;
    if (waiting) {
        reader->faults().silentHidCommand = 0x01;
        (void)session.startRead(); // open, checked above
    }
    settle();
    return timeSequence(
        [&session](const SequenceEnd &end) {
            return QObject::connect(&session, &ReaderSession::reported,
                                    [end](const EngineEvent &event) {
                                        if (event.face() == EngineEvent::Face::LinkLost)
                                            end(true);
                                    });
        },
        [reader] { reader->unplug(); });
}

void benchHid(const QString &version, int repeats, int delayMs)
{
    ReplyTimingAccess access;
    SimulatedHidReader *reader = access.addReader(version, QStringLiteral("BENCH01"));
    reader->faults().lateMs = delayMs;
    const ReaderId id = ReaderId::hid(reader->serialNumber(), reader->path());
    // Window and client take turns on the same reader, as over CDC-AT.
    for (int i = 0; i < repeats; ++i) {
        QList<QByteArray> readReports;
        QList<QByteArray> writeReports;
        // The engine's Write has no read-back: its client replays only it.
        QList<QByteArray> engineWriteReports;
        {
            auto window = std::make_unique<TAVRIXConfig>();
            window->setHidAccess(&access);
            window->show();
            if (waitForStatus(window.get(), readDone, [&] { window->connectReader(id); }) < 0)
                fail("the first read did not end");
            reader->clearLog();
            const double readMs = runAction(window.get(), "actionRead", readDone);
            report("read_ms", readMs);
            report("read_cpu_ms", lastCpuMs);
            readReports = reader->receivedReports();
            const int readReplies = int(reader->sentReports().size());
            report("read_replies", readReplies);
            report("read_floor_ms", readReplies * std::max(delayMs, 1));
            reader->clearLog();
            const double writeMs = runAction(window.get(), "actionWrite", writeDone);
            report("write_ms", writeMs);
            report("write_cpu_ms", lastCpuMs);
            writeReports = reader->receivedReports();
            const int writeReplies = int(reader->sentReports().size());
            report("write_replies", writeReplies);
            report("write_floor_ms", writeReplies * std::max(delayMs, 1));
        }
        {
            // The engine alone: the same sequences without a form to fill.
            ReaderConfig config;
            ReaderConfigStore store(&config);
            ReaderSession session(&store);
            session.setHidAccess(&access);
            if (!session.open(id))
                fail("the engine cannot open the reader");
            if (engineRun(&session, false) < 0)
                fail("the engine's first read did not end");
            settle();
            access.clear();
            const double readMs = engineRun(&session, false);
            report("engine_read_ms", readMs);
            report("engine_read_cpu_ms", lastCpuMs);
            report("engine_handover_us", access.medianUs());
            settle();
            reader->clearLog();
            const double writeMs = engineRun(&session, true);
            report("engine_write_ms", writeMs);
            report("engine_write_cpu_ms", lastCpuMs);
            engineWriteReports = reader->receivedReports();
            report("engine_write_replies", int(reader->sentReports().size()));
            if (readMs < 0 || writeMs < 0)
                fail("an engine sequence did not end");
        }
        for (const bool waiting : {false, true}) {
            const double ms = unplugRun(&access, version, 2 * i + int(waiting), waiting);
            if (ms < 0)
                fail("an unplugged reader was not noticed");
            report(waiting ? "unplug_waiting_ms" : "unplug_idle_ms", ms);
        }
        settle();
        HidHandle *handle = access.open(SimulatedHidReader::VendorId, SimulatedHidReader::ProductId,
                                        reader->serialNumber());
        if (!handle)
            fail("the scripted client cannot open the reader");
        double readCpu = 0;
        double writeCpu = 0;
        access.clear();
        const double readMs = hidClientRun(&access, handle, readReports, &readCpu);
        report("client_handover_us", access.medianUs());
        settle();
        const double writeMs = hidClientRun(&access, handle, writeReports, &writeCpu);
        settle();
        double engineWriteCpu = 0;
        const double engineWriteMs =
            hidClientRun(&access, handle, engineWriteReports, &engineWriteCpu);
        access.close(handle);
        if (readMs < 0 || writeMs < 0 || engineWriteMs < 0)
            fail("the scripted client got no answer");
        report("client_engine_write_ms", engineWriteMs);
        report("client_read_ms", readMs);
        report("client_write_ms", writeMs);
        report("client_read_cpu_ms", readCpu);
        report("client_write_cpu_ms", writeCpu);
    }
}

// The least a client can do over the same terminal: send each frame and wait
// for the line that ends its answer.
class ScriptedClient
{
public:
    explicit ScriptedClient(const QString &portName)
    {
        port.setPortName(portName);
        port.setBaudRate(QSerialPort::Baud115200);
        if (!port.open(QIODevice::ReadWrite))
            fail("the scripted client cannot open the terminal");
    }

    // Milliseconds for the whole list; -1 on time-out. *cpu: processor time.
    double run(const QList<QByteArray> &frames, double *cpu)
    {
        QElapsedTimer clock;
        const double cpuStart = cpuMs();
        clock.start();
        for (const QByteArray &frame : frames) {
            if (!exchange(frame))
                return -1;
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        *cpu = cpuMs() - cpuStart;
        return elapsed;
    }

private:
    bool exchange(const QByteArray &frame)
    {
        QEventLoop loop;
        bool done = false;
        const auto connection = QObject::connect(&port, &QSerialPort::readyRead, &loop, [&] {
            buffer += port.readAll();
            int end;
            while ((end = buffer.indexOf('\n')) >= 0) {
                const QByteArray line = buffer.left(end).trimmed();
                buffer.remove(0, end + 1);
                if (line == "OK" || line == "ERROR") {
                    done = true;
                    loop.quit();
                }
            }
        });
        // A timer of this scope: a single-shot timer left pending by each
        // sequence would lengthen the event loop's timer list, and with it every
        // later timer event the program gets.
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(sequenceTimeoutMs);
        port.write(frame);
        port.flush();
        if (!done)
            loop.exec();
        QObject::disconnect(connection);
        return done;
    }

    QSerialPort port;
    QByteArray buffer;
};

// A serial line between a pseudo-terminal of its own, which the window or
// the client opens, and the simulated reader's: every byte takes the time of
// its 10 bits at the baud rate, each way, one after the other, and a chunk is
// passed on when its last byte would have arrived. A thread of its own keeps
// the time to the microsecond, which the event loop's millisecond timers
// cannot.
class PacedLine
{
public:
    PacedLine(const QString &readerPort, int baud) : byteNs(10 * 1000000000LL / baud)
    {
        readerFd = ::open(readerPort.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (readerFd < 0 || ::openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0 ||
            ::pipe(stopPipe) != 0)
            fail("the paced line cannot open its terminals");
        // Raw, as the reader's: bytes pass unchanged, no echo.
        termios settings;
        if (::tcgetattr(slaveFd, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(slaveFd, TCSANOW, &settings);
        }
        char name[128] = {};
        if (::ttyname_r(slaveFd, name, sizeof name) != 0)
            fail("the paced line's terminal has no name");
        slavePath = QString::fromLocal8Bit(name);
        ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
        worker = std::thread([this] { run(); });
    }
    ~PacedLine()
    {
        const char stop = 0;
        if (::write(stopPipe[1], &stop, 1) != 1)
            std::abort();
        worker.join();
        for (const int fd : {readerFd, masterFd, slaveFd, stopPipe[0], stopPipe[1]})
            ::close(fd);
    }
    // What the window or the client opens.
    QString portName() const { return slavePath; }

private:
    struct Chunk {
        QByteArray bytes;
        qint64 dueNs;
    };
    // One way along the line.
    struct Way {
        Way(int from, int to) : from(from), to(to) {}
        int from;
        int to;
        qint64 busyUntilNs = 0;
        std::deque<Chunk> chunks;
    };

    static qint64 nowNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }

    void take(Way &way)
    {
        char buffer[4096];
        const ssize_t count = ::read(way.from, buffer, sizeof buffer);
        if (count <= 0)
            return;
        way.busyUntilNs = std::max(way.busyUntilNs, nowNs()) + count * byteNs;
        way.chunks.push_back({QByteArray(buffer, int(count)), way.busyUntilNs});
    }

    static void pass(Way &way, qint64 now)
    {
        while (!way.chunks.empty() && way.chunks.front().dueNs <= now) {
            const QByteArray &bytes = way.chunks.front().bytes;
            if (::write(way.to, bytes.constData(), size_t(bytes.size())) != bytes.size())
                std::fprintf(stderr, "tavrix-bench-exchange: the paced line lost bytes\n");
            way.chunks.pop_front();
        }
    }

    void run()
    {
        Way toReader(masterFd, readerFd);
        Way toProgram(readerFd, masterFd);
        while (true) {
            qint64 next = -1;
            for (const Way *way : {&toReader, &toProgram}) {
                if (!way->chunks.empty() && (next < 0 || way->chunks.front().dueNs < next))
                    next = way->chunks.front().dueNs;
            }
            timespec wait{};
            if (next >= 0) {
                const qint64 left = std::max<qint64>(0, next - nowNs());
                wait.tv_sec = time_t(left / 1000000000LL);
                wait.tv_nsec = long(left % 1000000000LL);
            }
            pollfd fds[3] = {
                {masterFd, POLLIN, 0}, {readerFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            ::ppoll(fds, 3, next >= 0 ? &wait : nullptr, nullptr);
            // Stopped, or a terminal gone (which the bench never does).
            if (fds[2].revents ||
                ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR | POLLNVAL)))
                return;
            if (fds[0].revents & POLLIN)
                take(toReader);
            if (fds[1].revents & POLLIN)
                take(toProgram);
            const qint64 now = nowNs();
            pass(toReader, now);
            pass(toProgram, now);
        }
    }

    const qint64 byteNs;
    int readerFd = -1;
    int masterFd = -1;
    int slaveFd = -1;
    int stopPipe[2] = {-1, -1};
    QString slavePath;
    std::thread worker;
};

void benchCdc(const QString &version, int repeats, bool paced)
{
    SimulatedAtReader reader(version, QStringLiteral("BENCH01"));
    if (!reader.isServing())
        fail("no pseudo-terminal");
    SimulatedPortProvider ports;
    ports.addReader(&reader);
    std::unique_ptr<PacedLine> line;
    if (paced) {
        // A real reader takes a millisecond before it answers.
        reader.faults().lateMs = 1;
        line = std::make_unique<PacedLine>(reader.portName(), 115200);
    }
    const ReaderId id =
        ReaderId::port(line ? line->portName() : reader.portName(), reader.serialNumber());
    // Window and client take turns on the same terminal, so that a slow
    // spell of the machine hits both alike: each round opens a window, times
    // its Read and Write, closes it (and with it the terminal) and replays
    // the same frames from the client.
    for (int i = 0; i < repeats; ++i) {
        QList<QByteArray> readFrames;
        QList<QByteArray> writeFrames;
        {
            auto window = std::make_unique<TAVRIXConfig>();
            window->setSerialPortProvider(&ports);
            window->show();
            if (waitForStatus(window.get(), readDone, [&] { window->connectReader(id); }) < 0)
                fail("the first read did not end");
            reader.clearLog();
            report("read_ms", runAction(window.get(), "actionRead", readDone));
            report("read_cpu_ms", lastCpuMs);
            readFrames = reader.receivedFrames();
            report("read_replies", readFrames.size());
            reader.clearLog();
            report("write_ms", runAction(window.get(), "actionWrite", writeDone));
            report("write_cpu_ms", lastCpuMs);
            writeFrames = reader.receivedFrames();
            report("write_replies", writeFrames.size());
        }
        ScriptedClient client(id.portName);
        double readCpu = 0;
        double writeCpu = 0;
        settle();
        const double readMs = client.run(readFrames, &readCpu);
        settle();
        const double writeMs = client.run(writeFrames, &writeCpu);
        if (readMs < 0 || writeMs < 0)
            fail("the scripted client got no answer");
        report("client_read_ms", readMs);
        report("client_write_ms", writeMs);
        report("client_read_cpu_ms", readCpu);
        report("client_write_cpu_ms", writeCpu);
    }
}

// The engine's Read alone, REPEATS times in a row, for a profiler.
void benchHidEngine(const QString &version, int repeats, int delayMs)
{
    SimulatedHidAccess access;
    SimulatedHidReader *reader = access.addReader(version, QStringLiteral("BENCH01"));
    reader->faults().lateMs = delayMs;
    ReaderConfig config;
    ReaderConfigStore store(&config);
    ReaderSession session(&store);
    session.setHidAccess(&access);
    if (!session.open(ReaderId::hid(reader->serialNumber(), reader->path())))
        fail("the engine cannot open the reader");
    for (int i = 0; i < repeats; ++i) {
        const double ms = engineRun(&session, false);
        if (ms < 0)
            fail("an engine sequence did not end");
        report("engine_read_ms", ms);
        report("engine_read_cpu_ms", lastCpuMs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4 || args.size() > 5 ||
        (args.at(1) != QLatin1String("hid") && args.at(1) != QLatin1String("cdc") &&
         args.at(1) != QLatin1String("cdc-line") && args.at(1) != QLatin1String("hid-engine")))
        fail("usage: tavrix-bench-exchange hid|hid-engine|cdc|cdc-line VERSION REPEATS "
             "[HID_DELAY_MS]");
    const int repeats = qMax(1, args.at(3).toInt());
    const int delayMs = args.size() == 5 ? qMax(0, args.at(4).toInt()) : 0;
    if (args.at(1) == QLatin1String("hid-engine"))
        benchHidEngine(args.at(2), repeats, delayMs);
    else if (args.at(1) == QLatin1String("hid"))
        benchHid(args.at(2), repeats, delayMs);
    else
        benchCdc(args.at(2), repeats, args.at(1) == QLatin1String("cdc-line"));
    return 0;
}
