// Reader names made from arbitrary reader identities, and the lookup that
// turns a chosen name back into the reader that showed it. The input is a
// list of readers, each as one flag byte (bit 0: CDC-AT, bit 1: no serial
// number), one byte for the length of the serial number and one for the length
// of the address (HID path or port name), then those bytes. Every name must be
// made of exactly its parts, and the lookup must give each reader for its own
// name, or nothing when another reader shows the same name.

#include "check.h"
#include "core/readerid.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace
{
void checkName(const ReaderId &id)
{
    const QString name = readerDisplayName(id);
    const QString serial = id.serialNumber.isEmpty() ? QString(serialPlaceholder) : id.serialNumber;
    const QString address =
        id.transport == ReaderTransport::Hid ? QString::fromUtf8(id.hidPath) : id.portName;
    FUZZ_CHECK(readerAddress(id) == address);
    // Nothing of the serial number or the address is read as a place marker.
    FUZZ_CHECK(name == serial + QStringLiteral(" (") + transportDisplayText(id.transport) +
                           QStringLiteral(" @ ") + address + QLatin1Char(')'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    QList<ReaderId> readers;
    size_t at = 0;
    while (at + 3 <= size && readers.size() < 8) {
        const uint8_t flags = bytes[at];
        size_t serialLength = bytes[at + 1];
        size_t addressLength = bytes[at + 2];
        at += 3;
        serialLength = serialLength < size - at ? serialLength : size - at;
        const QByteArray serial(reinterpret_cast<const char *>(bytes + at), int(serialLength));
        at += serialLength;
        addressLength = addressLength < size - at ? addressLength : size - at;
        const QByteArray address(reinterpret_cast<const char *>(bytes + at), int(addressLength));
        at += addressLength;
        const QString serialNumber = (flags & 2) ? QString() : QString::fromUtf8(serial);
        readers.append((flags & 1) ? ReaderId::port(QString::fromUtf8(address), serialNumber)
                                   : ReaderId::hid(serialNumber, address));
    }

    for (const ReaderId &id : readers) {
        checkName(id);
        FUZZ_CHECK(id == id);
        const QString name = readerDisplayName(id);
        int showing = 0;
        for (const ReaderId &other : readers) {
            if (readerDisplayName(other) == name && other != id)
                ++showing;
        }
        const std::optional<ReaderId> found = readerShowing(readers, name);
        if (showing == 0) {
            FUZZ_CHECK(found && *found == id);
        } else {
            FUZZ_CHECK(!found);
        }
    }
    return 0;
}
