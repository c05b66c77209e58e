#include "core/backup.h"

#include "core/safefile.h"
#include "core/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace
{
QString backupText(const char *text)
{
    return QCoreApplication::translate("SettingsFile", text);
}

// Creates each missing directory of the path for its owner alone: the
// backups hold the readers' keys.
bool makeDirectories(const QString &path, BackupProblem *problem)
{
    if (path.isEmpty()) {
        problem->kind = BackupProblem::Kind::NoDirectory;
        problem->text = noStateDirectoryText();
        return false;
    }
    QString failed;
    QString reason;
    bool refused = false;
    if (makeOwnFolder(path, &failed, &reason, &refused))
        return true;
    problem->kind = BackupProblem::Kind::Directory;
    problem->path = failed;
    // The system's failure to make it is told as before; the program's
    // refusal says why.
    problem->reason = refused ? reason : QString();
    problem->text =
        refused
            ? backupText(QT_TRANSLATE_NOOP("SettingsFile",
                                           "The directory \"%1\" is not used for backups: %2."))
                  .arg(failed, reason)
            : backupText(QT_TRANSLATE_NOOP("SettingsFile", "Cannot create the directory \"%1\"."))
                  .arg(failed);
    return false;
}

// Serial numbers are the reader's own text: only plain characters reach a
// file name.
QString plainText(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        const bool plain = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
        part += plain ? c : QLatin1Char('_');
    }
    return part;
}

QString fileNamePart(const QString &serial)
{
    QString part = plainText(serial);
    if (part.isEmpty() || part.startsWith(QLatin1Char('.')))
        part.prepend(QStringLiteral("reader"));
    return part;
}

// The name of a backup without its ending.
QString backupStem(const QString &serial, const QString &place, const QDateTime &time)
{
    QString stem = fileNamePart(serial);
    const QString dev = QStringLiteral("/dev/");
    const QString where = place.startsWith(dev) ? place.mid(dev.size()) : place;
    if (!where.isEmpty())
        stem += QLatin1Char('@') + plainText(where);
    return stem + QLatin1Char('-') + time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}
} // namespace

QString stateDirectory()
{
    // XDG_STATE_HOME counts only as an absolute path, as desktops treat it.
    const QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!state.isEmpty() && !QDir::isRelativePath(state))
        return QDir::cleanPath(state) + QStringLiteral("/tavrixcfg");
    // Without a home (a service, cron with HOME unset) the backups would
    // land at the root of the file system.
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.isEmpty() || QDir::isRelativePath(home) ||
        QDir::cleanPath(home) == QLatin1String("/") || !QFileInfo(home).isDir())
        return QString();
    return QDir::cleanPath(home) + QStringLiteral("/.local/state/tavrixcfg");
}

QString noStateDirectoryText()
{
    return backupText(QT_TRANSLATE_NOOP("SettingsFile",
                                        "There is no folder for backups and reports: "
                                        "XDG_STATE_HOME is not set to a full path, and HOME is "
                                        "not set to a folder."));
}

QString backupDirectory()
{
    const QString state = stateDirectory();
    return state.isEmpty() ? QString() : state + QStringLiteral("/backups");
}

FileFieldMask unheldFields(const SettingsDocument &backup, FileFieldMask readable)
{
    return readable & ~keyFileFields & ~backup.fields;
}

bool makeBackupDirectory(QString *error)
{
    BackupProblem problem;
    if (makeDirectories(backupDirectory(), &problem))
        return true;
    *error = problem.text;
    return false;
}

QString backupFileName(const QString &serial, const QString &place, const QDateTime &time)
{
    return backupStem(serial, place, time) + QStringLiteral(".json");
}

bool saveBackup(const SettingsDocument &document, const QString &serial, const QString &place,
                const QDateTime &time, QString *path, QString *error)
{
    BackupProblem problem;
    if (saveBackup(document, serial, place, time, path, &problem))
        return true;
    *error = problem.text;
    return false;
}

bool saveBackup(const SettingsDocument &document, const QString &serial, const QString &place,
                const QDateTime &time, QString *path, BackupProblem *problem)
{
    const QString dir = backupDirectory();
    if (!makeDirectories(dir, problem))
        return false;
    const QString stem = dir + QLatin1Char('/') + backupStem(serial, place, time);
    const QByteArray bytes = writeSettingsDocument(document);
    // Two writes within one second keep both backups. A reader without keys
    // gets the same protection (0600): the file is its whole configuration.
    QString name = stem + QStringLiteral(".json");
    QString reason;
    bool exists = false;
    for (int n = 2; !createFileSafely(name, bytes, FileContents::Keys, &reason, &exists); ++n) {
        if (!exists || n > 1000) {
            problem->kind = BackupProblem::Kind::Save;
            problem->path = QDir::toNativeSeparators(name);
            problem->reason = reason;
            problem->text = backupText(QT_TRANSLATE_NOOP("SettingsFile", "Cannot save \"%1\": %2."))
                                .arg(problem->path, reason);
            return false;
        }
        name = stem + QStringLiteral("-%1.json").arg(n);
    }
    *path = name;
    return true;
}

int pruneBackups(const QString &kept, int keep)
{
    if (keep < 1)
        return 0;
    // <reader>-<UTC time>[-N].json, N counting the backups of one second.
    static const QRegularExpression name(
        QStringLiteral("^(.+)-(\\d{8}T\\d{6}Z)(?:-(\\d+))?\\.json$"));
    const QFileInfo keptFile(kept);
    const QRegularExpressionMatch keptName = name.match(keptFile.fileName());
    if (!keptName.hasMatch())
        return 0;
    struct Backup {
        QString file;
        QString time;
        int number;
    };
    QList<Backup> backups;
    QDir dir = keptFile.dir();
    // Regular files only: a link or anything else in the folder stays.
    const QStringList files = dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &file : files) {
        const QRegularExpressionMatch match = name.match(file);
        if (!match.hasMatch() || match.captured(1) != keptName.captured(1) ||
            file == keptFile.fileName())
            continue;
        backups.append(
            {file, match.captured(2), match.captured(3).isEmpty() ? 1 : match.captured(3).toInt()});
    }
    // Newest first; the one just saved counts as the newest of all.
    std::sort(backups.begin(), backups.end(), [](const Backup &a, const Backup &b) {
        return a.time != b.time ? a.time > b.time : a.number > b.number;
    });
    int removed = 0;
    for (int i = keep - 1; i < backups.size(); ++i) {
        if (dir.remove(backups.at(i).file))
            ++removed;
    }
    return removed;
}
