#pragma once

// tavrixctl: reads and changes reader settings from the command line, on one
// reader or many at once. main() only hands over its arguments and streams.

#include <QObject>
#include <QString>
#include <QStringList>

class HidAccess;
class QTextStream;
class ReaderDiscovery;
class SerialPortProvider;

enum CtlExitCode {
    ExitDone = 0,
    // At least one reader failed.
    ExitReaderFailed = 1,
    // A usage or file error: no reader was touched.
    ExitUsage = 2,
    // No reader was used at all: none matched, or the one chosen could not
    // be opened.
    ExitNoReader = 3,
    // diff --exit-code: a reader's settings differ from the file's.
    ExitDiffers = 4,
};

// Stop requests from outside the run; the program turns SIGINT, SIGTERM and
// SIGHUP into requested() through its event loop.
class CtlInterruption : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // The number of the signal that asked; the exit code is 128 plus it.
    void requested(int signalNumber);
};

// How the tool reaches readers and people. Null seams mean the system's
// (hidapi, the serial ports, udev or else listing once a second); --simulate
// replaces them.
struct CtlSystem {
    HidAccess *hidAccess = nullptr;
    SerialPortProvider *portProvider = nullptr;
    // Tells --wait when readers come; made only when it waits.
    ReaderDiscovery *discovery = nullptr;
    // Progress lines on err, for a person at a terminal.
    bool progress = false;
    // How long one reader may take for everything.
    int readerDeadlineMs = 30000;
    // How long a reader may take to answer a command, over HID and over
    // CDC-AT; 0: the reader's own figure.
    int hidReplyMs = 0;
    int atReplyMs = 0;
    // Where stop requests come from; none when null.
    CtlInterruption *interruption = nullptr;
};

// Runs one command line (without the program name) and returns the exit
// code. Needs a QCoreApplication; runs its own event loop until every reader
// is done.
int runCtl(const QStringList &arguments, QTextStream &out, QTextStream &err,
           const CtlSystem &system = CtlSystem());

QString ctlHelpText();
// The help of one command; empty for a name that is no command.
QString ctlVerbHelpText(const QString &verb);
