#include "station/jobreason.h"

#include "launch/connectionhint.h"
#include "station/eventsentence.h"

namespace
{
const QString listSeparator = QStringLiteral(", ");

// The sentence of the reason's kind, without what a cut-short Write adds.
QString kindSentence(const JobReason &reason)
{
    using Kind = JobReason::Kind;
    const QString cannotOpen = QStringLiteral("The reader cannot be opened.");
    const QString fields = reason.fields.join(listSeparator);
    switch (reason.kind) {
    case Kind::None:
        return QString();
    case Kind::Engine:
        return eventSentence(reason.event);
    case Kind::OpenFailed:
        return cannotOpen;
    case Kind::OpenPermission:
        return cannotOpen + QLatin1Char(' ') +
               permissionProblemText({reason.path, reason.detail}, false);
    case Kind::OpenWithoutSerial:
        return cannotOpen +
               QStringLiteral(" A reader without a serial number cannot be opened over HID.");
    case Kind::OpenNoHidAnswer:
        return cannotOpen + QStringLiteral(" No HID reader with the serial number %1 answered.")
                                .arg(reason.detail);
    case Kind::OpenNoPort:
        return cannotOpen + QStringLiteral(" There is no port %1.").arg(reason.path);
    case Kind::OpenNotSerialPort:
        return cannotOpen + QStringLiteral(" %1 is not a serial port.").arg(reason.path);
    case Kind::OpenPortLocked:
        if (reason.detail.isEmpty())
            return cannotOpen + QStringLiteral(" The port is in use by another program (lock "
                                               "file %1).")
                                    .arg(reason.path);
        if (reason.processName.isEmpty())
            return cannotOpen + QStringLiteral(" The port is in use by another program (process "
                                               "%1; lock file %2).")
                                    .arg(reason.detail, reason.path);
        return cannotOpen + QStringLiteral(" The port is in use by another program, %1 (process "
                                           "%2; lock file %3).")
                                .arg(reason.processName, reason.detail, reason.path);
    case Kind::OpenPortLockUnsafe:
        return cannotOpen + QStringLiteral(" The port's lock file %1 is a link or not a regular "
                                           "file, so it is not read.")
                                .arg(reason.path);
    case Kind::OpenPortRefused:
        return cannotOpen +
               QStringLiteral(" The port is in use by another program: %1.").arg(reason.detail);
    case Kind::OpenPortError:
        return cannotOpen +
               QStringLiteral(" %1 is not a serial port: %2.").arg(reason.path, reason.detail);
    case Kind::ReadFailed:
        return QStringLiteral("The settings could not be read.");
    case Kind::SendFailed:
        return QStringLiteral("The settings could not be sent.");
    case Kind::ReadBackFailed:
        return QStringLiteral("The settings could not be read back.");
    case Kind::UpgradeNotSent:
        return QStringLiteral("The upgrade command could not be sent.");
    case Kind::WriteStopped:
        return QStringLiteral("The write stopped before the settings were saved.");
    case Kind::SequenceStopped:
        return QStringLiteral("The reader stopped the sequence.");
    case Kind::SaveRefused:
        return QStringLiteral("Config write error %1.").arg(reason.number);
    case Kind::NotSaved:
        return QStringLiteral("The reader did not save the settings.");
    case Kind::Deadline:
        return (reason.detail == QLatin1String("1")
                    ? QStringLiteral("The reader gave no result within %1 second.")
                    : QStringLiteral("The reader gave no result within %1 seconds."))
            .arg(reason.detail);
    case Kind::NotVerified:
        return QStringLiteral("written, not verified");
    case Kind::NoValidValue:
        return QStringLiteral("The reader reports no valid value for %1.").arg(fields);
    case Kind::NotReported:
        return QStringLiteral("The reader does not report %1.").arg(fields);
    case Kind::Unsupported:
        return QStringLiteral("The reader does not have %1; nothing was written. "
                              "--skip-unsupported applies the other fields.")
            .arg(fields);
    case Kind::SettingRefused:
        return QStringLiteral("The reader refused %1.").arg(fields);
    case Kind::KeyTypeBound:
        return QStringLiteral("The reader takes %1 only when the Mifare Classic key is used as "
                              "key %2; nothing was written. --skip-unsupported applies the "
                              "other fields.")
            .arg(fields, reason.detail);
    case Kind::UnknownFirmware:
        return reason.detail.isEmpty()
                   ? QStringLiteral("unknown firmware version; not written")
                   : QStringLiteral("unknown firmware version %1; not written").arg(reason.detail);
    case Kind::FormatLineTooLong:
        return QStringLiteral("The format line has %1 characters; this reader takes at most %2.")
            .arg(reason.number)
            .arg(reason.limit);
    case Kind::DocumentRefused:
        return reason.detail;
    case Kind::BackupCannotHold:
        return QStringLiteral("The backup cannot hold the reader's %1; nothing was written. "
                              "--no-backup writes without a backup.")
            .arg(fields);
    case Kind::BackupNoDirectory:
    case Kind::BackupDirectory:
    case Kind::BackupSave:
    case Kind::BackupProtect: {
        QString problem = QStringLiteral("Cannot save \"%1\": %2.").arg(reason.path, reason.detail);
        if (reason.kind == Kind::BackupNoDirectory)
            problem = QStringLiteral("There is no folder for backups: XDG_STATE_HOME is not set "
                                     "to a full path, and HOME is not set to a folder.");
        else if (reason.kind == Kind::BackupDirectory && !reason.detail.isEmpty())
            problem = QStringLiteral("The directory \"%1\" is not used for backups: %2.")
                          .arg(reason.path, reason.detail);
        else if (reason.kind == Kind::BackupDirectory)
            problem = QStringLiteral("Cannot create the directory \"%1\".").arg(reason.path);
        else if (reason.kind == Kind::BackupProtect)
            problem = QStringLiteral("Cannot protect \"%1\".").arg(reason.path);
        return problem + QStringLiteral(" Nothing was written; --no-backup writes without a "
                                        "backup.");
    }
    case Kind::Verification: {
        QStringList found;
        for (const VerifyMismatch &mismatch : reason.mismatches) {
            if (mismatch.key)
                found << QStringLiteral("%1 was sent, but the reader reports another key")
                             .arg(mismatch.field);
            else
                found << QStringLiteral("%1 was sent as %2, but the reader reports %3")
                             .arg(mismatch.field, mismatch.sent, mismatch.reported);
        }
        return QStringLiteral("Verification failed: %1.").arg(found.join(QStringLiteral("; ")));
    }
    case Kind::Interrupted:
        return reason.nothingWritten ? QStringLiteral("interrupted; nothing was written")
                                     : QStringLiteral("interrupted");
    }
    return QString();
}
} // namespace

QString jobReasonSentence(const JobReason &reason)
{
    QString text = kindSentence(reason);
    if (reason.notVerified)
        text = QStringLiteral("written, not verified: ") + text;
    if (reason.partlyWritten) {
        text += QStringLiteral(" — may be partly written");
        if (!reason.restoreCommand.isEmpty())
            text += QStringLiteral("; restore with: ") + reason.restoreCommand;
    }
    return text;
}
