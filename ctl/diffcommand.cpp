/*
 * Shows how readers differ from a settings file. ReaderCommand is started with JobVerb::Diff, and
 * the methods here turn the finished jobs' states and changes into notes, lines and an exit code.
 */
#include "ctl/diffcommand.h"

#include "ctl/commandline.h"
#include "ctl/output.h"

#include <algorithm>

const CommandInfo DiffCommand::info = {
    "diff",
    "diff FILE",
    "what apply would change, as FIELD: NOW -> THEN; writes\n"
    "nothing",
    "Usage: tavrixctl [CHOICE] diff FILE [--exit-code] [--with-keys] [--json]\n\n"
    "Shows what apply would change, as FIELD: NOW -> THEN; writes nothing.\n"
    "Results are \"unchanged\" or \"differs\"; --exit-code exits 4 when a\n"
    "reader differs. \"-\" reads standard input.\n",
    {"exit-code"},
    "serial port all wait timeout simulate exit-code with-keys skip-unsupported json quiet verbose "
    "help",
};

DiffCommand::DiffCommand(CtlOutput &output, const CtlSystem &system)
    : ReaderCommand(info, JobVerb::Diff, output, system)
{
}

bool DiffCommand::readArguments(const QStringList &arguments, JobRequest *request, QString *error)
{
    return readSettingsArgument(arguments, request, error);
}

bool DiffCommand::readCommandOptions(const CommandLine &line, QString *)
{
    // Kept for doneCode(), which is not handed the command line.
    exitCode = line.isSet(QStringLiteral("exit-code"));
    return true;
}

void DiffCommand::noteResult(const ReaderJob &job)
{
    if (job.result().state == JobResult::State::Unchanged)
        output.note(job.label() + QStringLiteral(": the reader already has these settings"));
}

int DiffCommand::doneCode(const QList<const ReaderJob *> &jobs) const
{
    // One differing reader among many is enough; with no jobs this is false.
    const bool differs = std::any_of(jobs.begin(), jobs.end(), [](const ReaderJob *job) {
        return job->result().state == JobResult::State::Differs;
    });
    // Without --exit-code a difference still counts as done: the code is 0, not 4.
    return exitCode && differs ? ExitDiffers : ExitDone;
}

void DiffCommand::printText(const QList<const ReaderJob *> &jobs)
{
    printLines(jobs, [](const ReaderJob &job) {
        QStringList lines;
        // A failed job gives no lines, whatever changes its result holds.
        if (job.result().state == JobResult::State::Failed)
            return lines;
        // The three values go in through one arg() call, so a "%2" inside a setting's value is
        // printed as it is and not replaced.
        for (const FieldChange &change : job.result().changes)
            lines << QStringLiteral("%1: %2 -> %3")
                         .arg(fileFieldName(change.field), change.from, change.to);
        return lines;
    });
}
