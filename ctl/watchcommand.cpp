/*
 * Runs apply, set or diff on one reader after another inside an event loop and reports each result
 * as it comes. run() picks the inner command first, because reading the options and arguments is
 * passed on to it. execute() then gives the filled request to a ProvisioningStation and reacts to
 * its signals. The handlers share local flags, and the end lambda weighs these to decide whether
 * to stop; it quits the loop only when no reader is running.
 */
#include "ctl/watchcommand.h"

#include "core/readerid.h"
#include "ctl/applycommand.h"
#include "ctl/commandline.h"
#include "ctl/diffcommand.h"
#include "ctl/output.h"
#include "ctl/registry.h"
#include "ctl/setcommand.h"
#include "ctl/text.h"
#include "device/readerdiscovery.h"
#include "station/provisioning.h"
#include "station/report.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QTextStream>
#include <QTimer>

const CommandInfo WatchCommand::info = {
    "watch",
    "watch apply FILE, watch set FIELD=VALUE..., watch diff FILE",
    "apply, set or diff on every reader attached or plugged\n"
    "in, until interrupted; one line per reader as it finishes",
    "Usage: tavrixctl watch apply FILE | watch set FIELD=VALUE... | watch diff FILE\n"
    "       [--count N] [--wait SECONDS] [--report FILE] [--no-backup] [--keep-backups N]\n"
    "       [--skip-unsupported] [--force-unknown-firmware] [--timeout SECONDS]\n"
    "       [--keys-from FILE] [--json]\n\n"
    "Does apply or set on every reader attached now or plugged in later, each\n"
    "reader once (one over HID and CDC-AT once, over HID), several at a time,\n"
    "with the same backups. Prints one line per reader as it finishes (SERIAL\n"
    "RESULT FIELDS); with --json one JSON object per line: apply's object for\n"
    "the reader and \"time\". --report FILE appends the same lines to FILE.\n"
    "watch diff FILE writes nothing: it checks each reader against the file,\n"
    "\"unchanged\" or \"differs\" with the fields that differ, to audit a box\n"
    "of readers already done.\n"
    "Runs until interrupted (Ctrl+C), until N readers have finished (--count),\n"
    "or until SECONDS have passed without a new reader and the readers started\n"
    "have finished (--wait). On the first SIGINT, SIGTERM or SIGHUP no new\n"
    "reader is started and no new write begins; a reader whose write has begun\n"
    "finishes it. Exits 0 when every reader handled ended ok or unchanged,\n"
    "1 otherwise.\n",
    {"count", "report", "keep-backups"},
    "wait timeout simulate count report keys-from no-backup keep-backups skip-unsupported "
    "force-unknown-firmware json quiet verbose help",
};

WatchCommand::WatchCommand(CtlOutput &output, const CtlSystem &system)
    : Command(info, output, system)
{
}

int WatchCommand::run(CommandLine &line, const QStringList &arguments)
{
    // The command that follows is what is done to each reader.
    const QString what = arguments.value(0);
    if (what == QLatin1String("apply"))
        each = std::make_unique<ApplyCommand>(output, system);
    else if (what == QLatin1String("set"))
        each = std::make_unique<SetCommand>(output, system);
    else if (what == QLatin1String("diff"))
        each = std::make_unique<DiffCommand>(output, system);
    else
        return output.stop(ExitUsage, QStringLiteral("Usage: tavrixctl watch apply FILE | watch "
                                                     "set FIELD=VALUE... | watch diff FILE"));
    // From here on each is set. The overrides for options and arguments use it without a test, so
    // this call has to come after the choice above.
    return Command::run(line, arguments);
}

bool WatchCommand::readArguments(const QStringList &arguments, JobRequest *request, QString *error)
{
    request->verb = each->verb();
    // The file each reader is given or checked against, named in every
    // result.
    if (request->verb != JobVerb::Set)
        settingsPath = arguments.value(1);
    // The inner command must not see its own name: "apply FILE" reaches it as "FILE", just as if
    // it had been called without watch.
    return each->readArguments(arguments.mid(1), request, error);
}

bool WatchCommand::takesOption(const QString &option) const
{
    // Adds the options of the chosen command's own, such as keys-from after "watch set". This
    // needs each to be set already.
    return Command::takesOption(option) || commandTakes(each->info(), option);
}

bool WatchCommand::readCommandOptions(const CommandLine &line, QString *error)
{
    // The inner command reads its options first, so its complaint comes before one about --count
    // or --report.
    if (!each->readCommandOptions(line, error))
        return false;
    if (line.isSet(QStringLiteral("count"))) {
        bool ok = false;
        count = line.value(QStringLiteral("count")).toInt(&ok);
        // "0", "-3" and "ten" are all refused. Zero cannot be allowed through, since a count of 0
        // stands for no end.
        if (!ok || count < 1) {
            *error = QStringLiteral("--count takes a number of readers above 0, not \"%1\".")
                         .arg(line.value(QStringLiteral("count")));
            return false;
        }
    }
    reportPath = line.value(QStringLiteral("report"));
    // An empty name has to be an error, because execute() takes an empty reportPath to mean that
    // no report is wanted.
    if (line.isSet(QStringLiteral("report")) && reportPath.isEmpty()) {
        *error = QStringLiteral("--report takes a file name.");
        return false;
    }
    return true;
}

bool WatchCommand::checkChoice(QString *error) const
{
    // Any of the three choices leads to the message at the end, even when --path is given too. The
    // one about --path is for --path alone.
    if (!choice.all && choice.serials.isEmpty() && choice.port.isEmpty()) {
        if (choice.places.isEmpty())
            return true;
        *error = QStringLiteral("watch takes every reader attached or plugged in; it does not go "
                                "with --path.");
        return false;
    }
    *error = QStringLiteral("watch takes every reader attached or plugged in; it goes with "
                            "neither --all, --serial nor --port.");
    return false;
}

int WatchCommand::execute()
{
    // Readers plugged in are found by listing again whenever the discovery
    // says that readers came or went. It is there before the first listing,
    // so no reader plugged in between the two goes unnoticed.
    ReaderDiscovery *changes = readerDiscovery();
    JsonLinesReport report;
    QString error;
    // Opened before any reader is started, so a report that cannot be written stops the run while
    // nothing has been changed.
    if (!reportPath.isEmpty() && !report.open(reportPath, &error)) {
        output.setFileProblem();
        return output.stop(ExitUsage, error);
    }
    ProvisioningStation station(hidAccess, ports);
    station.setRequest(request);
    // settingsPath stays empty for set, which has no settings file to name. For "-" the name is
    // passed on without a checksum, as there is no file on disk to compute it from.
    if (!settingsPath.isEmpty()) {
        ReportContext context;
        context.settingsFile = settingsPath;
        if (settingsPath != QLatin1String("-"))
            context.settingsSha256 = fileSha256(settingsPath);
        station.setReportContext(context);
    }
    QEventLoop loop;
    int handled = 0;
    bool failed = false;
    bool quietPassed = false;
    // A report that cannot be written any more ends the run: readers would
    // go on being written with no record of them. Nor does it go on once
    // standard output failed: nothing more can be told there.
    bool reportFailed = false;
    bool outputLost = false;
    // Ending takes both a reason and an idle station. With --count 3 the third result may be in
    // while handled is 3 and nothing runs, and the loop quits; after a stop signal with one reader
    // still writing, it is that reader's finish that brings the quit.
    const auto end = [&] {
        const bool enough = count > 0 && handled >= count;
        if ((enough || quietPassed || stopSignal || reportFailed || outputLost) &&
            station.runningCount() == 0)
            loop.quit();
    };
    // --wait: that long without a new reader, counted again from each one.
    QTimer quietTime;
    quietTime.setSingleShot(true);
    QObject::connect(&quietTime, &QTimer::timeout, &loop, [&] {
        // Kept as a flag because readers may still be running when the time is up. The loop then
        // ends when the last of them finishes and end() is called again.
        quietPassed = true;
        end();
    });
    // loop is the context of the connections to station and is destroyed before it, being declared
    // later. The handlers, which refer to local variables, are therefore disconnected by the time
    // station goes.
    QObject::connect(&station, &ProvisioningStation::readerAdded, &loop, [&](int) {
        // --count readers are started and no more.
        if (count > 0 && station.count() >= count)
            station.pause();
        // Starting a timer that is already running begins its time anew, so each new reader gets
        // the full wait after it.
        if (waitGiven)
            quietTime.start(waitMs);
    });
    QObject::connect(
        &station, &ProvisioningStation::progress, &loop, [&](int reader, const QString &text) {
            output.progressLine(terminalText(station.label(reader)) + QStringLiteral(": ") + text);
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
            if (state != QLatin1String("ok") && state != QLatin1String("unchanged") &&
                state != QLatin1String("differs"))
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
                // A result without "changed" gives an empty array and so an empty last cell, which
                // alignedRows() drops: label "123" and state "ok" print as "123  ok", with nothing
                // trailing.
                const auto fields = result.value(QLatin1String("changed")).toArray();
                for (const QJsonValue &field : fields)
                    changed << field.toString();
                out << alignedRows({{label, state, changed.join(QStringLiteral(", "))}})
                           .constFirst()
                    << '\n';
            }
            // Lets whoever reads a pipe see the reader at once, and puts the line to the test
            // before outputFailed() is asked below.
            out.flush();
            const ReaderJob *job = station.job(reader);
            // Goes by whether a write has begun, not by the result, since a reader that failed
            // halfway may have been changed as well.
            if (job && job->result().writeBegun)
                output.recordWritten(writtenRecord(*job));
            // A full disk or a closed pipe: no new reader is started, as on a
            // first stop request, and every reader written is told on
            // standard error.
            if (output.outputFailed() && !outputLost) {
                // Set at once so that later results do not come through here again. The
                // interruption itself waits until control is back in the event loop, so this
                // reader's report line is still attempted first.
                outputLost = true;
                failed = true;
                QTimer::singleShot(0, &loop, [&] {
                    station.interrupt();
                    end();
                });
            }
            QString problem;
            // After the first failure no more lines are tried, which keeps the message to one.
            // Readers still running finish, and end() then sees reportFailed.
            if (report.isOpen() && !reportFailed && !report.add(result, &problem)) {
                output.message(problem);
                failed = true;
                reportFailed = true;
                station.interrupt();
            }
            // Comes last, when the count and the flags of this result are all up to date.
            end();
        });
    // An interruption starts no new reader and ends every one whose write
    // has not begun; a second one ends every reader at once.
    onInterruption(
        &loop,
        [&] {
            station.interrupt();
            end();
        },
        [&] {
            station.stopNow();
            end();
        });
    // Connected before start(), so a change that comes while the first readers are being started
    // leads to another listing.
    QObject::connect(changes, &ReaderDiscovery::readersChanged, &station,
                     &ProvisioningStation::rescan);
    output.progressLine(QStringLiteral("waiting for readers; Ctrl+C ends"));
    // Started here as well as for each new reader; otherwise --wait would never end a run in which
    // no reader turns up.
    if (waitGiven)
        quietTime.start(waitMs);
    station.start();
    // Every reader may have ended inside start(), or --wait 0 have passed.
    const bool over = (count > 0 && handled >= count) && station.runningCount() == 0;
    // A quit() called before exec() has no effect, so a run already complete must not enter the
    // loop: nothing might come later to end it.
    if (!over)
        loop.exec();
    return output.finish(failed ? ExitReaderFailed : ExitDone);
}
