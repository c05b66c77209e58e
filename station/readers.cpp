/*
 * Turns the raw list of reader interfaces into the list of readers to work on. listedInterfaces()
 * wraps each one unchanged, and distinctReaders() then folds pairs and marks shared serial
 * numbers.
 */
#include "station/readers.h"

#include <algorithm>

QList<ListedReader> listedInterfaces(const QList<ReaderId> &interfaces)
{
    QList<ListedReader> readers;
    for (const ReaderId &id : interfaces)
        readers << ListedReader{id, std::nullopt, false};
    return readers;
}

QList<ListedReader> distinctReaders(const QList<ListedReader> &interfaces)
{
    // Counts over the whole input, not the list being built, so the outcome doesn't depend on the
    // order of the interfaces.
    const auto count = [&](const QString &serial, ReaderTransport transport) {
        return std::count_if(interfaces.begin(), interfaces.end(), [&](const ListedReader &r) {
            return r.id.serialNumber == serial && r.id.transport == transport;
        });
    };
    QList<ListedReader> readers;
    for (ListedReader reader : interfaces) {
        const QString &serial = reader.id.serialNumber;
        if (!serial.isEmpty()) {
            const ReaderTransport here = reader.id.transport;
            const ReaderTransport other =
                here == ReaderTransport::Hid ? ReaderTransport::CdcAt : ReaderTransport::Hid;
            const auto sameHere = count(serial, here);
            const auto sameThere = count(serial, other);
            reader.sharedSerial = sameHere > 1;
            // Only an exact one-to-one match is folded. With two HID and one CDC-AT under one
            // serial number, all three stay listed, since nothing tells which HID reader the port
            // belongs to.
            if (sameHere == 1 && sameThere == 1) {
                if (here != ReaderTransport::Hid)
                    continue;
                const auto twin =
                    std::find_if(interfaces.begin(), interfaces.end(), [&](const ListedReader &r) {
                        return r.id.serialNumber == serial && r.id.transport == other;
                    });
                reader.alsoOver = twin->id;
            }
        }
        readers << reader;
    }
    return readers;
}
