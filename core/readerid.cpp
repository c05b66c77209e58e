/*
 * Builds reader identities for the two transports and turns them into the texts people see. A
 * displayed name leads back to its reader by building each candidate's name again and comparing,
 * so a change to the name's format needs no parser to match.
 */
#include "core/readerid.h"

ReaderId ReaderId::hid(const QString &serialNumber, const QByteArray &path)
{
    ReaderId id;
    id.transport = ReaderTransport::Hid;
    id.serialNumber = serialNumber;
    id.hidPath = path;
    return id;
}

ReaderId ReaderId::port(const QString &portName, const QString &serialNumber)
{
    ReaderId id;
    id.transport = ReaderTransport::CdcAt;
    id.serialNumber = serialNumber;
    id.portName = portName;
    return id;
}

bool operator==(const ReaderId &a, const ReaderId &b)
{
    // The factories leave the other transport's address empty, so comparing both addresses works
    // for either kind.
    return a.transport == b.transport && a.serialNumber == b.serialNumber &&
           a.hidPath == b.hidPath && a.portName == b.portName;
}

bool operator!=(const ReaderId &a, const ReaderId &b)
{
    return !(a == b);
}

QString transportDisplayText(ReaderTransport transport)
{
    return transport == ReaderTransport::Hid ? QStringLiteral("HID") : QStringLiteral("CDC-AT");
}

QString readerAddress(const ReaderId &id)
{
    return id.transport == ReaderTransport::Hid ? QString::fromUtf8(id.hidPath) : id.portName;
}

QString readerPlace(const ReaderId &id)
{
    return id.place.isEmpty() ? readerAddress(id) : id.place;
}

QString readerDisplayName(const ReaderId &id)
{
    const QString prefix = id.serialNumber.isEmpty() ? QString(serialPlaceholder) : id.serialNumber;
    // Only the address goes through arg(): a serial number may hold "%1".
    if (id.transport == ReaderTransport::Hid)
        return prefix + QStringLiteral(" (HID @ %1)").arg(readerAddress(id));
    return prefix + QStringLiteral(" (CDC-AT @ %1)").arg(readerAddress(id));
}

std::optional<ReaderId> readerShowing(const QList<ReaderId> &readers, const QString &name)
{
    std::optional<ReaderId> found;
    for (const ReaderId &id : readers) {
        if (readerDisplayName(id) != name)
            continue;
        // Entries that are equal apart from their place count as one reader, and the last of them
        // is returned. Different HID paths can show the same name when bytes that are not UTF-8
        // decode to the same replacement character.
        if (found && *found != id)
            return std::nullopt;
        found = id;
    }
    return found;
}
