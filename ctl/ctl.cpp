#include "ctl/ctl.h"

#include "core/fieldvalues.h"
#include "ctl/output.h"
#include "ctl/readerchoice.h"
#include "ctl/text.h"
#include "device/diagnostics.h"
#include "device/hidapiaccess.h"
#include "device/readerdiscovery.h"
#include "device/readerlisting.h"
#include "device/serialportprovider.h"
#include "launch/connectionhint.h"
#include "launch/readeroptions.h"
#include "sim/simulatedreaderset.h"
#include "station/provisioning.h"
#include "station/readerjob.h"
#include "station/readers.h"
#include "station/report.h"
#include "station/resultobject.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace
{
const struct {
    const char *name;
    JobVerb verb;
} verbs[] = {
    {"list", JobVerb::List},   {"show", JobVerb::Show},       {"get", JobVerb::Get},
    {"set", JobVerb::Set},     {"export", JobVerb::Export},   {"diff", JobVerb::Diff},
    {"apply", JobVerb::Apply}, {"upgrade", JobVerb::Upgrade},
};

using Listed = ListedReader;

// Every reader interface, one entry each.
QList<Listed> listedInterfaces(HidAccess *hidAccess, SerialPortProvider *ports)
{
    return listedInterfaces(listReaderInterfaces(hidAccess, ports));
}

class Command
{
public:
    Command(QTextStream &out, QTextStream &err, const CtlSystem &system)
        : out(out), err(err), system(system), output(out, err, system.progress)
    {
    }
    int run(const QStringList &arguments);

private:
    // On the first interruption request: says so and calls stopReaders; a
    // second request ends the program in its handler.
    void onInterruption(QObject *context, const std::function<void()> &stopReaders);
    bool prepare(const QStringList &arguments, QString *error);
    int list(const QList<Listed> &interfaces);
    // watch: every reader attached or plugged in, until a stop request,
    // --count readers or --wait seconds without a new one.
    int watch(HidAccess *hidAccess, SerialPortProvider *ports, ReaderDiscovery *discovery);
    void printText(const QList<const ReaderJob *> &jobs);
    void printJson(const QList<const ReaderJob *> &jobs);

    QTextStream &out;
    QTextStream &err;
    CtlSystem system;
    CtlOutput output;
    bool exitCode = false;
    JobVerb verb = JobVerb::Show;
    JobRequest request;
    ReaderChoice choice;
    int waitMs = 0;
    bool waitGiven = false;
    // watch: its options.
    bool watching = false;
    int count = 0;
    QString reportPath;
    QString file; // export, diff, apply
    // The stop request that came, 0 while none.
    int stopSignal = 0;
    // Readers also reachable over the other transport: which one.
    QHash<const ReaderJob *, QString> alsoOver;
};

bool Command::prepare(const QStringList &positional, QString *error)
{
    const QStringList args = positional.mid(1);
    const auto count = [&](int expected, const char *form) {
        if (args.size() == expected)
            return true;
        *error = QStringLiteral("Usage: tavrixctl %1").arg(QLatin1String(form));
        return false;
    };
    switch (verb) {
    case JobVerb::List:
        return count(0, "list");
    case JobVerb::Show:
        return count(0, "show");
    case JobVerb::Upgrade:
        return count(0, "upgrade --yes");
    case JobVerb::Get:
        if (args.isEmpty()) {
            *error = QStringLiteral("Usage: tavrixctl get FIELD...");
            return false;
        }
        for (const QString &name : args) {
            FileField field;
            if (!fileFieldFromName(name, &field)) {
                *error = QStringLiteral("\"%1\" is no field; the fields are: %2.")
                             .arg(name, fieldNames(~FileFieldMask(0)).join(QStringLiteral(", ")));
                return false;
            }
            if (!request.fields.contains(field))
                request.fields << field;
        }
        return true;
    case JobVerb::Set:
        if (args.isEmpty()) {
            *error = QStringLiteral("Usage: tavrixctl set FIELD=VALUE...");
            return false;
        }
        return parseAssignments(args, &request.document, error);
    case JobVerb::Export:
        if (!count(1, "export FILE"))
            return false;
        file = args.first();
        if (file == QLatin1String("-")) {
            if (output.json()) {
                *error = QStringLiteral("export - writes the file to standard output, which "
                                        "--json needs for itself.");
                return false;
            }
            return true;
        }
        // Found out now rather than after the reader has been read. A FIFO or
        // a device is written into where it is.
        if ((!QFileInfo::exists(file) || QFileInfo(file).isFile()) &&
            !QFileInfo(QFileInfo(file).absolutePath()).isWritable()) {
            output.setFileProblem();
            *error = QStringLiteral("Cannot write \"%1\": its directory is not writable.")
                         .arg(QDir::toNativeSeparators(file));
            return false;
        }
        return true;
    case JobVerb::Diff:
    case JobVerb::Apply: {
        if (!count(1, verb == JobVerb::Diff ? "diff FILE" : "apply FILE"))
            return false;
        file = args.first();
        bool exposed = false;
        if (file == QLatin1String("-")) {
            // Standard input, as export - writes standard output.
            QFile input;
            if (!input.open(stdin, QIODevice::ReadOnly) ||
                !readSettingsDocument(input.readAll(), &request.document, error)) {
                output.setFileProblem();
                if (error->isEmpty())
                    *error = QStringLiteral("Cannot read standard input.");
                return false;
            }
        } else if (!loadSettingsFile(file, &request.document, &exposed, error)) {
            output.setFileProblem();
            return false;
        }
        if (exposed)
            output.message(QStringLiteral("%1 holds card keys and others may read it.")
                               .arg(QDir::toNativeSeparators(file)));
        return true;
    }
    }
    return true;
}

int Command::list(const QList<Listed> &interfaces)
{
    QList<Listed> readers = distinctReaders(interfaces);
    if (!choice.serials.isEmpty()) {
        readers.erase(std::remove_if(readers.begin(), readers.end(),
                                     [&](const Listed &r) {
                                         return !choice.serials.contains(r.id.serialNumber);
                                     }),
                      readers.end());
    }
    if (output.json()) {
        QJsonArray array;
        for (const Listed &reader : qAsConst(readers)) {
            QJsonObject entry;
            entry.insert(QStringLiteral("serial"), reader.id.serialNumber);
            entry.insert(QStringLiteral("transport"), readerTransportName(reader.id.transport));
            entry.insert(QStringLiteral("path"), readerAddress(reader.id));
            if (reader.alsoOver) {
                entry.insert(QStringLiteral("alsoOver"),
                             readerTransportName(reader.alsoOver->transport));
                entry.insert(QStringLiteral("alsoPath"), readerAddress(*reader.alsoOver));
            }
            array << entry;
        }
        QJsonObject root;
        root.insert(QStringLiteral("readers"), array);
        out << jsonText(root);
    } else {
        QList<QStringList> rows;
        for (const Listed &reader : qAsConst(readers))
            rows << QStringList{shownSerial(reader.id), readerTransportName(reader.id.transport),
                                readerAddress(reader.id),
                                reader.alsoOver
                                    ? QStringLiteral("also over %1 at %2")
                                          .arg(readerTransportName(reader.alsoOver->transport),
                                               readerAddress(*reader.alsoOver))
                                    : QString()};
        for (const QString &line : alignedRows(rows))
            out << line << '\n';
        if (readers.isEmpty())
            output.note(choice.serials.isEmpty()
                            ? QStringLiteral("No reader is attached.")
                            : QStringLiteral("No reader with the serial number %1 is "
                                             "attached.")
                                  .arg(choice.serials.join(QStringLiteral(", "))));
    }
    return output.finish(ExitDone);
}

void Command::onInterruption(QObject *context, const std::function<void()> &stopReaders)
{
    if (!system.interruption)
        return;
    QObject::connect(system.interruption, &CtlInterruption::requested, context,
                     [this, stopReaders](int signalNumber) {
                         if (stopSignal != 0)
                             return;
                         stopSignal = signalNumber;
                         output.note(QStringLiteral("interrupted; readers whose write has begun "
                                                    "finish it"));
                         stopReaders();
                     });
}

int Command::watch(HidAccess *hidAccess, SerialPortProvider *ports, ReaderDiscovery *discovery)
{
    JsonLinesReport report;
    QString error;
    if (!reportPath.isEmpty() && !report.open(reportPath, &error)) {
        output.setFileProblem();
        return output.stop(ExitUsage, error);
    }
    ProvisioningStation station(hidAccess, ports);
    station.setRequest(request);
    QEventLoop loop;
    int handled = 0;
    bool failed = false;
    bool quietPassed = false;
    const auto end = [&] {
        const bool enough = count > 0 && handled >= count;
        if ((enough || quietPassed || stopSignal) && station.runningCount() == 0)
            loop.quit();
    };
    // --wait: that long without a new reader, counted again from each one.
    QTimer quietTime;
    quietTime.setSingleShot(true);
    QObject::connect(&quietTime, &QTimer::timeout, &loop, [&] {
        quietPassed = true;
        end();
    });
    QObject::connect(&station, &ProvisioningStation::readerAdded, &loop, [&](int) {
        // --count readers are started and no more.
        if (count > 0 && station.count() >= count)
            station.pause();
        if (waitGiven)
            quietTime.start(waitMs);
    });
    QObject::connect(&station, &ProvisioningStation::progress, &loop,
                     [&](int reader, const QString &text) {
                         output.progressLine(terminalText(station.label(reader)) + ": " + text);
                     });
    QObject::connect(&station, &ProvisioningStation::note, &loop,
                     [&](int reader, const QString &text) {
                         output.note(station.label(reader) + QStringLiteral(": ") + text);
                     });
    QObject::connect(&station, &ProvisioningStation::warning, &loop,
                     [&](int reader, const QString &text) {
                         output.message(station.label(reader) + QStringLiteral(": ") + text);
                     });
    QObject::connect(
        &station, &ProvisioningStation::finished, &loop,
        [&](int reader, const QJsonObject &result) {
            ++handled;
            const QString label = station.label(reader);
            const QString state = result.value(QLatin1String("result")).toString();
            if (state != QLatin1String("ok") && state != QLatin1String("unchanged"))
                failed = true;
            if (result.contains(QLatin1String("error")))
                output.message(label + QStringLiteral(": ") +
                               result.value(QLatin1String("error")).toString());
            if (result.contains(QLatin1String("alsoOver")))
                output.note(label + QStringLiteral(": taken over %1; the reader is also "
                                                   "attached over %2")
                                        .arg(result.value(QLatin1String("transport")).toString(),
                                             result.value(QLatin1String("alsoOver")).toString()));
            if (output.json()) {
                out << QString::fromUtf8(jsonLine(result));
            } else {
                QStringList changed;
                for (const QJsonValue &field : result.value(QLatin1String("changed")).toArray())
                    changed << field.toString();
                out << alignedRows({{label, state, changed.join(QStringLiteral(", "))}}).first()
                    << '\n';
            }
            out.flush();
            QString problem;
            if (report.isOpen() && !report.add(result, &problem)) {
                output.message(problem);
                failed = true;
            }
            end();
        });
    // An interruption starts no new reader and ends every one whose write
    // has not begun.
    onInterruption(&loop, [&] {
        station.interrupt();
        end();
    });
    // Readers plugged in are found by listing again whenever the discovery
    // says that readers came or went.
    QObject::connect(discovery, &ReaderDiscovery::readersChanged, &station,
                     &ProvisioningStation::rescan);
    output.progressLine(QStringLiteral("waiting for readers; Ctrl+C ends"));
    if (waitGiven)
        quietTime.start(waitMs);
    station.start();
    // Every reader may have ended inside start(), or --wait 0 have passed.
    const bool over = (count > 0 && handled >= count) && station.runningCount() == 0;
    if (!over)
        loop.exec();
    return output.finish(failed ? ExitReaderFailed : ExitDone);
}

void Command::printText(const QList<const ReaderJob *> &jobs)
{
    const bool several = jobs.size() > 1;
    QList<QStringList> rows;
    bool firstBlock = true;
    for (const ReaderJob *job : jobs) {
        const JobResult &result = job->result();
        const QString label = job->label();
        const bool failed = result.state == JobResult::State::Failed;
        // Lines of this reader, prefixed with its serial number when there
        // are several.
        QStringList lines;
        switch (verb) {
        case JobVerb::Show: {
            if (failed)
                break;
            QList<QStringList> block = {{QStringLiteral("serial"), job->serial()},
                                        {QStringLiteral("transport"), result.transport},
                                        {QStringLiteral("firmware"), result.firmware}};
            for (int i = 0; i < fileFieldCount; ++i) {
                const auto field = FileField(i);
                const QString name = fileFieldName(field);
                if (result.settings.contains(name))
                    block << QStringList{name, valueText(result.settings.value(name))};
                else if (result.hidden & fileFieldBit(field))
                    block << QStringList{name, QStringLiteral("(hidden)")};
            }
            if (!firstBlock)
                out << '\n';
            firstBlock = false;
            for (const QString &line : alignedRows(block))
                out << line << '\n';
            break;
        }
        case JobVerb::Get:
            for (const FileField field : qAsConst(request.fields)) {
                const QString name = fileFieldName(field);
                if (result.settings.contains(name))
                    lines << name + QLatin1Char('=') + valueText(result.settings.value(name));
                else if (result.hidden & fileFieldBit(field))
                    lines << name + QStringLiteral("=(hidden)");
            }
            break;
        case JobVerb::Diff:
            for (const FieldChange &change : result.changes) {
                if (!failed)
                    lines << QStringLiteral("%1: %2 -> %3")
                                 .arg(fileFieldName(change.field), change.from, change.to);
            }
            break;
        case JobVerb::Set:
        case JobVerb::Apply:
        case JobVerb::Upgrade:
            rows << QStringList{label, resultName(result.state),
                                result.changed.join(QStringLiteral(", "))};
            break;
        case JobVerb::Export:
        case JobVerb::List:
            break;
        }
        for (const QString &line : qAsConst(lines))
            rows << (several ? QStringList{label, line} : QStringList{line});
    }
    if (verb != JobVerb::Show) {
        for (const QString &line : alignedRows(rows))
            out << line << '\n';
    }
}

void Command::printJson(const QList<const ReaderJob *> &jobs)
{
    QJsonArray readers;
    for (const ReaderJob *job : jobs) {
        QJsonObject entry = resultObject(*job, verb, alsoOver.value(job));
        if (verb == JobVerb::Export && job->result().state == JobResult::State::Ok)
            entry.insert(QStringLiteral("file"), file);
        readers << entry;
    }
    QJsonObject root;
    root.insert(QStringLiteral("readers"), readers);
    out << jsonText(root);
}

int Command::run(const QStringList &arguments)
{
    // Known before the command line is taken apart: a bad one still gets
    // the document.
    output.setJson(arguments.contains(QStringLiteral("--json")));
    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption versionOption(QStringLiteral("version"), QString());
    const QCommandLineOption serialOption(QStringLiteral("serial"), QString(),
                                          QStringLiteral("serial"));
    const QCommandLineOption allOption(QStringLiteral("all"), QString());
    const QCommandLineOption waitOption(QStringLiteral("wait"), QString(),
                                        QStringLiteral("seconds"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QString(),
                                           QStringLiteral("seconds"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QString());
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QString());
    const QCommandLineOption exitCodeOption(QStringLiteral("exit-code"), QString());
    const QCommandLineOption withKeysOption(QStringLiteral("with-keys"), QString());
    const QCommandLineOption noBackupOption(QStringLiteral("no-backup"), QString());
    const QCommandLineOption skipOption(QStringLiteral("skip-unsupported"), QString());
    const QCommandLineOption forceOption(QStringLiteral("force-unknown-firmware"), QString());
    const QCommandLineOption yesOption(QStringLiteral("yes"), QString());
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QString());
    const QCommandLineOption countOption(QStringLiteral("count"), QString(),
                                         QStringLiteral("readers"));
    const QCommandLineOption reportOption(QStringLiteral("report"), QString(),
                                          QStringLiteral("file"));
    parser.addOptions({helpOption, versionOption, serialOption, allOption, waitOption,
                       timeoutOption, jsonOption, quietOption, exitCodeOption, withKeysOption,
                       noBackupOption, skipOption, forceOption, yesOption, verboseOption,
                       countOption, reportOption});
    ReaderOptions readerOptions;
    readerOptions.addTo(parser);
    if (!parser.parse(QStringList(QStringLiteral("tavrixctl")) + arguments))
        return output.stop(ExitUsage, parser.errorText());
    // Before anything touches a reader; the trace goes to standard error, so
    // the JSON on standard output stays as it is.
    if (parser.isSet(verboseOption))
        enableVerboseDiagnostics();
    const QStringList positional = parser.positionalArguments();
    // "help VERB" and "VERB --help": that command's own help.
    const bool helpVerb = positional.value(0) == QLatin1String("help");
    if (parser.isSet(helpOption) || helpVerb) {
        const QString verbName = helpVerb ? positional.value(1) : positional.value(0);
        if (verbName.isEmpty()) {
            out << ctlHelpText();
        } else if (ctlVerbHelpText(verbName).isEmpty()) {
            return output.stop(ExitUsage,
                               QStringLiteral("\"%1\" is no command; the commands are list, "
                                              "show, get, set, export, diff, apply, watch "
                                              "and upgrade.")
                                   .arg(verbName));
        } else {
            out << ctlVerbHelpText(verbName);
        }
        return output.finish(ExitDone);
    }
    if (parser.isSet(versionOption)) {
        out << "tavrixctl " TAVRIX_VERSION "\n";
        return output.finish(ExitDone);
    }
    output.setJson(parser.isSet(jsonOption));
    output.setQuiet(parser.isSet(quietOption));
    exitCode = parser.isSet(exitCodeOption);

    if (positional.isEmpty())
        return output.stop(ExitUsage, QStringLiteral("A command is needed: list, show, get, set, "
                                                     "export, diff, apply, watch or upgrade."));
    // "watch apply FILE" and "watch set FIELD=VALUE...": the command that
    // follows is what is done to each reader.
    watching = positional.first() == QLatin1String("watch");
    const QStringList command = watching ? QStringList(positional.mid(1)) : positional;
    if (watching && command.value(0) != QLatin1String("apply") &&
        command.value(0) != QLatin1String("set"))
        return output.stop(
            ExitUsage,
            QStringLiteral("Usage: tavrixctl watch apply FILE | watch set FIELD=VALUE..."));
    const auto known = std::find_if(std::begin(verbs), std::end(verbs), [&](const auto &v) {
        return command.first() == QLatin1String(v.name);
    });
    if (known == std::end(verbs))
        return output.stop(ExitUsage,
                           QStringLiteral("\"%1\" is no command; the commands are list, "
                                          "show, get, set, export, diff, apply, watch and "
                                          "upgrade.")
                               .arg(positional.first()));
    verb = known->verb;
    if (exitCode && verb != JobVerb::Diff)
        return output.stop(ExitUsage, QStringLiteral("--exit-code goes with diff only."));
    request.verb = verb;
    request.withKeys = parser.isSet(withKeysOption);
    request.backup = !parser.isSet(noBackupOption);
    request.skipUnsupported = parser.isSet(skipOption);
    request.forceUnknownFirmware = parser.isSet(forceOption);
    request.deadlineMs = system.readerDeadlineMs;
    choice.serials = parser.values(serialOption);
    choice.all = parser.isSet(allOption);
    const auto seconds = [&](const QCommandLineOption &option, double least, int *ms) {
        bool ok = false;
        const double value = parser.value(option).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < least || value > 86400)
            return false;
        *ms = int(value * 1000);
        return true;
    };
    waitGiven = parser.isSet(waitOption);
    if (waitGiven && !seconds(waitOption, 0, &waitMs))
        return output.stop(ExitUsage,
                           QStringLiteral("--wait takes a number of seconds, not \"%1\".")
                               .arg(parser.value(waitOption)));
    if (!watching && (parser.isSet(countOption) || parser.isSet(reportOption)))
        return output.stop(ExitUsage,
                           QStringLiteral("--%1 goes with watch only.")
                               .arg(parser.isSet(countOption) ? QStringLiteral("count")
                                                              : QStringLiteral("report")));
    if (parser.isSet(countOption)) {
        bool ok = false;
        count = parser.value(countOption).toInt(&ok);
        if (!ok || count < 1)
            return output.stop(
                ExitUsage, QStringLiteral("--count takes a number of readers above 0, not \"%1\".")
                               .arg(parser.value(countOption)));
    }
    reportPath = parser.value(reportOption);
    if (parser.isSet(reportOption) && reportPath.isEmpty())
        return output.stop(ExitUsage, QStringLiteral("--report takes a file name."));
    if (parser.isSet(timeoutOption) &&
        (!seconds(timeoutOption, 0.001, &request.deadlineMs) || request.deadlineMs < 1))
        return output.stop(
            ExitUsage, QStringLiteral("--timeout takes a number of seconds above 0, not \"%1\".")
                           .arg(parser.value(timeoutOption)));
    QString error;
    if (!readerOptions.read(parser, &error))
        return output.stop(ExitUsage, error);
    if (readerOptions.hasPort()) {
        choice.port = readerOptions.portName();
        if (!portReaderId(choice.port))
            return output.stop(ExitUsage,
                               QStringLiteral("\"%1\" is no port name.").arg(choice.port));
    }
    if (watching && (choice.all || !choice.serials.isEmpty() || !choice.port.isEmpty()))
        return output.stop(ExitUsage,
                           QStringLiteral("watch takes every reader attached or plugged in; "
                                          "it goes with neither --all, --serial nor "
                                          "--port."));
    if (choice.all && (!choice.serials.isEmpty() || !choice.port.isEmpty()))
        return output.stop(ExitUsage,
                           QStringLiteral("--all chooses every reader; it goes with neither "
                                          "--serial nor --port."));
    if (verb == JobVerb::Upgrade && !parser.isSet(yesOption))
        return output.stop(ExitUsage, QStringLiteral("upgrade leaves the reader waiting for new "
                                                     "firmware; confirm with --yes."));
    if (!prepare(command, &error))
        return output.stop(ExitUsage, error);

    // The seams go after every job: a session closes its link through them.
    std::unique_ptr<SimulatedReaderSet> simulation;
    std::unique_ptr<HidapiAccess> hidapi;
    SystemSerialPortProvider systemPorts;
    std::unique_ptr<ReaderDiscovery> systemDiscovery;
    HidAccess *hidAccess = system.hidAccess;
    SerialPortProvider *ports = system.portProvider;
    ReaderDiscovery *discovery = system.discovery;
    if (!readerOptions.simulatedReaders().isEmpty()) {
        simulation = std::make_unique<SimulatedReaderSet>();
        for (const SimReaderSpec &spec : readerOptions.simulatedReaders()) {
            if (!simulation->addReader(spec, &error))
                return output.stop(ExitUsage, error);
        }
        hidAccess = simulation->hidAccess();
        ports = simulation->serialPortProvider();
        discovery = simulation->discovery();
    }
    if (!hidAccess) {
        hidapi = std::make_unique<HidapiAccess>();
        hidAccess = hidapi.get();
    }
    if (!ports)
        ports = &systemPorts;

    if (verb == JobVerb::List)
        return list(listedInterfaces(hidAccess, ports));
    // --wait and watch learn of readers coming and going from the discovery.
    // It is there before the first listing, so no reader plugged in between
    // the two goes unnoticed.
    if ((waitMs > 0 || watching) && !discovery) {
        systemDiscovery = createReaderDiscovery(hidAccess, ports);
        discovery = systemDiscovery.get();
    }
    if (watching)
        return watch(hidAccess, ports, discovery);

    std::vector<std::unique_ptr<ReaderJob>> jobs;
    QEventLoop loop;
    QEventLoop pause;
    // An interruption ends the waiting and every reader that has not begun
    // to write.
    onInterruption(&loop, [&] {
        pause.quit();
        for (const auto &job : jobs)
            job->interrupt();
    });

    // While --wait waits, the listing is looked at again whenever the
    // discovery says that readers came or went, and when the time is up.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &pause, &QEventLoop::quit);
    if (discovery)
        QObject::connect(discovery, &ReaderDiscovery::readersChanged, &pause, &QEventLoop::quit);
    ReaderSelection selection;
    QElapsedTimer waited;
    waited.start();
    for (bool told = false;; told = true) {
        selection = selectReaders(listedInterfaces(hidAccess, ports), choice);
        if (selection.problem.isEmpty() || selection.final || waited.elapsed() >= waitMs ||
            stopSignal)
            break;
        if (!told)
            output.progressLine(QStringLiteral("waiting for the reader"));
        deadline.start(int(std::max<qint64>(1, waitMs - waited.elapsed())));
        pause.exec();
    }
    deadline.stop();
    // Not needed any more: where it lists once a second, it would go on
    // listing while the readers work.
    systemDiscovery.reset();
    if (stopSignal)
        return output.stop(128 + stopSignal,
                           QStringLiteral("Interrupted before any reader was used."));
    if (!selection.problem.isEmpty())
        return output.stop(selection.usage ? ExitUsage : ExitNoReader, selection.problem);
    if (verb == JobVerb::Export && selection.readers.size() > 1)
        return output.stop(ExitUsage,
                           QStringLiteral("export saves one reader's settings; choose the "
                                          "reader with --serial."));

    int running = selection.readers.size();
    for (const Listed &reader : qAsConst(selection.readers)) {
        jobs.push_back(std::make_unique<ReaderJob>(reader.id, request, hidAccess));
        ReaderJob *job = jobs.back().get();
        if (reader.alsoOver)
            alsoOver.insert(job, readerTransportName(reader.alsoOver->transport));
        // HID readers are opened by serial number: of several with the same
        // one, any might answer, so each is opened by its own path.
        if (reader.sharedSerial && reader.id.transport == ReaderTransport::Hid)
            job->openByPath();
        QObject::connect(job, &ReaderJob::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        // The label may change once the reader has named itself.
        QObject::connect(job, &ReaderJob::progress, &loop, [this, job](const QString &text) {
            output.progressLine(terminalText(job->label()) + ": " + text);
        });
        QObject::connect(job, &ReaderJob::note, &loop, [this, job](const QString &text) {
            output.note(job->label() + ": " + text);
        });
        QObject::connect(job, &ReaderJob::warning, &loop, [this, job](const QString &text) {
            output.message(job->label() + ": " + text);
        });
    }
    for (const auto &job : jobs)
        job->start();
    if (running > 0)
        loop.exec();

    QList<const ReaderJob *> done;
    for (const auto &job : jobs)
        done << job.get();
    int code = ExitDone;
    bool keysHidden = false;
    bool opened = false;
    bool differs = false;
    for (const ReaderJob *job : qAsConst(done)) {
        const JobResult &result = job->result();
        const QString label = job->label();
        keysHidden = keysHidden || result.hidden != 0;
        opened = opened || !result.openFailed;
        differs = differs || result.state == JobResult::State::Differs;
        if (result.state == JobResult::State::Failed) {
            output.message(label + QStringLiteral(": ") + result.error);
            code = ExitReaderFailed;
        } else if (result.state == JobResult::State::Interrupted) {
            output.message(label + QStringLiteral(": ") + result.error);
        } else if (verb == JobVerb::Diff && result.state == JobResult::State::Unchanged) {
            output.note(label + QStringLiteral(": the reader already has these settings"));
        }
        if (alsoOver.contains(job))
            output.note(label +
                        QStringLiteral(": taken over %1; the reader is also attached over %2")
                            .arg(result.transport, alsoOver.value(job)));
    }
    // Exit 3 only when no reader at all was used.
    if (!opened)
        code = ExitNoReader;
    else if (code == ExitDone && differs && exitCode)
        code = ExitDiffers;
    if (keysHidden)
        output.note(QStringLiteral("card keys are hidden; --with-keys shows them"));

    if (verb == JobVerb::Export && done.first()->result().state == JobResult::State::Ok) {
        const SettingsDocument &document = done.first()->result().exported;
        if (file == QLatin1String("-")) {
            out << QString::fromUtf8(safeJson(writeSettingsDocument(document)));
        } else if (!saveSettingsFile(file, document, &error)) {
            output.setFileProblem();
            return output.stop(ExitUsage, error);
        } else if (!output.json()) {
            output.note(QStringLiteral("%1: settings saved to %2")
                            .arg(done.first()->label(), QDir::toNativeSeparators(file)));
        }
    }
    if (output.json())
        printJson(done);
    else
        printText(done);
    if (stopSignal)
        code = 128 + stopSignal;
    return output.finish(code);
}
} // namespace

QString ctlHelpText()
{
    const QString text = QStringLiteral(
        "Usage: tavrixctl [OPTIONS] COMMAND [ARGUMENTS]\n"
        "\n"
        "Reads and changes the settings of TAVRIX USB RFID readers, over USB HID or a\n"
        "CDC-AT serial port, on one reader or on many at once.\n"
        "\n"
        "Commands:\n"
        "  list                 the attached readers: serial number, transport, device\n"
        "                       path or port\n"
        "  show                 every setting of the reader, with its firmware version\n"
        "  get FIELD...         the named settings, one FIELD=VALUE per line\n"
        "  set FIELD=VALUE...   read the reader, change those fields, write, verify\n"
        "  export FILE          the reader's settings as a settings file (\"-\": standard\n"
        "                       output)\n"
        "  diff FILE            what apply would change, as FIELD: NOW -> THEN; writes\n"
        "                       nothing\n"
        "  apply FILE           read, back up, write only if something differs, verify\n"
        "  watch apply FILE, watch set FIELD=VALUE...\n"
        "                       apply or set on every reader attached or plugged in,\n"
        "                       until interrupted; one line per reader as it finishes\n"
        "  upgrade --yes        put the reader into firmware-upgrade mode\n"
        "\n"
        "FIELD names and VALUE forms are those of the settings file:\n"
        "%1"
        "A reader has only some of them; show lists those it has.\n"
        "\n"
        "Choosing the readers (every command but list):\n"
        "  --serial SERIAL      the reader with this serial number; repeat for several\n"
        "  --port NAME          the reader on this serial port or HID device path (as\n"
        "                       list prints it)\n"
        "  --all                every attached reader\n"
        "  --wait SECONDS       wait up to SECONDS for the readers to be plugged in\n"
        "                       (default 0: no waiting)\n"
        "  --timeout SECONDS    how long each reader may take for everything\n"
        "                       (default 30)\n"
        "  --simulate READER    simulated readers instead of USB ones (list too):\n"
        "                       hid:VERSION[:SERIAL] or cdc:VERSION[:SERIAL], e.g.\n"
        "                       hid:2.9m; repeat for several; \",state=FILE\" after\n"
        "                       one keeps its settings in FILE from run to run\n"
        "Without --serial, --port or --all the one attached reader is used; when\n"
        "several are attached, nothing is done (exit 2). A reader seen over HID and\n"
        "CDC-AT with one serial number is one reader, taken over HID (\"alsoOver\");\n"
        "different readers sharing a serial number are each listed, and --serial\n"
        "that matches several of them is refused. Several readers are handled at\n"
        "once, each with its own result; one failing does not stop the others. A\n"
        "reader that gives no result within --timeout fails; one whose save was\n"
        "acknowledged and only the read-back ran out fails with \"written\": true\n"
        "and \"written, not verified\".\n"
        "\n"
        "Options:\n"
        "  --json               print one JSON document (see below); messages still go\n"
        "                       to standard error\n"
        "  --quiet              no notes on standard error; errors stay\n"
        "  --verbose            trace the work with the readers on standard error:\n"
        "                       listing, every HID report and CDC-AT command and\n"
        "                       answer in hex, sequences and their outcomes\n"
        "  --exit-code          diff exits 4 when a reader's settings differ\n"
        "  --with-keys          show, get, export and diff include the card keys;\n"
        "                       otherwise they are shown as (hidden) and left out of\n"
        "                       files and JSON; a file with keys is readable by you\n"
        "                       alone\n"
        "  --no-backup          set and apply write without saving a backup first\n"
        "  --skip-unsupported   set, diff and apply leave out the fields a reader does\n"
        "                       not have, instead of failing that reader\n"
        "  --force-unknown-firmware\n"
        "                       set and apply write to a firmware version tavrixctl\n"
        "                       does not know, with the default version's fields\n"
        "  --yes                confirm upgrade\n"
        "  --count N            watch ends after N readers\n"
        "  --report FILE        watch also appends each reader's JSON object to FILE\n"
        "                       (JSON Lines)\n"
        "  -h, --help           show this text; COMMAND --help or help COMMAND shows\n"
        "                       that command's help\n"
        "  --version            show the version\n"
        "\n"
        "Writing (set, apply): fields a reader does not have fail that reader before\n"
        "anything is written. A reader that already has every value is not written\n"
        "(\"unchanged\"); the interface over HID cannot be read back, so it is always\n"
        "written when given. Before writing, the reader's settings, keys included, are\n"
        "saved to $XDG_STATE_HOME/tavrixcfg/backups/SERIAL-TIME.json\n"
        "(~/.local/state/tavrixcfg/backups when XDG_STATE_HOME is unset), readable by\n"
        "you alone; \"tavrixctl apply\" of that file puts the reader back. After writing,\n"
        "the settings are read again and every field written is compared. A reader\n"
        "whose firmware version is unknown is not written (--force-unknown-firmware).\n"
        "A file saved from another reader is applied with a warning. FILE \"-\" is\n"
        "standard input (apply, diff) or output (export); a FIFO or device is written\n"
        "into, never replaced.\n"
        "\n"
        "Interruption: on the first SIGINT, SIGTERM or SIGHUP no new write begins; a\n"
        "reader whose write has begun finishes it, the others are \"interrupted\",\n"
        "the output is printed and the exit status is 128 plus the signal (130,\n"
        "143, 129); watch ends so and exits 0 or 1. A second signal ends at once.\n"
        "\n"
        "Output: plain text on standard output, one line per reader for set, apply\n"
        "and upgrade (SERIAL RESULT FIELDS); characters that are not printable are\n"
        "shown as escapes (\\x1b). With --json:\n"
        "  {\"readers\": [{\"serial\", \"transport\" (hid or cdc-at), \"firmware\",\n"
        "    \"result\" (ok, unchanged, differs, failed or interrupted), \"changed\"\n"
        "    (field names; for a failed write those the reader acknowledged),\n"
        "    \"written\" (set, apply: the reader saved), \"error\" (failed,\n"
        "    interrupted), \"differences\" (diff: [{\"field\", \"from\", \"to\"}]),\n"
        "    \"skipped\" ([{\"field\", \"reason\"}]), \"warnings\", \"alsoOver\",\n"
        "    \"settings\" (show, get, export: the reader's values; diff: the values\n"
        "    apply would write), \"backup\" (its path)}]}\n"
        "export adds \"file\". list gives each reader's serial, transport and path\n"
        "(and exits 0 when there is none). When the command ends before any reader\n"
        "is used, \"readers\" is empty and \"error\" says why.\n"
        "Progress is shown on standard error when it is a terminal.\n"
        "\n"
        "Exit status:\n"
        "  0  done, including nothing to change\n"
        "  1  at least one reader failed: not responding, an error answer, a write\n"
        "     it refused, a value that reads back differently, or fields it does not\n"
        "     have\n"
        "  2  usage or file error; no reader was touched\n"
        "  3  no reader was used: none matched, or it could not be opened\n"
        "  4  diff --exit-code: a reader's settings differ\n"
        "  130, 143, 129  interrupted by SIGINT, SIGTERM or SIGHUP\n"
        "A failure to write standard output makes the status at least 1.\n");
    // %1: the fields with their values, from the table of settings.
    return text.arg(fieldHelpText());
}

QString ctlVerbHelpText(const QString &verb)
{
    static const struct {
        const char *name;
        const char *text;
    } texts[] = {
        {"list", "Usage: tavrixctl list [--serial SERIAL] [--json]\n\n"
                 "Lists the attached readers: serial number, transport and device path or\n"
                 "port. A reader seen over both transports is listed once, with the other\n"
                 "one. --serial lists only the readers with that serial number.\n"},
        {"show", "Usage: tavrixctl [CHOICE] show [--with-keys] [--json]\n\n"
                 "Reads every setting of the reader, with its firmware version. A setting\n"
                 "the reader has but reports no valid value for fails the reader.\n"},
        {"get", "Usage: tavrixctl [CHOICE] get FIELD... [--with-keys] [--json]\n\n"
                "Reads the named settings, one FIELD=VALUE per line.\n"},
        {"set", "Usage: tavrixctl [CHOICE] set FIELD=VALUE... [--no-backup]\n"
                "       [--skip-unsupported] [--force-unknown-firmware] [--json]\n\n"
                "Reads the reader, backs it up, writes the changed fields, saves and reads\n"
                "back to verify.\n"},
        {"export", "Usage: tavrixctl [CHOICE] export FILE [--with-keys] [--json]\n\n"
                   "Saves the reader's settings as a settings file; \"-\" is standard output.\n"
                   "A FIFO or device is written into, never replaced.\n"},
        {"diff", "Usage: tavrixctl [CHOICE] diff FILE [--exit-code] [--with-keys] [--json]\n\n"
                 "Shows what apply would change, as FIELD: NOW -> THEN; writes nothing.\n"
                 "Results are \"unchanged\" or \"differs\"; --exit-code exits 4 when a\n"
                 "reader differs. \"-\" reads standard input.\n"},
        {"apply", "Usage: tavrixctl [CHOICE] apply FILE [--no-backup] [--skip-unsupported]\n"
                  "       [--force-unknown-firmware] [--json]\n\n"
                  "Reads the reader, backs it up, writes the fields that differ from FILE,\n"
                  "saves and reads back to verify. \"-\" reads standard input.\n"},
        {"upgrade", "Usage: tavrixctl [CHOICE] upgrade --yes [--json]\n\n"
                    "Puts the reader into firmware-upgrade mode.\n"},
        {"watch", "Usage: tavrixctl watch apply FILE | watch set FIELD=VALUE... [--count N]\n"
                  "       [--wait SECONDS] [--report FILE] [--no-backup] [--skip-unsupported]\n"
                  "       [--force-unknown-firmware] [--timeout SECONDS] [--json]\n\n"
                  "Does apply or set on every reader attached now or plugged in later, each\n"
                  "reader once (one over HID and CDC-AT once, over HID), several at a time,\n"
                  "with the same backups. Prints one line per reader as it finishes (SERIAL\n"
                  "RESULT FIELDS); with --json one JSON object per line: apply's object for\n"
                  "the reader and \"time\". --report FILE appends the same lines to FILE.\n"
                  "Runs until interrupted (Ctrl+C), until N readers have finished (--count),\n"
                  "or until SECONDS have passed without a new reader and the readers started\n"
                  "have finished (--wait). On the first SIGINT, SIGTERM or SIGHUP no new\n"
                  "reader is started and no new write begins; a reader whose write has begun\n"
                  "finishes it. Exits 0 when every reader handled ended ok or unchanged,\n"
                  "1 otherwise.\n"},
    };
    for (const auto &entry : texts) {
        if (verb != QLatin1String(entry.name))
            continue;
        const QString text = QString::fromLatin1(entry.text);
        // watch chooses no reader: it takes every one.
        if (!text.contains(QLatin1String("[CHOICE]")))
            return text;
        return text + QStringLiteral("\nCHOICE: --serial SERIAL, --port NAME or --all; "
                                     "see tavrixctl --help.\n");
    }
    return QString();
}

int runCtl(const QStringList &arguments, QTextStream &out, QTextStream &err,
           const CtlSystem &system)
{
    Command command(out, err, system);
    return command.run(arguments);
}
