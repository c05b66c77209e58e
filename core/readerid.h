#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <optional>

// How a reader is reached: USB HID reports, or AT commands on its CDC serial
// port.
enum class ReaderTransport { Hid, CdcAt };

// One reader interface: how it is reached, the USB serial number it reports
// and where it is. The program lists, chooses and opens readers by this value;
// the names people see are made from it where they are shown, and never read
// back.
struct ReaderId {
    ReaderTransport transport = ReaderTransport::Hid;
    // Empty when the reader reports none.
    QString serialNumber;
    // HID: the 8-bit device path as the HID enumeration reports it.
    QByteArray hidPath;
    // CDC-AT: the port name, or a device path.
    QString portName;
    // Where the reader is plugged in, as the listing found it: the USB port
    // path ("1-1.4"), or the device node. It follows from the path or port
    // and tells apart readers that share a serial number; it is not part of
    // the identity, and == leaves it out. Empty where nothing was listed.
    QString place;

    static ReaderId hid(const QString &serialNumber, const QByteArray &path);
    static ReaderId port(const QString &portName, const QString &serialNumber = QString());
};

bool operator==(const ReaderId &a, const ReaderId &b);
bool operator!=(const ReaderId &a, const ReaderId &b);

// Stands in for an empty serial number in a reader's name. The length is
// spelled out: clang cannot run strlen in a constant expression.
inline constexpr QLatin1String serialPlaceholder("S/N", 3);

// The transport as reader names and the status bar show it: "HID" or "CDC-AT".
QString transportDisplayText(ReaderTransport transport);
// Where the reader is: the HID path as UTF-8 text, or the port name.
QString readerAddress(const ReaderId &id);
// Where the reader is plugged in: its place, or where none was found its
// address.
QString readerPlace(const ReaderId &id);
// The reader's name for people: the serial number or "S/N", then " (HID @ %1)"
// with the HID path or " (CDC-AT @ %1)" with the port name.
QString readerDisplayName(const ReaderId &id);
// The reader of `readers` that shows `name`; none when no reader, or two
// different readers, show it. A name is only compared with the names the readers show,
// never taken apart: serial numbers and paths may hold anything, even text
// that looks like another reader's name.
std::optional<ReaderId> readerShowing(const QList<ReaderId> &readers, const QString &name);
