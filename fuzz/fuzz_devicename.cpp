// Reader display names. Byte 0 picks the mode:
// - even: the rest, read as UTF-8, is a name to parse; a name that parses is
//   rebuilt from its parts and must parse back to the same parts;
// - odd: byte 1 is the length of a serial number, the rest an address; the
//   HID or CDC-AT name built from them must parse back to them whenever the
//   address holds no "(" (otherwise the split may legitimately move).

#include "check.h"
#include "device/devicename.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace
{
bool isTransport(const QString &transport)
{
    return transport == QLatin1String("HID") || transport == QLatin1String("CDC-AT");
}

QString buildName(const QString &transport, const QString &serial, const QString &address)
{
    if (transport == QLatin1String("HID"))
        return hidDisplayName(serial, address.toUtf8());
    return cdcDisplayName(serial, address);
}

void checkParse(const QString &name)
{
    ParsedDisplayName parsed;
    if (!parseDisplayName(name, &parsed)) {
        FUZZ_CHECK(!parseDisplayName(name, nullptr));
        return;
    }
    FUZZ_CHECK(parseDisplayName(name, nullptr));
    FUZZ_CHECK(isTransport(parsed.transport));
    FUZZ_CHECK(name.startsWith(parsed.serial));
    FUZZ_CHECK(name.endsWith(parsed.address + QLatin1Char(')')));

    // An empty serial comes back as the placeholder.
    const QString rebuilt = buildName(parsed.transport, parsed.serial, parsed.address);
    ParsedDisplayName again;
    FUZZ_CHECK(parseDisplayName(rebuilt, &again));
    FUZZ_CHECK(again.serial ==
               (parsed.serial.isEmpty() ? QString(serialPlaceholder) : parsed.serial));
    FUZZ_CHECK(again.transport == parsed.transport);
    FUZZ_CHECK(again.address == parsed.address);
}

void checkBuild(bool hid, const QByteArray &serialBytes, const QByteArray &addressBytes)
{
    const QString serial = QString::fromUtf8(serialBytes);
    const QString address = QString::fromUtf8(addressBytes);
    const QString name =
        hid ? hidDisplayName(serial, addressBytes) : cdcDisplayName(serial, address);
    ParsedDisplayName parsed;
    FUZZ_CHECK(parseDisplayName(name, &parsed));
    FUZZ_CHECK(isTransport(parsed.transport));
    if (address.contains(QLatin1Char('(')))
        return;
    FUZZ_CHECK(parsed.serial == (serial.isEmpty() ? QString(serialPlaceholder) : serial));
    FUZZ_CHECK(parsed.transport == (hid ? QLatin1String("HID") : QLatin1String("CDC-AT")));
    FUZZ_CHECK(parsed.address == address);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(bytes + 1), int(size - 1));
    if ((bytes[0] & 1) == 0) {
        checkParse(QString::fromUtf8(rest));
        return 0;
    }
    if (rest.isEmpty())
        return 0;
    const int serialLength = qMin(int(quint8(rest.at(0))), rest.size() - 1);
    checkBuild((bytes[0] & 2) != 0, rest.mid(1, serialLength), rest.mid(1 + serialLength));
    return 0;
}
