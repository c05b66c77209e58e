// Times tavrixctl watch against tavrixctl apply, in process, on simulated
// readers that answer in 2 ms like real ones.
//
//   tavrix-bench-watch APPLY_REPEATS WATCH_REPEATS
//
// Prints "key value" lines:
//   hid.apply_ms, cdc.apply_ms: `apply FILE` on one reader, from the call to
//     its end (APPLY_REPEATS runs per transport);
//   hid.watch_reader_ms, cdc.watch_reader_ms: for each of 20 readers (HID and
//     CDC-AT in turns) plugged in 100 ms apart, from its plugging in to its
//     line on standard output (WATCH_REPEATS runs, 10 samples per transport
//     each);
//   watch_total_ms: the whole watch of the 20 readers.
// Readers are listed again when the simulated set's discovery tells of a
// reader plugged in. TAVRIX_BENCH_ONLY=hid or
// cdc plugs in readers of that transport alone. Each run writes to fresh
// readers, without backups.
#include "bench/simapply.h"
#include "ctl/ctl.h"
#include "sim/simulatedreaderset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdlib>

namespace
{
constexpr int readers = 20;
constexpr int plugGapMs = 100;

using BenchSim::addReader;
using BenchSim::fail;
using BenchSim::report;

// Standard output that notes when each line arrives.
class StampedLines : public QIODevice
{
public:
    explicit StampedLines(const QElapsedTimer &clock) : clock(clock) { open(QIODevice::WriteOnly); }
    QList<QPair<qint64, QByteArray>> lines;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        pending.append(data, int(length));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            lines.append({clock.nsecsElapsed(), pending.left(end)});
            pending.remove(0, end + 1);
        }
        return length;
    }

private:
    const QElapsedTimer &clock;
    QByteArray pending;
};

QString spec(ReaderTransport transport, int number)
{
    return QStringLiteral("%1:2.9m:B%2,late-ms=2")
        .arg(transport == ReaderTransport::Hid ? QStringLiteral("hid") : QStringLiteral("cdc"))
        .arg(number, 3, 10, QLatin1Char('0'));
}

void applyOnce(ReaderTransport transport, const QString &file)
{
    report(transport == ReaderTransport::Hid ? "hid.apply_ms" : "cdc.apply_ms",
           BenchSim::applyMs(spec(transport, 0), file, {QStringLiteral("--no-backup")}));
}

void watchOnce(const QString &file)
{
    SimulatedReaderSet set;
    QElapsedTimer clock;
    clock.start();
    QHash<QString, qint64> pluggedAt;
    int plugged = 0;
    QTimer plugIn;
    const auto plugNext = [&] {
        if (plugged == readers)
            return;
        const QByteArray only = qgetenv("TAVRIX_BENCH_ONLY");
        const ReaderTransport transport = only == "cdc" || (only != "hid" && plugged % 2)
                                              ? ReaderTransport::CdcAt
                                              : ReaderTransport::Hid;
        addReader(set, spec(transport, plugged));
        pluggedAt.insert(QStringLiteral("B%1").arg(plugged, 3, 10, QLatin1Char('0')),
                         clock.nsecsElapsed());
        ++plugged;
    };
    QObject::connect(&plugIn, &QTimer::timeout, plugNext);
    plugIn.setTimerType(Qt::PreciseTimer);
    plugIn.start(plugGapMs);
    plugNext();

    CtlSystem system;
    system.hidAccess = set.hidAccess();
    system.portProvider = set.serialPortProvider();
    system.discovery = set.discovery();
    StampedLines lines(clock);
    QTextStream outStream(&lines);
    QString err;
    QTextStream errStream(&err);
    const int code = runCtl(
        {"watch", "apply", file, "--count", QString::number(readers), "--json", "--no-backup"},
        outStream, errStream, system);
    const double total = double(clock.nsecsElapsed()) / 1e6;
    if (code != 0 || lines.lines.size() != readers)
        fail(QStringLiteral("watch ended with %1 after %2 readers: %3")
                 .arg(code)
                 .arg(lines.lines.size())
                 .arg(err));
    for (const auto &line : qAsConst(lines.lines)) {
        const QJsonObject result = QJsonDocument::fromJson(line.second).object();
        const QString serial = result.value(QLatin1String("serial")).toString();
        if (result.value(QLatin1String("result")).toString() != QLatin1String("ok") ||
            !pluggedAt.contains(serial))
            fail(QStringLiteral("unexpected line: %1").arg(QString::fromUtf8(line.second)));
        const double ms = double(line.first - pluggedAt.value(serial)) / 1e6;
        report(result.value(QLatin1String("transport")).toString() == QLatin1String("hid")
                   ? "hid.watch_reader_ms"
                   : "cdc.watch_reader_ms",
               ms);
    }
    report("watch_total_ms", total);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        fail(QStringLiteral("usage: tavrix-bench-watch APPLY_REPEATS WATCH_REPEATS"));
    const int applyRepeats = std::atoi(argv[1]);
    const int watchRepeats = std::atoi(argv[2]);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("apply.json"));
    BenchSim::writeSettingsFile(file);
    // In turns, so that a slow spell of the machine hits both.
    for (int i = 0; i < std::max(applyRepeats, watchRepeats); ++i) {
        if (i < applyRepeats) {
            applyOnce(ReaderTransport::Hid, file);
            applyOnce(ReaderTransport::CdcAt, file);
        }
        if (i < watchRepeats)
            watchOnce(file);
    }
    return 0;
}
