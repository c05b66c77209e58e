/*
 * Measures a program's start from inside, through an event filter on the application object. The
 * first Show of a top-level QMainWindow gives the start-up time and its first Paint the painting
 * time; settling follows at once or when the status bar says the config was read. After a short
 * delay the probe reports memory and window size, samples an optional idle span, then quits. The
 * flags in the filter object make each stage run once.
 */
#include "bench/probe.h"

#include "compat/qtcompat.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// Lets the window paint once more before memory is read.
constexpr int settleMs = 100;

double nowRealtimeS()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Seconds since this process was started.
double secondsSinceStart()
{
    // An empty variable counts as unset and falls through to the kernel's start time.
    if (const char *t0 = std::getenv("TAVRIX_BENCH_T0"); t0 && *t0)
        return nowRealtimeS() - std::strtod(t0, nullptr);
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Field 22 (starttime), counted after the command name in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The split starts at field 3, so field 22 sits at index 19 and at least 20 entries are
    // needed.
    if (fields.size() < 20)
        return -1;
    // starttime counts clock ticks since boot: at 100 ticks per second, 12345 becomes 123.45 s.
    // The clock read below must therefore count from boot too, suspended time included.
    const double startS = fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9 - startS;
}

// Takes the name with its colon, as lines match by prefix: "VmRSS:    5120 kB" gives 5120. Returns
// -1 when the file cannot be opened or no line matches.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).simplified().split(' ').value(0).toLong();
    }
    return -1;
}

void report(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

// Closing the window and its reader, and what comes after, is then up to
// the program.
void quit()
{
    std::printf("quit_s %.6f\n", nowRealtimeS());
    std::fflush(stdout);
    QtCompat::quitWithoutClosingWindows();
}

// Running totals for the whole process, so only the difference between two samples means anything.
struct Usage {
    double cpuS;
    long switches;
};

Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &tv) {
        return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

class Probe : public QObject
{
public:
    // Parented to qApp, which owns the probe; the application object must already exist.
    explicit Probe(bool waitForRead) : QObject(qApp), readAwaited(waitForRead) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The first paint of the shown window: reported once the whole
        // window has been painted, back in the event loop.
        if (seen && !painted && event->type() == QEvent::Paint && watched == shownWindow) {
            painted = true;
            QMetaObject::invokeMethod(
                this, [] { report("painted_ms", 1000.0 * secondsSinceStart()); },
                Qt::QueuedConnection);
            return false;
        }
        if (seen || event->type() != QEvent::Show)
            return false;
        auto *window = qobject_cast<QMainWindow *>(watched);
        // A QMainWindow embedded in another widget also gets Show events but is not a window of
        // its own.
        if (!window || !window->isWindow())
            return false;
        seen = true;
        shownWindow = window;
        report("startup_ms", 1000.0 * secondsSinceStart());
        QStatusBar *bar = readAwaited ? window->findChild<QStatusBar *>() : nullptr;
        if (!bar) {
            settle();
            return false;
        }
        // The message may already stand when the window is shown, and no change signal would then
        // follow.
        if (bar->currentMessage() == QLatin1String("Config read")) {
            settle();
            return false;
        }
        // The message can come again while the settling timer runs; the flag stops a second round
        // of reports and a second quit.
        connect(bar, &QStatusBar::messageChanged, this, [this](const QString &message) {
            if (!settling && message == QLatin1String("Config read"))
                settle();
        });
        return false;
    }

private:
    void settle()
    {
        // The settings are in the form: what a user waits for at start-up.
        report("read_done_ms", 1000.0 * secondsSinceStart());
        settling = true;
        QTimer::singleShot(settleMs, this, [this] {
            report("peak_rss_kb", double(statusKb("VmHWM:")));
            report("rss_kb", double(statusKb("VmRSS:")));
            report("window_w", shownWindow ? shownWindow->width() : 0);
            report("window_h", shownWindow ? shownWindow->height() : 0);
            const char *idle = std::getenv("TAVRIX_BENCH_IDLE_S");
            const double idleS = idle ? std::strtod(idle, nullptr) : 0.0;
            // Unset, unreadable as a number, zero or negative: no idle measurement.
            if (idleS <= 0) {
                quit();
                return;
            }
            const Usage before = usageNow();
            const double startS = nowRealtimeS();
            // Rates use the measured span, since the timer may fire late. For example, 0.05 s of
            // CPU over 10 s reports 5 ms per second.
            QTimer::singleShot(int(idleS * 1000), this, [before, startS] {
                const Usage after = usageNow();
                const double spanS = nowRealtimeS() - startS;
                report("idle_cpu_ms_per_s", 1000.0 * (after.cpuS - before.cpuS) / spanS);
                report("idle_wakeups_per_s", double(after.switches - before.switches) / spanS);
                quit();
            });
        });
    }

    bool readAwaited;
    QPointer<QMainWindow> shownWindow;
    bool seen = false;
    bool painted = false;
    bool settling = false;
};
} // namespace

void BenchProbe::install(bool waitForRead)
{
    qApp->installEventFilter(new Probe(waitForRead));
}
