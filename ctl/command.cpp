/*
 * Takes a command from its parsed command line to its exit code. Options are read into request,
 * choice and waitMs, then the command's words are read, then the pointers to the readers' access
 * are set; execute() runs only if all of that succeeded. The pointers may lead to objects lent by
 * CtlSystem, to simulated ones or to ones this object owns, and the code after that does not tell
 * them apart. chooseReaders() repeats the listing during --wait, and stopSignal, set through
 * onInterruption(), ends it early.
 */
#include "ctl/command.h"

#include "ctl/commandline.h"
#include "ctl/output.h"
#include "ctl/registry.h"
#include "device/hidapiaccess.h"
#include "device/readerdiscovery.h"
#include "device/readerlisting.h"
#include "device/serialportprovider.h"
#include "launch/readeroptions.h"
#include "sim/simulatedreaderset.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace
{
// The longest --wait and --timeout: a day.
constexpr double mostSeconds = 86400;

// A number of seconds from `least` to a day, as milliseconds.
bool readSeconds(const QString &text, double least, int *ms)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < least || value > mostSeconds)
        return false;
    *ms = int(value * 1000);
    return true;
}

// A number that is too large rather than no number at all.
bool aboveMostSeconds(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > mostSeconds;
}
} // namespace

// The info is held by reference and must outlive the command, as the static info of a command
// class does; system is copied.
Command::Command(const CommandInfo &info, CtlOutput &output, const CtlSystem &system)
    : output(output), out(output.out()), system(system), commandInfo(info)
{
}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// forward declares SimulatedReaderSet, HidapiAccess and SystemSerialPortProvider.
Command::~Command() = default;

int Command::run(CommandLine &line, const QStringList &arguments)
{
    QString error;
    // The order matters: readArguments() finds the options already in request, as export needs
    // when it checks its target with withKeys. The first failure skips the rest, so a bad word is
    // told before any access is set up.
    if (!readOptions(line, &error) || !readArguments(arguments, &request, &error) ||
        !reachReaders(line, &error))
        return output.stop(ExitUsage, error);
    return execute();
}

bool Command::readArguments(const QStringList &arguments, JobRequest *, QString *error)
{
    return expectArguments(arguments, 0, QLatin1String(commandInfo.name), error);
}

bool Command::readCommandOptions(const CommandLine &, QString *)
{
    return true;
}

bool Command::takesOption(const QString &option) const
{
    return commandTakes(commandInfo, option);
}

bool Command::checkChoice(QString *error) const
{
    if (choice.all && (!choice.serials.isEmpty() || !choice.port.isEmpty())) {
        *error = QStringLiteral("--all chooses every reader; it goes with neither --serial nor "
                                "--port.");
        return false;
    }
    if (choice.all && !choice.places.isEmpty()) {
        *error = QStringLiteral("--all chooses every reader; it does not go with --path.");
        return false;
    }
    return true;
}

bool Command::expectArguments(const QStringList &arguments, int expected, const QString &form,
                              QString *error)
{
    if (arguments.size() == expected)
        return true;
    *error = QStringLiteral("Usage: tavrixctl %1").arg(form);
    return false;
}

// The options in the order they are checked: the first mistake is the one
// told.
bool Command::readOptions(CommandLine &line, QString *error)
{
    if (!placeOption(line, "exit-code", error))
        return false;
    request.withKeys = line.isSet(QStringLiteral("with-keys"));
    request.backup = !line.isSet(QStringLiteral("no-backup"));
    request.skipUnsupported = line.isSet(QStringLiteral("skip-unsupported"));
    request.forceUnknownFirmware = line.isSet(QStringLiteral("force-unknown-firmware"));
    request.deadlineMs = system.readerDeadlineMs;
    request.hidReplyMs = system.hidReplyMs;
    request.atReplyMs = system.atReplyMs;
    choice.serials = line.values(QStringLiteral("serial"));
    choice.places = line.values(QStringLiteral("path"));
    choice.all = line.isSet(QStringLiteral("all"));
    waitGiven = line.isSet(QStringLiteral("wait"));
    // Zero is allowed: chooseReaders() then lists once and does not wait. waitGiven still tells
    // "--wait 0" from no --wait.
    if (waitGiven && !readSeconds(line.value(QStringLiteral("wait")), 0, &waitMs)) {
        *error = QStringLiteral("--wait takes a number of seconds, not \"%1\".")
                     .arg(line.value(QStringLiteral("wait")));
        return false;
    }
    // Placement is checked before the value: a command that does not take --keep-backups reports
    // that, even when the number is bad too.
    if (!placeOption(line, "count", error) || !placeOption(line, "report", error) ||
        !placeOption(line, "keys-from", error) || !placeOption(line, "keep-backups", error) ||
        !readCommandOptions(line, error))
        return false;
    if (line.isSet(QStringLiteral("keep-backups"))) {
        bool ok = false;
        request.keepBackups = line.value(QStringLiteral("keep-backups")).toInt(&ok);
        if (!ok || request.keepBackups < 1) {
            *error = QStringLiteral("--keep-backups takes a number of backups above 0, not "
                                    "\"%1\".")
                         .arg(line.value(QStringLiteral("keep-backups")));
            return false;
        }
    }
    const QString timeout = line.value(QStringLiteral("timeout"));
    // readSeconds() would refuse 90000 as well, but the message below would then ask for a number
    // above 0, which it is.
    if (line.isSet(QStringLiteral("timeout")) && aboveMostSeconds(timeout)) {
        *error = QStringLiteral("--timeout takes at most 86400 seconds (a day), not \"%1\".")
                     .arg(timeout);
        return false;
    }
    // 0.001 seconds gives 1 ms, the shortest deadline; the second test keeps out a product cut
    // down to 0. Without --timeout the deadline stays the one from system.
    if (line.isSet(QStringLiteral("timeout")) &&
        (!readSeconds(timeout, 0.001, &request.deadlineMs) || request.deadlineMs < 1)) {
        *error =
            QStringLiteral("--timeout takes a number of seconds above 0, not \"%1\".").arg(timeout);
        return false;
    }
    if (!line.readReaderOptions(error))
        return false;
    if (line.readers().hasPort()) {
        choice.port = line.readers().portName();
        if (!portReaderId(choice.port)) {
            *error = QStringLiteral("\"%1\" is no port name.").arg(choice.port);
            return false;
        }
    }
    // Comes last because it compares choice.port, filled in just above, with the other ways to
    // choose.
    return checkChoice(error);
}

bool Command::placeOption(const CommandLine &line, const char *option, QString *error) const
{
    const QString name = QLatin1String(option);
    if (!line.isSet(name) || takesOption(name))
        return true;
    *error = QStringLiteral("--%1 goes with %2 only.")
                 .arg(name, commandsTaking(name).join(QStringLiteral(" and ")));
    return false;
}

bool Command::reachReaders(const CommandLine &line, QString *error)
{
    hidAccess = system.hidAccess;
    ports = system.portProvider;
    discovery = system.discovery;
    const QList<SimReaderSpec> &simulated = line.readers().simulatedReaders();
    // Simulated readers replace all three pointers, even those CtlSystem supplied, so real and
    // simulated readers are not mixed.
    if (!simulated.isEmpty()) {
        simulation = std::make_unique<SimulatedReaderSet>();
        for (const SimReaderSpec &spec : simulated) {
            if (!simulation->addReader(spec, error))
                return false;
        }
        hidAccess = simulation->hidAccess();
        ports = simulation->serialPortProvider();
        discovery = simulation->discovery();
    }
    // Only a pointer that is still null gets an object of its own. A null discovery is left alone
    // here, since readerDiscovery() makes one when it is asked for.
    if (!hidAccess) {
        hidapi = std::make_unique<HidapiAccess>();
        hidAccess = hidapi.get();
    }
    if (!ports) {
        systemPorts = std::make_unique<SystemSerialPortProvider>();
        ports = systemPorts.get();
    }
    return true;
}

QList<ListedReader> Command::listInterfaces() const
{
    return listedInterfaces(listReaderInterfaces(hidAccess, ports));
}

ReaderDiscovery *Command::readerDiscovery()
{
    // Made on the first call and reused after that. It is built from hidAccess and ports, so
    // reachReaders() must have run before.
    if (!discovery) {
        systemDiscovery = createReaderDiscovery(hidAccess, ports);
        discovery = systemDiscovery.get();
    }
    return discovery;
}

ReaderSelection Command::chooseReaders()
{
    // --wait learns of readers coming and going from the discovery. It is
    // there before the first listing, so no reader plugged in between the
    // two goes unnoticed.
    if (waitMs > 0)
        readerDiscovery();
    // The loop is also the context of the connections below, so they end with it when this method
    // returns.
    QEventLoop pause;
    // An interruption ends the waiting.
    onInterruption(&pause, [&pause] { pause.quit(); });
    // While --wait waits, the listing is looked at again whenever the
    // discovery says that readers came or went, and when the time is up.
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire some percent early, which would cost another listing and another
    // short pause.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &pause, &QEventLoop::quit);
    if (discovery)
        QObject::connect(discovery, &ReaderDiscovery::readersChanged, &pause, &QEventLoop::quit);
    ReaderSelection selection;
    QElapsedTimer waited;
    waited.start();
    for (bool told = false;; told = true) {
        selection = selectReaders(listInterfaces(), choice);
        // quit() only ends one pause; this test decides whether the waiting ends. Without
        // stopSignal in it, an interruption would lead straight into the next pause. With waitMs 0
        // the time is already up after the first listing.
        if (selection.problem.isEmpty() || selection.final || waited.elapsed() >= waitMs ||
            stopSignal)
            break;
        if (!told)
            output.progressLine(QStringLiteral("waiting for the reader"));
        // With waitMs 5000 and 1200 ms gone, the timer runs for 3800 ms. Time can run out between
        // the test above and this line, so the interval is held to at least 1.
        deadline.start(int(std::max<qint64>(1, waitMs - waited.elapsed())));
        pause.exec();
    }
    deadline.stop();
    // Not needed any more: where it lists once a second, it would go on
    // listing while the readers work.
    if (systemDiscovery) {
        // Cleared before the object goes, so no dangling pointer stays behind; a later
        // readerDiscovery() makes a new one. A discovery that is lent or simulated is kept.
        discovery = nullptr;
        systemDiscovery.reset();
    }
    return selection;
}

void Command::onInterruption(QObject *context, const std::function<void()> &stopReaders,
                             const std::function<void()> &endReaders)
{
    if (!system.interruption)
        return;
    QObject::connect(system.interruption, &CtlInterruption::requested, context,
                     [this, stopReaders, endReaders](int signalNumber) {
                         // The count lives in the command, not in the connection: a request that
                         // came during chooseReaders() makes the next one the second, even for a
                         // handler connected later. Two contexts alive at once would count a
                         // single request twice.
                         if (stopSignal == 0) {
                             stopSignal = signalNumber;
                             output.note(
                                 QStringLiteral("interrupted; readers whose write has begun "
                                                "finish it"));
                             stopReaders();
                             return;
                         }
                         // Without endReaders a second request changes nothing, and stoppedNow
                         // stays false.
                         if (stoppedNow || !endReaders)
                             return;
                         stoppedNow = true;
                         output.note(QStringLiteral("interrupted again; every reader stops now"));
                         endReaders();
                     });
}
