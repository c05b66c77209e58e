#include "device/devicename.h"

#include <QRegExp>

QString hidDisplayName(const QString &serialNumber, const QByteArray &path)
{
    const QString prefix = serialNumber.isEmpty() ? QString(serialPlaceholder) : serialNumber;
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
    QRegExp pattern(QStringLiteral("(.*)\\s+\\((HID|CDC-AT) @ (.*)\\)"), Qt::CaseSensitive,
                    QRegExp::RegExp);
    if (!pattern.exactMatch(name))
        return false;
    if (parsed) {
        parsed->serial = pattern.cap(1);
        parsed->transport = pattern.cap(2);
        parsed->address = pattern.cap(3);
    }
    return true;
}
