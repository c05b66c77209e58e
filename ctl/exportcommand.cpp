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
    "serial port all wait timeout simulate with-keys json quiet verbose help",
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
    // Found out now rather than after the reader has been read: a missing
    // folder, a link, a FIFO or a file another user put where others may
    // write, an unwritable folder, keys to a stream. A FIFO or a device of
    // the user's own is written into where it is.
    const QFileInfo directory(QFileInfo(file).absolutePath());
    if (!QFileInfo::exists(file) && !directory.exists()) {
        output.setFileProblem();
        *error = QStringLiteral("The directory \"%1\" does not exist.")
                     .arg(QDir::toNativeSeparators(QFileInfo(file).path()));
        return false;
    }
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

void ExportCommand::deliver(const QList<const ReaderJob *> &jobs)
{
    const ReaderJob *job = jobs.first();
    if (job->result().state != JobResult::State::Ok)
        return;
    const SettingsDocument &document = job->result().exported;
    QString error;
    if (file == QLatin1String("-")) {
        out << QString::fromUtf8(safeJson(writeSettingsDocument(document)));
    } else if (!saveSettingsFile(file, document, &error)) {
        // The reader was read: its result says why there is no file.
        failDelivery(*job, error);
    } else if (!output.json()) {
        output.note(QStringLiteral("%1: settings saved to %2")
                        .arg(job->label(), QDir::toNativeSeparators(file)));
    }
}

QJsonObject ExportCommand::jsonObject(const ReaderJob &job) const
{
    QJsonObject entry = ReaderCommand::jsonObject(job);
    if (job.result().state == JobResult::State::Ok && !deliveryFailed(job))
        entry.insert(QStringLiteral("file"), file);
    return entry;
}
