/*
 * Lists the attached readers, as aligned rows or as one JSON document. execute takes the
 * interfaces found, lets distinctReaders join them into physical readers, drops those that were
 * not asked for and prints the rest. It starts no job on a reader, and finding none is a normal
 * outcome with a note, not a failure.
 */
#include "ctl/listcommand.h"

#include "ctl/output.h"
#include "ctl/text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>

// The break in the summary is for helpEntry, which indents the second line under the first.
const CommandInfo ListCommand::info = {
    "list",
    "list",
    "the attached readers: serial number, transport, device\n"
    "path or port, place",
    "Usage: tavrixctl list [--serial SERIAL] [--path PLACE] [--json]\n\n"
    "Lists the attached readers: serial number, transport, device path or\n"
    "port, and place: the USB port path (1-1.4) where it is known, else the\n"
    "device path. A reader seen over both transports is listed once, with the\n"
    "other one. --serial lists only the readers with that serial number,\n"
    "--path only the reader in that place.\n",
    {},
    "serial simulate json quiet verbose help",
};

ListCommand::ListCommand(CtlOutput &output, const CtlSystem &system) : Command(info, output, system)
{
}

int ListCommand::execute()
{
    // Joined before the filters, so that they and the output deal with one entry per reader.
    QList<ListedReader> readers = distinctReaders(listInterfaces());
    // No serial number given means no filter. Given together with --path, both filters apply, and
    // a reader has to pass each of them.
    if (!choice.serials.isEmpty()) {
        // remove_if only moves the readers to keep to the front; erase then cuts off what is left
        // behind them.
        readers.erase(std::remove_if(readers.begin(), readers.end(),
                                     [&](const ListedReader &r) {
                                         return !choice.serials.contains(r.id.serialNumber);
                                     }),
                      readers.end());
    }
    if (!choice.places.isEmpty()) {
        readers.erase(std::remove_if(readers.begin(), readers.end(),
                                     [&](const ListedReader &r) {
                                         return !choice.places.contains(readerPlace(r.id));
                                     }),
                      readers.end());
    }
    if (output.json()) {
        // Stays an empty array when no reader is left, so "readers" is present in the document
        // either way; no note is given in this form.
        QJsonArray array;
        for (const ListedReader &reader : qAsConst(readers)) {
            QJsonObject entry;
            entry.insert(QStringLiteral("serial"), reader.id.serialNumber);
            entry.insert(QStringLiteral("transport"), readerTransportName(reader.id.transport));
            entry.insert(QStringLiteral("path"), readerAddress(reader.id));
            entry.insert(QStringLiteral("place"), readerPlace(reader.id));
            // Both keys are left out, not set to null, when the reader was seen over one transport
            // only.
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
        // Every row has five cells, the last one empty without a second transport. The rows are
        // collected first because the column widths depend on all of them.
        QList<QStringList> rows;
        for (const ListedReader &reader : qAsConst(readers))
            rows << QStringList{shownSerial(reader.id), readerTransportName(reader.id.transport),
                                readerAddress(reader.id), readerPlace(reader.id),
                                reader.alsoOver
                                    ? QStringLiteral("also over %1 at %2")
                                          .arg(readerTransportName(reader.alsoOver->transport),
                                               readerAddress(*reader.alsoOver))
                                    : QString()};
        const auto lines = alignedRows(rows);
        for (const QString &line : lines)
            out << line << '\n';
        // The place is looked at first: when both filters were given and nothing is left, the note
        // names only the place.
        if (readers.isEmpty() && !choice.places.isEmpty())
            output.note(QStringLiteral("No reader at %1 is attached.")
                            .arg(choice.places.join(QStringLiteral(", "))));
        else if (readers.isEmpty())
            output.note(choice.serials.isEmpty()
                            ? QStringLiteral("No reader is attached.")
                            : QStringLiteral("No reader with the serial number %1 is attached.")
                                  .arg(choice.serials.join(QStringLiteral(", "))));
    }
    // An empty list still exits with 0.
    return output.finish(ExitDone);
}
