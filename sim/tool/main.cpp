// tavrix-sim: serves one simulated CDC-AT reader on a pseudo-terminal.

#include "sim/simfaults.h"
#include "sim/simulatedatreader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace
{
// Keeps a frame on one log line: an ATH ending in a carriage return shows as ATH\r, and the byte
// 0xE9 as \xe9. A backslash in the data is not escaped, so the text is for reading and cannot be
// turned back into bytes for certain.
QByteArray printable(const QByteArray &bytes)
{
    QByteArray text;
    for (const char c : bytes) {
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (quint8(c) < 0x20 || quint8(c) >= 0x7F)
            text += "\\x" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
        else
            text += c;
    }
    return text;
}
} // namespace

int main(int argc, char *argv[])
{
    // SIGINT and SIGTERM are blocked before any thread exists and arrive as
    // readable data on a descriptor, so the event loop ends the program
    // cleanly.
    sigset_t stopSignals;
    // The same set goes to signalfd() below. Without the block, a signal would take its default
    // action and end the process before the event loop could.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    // Made after the mask is set, since a new thread inherits the mask of the thread that starts
    // it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrix-sim"));

    QCommandLineParser parser;
    QString description = QStringLiteral(
        "Serves a simulated TAVRIX reader (CDC-AT, 115200 baud) on a pseudo-terminal.\n"
        "Prints the terminal's path as the first line of standard output, logs every\n"
        "frame received and every answer sent to standard error, and runs until\n"
        "interrupted (SIGINT or SIGTERM).\n\nFault forms for --fault (repeatable):\n");
    const QStringList forms = SimFaults::formHelp(ReaderTransport::CdcAt);
    for (const QString &form : forms)
        description += QStringLiteral("  ") + form + QLatin1Char('\n');
    description += QStringLiteral(
        "A command counts every frame, including the ATH sent right after opening.\nCMD is a "
        "command text without AT, e.g. +K?.\nWith plug-ms=N the terminal is opened N ms after "
        "start and its path printed then;\nwith unplug-ms=N it is closed N ms after start. After "
        "an unplug the program\nruns on until interrupted.");
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    // Takes a value, so the parser's own addVersionOption(), which claims the same name, cannot be
    // used beside it.
    const QCommandLineOption versionOption(
        QStringLiteral("version"),
        QStringLiteral("Firmware version text the reader reports, e.g. 2.9m (required)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption serialOption(QStringLiteral("serial"),
                                          QStringLiteral("Serial number (default SIM00001)."),
                                          QStringLiteral("S"), QStringLiteral("SIM00001"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Misbehave as FORM says (see above)."),
                                         QStringLiteral("FORM"));
    const QCommandLineOption scanOption(
        QStringLiteral("scan-every"),
        QStringLiteral("Report a card number every SECONDS (may be fractional)."),
        QStringLiteral("SECONDS"));
    parser.addOptions({versionOption, serialOption, faultOption, scanOption});
    // Ends the process itself on --help or an unknown option, so the code below runs only with
    // options the parser knows.
    parser.process(app);

    // Bad arguments, and a state file that is refused, end with code 2; a terminal or signal
    // descriptor that cannot be opened ends with 1.
    const auto usageError = [](const QString &text) {
        std::fprintf(stderr, "tavrix-sim: %s\n", qPrintable(text));
        return 2;
    };
    if (!parser.isSet(versionOption) || parser.value(versionOption).isEmpty())
        return usageError(QStringLiteral("--version is required (try --help)"));
    SimFaults faults;
    const QStringList faultForms = parser.values(faultOption);
    for (const QString &form : faultForms) {
        QString error;
        if (!faults.apply(form, ReaderTransport::CdcAt, &error))
            return usageError(error);
    }
    int scanMs = 0;
    if (parser.isSet(scanOption)) {
        bool ok = false;
        const double seconds = parser.value(scanOption).toDouble(&ok);
        // The upper limit keeps the product below in range: 86400 seconds are 86400000 ms, which
        // fits an int.
        if (!ok || seconds <= 0 || seconds > 86400)
            return usageError(QStringLiteral("--scan-every takes a number of seconds above 0"));
        // 0.25 gives 250 ms. 0.0001 rounds to 0 and is raised to 1, because 0 is what a missing
        // option leaves.
        scanMs = qMax(1, qRound(seconds * 1000));
    }

    // plug-ms: the terminal appears later, as a reader plugged in then.
    SimulatedAtReader reader(parser.value(versionOption), parser.value(serialOption), nullptr,
                             faults.plugMs < 0);
    // With plug-ms no terminal was asked for yet, so not serving is no error then.
    if (faults.plugMs < 0 && !reader.isServing()) {
        std::fprintf(stderr, "tavrix-sim: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    reader.faults() = faults;
    if (!faults.stateFile.isEmpty()) {
        QString error;
        if (!reader.model().keepStateIn(faults.stateFile, &error))
            return usageError(error);
    }

    // Nonblocking, because the handler reads until nothing is left; a blocking read would hang
    // there.
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::perror("tavrix-sim: signalfd");
        return 1;
    }
    QSocketNotifier signalNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [signalFd] {
        signalfd_siginfo info;
        // Signals left unread would keep the descriptor readable and activate the notifier again.
        while (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
        }
        QCoreApplication::quit();
    });

    QObject::connect(&reader, &SimulatedAtReader::frameReceived, &app, [](const QByteArray &frame) {
        std::fprintf(stderr, "<- %s\n", printable(frame).constData());
    });
    QObject::connect(&reader, &SimulatedAtReader::dataSent, &app, [](const QByteArray &bytes) {
        std::fprintf(stderr, "-> %s\n", printable(bytes).constData());
    });
    QObject::connect(&reader, &SimulatedAtReader::upgradeModeEntered, &app,
                     [] { std::fprintf(stderr, "-- upgrade mode: silent from now on\n"); });
    QObject::connect(&reader, &SimulatedAtReader::unplugged, &app,
                     [] { std::fprintf(stderr, "-- unplugged\n"); });

    // Runs once the terminal is open, either right away or from the plug-ms timer. The path is
    // flushed at once because standard output is fully buffered when it is a pipe, and a script
    // waiting for the line would not see it. The log goes to standard error to keep the two apart.
    const auto serving = [&reader, scanMs] {
        std::printf("%s\n", qPrintable(reader.portName()));
        std::fflush(stdout);
        std::fprintf(stderr, "-- serving %s, version %s, serial %s\n",
                     qPrintable(reader.portName()), qPrintable(reader.model().versionText()),
                     qPrintable(reader.serialNumber()));
        reader.setScanInterval(scanMs);
    };
    if (faults.plugMs < 0) {
        serving();
    } else {
        std::fprintf(stderr, "-- not plugged in for %d ms\n", faults.plugMs);
        QTimer::singleShot(faults.plugMs, Qt::PreciseTimer, &reader, [&reader, serving] {
            if (reader.plugIn()) {
                serving();
                return;
            }
            std::fprintf(stderr, "tavrix-sim: %s\n", qPrintable(reader.errorString()));
            // The event loop is running by now, so the failure has to travel through exec() to
            // become the exit code.
            QCoreApplication::exit(1);
        });
    }
    // Counted from here, not from the plugging in, as both timers are armed before the loop
    // starts.
    if (faults.unplugMs >= 0)
        QTimer::singleShot(faults.unplugMs, Qt::PreciseTimer, &reader,
                           [&reader] { reader.unplug(); });

    // Gives 0 after a stop signal and 1 when the late plug-in failed.
    const int code = app.exec();
    std::fprintf(stderr, "-- stopped\n");
    // Disabled before the close, so that Qt does not go on watching a closed descriptor.
    signalNotifier.setEnabled(false);
    ::close(signalFd);
    return code;
}
