#include "ctl/readerchoice.h"

#include "ctl/text.h"
#include "launch/readeroptions.h"
#include "station/readerjob.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <optional>

namespace
{
// A port as asked names a listed one: by its name, under /dev/, or through a
// link to the same device.
bool samePort(const QString &listedAddress, const QString &asked)
{
    if (listedAddress == asked || QStringLiteral("/dev/") + listedAddress == asked)
        return true;
    const QString a = QFileInfo(listedAddress).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(asked).canonicalFilePath();
}
} // namespace

ReaderSelection selectReaders(const QList<ListedReader> &interfaces, const ReaderChoice &choice)
{
    ReaderSelection selection;
    const QList<ListedReader> distinct = distinctReaders(interfaces);
    const auto rowsOf = [](const QList<ListedReader> &readers) {
        QStringList rows;
        for (const ListedReader &reader : readers)
            rows << QStringLiteral("  %1 (%2 @ %3) at %4")
                        .arg(shownSerial(reader.id), readerTransportName(reader.id.transport),
                             readerAddress(reader.id), readerPlace(reader.id));
        return rows.join(QLatin1Char('\n'));
    };
    if (choice.all) {
        selection.readers = distinct;
        if (distinct.isEmpty())
            selection.problem = QStringLiteral("No reader is attached.");
        return selection;
    }
    if (choice.serials.isEmpty() && choice.places.isEmpty() && choice.port.isEmpty()) {
        if (distinct.isEmpty()) {
            selection.problem = QStringLiteral("No reader is attached.");
        } else if (distinct.size() > 1) {
            selection.problem =
                QStringLiteral("%1 readers are attached:\n%2\nChoose one with --serial SERIAL, "
                               "or all of them with --all.")
                    .arg(distinct.size())
                    .arg(rowsOf(distinct));
            selection.final = true;
            selection.usage = true;
        } else {
            selection.readers = distinct;
        }
        return selection;
    }

    QStringList missing;
    QList<ListedReader> chosen;
    for (const QString &serial : choice.serials) {
        QList<ListedReader> matches;
        std::copy_if(distinct.begin(), distinct.end(), std::back_inserter(matches),
                     [&](const ListedReader &r) { return r.id.serialNumber == serial; });
        if (matches.isEmpty()) {
            missing << serial;
        } else if (matches.size() > 1) {
            selection.problem =
                QStringLiteral("%1 readers have the serial number %2:\n%3\nChoose one with "
                               "--path PLACE.")
                    .arg(matches.size())
                    .arg(serial, rowsOf(matches));
            selection.final = true;
            selection.usage = true;
            return selection;
        } else {
            chosen << matches.first();
        }
    }
    QStringList missingPlaces;
    for (const QString &place : choice.places) {
        // A place holds one physical reader: where it is listed over both
        // transports, the first (HID) is taken.
        const auto match =
            std::find_if(distinct.begin(), distinct.end(), [&](const ListedReader &r) {
                return readerPlace(r.id) == place ||
                       (r.alsoOver && readerPlace(*r.alsoOver) == place);
            });
        if (match == distinct.end())
            missingPlaces << place;
        else
            chosen << *match;
    }
    if (!missing.isEmpty())
        selection.problem = QStringLiteral("No reader with the serial number %1 is attached.")
                                .arg(missing.join(QStringLiteral(", ")));
    if (!missingPlaces.isEmpty()) {
        if (!selection.problem.isEmpty())
            selection.problem += QLatin1Char(' ');
        selection.problem += QStringLiteral("No reader at %1 is attached.")
                                 .arg(missingPlaces.join(QStringLiteral(", ")));
    }
    if (!choice.port.isEmpty()) {
        // A listed HID path or port, taken over the transport it names, or
        // a reader's place.
        const auto match =
            std::find_if(interfaces.begin(), interfaces.end(), [&](const ListedReader &r) {
                return samePort(readerAddress(r.id), choice.port) ||
                       readerPlace(r.id) == choice.port;
            });
        if (match != interfaces.end()) {
            ListedReader reader = *match;
            // Whether another reader shares its serial number, as the
            // physical readers have it.
            for (const ListedReader &physical : distinct) {
                if (physical.id == reader.id)
                    reader.sharedSerial = physical.sharedSerial;
            }
            chosen << reader;
        } else if (const std::optional<ReaderId> id = portReaderId(choice.port)) {
            // A port that is not listed (another USB identity, a terminal of
            // the simulator) is opened as it is, as the window does.
            chosen << ListedReader{*id, std::nullopt, false};
        }
    }
    // Each reader once, in the order of the listing; a port not listed last.
    const auto position = [&interfaces](const ListedReader &reader) {
        const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                        [&](const ListedReader &r) { return r.id == reader.id; });
        return std::distance(interfaces.begin(), found);
    };
    std::stable_sort(
        chosen.begin(), chosen.end(),
        [&](const ListedReader &a, const ListedReader &b) { return position(a) < position(b); });
    for (const ListedReader &reader : qAsConst(chosen)) {
        if (selection.readers.isEmpty() || selection.readers.last().id != reader.id)
            selection.readers << reader;
    }
    return selection;
}
