#include "launch/connectionhint.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
const char udevRule[] = "/usr/lib/udev/rules.d/70-tavrixcfg.rules";
} // namespace

QString readerNodePath(const ReaderId &id)
{
    const QString address = readerAddress(id);
    if (address.isEmpty())
        return QString();
    // hidraw paths are absolute; other HID back ends show no node at all.
    if (id.transport == ReaderTransport::Hid)
        return address.startsWith(QLatin1Char('/')) ? address : QString();
    // The serial port module reads a bare port name as a node in /dev.
    const QString &port = address;
    if (port.startsWith(QLatin1Char('/')) || port.startsWith(QLatin1String("./")) ||
        port.startsWith(QLatin1String("../")))
        return port;
    return QStringLiteral("/dev/") + port;
}

QString permissionHint(bool serialPort, const QString &nodePath, int accessError,
                       const QString &ownerGroup)
{
    if (accessError != EACCES || nodePath.isEmpty())
        return QString();
    // A port of root's group is no group to join: the rule is the only advice.
    if (!serialPort || ownerGroup.isEmpty()) {
        return QCoreApplication::translate(
                   "Application",
                   "You are not allowed to use %1. Install the udev rule %2 that comes with the "
                   "program, then unplug the reader and plug it in again.")
            .arg(nodePath, QLatin1String(udevRule));
    }
    return QCoreApplication::translate(
               "Application",
               "You are not allowed to use %1. Install the udev rule %2 that comes with the "
               "program, then unplug the reader and plug it in again; or ask for your user to be "
               "added to the group \"%3\" that owns the port, then log in again.")
        .arg(nodePath, QLatin1String(udevRule), ownerGroup);
}

QString connectionProblemHint(const ReaderId &id)
{
#ifdef Q_OS_UNIX
    const QString node = readerNodePath(id);
    if (node.isEmpty())
        return QString();
    const QByteArray path = QFile::encodeName(node);
    struct stat status;
    if (::stat(path.constData(), &status) != 0)
        return QString();
    const int accessError = ::access(path.constData(), R_OK | W_OK) == 0 ? 0 : errno;
    const bool serialPort = id.transport == ReaderTransport::CdcAt;
    QString group;
    if (status.st_gid != 0) {
        const struct group *entry = ::getgrgid(status.st_gid);
        group = entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(status.st_gid);
    }
    return permissionHint(serialPort, node, accessError, group);
#else
    Q_UNUSED(id)
    return QString();
#endif
}
