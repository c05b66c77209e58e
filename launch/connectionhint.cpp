/*
 * Finds out whether missing access rights keep the user from a reader's device node, and words the
 * advice. connectionProblemHint() has connectionPermissionProblem() test the node that
 * readerNodePath() names, then passes the finding to permissionProblemText(). permissionHint()
 * reaches the same text from an error code the caller already holds. An empty node means there is
 * nothing to report, and it ends in an empty text.
 */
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
// Only shown to the user as %2; nothing here opens it.
const char udevRule[] = "/usr/lib/udev/rules.d/70-tavrixcfg.rules";
} // namespace

// A serial port "ttyACM0" becomes "/dev/ttyACM0", while "/dev/ttyACM0" and "./port" are returned
// as they are.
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

// Only EACCES counts as a permission problem. The group is dropped for anything but a serial port,
// which leaves the udev rule as the advice.
QString permissionHint(bool serialPort, const QString &nodePath, int accessError,
                       const QString &ownerGroup)
{
    if (accessError != EACCES || nodePath.isEmpty())
        return QString();
    return permissionProblemText({nodePath, serialPort ? ownerGroup : QString()});
}

QString permissionProblemText(const PermissionProblem &problem, bool translated)
{
    if (problem.node.isEmpty())
        return QString();
    // QT_TRANSLATE_NOOP only marks the texts for translation; the lookup happens here, so both
    // must use the context "Application".
    const auto text = [translated](const char *source) {
        return translated ? QCoreApplication::translate("Application", source)
                          : QString::fromUtf8(source);
    };
    // A port of root's group is no group to join: the rule is the only advice.
    if (problem.group.isEmpty()) {
        return text(QT_TRANSLATE_NOOP(
                        "Application",
                        "You are not allowed to use %1. Install the udev rule %2 that comes with "
                        "the program, then unplug the reader and plug it in again."))
            .arg(problem.node, QLatin1String(udevRule));
    }
    // One arg() call fills all three places in a single pass, so a "%2" inside a node name is not
    // taken for a placeholder.
    return text(QT_TRANSLATE_NOOP(
                    "Application",
                    "You are not allowed to use %1. Install the udev rule %2 that comes with the "
                    "program, then unplug the reader and plug it in again; or ask for your user "
                    "to be added to the group \"%3\" that owns the port, then log in again."))
        .arg(problem.node, QLatin1String(udevRule), problem.group);
}

PermissionProblem connectionPermissionProblem(const ReaderId &id)
{
#ifdef Q_OS_UNIX
    const QString node = readerNodePath(id);
    if (node.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(node);
    struct stat status;
    // A node that cannot be examined, such as one that is gone after unplugging, is not reported
    // as a permission problem.
    if (::stat(path.constData(), &status) != 0)
        return {};
    // Reading and writing are both required. errno is looked at only after access() has failed,
    // when its value is meaningful.
    if (::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return {};
    QString group;
    if (id.transport == ReaderTransport::CdcAt && status.st_gid != 0) {
        const struct group *entry = ::getgrgid(status.st_gid);
        // A group without an entry in the group database is shown by its number, for example
        // "1234".
        group = entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(status.st_gid);
    }
    return {node, group};
#else
    Q_UNUSED(id)
    return {};
#endif
}

QString connectionProblemHint(const ReaderId &id)
{
    return permissionProblemText(connectionPermissionProblem(id));
}
