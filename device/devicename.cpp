/*
 * Writes a reader's serial number and its HID path or port name into one display text, and splits
 * such a text back into its parts.
 */
#include "device/devicename.h"

#include <QRegularExpression>

QString hidDisplayName(const QString &serialNumber, const QByteArray &path)
{
    const QString prefix = serialNumber.isEmpty() ? QString(serialPlaceholder) : serialNumber;
    // arg() works on the literal alone, before the prefix is joined on, so a serial number that
    // contains %1 stays as it is.
    return prefix + QStringLiteral(" (HID @ %1)").arg(QString::fromUtf8(path));
}

QString cdcDisplayName(const QString &serialNumber, const QString &portName)
{
    if (serialNumber.isEmpty())
        return QStringLiteral("S/N (CDC-AT @ %1)").arg(portName);
    return serialNumber + QStringLiteral(" (CDC-AT @ %1)").arg(portName);
}

bool parseDisplayName(const QString &name, ParsedDisplayName *parsed)
{
    // "." takes line breaks too and "\s" any Unicode space.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(.*)\\s+\\((HID|CDC-AT) @ (.*)\\)")),
        QRegularExpression::DotMatchesEverythingOption |
            QRegularExpression::UseUnicodePropertiesOption);
    // The first group is greedy: "A (HID @ x) (HID @ y)" gives the serial "A (HID @ x)" and the
    // address "y".
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return false;
    if (parsed) {
        parsed->serial = match.captured(1);
        parsed->transport = match.captured(2);
        parsed->address = match.captured(3);
    }
    return true;
}
