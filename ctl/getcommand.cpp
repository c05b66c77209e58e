/*
 * Checks the field names after get, puts them into the job request and prints what each reader
 * gave back. readArguments runs on the command line's words, printText on finished jobs, in the
 * order of the request's fields.
 */
#include "ctl/getcommand.h"

#include "core/fieldvalues.h"

// The "[CHOICE]" in the usage line makes ctlVerbHelpText explain CHOICE.
const CommandInfo GetCommand::info = {
    "get",
    "get FIELD...",
    "the named settings, one FIELD=VALUE per line",
    "Usage: tavrixctl [CHOICE] get FIELD... [--with-keys] [--json]\n\n"
    "Reads the named settings, one FIELD=VALUE per line.\n",
    {},
    "serial port all wait timeout simulate with-keys json quiet verbose help",
};

GetCommand::GetCommand(CtlOutput &output, const CtlSystem &system)
    : ReaderCommand(info, JobVerb::Get, output, system)
{
}

// Each field once, in the order asked.
bool GetCommand::readArguments(const QStringList &arguments, JobRequest *request, QString *error)
{
    if (arguments.isEmpty()) {
        *error = QStringLiteral("Usage: tavrixctl get FIELD...");
        return false;
    }
    // An unknown name ends the loop with the fields before it already in the request, so the
    // request counts only when true is returned.
    for (const QString &name : arguments) {
        FileField field;
        if (!fileFieldFromName(name, &field)) {
            *error = QStringLiteral("\"%1\" is no field; the fields are: %2.")
                         .arg(name, fieldNames(~FileFieldMask(0)).join(QStringLiteral(", ")));
            return false;
        }
        // A repeat is dropped without an error: A B A asks for A, then B.
        if (!request->fields.contains(field))
            request->fields << field;
    }
    return true;
}

// With --all, one reader or several: SERIAL FIELD=VALUE lines alike.
void GetCommand::printText(const QList<const ReaderJob *> &jobs)
{
    printLines(
        jobs,
        [this](const ReaderJob &job) {
            const JobResult &result = job.result();
            QStringList lines;
            // A value that was read wins over the hidden mark; a field with neither gets no line.
            for (const FileField field : qAsConst(request.fields)) {
                const QString name = fileFieldName(field);
                if (result.settings.contains(name))
                    lines << name + QLatin1Char('=') + valueText(result.settings.value(name));
                else if (result.hidden & fileFieldBit(field))
                    lines << name + QStringLiteral("=(hidden)");
            }
            return lines;
        },
        choice.all);
}
