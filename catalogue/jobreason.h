#pragma once

#include "engine/engineevent.h"

#include <QList>
#include <QString>
#include <QStringList>

// A field the verifying Read found other than it was sent. A key is only
// named (sent and reported stay empty).
struct VerifyMismatch {
    QString field;
    QString sent;
    QString reported;
    bool key = false;
};

// Why a reader job failed or was interrupted, as a value: what went wrong
// and its arguments. reasonWords() (catalogue/reasonwords.h) says it, in the
// window's language or in tavrixctl's English.
struct JobReason {
    enum class Kind {
        None,
        // An engine outcome that ends the reader: a warning or a lost link
        // (event).
        Engine,
        // The reader cannot be opened, and why when it can be told.
        OpenFailed,
        // The user may not open the node (path); detail: the group that owns
        // the serial port, when joining it would help.
        OpenPermission,
        OpenWithoutSerial,
        // detail: the serial number asked for.
        OpenNoHidAnswer,
        // path: the port's node (both).
        OpenNoPort,
        OpenNotSerialPort,
        // path: the lock file; detail: the id of the process holding the
        // port, when the lock file gives one; processName: that process's
        // name, when /proc tells it. The lock file's text is never shown.
        OpenPortLocked,
        // path: a lock file that is a link or not a regular file, and is not
        // read.
        OpenPortLockUnsafe,
        // detail: the port's own error text.
        OpenPortRefused,
        // path: the port's node; detail: the port's own error text.
        OpenPortError,
        ReadFailed,
        SendFailed,
        ReadBackFailed,
        UpgradeNotSent,
        WriteStopped,
        SequenceStopped,
        // The reader answered Save with the error status number.
        SaveRefused,
        NotSaved,
        // The reader gave no result before its deadline, its Write not begun;
        // detail: the seconds allowed, as text.
        Deadline,
        // Saved, the read-back missing. A reader job no longer gives it alone:
        // its deadline stops when the Write begins, and a read-back that fails
        // marks its own reason notVerified.
        NotVerified,
        // fields: those without a valid value.
        NoValidValue,
        // fields: those asked for that the reader does not report.
        NotReported,
        // fields: those of the settings the reader does not have.
        Unsupported,
        // fields: FIELD=VALUE of the settings the reader refused (keys by
        // name alone).
        SettingRefused,
        // fields: keys the reader takes only with the other Classic key type,
        // detail ("A" or "B").
        KeyTypeBound,
        // detail: the version text, or "(none reported)".
        UnknownFirmware,
        // The format line has number characters, more than the reader's
        // limit.
        FormatLineTooLong,
        // detail: why else the settings do not fit this reader, in the
        // settings file's own words.
        DocumentRefused,
        // fields: what a backup cannot hold.
        BackupCannotHold,
        // Neither XDG_STATE_HOME nor HOME gives a folder for backups.
        BackupNoDirectory,
        // path: the directory that could not be created; detail: why it may
        // not be used, when it is the program that refuses it.
        BackupDirectory,
        // path: the backup that could not be saved; detail: the system's
        // words.
        BackupSave,
        // path: the backup that could not be made the owner's alone.
        BackupProtect,
        // mismatches: what the read-back found.
        Verification,
        // A stop request before the Write began; nothingWritten for set and
        // apply.
        Interrupted,
    };
    Kind kind = Kind::None;
    EngineEvent event;
    QStringList fields;
    QList<VerifyMismatch> mismatches;
    QString path;
    QString detail;
    QString processName;
    qint64 number = 0;
    qint64 limit = 0;
    bool nothingWritten = false;
    // The reader saved the settings, but their read-back failed.
    bool notVerified = false;
    // A Write began and did not end: some fields may have reached the reader.
    bool partlyWritten = false;
    // With partlyWritten, when a backup was saved: the tavrixctl command that
    // puts the reader back.
    QString restoreCommand;

    bool isNone() const { return kind == Kind::None; }
};
