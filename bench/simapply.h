#pragma once

// What the watch and station drivers share: simulated readers, the settings
// file both apply, and tavrixctl apply on one fresh reader as the reference.

#include <QByteArray>
#include <QString>
#include <QStringList>

class SimulatedReaderSet;

namespace BenchSim
{
// Ends the driver with the reason on standard error, named after it.
[[noreturn]] void fail(const QString &what);
// One "key value" line on standard output.
void report(const QByteArray &key, double value);
// Adds the reader of a --simulate text, or ends the driver.
void addReader(SimulatedReaderSet &set, const QString &text);
// Writes a settings file that changes the simulated readers' defaults, so
// every reader is written.
void writeSettingsFile(const QString &path);
// tavrixctl apply FILE (and the extra arguments) on one fresh reader of the
// --simulate text, in this process: its time in ms; ends the driver when
// apply fails.
double applyMs(const QString &readerText, const QString &file, const QStringList &extra);
} // namespace BenchSim
