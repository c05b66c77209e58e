/*
 * Prints the settings that the Show job read, one aligned block of text per reader. ReaderCommand
 * is given the verb, and printText() goes through the jobs it is handed, using their results and
 * skipping failed ones.
 */
#include "ctl/showcommand.h"

#include "core/fieldvalues.h"
#include "ctl/text.h"

#include <QTextStream>

const CommandInfo ShowCommand::info = {
    "show",
    "show",
    "every setting of the reader, with its firmware version",
    "Usage: tavrixctl [CHOICE] show [--with-keys] [--json]\n\n"
    "Reads every setting of the reader, with its firmware version. A setting\n"
    "the reader has but reports no valid value for fails the reader.\n",
    {},
    "serial port all wait timeout simulate with-keys json quiet verbose help",
};

ShowCommand::ShowCommand(CtlOutput &output, const CtlSystem &system)
    : ReaderCommand(info, JobVerb::Show, output, system)
{
}

// A block of NAME VALUE lines per reader, an empty line between two.
void ShowCommand::printText(const QList<const ReaderJob *> &jobs)
{
    bool firstBlock = true;
    for (const ReaderJob *job : jobs) {
        // A failed reader gets no block. It is skipped before firstBlock is touched, so it leaves
        // no stray empty line at the top either.
        const JobResult &result = job->result();
        if (result.state == JobResult::State::Failed)
            continue;
        QList<QStringList> block = {{QStringLiteral("serial"), job->serial()},
                                    {QStringLiteral("transport"), result.transport},
                                    {QStringLiteral("place"), job->place()},
                                    {QStringLiteral("firmware"), result.firmware}};
        // Walking the field numbers gives each reader the same order of lines. A field with a
        // value shows it, one marked in the hidden bits shows "(hidden)", and one with neither
        // gets no line.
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
        // Aligned block by block, so the column width comes from the names in this block alone.
        const auto lines = alignedRows(block);
        for (const QString &line : lines)
            out << line << '\n';
    }
}
