// Times the station window against tavrixctl apply, and measures its memory
// after many readers, on the offscreen platform with simulated readers.
//
//   tavrix-bench-station APPLY_REPEATS STATION_REPEATS MEMORY_READERS
//
// Prints "key value" lines:
//   hid.apply_ms, cdc.apply_ms: `apply FILE` on one fresh reader answering in
//     2 ms, from the call to its end (APPLY_REPEATS runs per transport);
//   hid.station_reader_ms, cdc.station_reader_ms: for each of 20 readers
//     (HID and CDC-AT in turns, late-ms=2) plugged in 100 ms apart while the
//     window's station runs, from its plugging in to its row's result
//     (STATION_REPEATS runs, 10 samples per transport each);
//   rss_kb_first, hwm_kb_first, rss_kb_last, hwm_kb_last: VmRSS and VmHWM of
//     the process after the first and after the last of MEMORY_READERS
//     readers, plugged in one after another, each pulled out and put aside
//     once its row has its result (the simulated reader is freed when the
//     station has closed it, as a real one leaves with the device); a negative MEMORY_READERS runs
//     the station's core without the window instead (keys prefixed "bare.").
// Both the station and apply take backups (to a temporary XDG_STATE_HOME).
#include "bench/simapply.h"
#include "ctl/ctl.h"
#include "device/readerdiscovery.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedreaderset.h"
#include "ui/stationwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdlib>
#include <functional>

namespace
{
constexpr int stationReaders = 20;
constexpr int plugGapMs = 100;

using BenchSim::addReader;
using BenchSim::fail;
using BenchSim::report;

QString spec(bool cdc, int number, int lateMs)
{
    return QStringLiteral("%1:2.9m:S%2,late-ms=%3")
        .arg(cdc ? QStringLiteral("cdc") : QStringLiteral("hid"))
        .arg(number, 3, 10, QLatin1Char('0'))
        .arg(lateMs);
}

void runUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 120000)
            fail(QStringLiteral("gave up waiting"));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

void applyOnce(bool cdc, const QString &file)
{
    report(cdc ? "cdc.apply_ms" : "hid.apply_ms", BenchSim::applyMs(spec(cdc, 0, 2), file, {}));
}

void stationOnce(const QString &file, const QString &reportPath)
{
    SimulatedReaderSet set;
    StationWindow window(set.hidAccess(), set.serialPortProvider(), set.discovery());
    window.setReportPath(reportPath);
    if (!window.setSettingsFile(file))
        fail(QStringLiteral("cannot read %1").arg(file));
    window.show();
    window.setRunning(true);
    QElapsedTimer clock;
    clock.start();
    QHash<QString, qint64> pluggedAt;
    int plugged = 0;
    int finished = 0;
    ProvisioningStation *station = window.provisioning();
    QObject::connect(
        station, &ProvisioningStation::finished, [&](int reader, const QJsonObject &result) {
            const double ms =
                double(clock.nsecsElapsed() - pluggedAt.value(station->label(reader))) / 1e6;
            if (result.value(QLatin1String("result")).toString() != QLatin1String("ok"))
                fail(QStringLiteral("%1 failed").arg(station->label(reader)));
            report(result.value(QLatin1String("transport")).toString() == QLatin1String("hid")
                       ? "hid.station_reader_ms"
                       : "cdc.station_reader_ms",
                   ms);
            ++finished;
        });
    QTimer plugIn;
    const auto plugNext = [&] {
        if (plugged == stationReaders)
            return;
        addReader(set, spec(plugged % 2, plugged, 2));
        pluggedAt.insert(QStringLiteral("S%1").arg(plugged, 3, 10, QLatin1Char('0')),
                         clock.nsecsElapsed());
        ++plugged;
    };
    QObject::connect(&plugIn, &QTimer::timeout, plugNext);
    plugIn.setTimerType(Qt::PreciseTimer);
    plugIn.start(plugGapMs);
    plugNext();
    runUntil([&] { return finished == stationReaders; });
}

// VmRSS and VmHWM of this process, in KiB.
QPair<double, double> memory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0;
    double hwm = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.value(0) == "VmRSS:")
                rss = parts.value(1).toDouble();
            else if (parts.value(0) == "VmHWM:")
                hwm = parts.value(1).toDouble();
        }
    }
    return {rss, hwm};
}

void memoryRun(const QString &file, const QString &reportPath, int readers, bool bare)
{
    SimulatedReaderSet set;
    StationWindow window(set.hidAccess(), set.serialPortProvider(), set.discovery());
    window.setReportPath(reportPath);
    if (!window.setSettingsFile(file))
        fail(QStringLiteral("cannot read %1").arg(file));
    // Bare: the station's core alone on the same readers, for what the
    // simulated readers and the core keep.
    ProvisioningStation core(set.hidAccess(), set.serialPortProvider());
    ProvisioningStation *station = &core;
    if (bare) {
        core.setRequest(window.provisioning()->request());
        QObject::connect(set.discovery(), &ReaderDiscovery::readersChanged, &core,
                         &ProvisioningStation::rescan);
        core.start();
    } else {
        window.show();
        window.setRunning(true);
        station = window.provisioning();
    }
    int finished = 0;
    QObject::connect(station, &ProvisioningStation::finished,
                     [&](int, const QJsonObject &) { ++finished; });
    for (int i = 0; i < readers; ++i) {
        const bool cdc = i % 2;
        addReader(set, spec(cdc, i, 0));
        runUntil([&] { return finished == i + 1; });
        // Its row painted, then the reader pulled out and put aside: the
        // simulated reader (a device, not the program) is freed once the
        // station has closed it.
        QCoreApplication::processEvents();
        if (cdc)
            set.removeReader(set.atReaders().last());
        else
            set.removeReader(set.hidReaders().last());
        station->rescan();
        QCoreApplication::processEvents();
        if (i == 0 || i == readers - 1) {
            const QPair<double, double> now = memory();
            const QByteArray prefix = bare ? "bare." : "";
            report(prefix + (i == 0 ? "rss_kb_first" : "rss_kb_last"), now.first);
            report(prefix + (i == 0 ? "hwm_kb_first" : "hwm_kb_last"), now.second);
        }
    }
    if (!bare && window.table()->rowCount() != readers)
        fail(QStringLiteral("%1 rows for %2 readers").arg(window.table()->rowCount()).arg(readers));
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
    QApplication app(argc, argv);
    if (argc != 4)
        fail(QStringLiteral("usage: tavrix-bench-station APPLY_REPEATS STATION_REPEATS "
                            "MEMORY_READERS"));
    const int applyRepeats = std::atoi(argv[1]);
    const int stationRepeats = std::atoi(argv[2]);
    const int memoryReaders = std::atoi(argv[3]);
    const QString file = dir.filePath(QStringLiteral("apply.json"));
    BenchSim::writeSettingsFile(file);
    // In turns, so that a slow spell of the machine hits both.
    for (int i = 0; i < std::max(applyRepeats, stationRepeats); ++i) {
        if (i < applyRepeats) {
            applyOnce(false, file);
            applyOnce(true, file);
        }
        if (i < stationRepeats)
            stationOnce(file, dir.filePath(QStringLiteral("station-%1.jsonl").arg(i)));
    }
    if (memoryReaders != 0)
        memoryRun(file, dir.filePath(QStringLiteral("memory.jsonl")), std::abs(memoryReaders),
                  memoryReaders < 0);
    return 0;
}
