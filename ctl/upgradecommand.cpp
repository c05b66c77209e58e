/*
 * Puts a reader into upgrade mode through ReaderCommand, once --yes has been given.
 * readCommandOptions() notes the confirmation and readArguments() refuses to go on without it, so
 * the options must be read before the arguments.
 */
#include "ctl/upgradecommand.h"

#include "ctl/commandline.h"

const CommandInfo UpgradeCommand::info = {
    "upgrade",
    "upgrade --yes",
    "put the reader into firmware-upgrade mode",
    "Usage: tavrixctl [CHOICE] upgrade --yes [--json]\n\n"
    "Puts the reader into firmware-upgrade mode.\n",
    {},
    "serial port all wait timeout simulate yes json quiet verbose help",
};

UpgradeCommand::UpgradeCommand(CtlOutput &output, const CtlSystem &system)
    : ReaderCommand(info, JobVerb::Upgrade, output, system)
{
}

bool UpgradeCommand::readCommandOptions(const CommandLine &line, QString *)
{
    confirmed = line.isSet(QStringLiteral("yes"));
    return true;
}

bool UpgradeCommand::readArguments(const QStringList &arguments, JobRequest *, QString *error)
{
    // Tested before the argument count, so a missing --yes is what the user hears about first.
    if (!confirmed) {
        *error = QStringLiteral("upgrade leaves the reader waiting for new firmware; confirm "
                                "with --yes.");
        return false;
    }
    return expectArguments(arguments, 0, QStringLiteral("upgrade --yes"), error);
}
