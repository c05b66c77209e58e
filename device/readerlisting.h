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
