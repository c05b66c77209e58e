#pragma once

#include <QStringList>

class HidAccess;
class SerialPortProvider;

// The USB identity of every TAVRIX reader.
constexpr unsigned short readerVendorId = 0x0483;
constexpr unsigned short readerProductId = 0xA26A;

// Display names of the attached readers: the HID ones first, then the CDC-AT
// ports, each reader once per transport.
QStringList listReaders(HidAccess *hidAccess, SerialPortProvider *portProvider);

// One attached reader interface, as the tool lists it.
struct ReaderEntry {
    QString displayName; // opens it
    QString serial;      // empty when it reports none
    bool hid = false;    // else a CDC-AT port
    QString address;     // HID path or port name
};

// Every reader interface: each HID device path once (a reader enumerated once
// per top-level collection shares its path), then every CDC-AT port. Readers
// that share a serial number all stay in the list.
QList<ReaderEntry> listReaderEntries(HidAccess *hidAccess, SerialPortProvider *portProvider);
