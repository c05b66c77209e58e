#pragma once

// Copies of a reader's settings taken before tavrixctl or the window writes to
// it, so that `tavrixctl apply BACKUP` puts the reader back as it was.

#include <QDateTime>
#include <QString>

#include "core/settingsfile.h"

// The program's own folder for what it keeps: $XDG_STATE_HOME/tavrixcfg when
// XDG_STATE_HOME is a full path, else ~/.local/state/tavrixcfg when HOME is a
// folder other than the root of the file system; empty when neither is.
QString stateDirectory();
// Why stateDirectory() is empty, as one sentence naming XDG_STATE_HOME.
QString noStateDirectoryText();

// stateDirectory()/backups, or empty.
QString backupDirectory();

// Creates the backup directory and each missing folder on the way for the
// owner alone (0700), inside folders of the user's own only (see
// makeOwnFolder()); false with *error saying why.
[[nodiscard]] bool makeBackupDirectory(QString *error);

// The fields of `readable`, keys aside, that a backup document made from
// them lacks: values no settings file can hold (a format line with control
// characters), which a restore would not bring back.
FileFieldMask unheldFields(const SettingsDocument &backup, FileFieldMask readable);

// Why a backup was not saved: no folder for backups at all, a directory
// that could not be created or may not be used (reason: why, when the
// program refuses it), the file that could not be saved (reason: why), or
// the file whose permissions could not be narrowed to its owner. text is the
// whole sentence, as *error gives it.
struct BackupProblem {
    enum class Kind { None, NoDirectory, Directory, Save, Protect };
    Kind kind = Kind::None;
    QString path;
    QString reason;
    QString text;
};

// The name of a backup file: <serial>@<place>-<UTC time>.json, e.g.
// "A1B2C3@1-1.4-20261216T183000Z.json", so that readers sharing a serial
// number keep backups of their own. Only plain characters reach the name:
// others become "_", a leading "/dev/" of a device node is left out
// ("D1@hidraw3-..."), and without a place the name is <serial>-<time>.json.
QString backupFileName(const QString &serial, const QString &place, const QDateTime &time);

// Saves the document (with its keys) as backupFileName() in the backup
// directory, readable by the owner alone, and creates the directories (0700)
// as makeBackupDirectory() does. An existing file of that name is never
// replaced: a number goes before ".json".
// On success *path is the file; else *error (or *problem) says why.
[[nodiscard]] bool saveBackup(const SettingsDocument &document, const QString &serial,
                              const QString &place, const QDateTime &time, QString *path,
                              QString *error);
[[nodiscard]] bool saveBackup(const SettingsDocument &document, const QString &serial,
                              const QString &place, const QDateTime &time, QString *path,
                              BackupProblem *problem);

// How many backups of one reader are kept unless the user says otherwise.
constexpr int defaultKeptBackups = 20;

// Removes the oldest backups of the reader that `kept` (a backup just saved)
// belongs to, so that at most `keep` of its backups remain, `kept` always
// among them. A reader's backups are the files of its folder named as
// saveBackup() named `kept`, up to the time. Returns how many were removed;
// nothing when keep is below 1.
int pruneBackups(const QString &kept, int keep);
