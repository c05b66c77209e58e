#pragma once

// tavrixctl: reads and changes reader settings from the command line, on one
// reader or many at once. main() only hands over its arguments and streams.

#include <QString>
#include <QStringList>

class HidAccess;
class QTextStream;
class SerialPortProvider;

enum CtlExitCode {
    ExitDone = 0,
    // At least one reader failed.
    ExitReaderFailed = 1,
    // A usage or file error: no reader was touched.
    ExitUsage = 2,
    // No matching reader, or one could not be opened.
    ExitNoReader = 3,
};

// How the tool reaches readers and people. Null seams mean the system's
// (hidapi, the serial ports); --simulate replaces either.
struct CtlSystem {
    HidAccess *hidAccess = nullptr;
    SerialPortProvider *portProvider = nullptr;
    // Progress lines on err, for a person at a terminal.
    bool progress = false;
    // How long one reader may take for everything.
    int readerDeadlineMs = 30000;
    // Between two listings while --wait waits for a reader.
    int waitPollMs = 250;
};

// Runs one command line (without the program name) and returns the exit
// code. Needs a QCoreApplication; runs its own event loop until every reader
// is done.
int runCtl(const QStringList &arguments, QTextStream &out, QTextStream &err,
           const CtlSystem &system = CtlSystem());

QString ctlHelpText();
