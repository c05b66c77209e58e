#include "ctl/exportcommand.h"

#include "ctl/output.h"
#include "station/resultobject.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

const CommandInfo ExportCommand::info = {
    "export",
    "export FILE",
    "the reader's settings as a settings file (\"-\": standard\n"
    "output)",
    "Usage: tavrixctl [CHOICE] export FILE [--with-keys] [--json]\n\n"
    "Saves the reader's settings as a settings file; \"-\" is standard output.\n"
    "A FIFO or device is written into, never replaced.\n",
    {},
};

ExportCommand::ExportCommand(CtlOutput &output, const CtlSystem &system)
    : ReaderCommand(info, JobVerb::Export, output, system)
{
}

bool ExportCommand::readArguments(const QStringList &arguments, JobRequest *request, QString *error)
{
    if (!expectArguments(arguments, 1, QStringLiteral("export FILE"), error))
        return false;
    file = arguments.first();
    if (file == QLatin1String("-")) {
        if (output.json()) {
            *error = QStringLiteral("export - writes the file to standard output, which --json "
                                    "needs for itself.");
            return false;
        }
        return true;
    }
    // Found out now rather than after the reader has been read: a link, a
    // FIFO or a file another user put where others may write, a missing or
    // unwritable folder, keys to a stream. A FIFO or a device of the user's
    // own is written into where it is.
    if (!checkSettingsFileTarget(file, request->withKeys, error)) {
        output.setFileProblem();
        return false;
    }
    return true;
}

bool ExportCommand::checkReaders(const QList<ListedReader> &readers, QString *error) const
{
    if (readers.size() <= 1)
        return true;
    *error = QStringLiteral("export saves one reader's settings; choose the reader with "
                            "--serial or --path.");
    return false;
}

bool ExportCommand::deliver(const QList<const ReaderJob *> &jobs, QString *error)
{
    const ReaderJob *job = jobs.first();
    if (job->result().state != JobResult::State::Ok)
        return true;
    const SettingsDocument &document = job->result().exported;
    if (file == QLatin1String("-")) {
        out << QString::fromUtf8(safeJson(writeSettingsDocument(document)));
    } else if (!saveSettingsFile(file, document, error)) {
        output.setFileProblem();
        return false;
    } else if (!output.json()) {
        output.note(QStringLiteral("%1: settings saved to %2")
                        .arg(job->label(), QDir::toNativeSeparators(file)));
    }
    return true;
}

QJsonObject ExportCommand::jsonObject(const ReaderJob &job) const
{
    QJsonObject entry = ReaderCommand::jsonObject(job);
    if (job.result().state == JobResult::State::Ok)
        entry.insert(QStringLiteral("file"), file);
    return entry;
}
