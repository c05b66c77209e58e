#pragma once

#include "device/serialportprovider.h"

#include <QList>
#include <QPointer>

class SimulatedAtReader;

// Lists simulated CDC-AT readers (port name = the pseudo-terminal path,
// vendor 0x0483, product 0xA26A, their serial number) and any extra entries,
// in the order they were added. Unplugged or destroyed readers are left out.
class SimulatedPortProvider : public SerialPortProvider
{
public:
    // place: where the reader is plugged in, as a USB port path is; empty:
    // the listing takes its port name.
    void addReader(SimulatedAtReader *reader, const QString &place = QString());
    // An arbitrary entry, e.g. "COM1" or a port without USB identity.
    void addPort(const SerialPortEntry &entry);
    QList<SerialPortEntry> availablePorts() override;

private:
    struct Item {
        bool isReader;
        QPointer<SimulatedAtReader> reader;
        SerialPortEntry entry;
        QString place;
    };
    QList<Item> items;
};
