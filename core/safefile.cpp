/*
 * Writes files so that a path is resolved once and then held by an open folder descriptor, which
 * later steps use instead of the path. locate() walks to the last name, checkTarget() decides
 * whether that may be written and how, and the bytes then go either straight into a stream such as
 * standard output or into a temporary file that takes over the name. AppendFile shares the first
 * two steps but keeps its descriptor open between writes. makeOwnFolder() does a similar walk of
 * its own, creating missing folders as it goes.
 */
#include "core/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace
{
// As the kernel counts them.
constexpr int mostLinks = 40;

// The context must match the one in the QT_TRANSLATE_NOOP marks, or the translations collected
// under it are not found.
QString fileText(const char *text)
{
    return QCoreApplication::translate("SettingsFile", text);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Closes the descriptor it holds.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() { reset(); }
    // Two owners of one descriptor would close its number twice, the second time perhaps after it
    // had been given to another file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd; }
    bool isValid() const { return fd >= 0; }
    // Takes ownership of the new descriptor. The argument is evaluated before the old one is
    // closed, so it may come from an openat() relative to the old one.
    void reset(int other = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }
    // Hands the descriptor to the caller, who must now close it; the destructor no longer will.
    int release()
    {
        const int taken = fd;
        fd = -1;
        return taken;
    }

private:
    int fd = -1;
};

// Write permission for the group counts too, and so does a foreign owner other than root, who
// could change the mode. Root's folder with mode 0755 gives false, one's own with 0775 true, and
// /tmp with 01777 true, as the sticky bit is not considered.
bool othersMayWrite(const struct stat &folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
           (folder.st_uid != ::geteuid() && folder.st_uid != 0);
}

bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool isProcFs(int folder)
{
    struct statfs system;
    return ::fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

QString joined(const QString &folder, const QByteArray &name)
{
    const QString text = QFile::decodeName(name);
    // An empty folder stands for the working folder: "" and "a" give "a", "/" and "a" give "/a",
    // "/a" and "b" give "/a/b".
    if (folder.isEmpty())
        return text;
    return folder.endsWith(QLatin1Char('/')) ? folder + text : folder + QLatin1Char('/') + text;
}

// Where a path leads, one name at a time from "/" or the working folder.
struct Target {
    Descriptor folder; // O_PATH
    // Belongs to the folder descriptor above and must be renewed with it, since the link and
    // sharing checks judge the folder by it.
    struct stat folderStatus = {};
    QString folderPath; // as named, for messages
    QByteArray name;    // the last name, in folder
    bool exists = false;
    // The last name is a link of /proc (/dev/stdout's /proc/self/fd/1) that
    // only the kernel can follow; status is then that of what it leads to.
    bool kernelLink = false;
    // Filled in only when exists is true.
    struct stat status = {};
};

// The refusal of a link: the file itself, or a link on the way to it.
QString linkRefusal(const QString &link, bool itself)
{
    if (itself)
        return fileText(QT_TRANSLATE_NOOP("SettingsFile",
                                          "it is a symbolic link in a folder that other users "
                                          "can write, and such a link is never followed"));
    return fileText(QT_TRANSLATE_NOOP("SettingsFile",
                                      "\"%1\" on the way to it is a symbolic link in a folder "
                                      "that other users can write, and such a link is never "
                                      "followed"))
        .arg(shownPath(link));
}

// O_NOFOLLOW makes this fail if the name has become a link since it was looked at. The status is
// taken from the opened descriptor, so it describes the folder really held. `at` may be the
// descriptor that `folder` already holds.
bool openFolder(Descriptor *folder, struct stat *status, int at, const char *name)
{
    folder->reset(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder->isValid() && ::fstat(folder->get(), status) == 0;
}

// "/etc//a/./b" gives etc, a, b. ".." is kept, because after a link it must be resolved from the
// folder actually reached, not by striking out the name before it.
QList<QByteArray> namesOf(const QByteArray &path)
{
    QList<QByteArray> names;
    const auto parts = path.split('/');
    for (const QByteArray &name : parts) {
        if (!name.isEmpty() && name != ".")
            names << name;
    }
    return names;
}

// Follows the path to its last name, following a link only in a folder no
// one else may write; the last name itself need not exist, every folder
// before it must.
bool locate(const QString &path, Target *target, QString *reason)
{
    const QByteArray encoded = QFile::encodeName(path);
    const auto fail = [&](const QString &why) {
        *reason = why;
        return false;
    };
    if (encoded.isEmpty())
        return fail(systemReason(ENOENT));
    // namesOf() drops a trailing slash, so it has to be noticed here.
    if (encoded.endsWith('/'))
        return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile", "it names a folder")));
    const bool absolute = encoded.startsWith('/');
    if (!openFolder(&target->folder, &target->folderStatus, AT_FDCWD, absolute ? "/" : "."))
        return fail(systemReason(errno));
    target->folderPath = absolute ? QStringLiteral("/") : QString();
    QList<QByteArray> names = namesOf(encoded);
    int links = 0;
    while (!names.isEmpty()) {
        const QByteArray name = names.takeFirst();
        // Worked out anew each turn, because a link can put more names into the list.
        const bool last = names.isEmpty();
        const QString shown = joined(target->folderPath, name);
        if (name == "..") {
            if (last)
                return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile", "it names a folder")));
            Descriptor up;
            if (!openFolder(&up, &target->folderStatus, target->folder.get(), ".."))
                return fail(systemReason(errno));
            target->folder.reset(up.release());
            target->folderPath = shown;
            continue;
        }
        struct stat status;
        // Looks at the entry itself, so that a link is seen as a link and can be judged before it
        // is followed.
        if (::fstatat(target->folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            // A missing last name is a success: the caller may want to create it. Any earlier
            // missing name is a folder that should have been there.
            if (error == ENOENT && last) {
                target->name = name;
                target->exists = false;
                return true;
            }
            if (error == ENOENT)
                return fail(
                    fileText(QT_TRANSLATE_NOOP("SettingsFile", "the folder \"%1\" does not exist"))
                        .arg(shownPath(shown)));
            return fail(systemReason(error));
        }
        if (S_ISLNK(status.st_mode)) {
            // folderStatus is still that of the folder holding the link. The message says "it"
            // only if the path as given ends in this link; one reached through another link is
            // named.
            if (othersMayWrite(target->folderStatus))
                return fail(linkRefusal(shown, last && links == 0));
            // Counted over the whole walk, so a link leading to itself ends with ELOOP instead of
            // looping forever.
            if (++links > mostLinks)
                return fail(systemReason(ELOOP));
            // The text of such a link can be something like "pipe:[123]", which names no path, so
            // the kernel follows it here by way of fstatat() without AT_SYMLINK_NOFOLLOW.
            if (last && isProcFs(target->folder.get())) {
                if (::fstatat(target->folder.get(), name.constData(), &target->status, 0) != 0)
                    return fail(systemReason(errno));
                target->name = name;
                target->exists = true;
                target->kernelLink = true;
                return true;
            }
            QByteArray leads(PATH_MAX, '\0');
            const ssize_t size =
                ::readlinkat(target->folder.get(), name.constData(), leads.data(), leads.size());
            if (size < 0)
                return fail(systemReason(errno));
            // readlinkat() adds no terminating zero; its return value is the only sign of where
            // the text ends.
            leads.truncate(int(size));
            if (leads.isEmpty() || leads.endsWith('/'))
                return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile", "\"%1\" leads to a folder"))
                                .arg(shownPath(shown)));
            // An absolute link starts again at the root. A relative one goes on from the folder
            // that holds it, which is still the open one.
            if (leads.startsWith('/')) {
                if (!openFolder(&target->folder, &target->folderStatus, AT_FDCWD, "/"))
                    return fail(systemReason(errno));
                target->folderPath = QStringLiteral("/");
            }
            // The link's names come before those still to do: with "x" left, a link to "c/d" makes
            // the list c, d, x.
            names = namesOf(leads) + names;
            continue;
        }
        if (last) {
            target->name = name;
            target->exists = true;
            target->status = status;
            return true;
        }
        if (!S_ISDIR(status.st_mode))
            return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile", "\"%1\" is not a folder"))
                            .arg(shownPath(shown)));
        Descriptor inner;
        if (!openFolder(&inner, &target->folderStatus, target->folder.get(), name.constData()))
            return fail(systemReason(errno));
        target->folder.reset(inner.release());
        target->folderPath = shown;
    }
    // Reached when no name is left to be the last one, as for the path ".".
    return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile", "it names a folder")));
}

bool isStandardOutput(const struct stat &status)
{
    struct stat output;
    return ::fstat(STDOUT_FILENO, &output) == 0 && sameFile(status, output);
}

// What may be done with the target: nothing (false, *reason), write into it
// where it is (*stream), or put a regular file in its place.
bool checkTarget(const Target &target, FileContents contents, bool *stream, QString *reason)
{
    const auto fail = [&](const QString &why) {
        *reason = why;
        return false;
    };
    *stream = false;
    // In a shared folder the rules below are stricter about the file's type and owner.
    const bool shared = othersMayWrite(target.folderStatus);
    if (!target.exists) {
        // Creating an entry takes write and search permission on the folder. AT_EACCESS asks for
        // the effective user, as the later calls will be judged.
        if (::faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
            return fail(systemReason(errno));
        return true;
    }
    const struct stat &status = target.status;
    if (S_ISDIR(status.st_mode))
        return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile", "it is a folder")));
    if (shared && !S_ISREG(status.st_mode))
        return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile",
                                               "it is a FIFO, socket or device in a folder that "
                                               "other users can write, and such a file is never "
                                               "opened")));
    // The folder's owner is accepted: in a /tmp of root's, a file of root's gets past this test
    // and one of a third user's does not.
    if (shared && status.st_uid != ::geteuid() && status.st_uid != target.folderStatus.st_uid)
        return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile",
                                               "it belongs to another user and lies in a folder "
                                               "that other users can write")));
    // These are written where they are. Renaming a new file over /dev/null, for instance, would
    // put a regular file in the device's place.
    if (target.kernelLink || !S_ISREG(status.st_mode)) {
        if (contents == FileContents::Keys && !isStandardOutput(status))
            return fail(fileText(QT_TRANSLATE_NOOP("SettingsFile",
                                                   "card keys are written to a regular file or "
                                                   "to standard output only")));
        *stream = true;
        return true;
    }
    // The rename itself needs permission on the folder alone. Testing the file too keeps a file
    // marked read-only from being replaced.
    if (::faccessat(target.folder.get(), target.name.constData(), W_OK, AT_EACCESS) != 0 ||
        ::faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return fail(systemReason(errno));
    return true;
}

// Goes on after a short write until all bytes are out; empty input succeeds without a call. On
// failure, part of the bytes may already have been written.
bool writeAll(int fd, const QByteArray &bytes, QString *reason)
{
    for (qint64 written = 0; written < bytes.size();) {
        const ssize_t count =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 would repeat without progress, so it is reported as an I/O error.
        if (count <= 0) {
            *reason = systemReason(count < 0 ? errno : EIO);
            return false;
        }
        written += count;
    }
    return true;
}

// Opens the existing target that checkTarget() passed, and makes sure it is
// still the file that was looked at.
int openExisting(const Target &target, int flags, QString *reason)
{
    // A link of /proc has to be followed to be opened at all; for any other name O_NOFOLLOW
    // refuses a link put there since the check. O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    Descriptor fd(::openat(target.folder.get(), target.name.constData(),
                           flags | O_NOCTTY | O_CLOEXEC | (target.kernelLink ? 0 : O_NOFOLLOW)));
    struct stat status;
    if (!fd.isValid() || ::fstat(fd.get(), &status) != 0) {
        *reason = systemReason(errno);
        return -1;
    }
    // The checks were made on target.status, so they hold only if the opened file has the same
    // device and inode.
    if (!sameFile(status, target.status)) {
        *reason = fileText(
            QT_TRANSLATE_NOOP("SettingsFile", "it was replaced while it was being opened"));
        return -1;
    }
    return fd.release();
}

bool writeStream(const Target &target, const QByteArray &bytes, QString *reason)
{
    Descriptor fd(openExisting(target, O_WRONLY, reason));
    if (!fd.isValid() || !writeAll(fd.get(), bytes, reason))
        return false;
    // The close is checked because some file systems report a failed write only then. release()
    // keeps the destructor from closing the number again.
    if (::close(fd.release()) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    return true;
}

enum class Placing { Replace, CreateNew };

// Writes a new file beside the target under a name of its own, then gives it
// the target's name.
bool writeInPlace(const Target &target, const QByteArray &bytes, FileContents contents,
                  Placing placing, bool *exists, QString *reason)
{
    const int folder = target.folder.get();
    const bool keys = contents == FileContents::Keys;
    // The permission bits to carry over, for example 0640. 0 means there is nothing to carry over,
    // and the umask decides.
    const mode_t earlier = target.exists ? (target.status.st_mode & 07777) : 0;
    Descriptor fd;
    QByteArray temporary;
    // Only a name already in use is worth another try; any other error ends the loop with errno
    // intact for the message.
    for (int attempt = 0; attempt < 100 && !fd.isValid(); ++attempt) {
        // At most six base-36 digits from the end: 4294967295 is "1z141z3" and gives "z141z3". The
        // file lies in the target's own folder because a rename cannot cross file systems.
        temporary = target.name + '.' +
                    QByteArray::number(QRandomGenerator::global()->generate(), 36).right(6);
        fd.reset(::openat(folder, temporary.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          keys ? 0600 : 0666));
        if (!fd.isValid() && errno != EEXIST)
            break;
    }
    if (!fd.isValid()) {
        *reason = systemReason(errno);
        return false;
    }
    // The error comes in as an argument because unlinkat() may overwrite errno.
    const auto fail = [&](int error) {
        ::unlinkat(folder, temporary.constData(), 0);
        *reason = systemReason(error);
        return false;
    };
    // Before anything is written, so the keys are never readable by others,
    // whatever the umask or an earlier file's permissions.
    if (keys ? ::fchmod(fd.get(), 0600) != 0 : (earlier && ::fchmod(fd.get(), earlier) != 0))
        return fail(errno);
    // Holds the reason writeAll() words itself, so this failure cleans up by hand and bypasses
    // fail(), which starts from an error number.
    QString written;
    if (!writeAll(fd.get(), bytes, &written)) {
        ::unlinkat(folder, temporary.constData(), 0);
        *reason = written;
        return false;
    }
    // The data must be on disk before the name points to it; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0)
        return fail(errno);
    if (placing == Placing::Replace) {
        // The rename swaps the name in one step: whoever opens the target gets either the whole
        // old file or the whole new one.
        if (::renameat(folder, temporary.constData(), folder, target.name.constData()) != 0)
            return fail(errno);
    } else if (::renameat2(folder, temporary.constData(), folder, target.name.constData(),
                           RENAME_NOREPLACE) != 0) {
        // A file system without it: a hard link is not made over a name either.
        if (errno != EINVAL && errno != ENOSYS) {
            *exists = errno == EEXIST;
            return fail(errno);
        }
        // Fails with EEXIST if the name is taken. On success the file has two names, and the
        // temporary one is removed next.
        if (::linkat(folder, temporary.constData(), folder, target.name.constData(), 0) != 0) {
            *exists = errno == EEXIST;
            return fail(errno);
        }
        ::unlinkat(folder, temporary.constData(), 0);
    }
    // The new name on disk too; a folder that cannot be opened to sync it
    // still holds the file.
    Descriptor synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.isValid())
        ::fsync(synced.get());
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, FileContents contents, Placing placing,
               bool *exists, QString *reason)
{
    *exists = false;
    Target target;
    bool stream = false;
    if (!locate(path, &target, reason) || !checkTarget(target, contents, &stream, reason))
        return false;
    // Settles the usual case before anything is written. It also covers streams, as /dev/stdout
    // exists. A file that appears after this look is caught when the new file gets its name.
    if (placing == Placing::CreateNew && target.exists) {
        *exists = true;
        *reason = systemReason(EEXIST);
        return false;
    }
    if (stream)
        return writeStream(target, bytes, reason);
    return writeInPlace(target, bytes, contents, placing, exists, reason);
}
} // namespace

// Runs the same two steps as a write and changes nothing on disk. The answer holds for this moment
// only, so writing goes through both steps again.
bool checkFileTarget(const QString &path, FileContents contents, QString *reason)
{
    Target target;
    bool stream = false;
    return locate(path, &target, reason) && checkTarget(target, contents, &stream, reason);
}

bool writeFileSafely(const QString &path, const QByteArray &bytes, FileContents contents,
                     QString *reason)
{
    bool exists = false;
    return writeFile(path, bytes, contents, Placing::Replace, &exists, reason);
}

// Here a file already present is a failure. The caller may pass null for exists, but writeFile()
// sets it unconditionally, hence the local variable.
bool createFileSafely(const QString &path, const QByteArray &bytes, FileContents contents,
                      QString *reason, bool *exists)
{
    bool existed = false;
    const bool written = writeFile(path, bytes, contents, Placing::CreateNew, &existed, reason);
    if (exists)
        *exists = existed;
    return written;
}

AppendFile::~AppendFile()
{
    close();
}

// Closes a file opened earlier, even if opening the new one then fails. The reason is set whenever
// false is returned.
bool AppendFile::open(const QString &path, QString *reason)
{
    close();
    // A file made between the look and the creation is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Target target;
        bool stream = false;
        if (!locate(path, &target, reason) ||
            !checkTarget(target, FileContents::Plain, &stream, reason))
            return false;
        if (target.exists) {
            // Without O_TRUNC the existing contents stay, and O_APPEND puts each write at the
            // current end, even if another process has added to the file.
            fd = openExisting(target, O_WRONLY | O_APPEND, reason);
            return fd >= 0;
        }
        // O_EXCL makes creation fail if the name has appeared since the look. That EEXIST starts
        // another turn, in which the file goes through checkTarget() like any existing one.
        fd = ::openat(target.folder.get(), target.name.constData(),
                      O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      0666);
        if (fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    *reason = systemReason(errno);
    return false;
}

bool AppendFile::write(const QByteArray &bytes, QString *reason)
{
    if (fd < 0) {
        *reason = systemReason(EBADF);
        return false;
    }
    return writeAll(fd, bytes, reason);
}

// May be called repeatedly: fd goes back to -1, which also makes a later write() fail with EBADF.
void AppendFile::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Walks down from "/" and creates each missing folder. False with *refused set means a rule here
// forbade it; without it, a system call failed or something on the way is not a folder. *failed
// names the place in either case.
bool makeOwnFolder(const QString &path, QString *failed, QString *reason, bool *refused)
{
    const QByteArray encoded = QFile::encodeName(QDir::cleanPath(path));
    *refused = false;
    const auto fail = [&](const QString &folder, const QString &why) {
        *failed = shownPath(folder);
        *reason = why;
        return false;
    };
    const auto refuse = [&](const QString &folder, const QString &why) {
        *refused = true;
        return fail(folder, why);
    };
    if (!encoded.startsWith('/'))
        return refuse(path, fileText(QT_TRANSLATE_NOOP("SettingsFile", "it is not a full path")));
    Descriptor folder;
    // The status of the folder now open, renewed by each openFolder(); the rules on creating and
    // on links are judged by it.
    struct stat status;
    if (!openFolder(&folder, &status, AT_FDCWD, "/"))
        return fail(QStringLiteral("/"), systemReason(errno));
    QString folderPath = QStringLiteral("/");
    QList<QByteArray> names = namesOf(encoded);
    int links = 0;
    while (!names.isEmpty()) {
        const QByteArray name = names.takeFirst();
        const QString shown = joined(folderPath, name);
        if (name == "..") {
            if (!openFolder(&folder, &status, folder.get(), ".."))
                return fail(shown, systemReason(errno));
            folderPath = shown;
            continue;
        }
        struct stat entry;
        if (::fstatat(folder.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(shown, systemReason(errno));
            // A folder is created only inside one that belongs to this user and that no one else
            // may write.
            if (status.st_uid != ::geteuid() || othersMayWrite(status))
                return refuse(shown, fileText(QT_TRANSLATE_NOOP("SettingsFile",
                                                                "it does not exist, and the "
                                                                "folder it would be made in "
                                                                "belongs to another user or others "
                                                                "may write it")));
            // EEXIST means that someone made the name in the meantime. That is no error here, as
            // whatever is there gets examined below and in the next turn.
            if (::mkdirat(folder.get(), name.constData(), 0700) != 0 && errno != EEXIST)
                return fail(shown, systemReason(errno));
            // Made for the owner alone whatever the umask.
            Descriptor made(::openat(folder.get(), name.constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat madeStatus;
            if (!made.isValid() || ::fstat(made.get(), &madeStatus) != 0)
                return fail(shown, systemReason(errno));
            // With a umask of 0200, mkdirat() would leave 0500; this restores 0700. Another user's
            // folder is not touched.
            if (madeStatus.st_uid == ::geteuid() && ::fchmod(made.get(), 0700) != 0)
                return fail(shown, systemReason(errno));
            // Back into the list, so that the next turn looks at the name as an existing entry and
            // enters it by the usual route.
            names.prepend(name);
            continue;
        }
        if (S_ISLNK(entry.st_mode)) {
            if (othersMayWrite(status))
                return refuse(shown, linkRefusal(shown, true));
            // As in locate(), the count spans the whole walk, and the link's names then go in
            // front of the rest.
            if (++links > mostLinks)
                return fail(shown, systemReason(ELOOP));
            QByteArray leads(PATH_MAX, '\0');
            const ssize_t size =
                ::readlinkat(folder.get(), name.constData(), leads.data(), leads.size());
            if (size <= 0)
                return fail(shown, systemReason(size < 0 ? errno : ENOENT));
            leads.truncate(int(size));
            if (leads.startsWith('/')) {
                if (!openFolder(&folder, &status, AT_FDCWD, "/"))
                    return fail(shown, systemReason(errno));
                folderPath = QStringLiteral("/");
            }
            names = namesOf(leads) + names;
            continue;
        }
        // If /a/file is a regular file, the path /a/file/b is reported as /a/file/b.
        if (!S_ISDIR(entry.st_mode))
            // The folder after it is the one that cannot be made.
            return fail(names.isEmpty() ? shown : joined(shown, names.first()),
                        systemReason(ENOTDIR));
        Descriptor inner;
        if (!openFolder(&inner, &status, folder.get(), name.constData()))
            return fail(shown, systemReason(errno));
        folder.reset(inner.release());
        folderPath = shown;
    }
    // The folders on the way may belong to others, such as root, but the last one must be the
    // user's own. The path "/" has no names and comes straight here.
    if (status.st_uid != ::geteuid())
        return refuse(folderPath,
                      fileText(QT_TRANSLATE_NOOP("SettingsFile", "it belongs to another user")));
    return true;
}
