#pragma once

#include "core/readerid.h"

#include <QList>

class HidAccess;
class SerialPortProvider;

// The USB identity of every TAVRIX reader.
constexpr unsigned short readerVendorId = 0x0483;
constexpr unsigned short readerProductId = 0xA26A;

// Every attached reader interface: each HID device path once (a reader
// enumerated once per top-level collection shares its path), in the order of
// the HID enumeration, then every CDC-AT port in the order of the port list.
// Entries of other devices and the port COM1 are left out. Readers that share
// a serial number all stay in the list, and a reader with both interfaces is
// in it once per transport. Each carries its place: the one the HID access or
// the port provider gives, else its device path or port name.
QList<ReaderId> listReaderInterfaces(HidAccess *hidAccess, SerialPortProvider *portProvider);

// The readers a person chooses from, in the order of the interfaces: of the
// HID interfaces with one serial number only the first (at most one without a
// serial number), and of the ports with one non-empty serial number only the
// first; every port without a serial number. A reader with both interfaces
// stays once per transport.
QList<ReaderId> readersToChoose(const QList<ReaderId> &interfaces);
