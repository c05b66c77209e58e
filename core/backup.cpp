#include "core/backup.h"

#include "core/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerDirectory = ownerOnly | QFileDevice::ExeOwner;

// Creates each missing directory of the path for its owner alone: the
// backups hold the readers' keys.
bool makeDirectories(const QString &path, BackupProblem *problem)
{
    QStringList missing;
    for (QString dir = QDir::cleanPath(path); !QFileInfo(dir).exists();
         dir = QFileInfo(dir).path()) {
        missing.prepend(dir);
        if (QFileInfo(dir).path() == dir)
            break;
    }
    for (const QString &dir : qAsConst(missing)) {
        if (!QDir().mkdir(dir) || !QFile::setPermissions(dir, ownerDirectory)) {
            problem->kind = BackupProblem::Kind::Directory;
            problem->path = QDir::toNativeSeparators(dir);
            problem->text =
                QStringLiteral("Cannot create the directory \"%1\".").arg(problem->path);
            return false;
        }
    }
    return true;
}

// Serial numbers are the reader's own text: only plain characters reach a
// file name.
QString fileNamePart(const QString &serial)
{
    QString part;
    for (const QChar c : serial) {
        const bool plain = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
        part += plain ? c : QLatin1Char('_');
    }
    if (part.isEmpty() || part.startsWith(QLatin1Char('.')))
        part.prepend(QStringLiteral("reader"));
    return part;
}
} // namespace

QString backupDirectory()
{
    // XDG_STATE_HOME counts only as an absolute path, as desktops treat it.
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tavrixcfg/backups");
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

bool saveBackup(const SettingsDocument &document, const QString &serial, const QDateTime &time,
                QString *path, QString *error)
{
    BackupProblem problem;
    if (saveBackup(document, serial, time, path, &problem))
        return true;
    *error = problem.text;
    return false;
}

bool saveBackup(const SettingsDocument &document, const QString &serial, const QDateTime &time,
                QString *path, BackupProblem *problem)
{
    const QString dir = backupDirectory();
    if (!makeDirectories(dir, problem))
        return false;
    const QString stem = dir + QLatin1Char('/') + fileNamePart(serial) + QLatin1Char('-') +
                         time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString name = stem + QStringLiteral(".json");
    // Two writes within one second keep both backups.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("-%1.json").arg(n);
    if (!saveSettingsFile(name, document, &problem->text, &problem->reason)) {
        problem->kind = BackupProblem::Kind::Save;
        problem->path = QDir::toNativeSeparators(name);
        return false;
    }
    // A reader without keys gets the same protection: the file is its whole
    // configuration.
    if (!QFile::setPermissions(name, ownerOnly)) {
        problem->kind = BackupProblem::Kind::Protect;
        problem->path = QDir::toNativeSeparators(name);
        problem->text = QStringLiteral("Cannot protect \"%1\".").arg(problem->path);
        return false;
    }
    *path = name;
    return true;
}
