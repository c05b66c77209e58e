/*
 * Finds where a device is plugged in by resolving its node's sysfs link and walking up the folders
 * until one is named like a USB device. devicePlace falls back to the node itself when that walk
 * finds nothing.
 */
#include "device/readerplace.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString usbPortPath(const QString &deviceNode, const QString &sysfsRoot)
{
    const QString name = QFileInfo(deviceNode).fileName();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return QString();
    const QString deviceClass =
        name.startsWith(QLatin1String("hidraw")) ? QStringLiteral("hidraw") : QStringLiteral("tty");
    const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    // The class entry leads through a symbolic link into the device tree; canonicalFilePath
    // follows it and is empty for a path that does not exist.
    const QString device =
        QFileInfo(sysfsRoot + QStringLiteral("/class/%1/%2/device").arg(deviceClass, name))
            .canonicalFilePath();
    if (root.isEmpty() || device.isEmpty())
        return QString();
    // A USB device's folder is named by its port path, an interface's by
    // the port path, a colon, the configuration and the interface.
    static const QRegularExpression portPath(QStringLiteral("^\\d+-\\d+(\\.\\d+)*$"));
    const QString inside = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // From ".../1-1.4/1-1.4:1.0" the interface folder fails the pattern on its colon, then its
    // parent gives "1-1.4".
    for (QString folder = device; folder.startsWith(inside); folder = QFileInfo(folder).path()) {
        const QString part = QFileInfo(folder).fileName();
        if (portPath.match(part).hasMatch())
            return part;
    }
    return QString();
}

QString devicePlace(const QString &deviceNode, const QString &sysfsRoot)
{
    const QString port = usbPortPath(deviceNode, sysfsRoot);
    return port.isEmpty() ? deviceNode : port;
}
