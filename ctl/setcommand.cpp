#include "ctl/setcommand.h"

#include "core/fieldvalues.h"

const CommandInfo SetCommand::info = {
    "set",
    "set FIELD=VALUE...",
    "read the reader, change those fields, write, verify",
    "Usage: tavrixctl [CHOICE] set FIELD=VALUE... [--no-backup] [--keep-backups N]\n"
    "       [--skip-unsupported] [--force-unknown-firmware] [--json]\n\n"
    "Reads the reader, backs it up, writes the changed fields, saves and reads\n"
    "back to verify.\n",
    {"keep-backups"},
};

SetCommand::SetCommand(CtlOutput &output, const CtlSystem &system)
    : ReaderCommand(info, JobVerb::Set, output, system)
{
}

bool SetCommand::readArguments(const QStringList &arguments, JobRequest *request, QString *error)
{
    if (arguments.isEmpty()) {
        *error = QStringLiteral("Usage: tavrixctl set FIELD=VALUE...");
        return false;
    }
    return parseAssignments(arguments, &request->document, error);
}
