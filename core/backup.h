#pragma once

// Copies of a reader's settings taken before tavrixctl or the window writes to
// it, so that `tavrixctl apply BACKUP` puts the reader back as it was.

#include <QDateTime>
#include <QString>

#include "core/settingsfile.h"

// $XDG_STATE_HOME/tavrixcfg/backups, or ~/.local/state/tavrixcfg/backups.
QString backupDirectory();

// Creates the backup directory and each missing parent for the owner alone
// (0700); false with *error saying why.
bool makeBackupDirectory(QString *error);

// The fields of `readable`, keys aside, that a backup document made from
// them lacks: values no settings file can hold (a format line with control
// characters), which a restore would not bring back.
FileFieldMask unheldFields(const SettingsDocument &backup, FileFieldMask readable);

// Why a backup was not saved: a directory that could not be created, the
// file that could not be saved (reason: the system's words), or the file
// whose permissions could not be narrowed to its owner. text is the whole
// sentence, as *error gives it.
struct BackupProblem {
    enum class Kind { None, Directory, Save, Protect };
    Kind kind = Kind::None;
    QString path;
    QString reason;
    QString text;
};

// Saves the document (with its keys) as <serial>-<UTC time>.json in the
// backup directory, readable by the owner alone, and creates the directories
// (0700) as needed. An existing file of that name is never replaced.
// On success *path is the file; else *error (or *problem) says why.
bool saveBackup(const SettingsDocument &document, const QString &serial, const QDateTime &time,
                QString *path, QString *error);
bool saveBackup(const SettingsDocument &document, const QString &serial, const QDateTime &time,
                QString *path, BackupProblem *problem);
