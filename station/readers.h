#pragma once

#include "core/readerid.h"

#include <QList>
#include <optional>

// One physical reader as tavrixctl and the provisioning station take it.
struct ListedReader {
    ReaderId id;
    // The same reader (same serial number, one interface of each kind) is
    // also reachable over this interface.
    std::optional<ReaderId> alsoOver;
    // Another reader on the same transport gives the same serial number: an
    // HID one is then opened by its device path.
    bool sharedSerial = false;
};

// Every reader interface of listReaderInterfaces(), one entry each.
QList<ListedReader> listedInterfaces(const QList<ReaderId> &interfaces);

// The physical readers: a serial number seen once over HID and once over
// CDC-AT is one combined-interface reader, taken over HID and listed once;
// readers that share a serial number on one transport are different
// readers, each listed. The order is that of the interfaces.
QList<ListedReader> distinctReaders(const QList<ListedReader> &interfaces);
