/*
 * Gives the apply command its help entry, its option lists and its FILE argument. The work on the
 * readers is left to ReaderCommand, which the constructor starts with JobVerb::Apply.
 */
#include "ctl/applycommand.h"

const CommandInfo ApplyCommand::info = {
    "apply",
    "apply FILE",
    "read, back up, write only if something differs, verify",
    "Usage: tavrixctl [CHOICE] apply FILE [--no-backup] [--keep-backups N]\n"
    "       [--skip-unsupported] [--force-unknown-firmware] [--json]\n\n"
    "Reads the reader, backs it up, writes the fields that differ from FILE,\n"
    "saves and reads back to verify. \"-\" reads standard input.\n",
    {"keep-backups"},
    "serial port all wait timeout simulate no-backup keep-backups skip-unsupported "
    "force-unknown-firmware json quiet verbose help",
};

// The verb is what sets these jobs apart from diff's: both commands read their words through the
// same readSettingsArgument().
ApplyCommand::ApplyCommand(CtlOutput &output, const CtlSystem &system)
    : ReaderCommand(info, JobVerb::Apply, output, system)
{
}

bool ApplyCommand::readArguments(const QStringList &arguments, JobRequest *request, QString *error)
{
    return readSettingsArgument(arguments, request, error);
}
