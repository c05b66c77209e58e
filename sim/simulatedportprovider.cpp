/*
 * Answers each port listing from one ordered list that mixes simulated readers, asked for their
 * state at that moment, with entries fixed when they were added.
 */
#include "sim/simulatedportprovider.h"

#include "sim/simulatedatreader.h"

#include <algorithm>

void SimulatedPortProvider::addReader(SimulatedAtReader *reader, const QString &place)
{
    // The flag is needed because a destroyed reader's QPointer turns null, just like the pointer
    // of a plain entry.
    items.append({true, reader, SerialPortEntry(), place});
}

void SimulatedPortProvider::addPort(const SerialPortEntry &entry)
{
    items.append({false, nullptr, entry, QString()});
}

QList<SerialPortEntry> SimulatedPortProvider::availablePorts()
{
    // A reader that has gone away is not listed again.
    items.erase(
        std::remove_if(items.begin(), items.end(),
                       [](const Item &item) { return item.isReader && item.reader.isNull(); }),
        items.end());
    QList<SerialPortEntry> ports;
    for (const Item &item : qAsConst(items)) {
        if (!item.isReader) {
            ports.append(item.entry);
            continue;
        }
        SimulatedAtReader *reader = item.reader.data();
        // Left out of this listing only: the item stays, so a reader plugged in again comes back
        // at its old position.
        if (reader->isUnplugged() || !reader->isServing())
            continue;
        SerialPortEntry entry;
        entry.portName = reader->portName();
        entry.hasVendorIdentifier = true;
        entry.vendorIdentifier = SimulatedAtReader::VendorId;
        entry.hasProductIdentifier = true;
        entry.productIdentifier = SimulatedAtReader::ProductId;
        entry.serialNumber = reader->serialNumber();
        entry.place = item.place;
        ports.append(entry);
    }
    return ports;
}
