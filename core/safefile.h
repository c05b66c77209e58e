#pragma once

// Writing files on a computer that other users share. tavrixctl and the
// station run as root (Ansible with become, cron, a watch service), so a name
// the user gives must not lead a write to a file someone else chose. Every
// file the programs write goes through here: settings files, backups,
// reports, the simulated readers' state.
//
// A folder "others may write" is group- or other-writable (sticky or not), or
// belongs to a user other than the effective one and root. In such a folder
//   - no symbolic link is followed, whether it is the file itself or a folder
//     on the way to it;
//   - an existing FIFO, socket or device is never opened;
//   - an existing file is replaced or appended to only when it belongs to the
//     effective user or to the folder's owner;
// as the kernel's protected_symlinks, protected_fifos and protected_regular
// at their strictest would have it, whatever the host's settings. Anywhere,
//   - no missing folder on the way is created (makeOwnFolder() makes the
//     program's own state folders);
//   - a file with card keys goes to a regular file, created for its owner
//     alone (0600), or to standard output, never to another FIFO, socket or
//     device.
// Elsewhere a stream the user names (/dev/stdout, a FIFO of their own, a
// terminal) is written into where it is, the way shell redirection does.
//
// A refusal or failure gives *reason: a phrase, without a full stop, that
// completes "Cannot save "FILE": …", either the program's own words (in the
// "SettingsFile" context of the translations) or the system's.

#include <QByteArray>
#include <QString>

enum class FileContents {
    Plain,
    // Card keys: a regular file readable by its owner alone, or standard
    // output.
    Keys,
};

// Whether path could be written now, by writeFileSafely() or AppendFile,
// without writing anything: for a refusal before any reader is touched.
[[nodiscard]] bool checkFileTarget(const QString &path, FileContents contents, QString *reason);

// Writes the whole file. A new file, or a regular file put in the place of an
// earlier one (renamed over it once written and synced to disk, so a failure
// leaves the earlier file as it was; an earlier file keeps its permissions
// unless the contents are keys). A stream is written into.
[[nodiscard]] bool writeFileSafely(const QString &path, const QByteArray &bytes,
                                   FileContents contents, QString *reason);

// The same for a file that must not exist yet: an existing one is never
// replaced, and *exists tells that case from the others.
[[nodiscard]] bool createFileSafely(const QString &path, const QByteArray &bytes,
                                    FileContents contents, QString *reason, bool *exists);

// A file that grows at its end (a report): created when missing, never
// through a link or into a missing folder.
class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    [[nodiscard]] bool open(const QString &path, QString *reason);
    bool isOpen() const { return fd >= 0; }
    // All the bytes or false with *reason.
    [[nodiscard]] bool write(const QByteArray &bytes, QString *reason);
    void close();

private:
    int fd = -1;
};

// Makes a folder of the program's own (the backups, the reports), and each
// missing folder on the way, for the effective user alone (0700); a missing
// folder is made only inside one that belongs to the effective user and that
// no one else may write. An existing folder that belongs to another user is
// refused. On failure *failed is the folder that could not be made or used,
// and *refused tells the program's refusal (a link, a folder of another user)
// from the system's failure.
[[nodiscard]] bool makeOwnFolder(const QString &path, QString *failed, QString *reason,
                                 bool *refused);
