/*
 * Helpers for bench drivers that run simulated readers. Failures end the process at once, so
 * callers need no error handling, and a timing is returned only for an apply that succeeded.
 */
#include "bench/simapply.h"

#include "ctl/ctl.h"
#include "sim/simulatedreaderset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

namespace BenchSim
{
void fail(const QString &what)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(what));
    std::exit(1);
}

void report(const QByteArray &key, double value)
{
    std::printf("%s %.3f\n", key.constData(), value);
    std::fflush(stdout);
}

void addReader(SimulatedReaderSet &set, const QString &text)
{
    SimReaderSpec parsed;
    QString error;
    // The spec is added only if it parsed; whichever step fails leaves its reason in error.
    if (!SimulatedReaderSet::parseSpec(text, &parsed, &error) || !set.addReader(parsed, &error))
        fail(error);
}

void writeSettingsFile(const QString &path)
{
    QFile settings(path);
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write(R"({"format": "tavrix-reader-settings", "formatVersion": 1,
            "settings": {"led": false, "buzzer": false, "scanIntervalMs": 500,
            "scanMode": "manual"}})") < 0)
        fail(QStringLiteral("cannot write %1").arg(path));
}

// Builds a new reader set for each call, so no earlier apply has touched the reader. The clock
// starts after this setup and stops before the exit code is checked, leaving only runCtl in the
// time. Its standard output is dropped; its error text goes into the failure message.
double applyMs(const QString &readerText, const QString &file, const QStringList &extra)
{
    SimulatedReaderSet set;
    addReader(set, readerText);
    CtlSystem system;
    system.hidAccess = set.hidAccess();
    system.portProvider = set.serialPortProvider();
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    QElapsedTimer clock;
    clock.start();
    const int code =
        runCtl(QStringList{QStringLiteral("apply"), file} + extra, outStream, errStream, system);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (code != 0)
        fail(QStringLiteral("apply ended with %1: %2").arg(code).arg(err));
    return ms;
}
} // namespace BenchSim
