/*
 * Says in words why a reader job failed or was interrupted, translated or in the English source
 * text. The sentence is first chosen by the reason's kind and filled with its arguments; the flags
 * about the state of the Write are then added around it, so they combine with whatever kind is
 * set. The face decides which way out is offered: a tavrixctl option, or what the station window
 * has in its place. Engine events and permission problems are worded by their own modules and
 * fitted in here.
 */
#include "catalogue/reasonwords.h"

#include "launch/connectionhint.h"

#include <QCoreApplication>

namespace
{
// Must equal the context literal in each QT_TRANSLATE_NOOP below, or the lookup finds no
// translation and returns the English source.
constexpr char reasonContext[] = "JobReason";

// Takes the source text with its placeholders unfilled, as that is the lookup key; callers add the
// arguments to the result. Source texts are UTF-8, which the typographic quotes and the dash below
// depend on.
QString sayReason(const char *text, Wording wording)
{
    return wording == Wording::English ? QString::fromUtf8(text)
                                       : QCoreApplication::translate(reasonContext, text);
}

// Appends a sentence after a blank.
QString then(const QString &text, const QString &sentence)
{
    // Both parts are translated before they are joined, so each has to stand as a whole sentence
    // in any language.
    return text + QLatin1Char(' ') + sentence;
}

// What gets past a setting the reader lacks: tavrixctl's option or the
// station window's check box.
QString skipHint(ReasonFace face, Wording wording)
{
    // Used where the job wrote nothing because some fields do not suit the reader, so that the
    // remaining fields can still be applied.
    return face == ReasonFace::CommandLine
               ? sayReason(
                     QT_TRANSLATE_NOOP("JobReason", "--skip-unsupported applies the other fields."),
                     wording)
               : sayReason(QT_TRANSLATE_NOOP("JobReason",
                                             "“Leave out settings a reader does not have” "
                                             "writes the others."),
                           wording);
}

// Why no backup could be saved, before what follows from it.
QString backupProblem(const JobReason &reason, Wording wording)
{
    using Kind = JobReason::Kind;
    // Gives the first sentence only; kindWords adds that nothing was written. The kinds listed
    // here have to match the group of backup cases there, since another kind gives an empty text.
    switch (reason.kind) {
    case Kind::BackupNoDirectory:
        return sayReason(QT_TRANSLATE_NOOP("JobReason",
                                           "There is no folder for backups: XDG_STATE_HOME "
                                           "is not set to a full path, and HOME is not set "
                                           "to a folder."),
                         wording);
    case Kind::BackupDirectory:
        // A detail means the directory was refused for a reason that can be told; without one only
        // the failed creation is reported. Path and detail go into one arg() call, which fills
        // both places at once: with two calls, a "%2" inside the path would be taken for the
        // second placeholder.
        if (!reason.detail.isEmpty())
            return sayReason(QT_TRANSLATE_NOOP("JobReason",
                                               "The directory \"%1\" is not used for backups: %2."),
                             wording)
                .arg(reason.path, reason.detail);
        return sayReason(
                   QT_TRANSLATE_NOOP("JobReason", "Cannot create the backup directory \"%1\"."),
                   wording)
            .arg(reason.path);
    case Kind::BackupSave:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "Cannot save the backup \"%1\": %2."),
                         wording)
            .arg(reason.path, reason.detail);
    case Kind::BackupProtect:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "Cannot protect the backup \"%1\"."),
                         wording)
            .arg(reason.path);
    default:
        return QString();
    }
}

// The sentence of the reason's kind, without what a cut-short Write adds.
QString kindWords(const JobReason &reason, ReasonFace face, Wording wording)
{
    using Kind = JobReason::Kind;
    // Opens the text of each failure to open the reader; the cases add what is known of the cause
    // as a second sentence.
    const QString cannotOpen =
        sayReason(QT_TRANSLATE_NOOP("JobReason", "The reader cannot be opened."), wording);
    // Field names are joined as they come, untranslated: two fields A and B read "A, B". An empty
    // list gives an empty string, so the kinds that name fields need at least one.
    const QString fields = reason.fields.join(QStringLiteral(", "));
    switch (reason.kind) {
    case Kind::None:
        return QString();
    case Kind::Engine:
        // The event brings its own title and its own translation context, so its line is used
        // whole and not looked up again here.
        return eventLine(reason.event, wording);
    case Kind::OpenFailed:
        return cannotOpen;
    case Kind::OpenPermission:
        // This helper takes a flag in place of Wording: true asks for the translated text.
        return then(cannotOpen, permissionProblemText({reason.path, reason.detail},
                                                      wording == Wording::Translated));
    case Kind::OpenWithoutSerial:
        return then(cannotOpen,
                    sayReason(QT_TRANSLATE_NOOP("JobReason", "A reader without a serial "
                                                             "number cannot be opened over "
                                                             "HID."),
                              wording));
    case Kind::OpenNoHidAnswer:
        return then(cannotOpen,
                    sayReason(QT_TRANSLATE_NOOP(
                                  "JobReason", "No HID reader with the serial number %1 answered."),
                              wording)
                        .arg(reason.detail));
    case Kind::OpenNoPort:
        return then(cannotOpen,
                    sayReason(QT_TRANSLATE_NOOP("JobReason", "There is no port %1."), wording)
                        .arg(reason.path));
    case Kind::OpenNotSerialPort:
        return then(cannotOpen,
                    sayReason(QT_TRANSLATE_NOOP("JobReason", "%1 is not a serial port."), wording)
                        .arg(reason.path));
    case Kind::OpenPortLocked:
        // The sentence grows with what the lock file gave: the file alone, then the process id,
        // then the name as well. The id is checked first, so a name without an id is not shown.
        if (reason.detail.isEmpty())
            return then(
                cannotOpen,
                sayReason(QT_TRANSLATE_NOOP("JobReason", "The port is in use by another program "
                                                         "(lock file %1)."),
                          wording)
                    .arg(reason.path));
        if (reason.processName.isEmpty())
            return then(
                cannotOpen,
                sayReason(QT_TRANSLATE_NOOP("JobReason", "The port is in use by another program "
                                                         "(process %1; lock file %2)."),
                          wording)
                    .arg(reason.detail, reason.path));
        // With the name "term", id 412 and lock file L this reads "The port is in use by another
        // program, term (process 412; lock file L)." The single arg() call keeps a percent sign in
        // the name or path from being taken for a placeholder.
        return then(
            cannotOpen,
            sayReason(QT_TRANSLATE_NOOP("JobReason", "The port is in use by another program, %1 "
                                                     "(process %2; lock file %3)."),
                      wording)
                .arg(reason.processName, reason.detail, reason.path));
    case Kind::OpenPortLockUnsafe:
        return then(
            cannotOpen,
            sayReason(QT_TRANSLATE_NOOP("JobReason", "The port's lock file %1 is a link or not a "
                                                     "regular file, so it is not read."),
                      wording)
                .arg(reason.path));
    case Kind::OpenPortRefused:
        return then(
            cannotOpen,
            sayReason(QT_TRANSLATE_NOOP("JobReason", "The port is in use by another program: %1."),
                      wording)
                .arg(reason.detail));
    case Kind::OpenPortError:
        return then(
            cannotOpen,
            sayReason(QT_TRANSLATE_NOOP("JobReason", "%1 is not a serial port: %2."), wording)
                .arg(reason.path, reason.detail));
    case Kind::ReadFailed:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "The settings could not be read."),
                         wording);
    case Kind::SendFailed:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "The settings could not be sent."),
                         wording);
    case Kind::ReadBackFailed:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "The settings could not be read back."),
                         wording);
    case Kind::UpgradeNotSent:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "The upgrade command could not be sent."),
                         wording);
    case Kind::WriteStopped:
        return sayReason(
            QT_TRANSLATE_NOOP("JobReason", "The write stopped before the settings were saved."),
            wording);
    case Kind::SequenceStopped:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "The reader stopped the sequence."),
                         wording);
    case Kind::SaveRefused:
        // Unlike the engine's sentence for the same error, this one ends in a full stop and is
        // marked in this file's context, so the two are translated separately.
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "Config write error %1."), wording)
            .arg(reason.number);
    case Kind::NotSaved:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "The reader did not save the settings."),
                         wording);
    case Kind::Deadline:
        // The seconds are text and are compared as text: "1" takes the singular and "30" the
        // plural. These are two separate source texts, not Qt's plural forms, so a translation has
        // just these two sentences to work with.
        return (reason.detail == QLatin1String("1")
                    ? sayReason(QT_TRANSLATE_NOOP("JobReason",
                                                  "The reader gave no result within %1 second."),
                                wording)
                    : sayReason(QT_TRANSLATE_NOOP("JobReason",
                                                  "The reader gave no result within %1 seconds."),
                                wording))
            .arg(reason.detail);
    case Kind::NotVerified:
        // The bare form, with no cause to name. When the cause is known, its own kind is set
        // together with the notVerified flag, and reasonWords puts the same words before it.
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "written, not verified"), wording);
    case Kind::NoValidValue:
        return sayReason(
                   QT_TRANSLATE_NOOP("JobReason", "The reader reports no valid value for %1."),
                   wording)
            .arg(fields);
    case Kind::NotReported:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "The reader does not report %1."), wording)
            .arg(fields);
    case Kind::Unsupported:
        // The first sentence already says that nothing was written, so the hint after it needs to
        // tell only how to go on.
        return then(sayReason(QT_TRANSLATE_NOOP(
                                  "JobReason", "The reader does not have %1; nothing was written."),
                              wording)
                        .arg(fields),
                    skipHint(face, wording));
    case Kind::SettingRefused:
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "The reader refused %1."), wording)
            .arg(fields);
    case Kind::KeyTypeBound:
        return then(
            sayReason(QT_TRANSLATE_NOOP("JobReason",
                                        "The reader takes %1 only when the Mifare Classic key "
                                        "is used as key %2; nothing was written."),
                      wording)
                .arg(fields, reason.detail),
            skipHint(face, wording));
    case Kind::UnknownFirmware:
        // Two whole sentences, so that a missing version leaves no gap before the semicolon.
        return reason.detail.isEmpty()
                   ? sayReason(
                         QT_TRANSLATE_NOOP("JobReason", "unknown firmware version; not written"),
                         wording)
                   : sayReason(
                         QT_TRANSLATE_NOOP("JobReason", "unknown firmware version %1; not written"),
                         wording)
                         .arg(reason.detail);
    case Kind::FormatLineTooLong:
        // With number 130 and limit 100: "The format line has 130 characters; this reader takes at
        // most 100." Calling arg() twice does no harm here, because a number cannot bring in a
        // placeholder.
        return sayReason(QT_TRANSLATE_NOOP("JobReason",
                                           "The format line has %1 characters; this reader "
                                           "takes at most %2."),
                         wording)
            .arg(reason.number)
            .arg(reason.limit);
    case Kind::DocumentRefused:
        // Passed on as it came: wording has no effect, so the text keeps the language it was made
        // in.
        return reason.detail;
    case Kind::BackupCannotHold: {
        const QString cannotHold =
            sayReason(QT_TRANSLATE_NOOP("JobReason", "The backup cannot hold the reader's %1; "
                                                     "nothing was written."),
                      wording)
                .arg(fields);
        // The station window gets no way round this refusal, as the option named below belongs to
        // the command line.
        if (face == ReasonFace::StationWindow)
            return cannotHold;
        return then(cannotHold, sayReason(QT_TRANSLATE_NOOP("JobReason",
                                                            "--no-backup writes without a backup."),
                                          wording));
    }
    // These kinds share their ending and differ only in the problem sentence before it. A new
    // backup kind needs a case both here and in backupProblem.
    case Kind::BackupNoDirectory:
    case Kind::BackupDirectory:
    case Kind::BackupSave:
    case Kind::BackupProtect:
        return then(
            backupProblem(reason, wording),
            face == ReasonFace::StationWindow
                ? sayReason(QT_TRANSLATE_NOOP("JobReason", "Nothing was written."), wording)
                : sayReason(QT_TRANSLATE_NOOP("JobReason", "Nothing was written; --no-backup "
                                                           "writes without a backup."),
                            wording));
    case Kind::Verification: {
        QStringList found;
        for (const VerifyMismatch &mismatch : reason.mismatches) {
            // For a key only the field is named. The values must stay out of this text even if a
            // mismatch should carry them, since the text is meant to be shown.
            if (mismatch.key)
                found << sayReason(
                             QT_TRANSLATE_NOOP("JobReason",
                                               "%1 was sent, but the reader reports another key"),
                             wording)
                             .arg(mismatch.field);
            else
                found << sayReason(QT_TRANSLATE_NOOP(
                                       "JobReason", "%1 was sent as %2, but the reader reports %3"),
                                   wording)
                             .arg(mismatch.field, mismatch.sent, mismatch.reported);
        }
        // Field A sent as 1 and read back as 2, with a differing key B, gives "Verification
        // failed: A was sent as 1, but the reader reports 2; B was sent, but the reader reports
        // another key."
        return sayReason(QT_TRANSLATE_NOOP("JobReason", "Verification failed: %1."), wording)
            .arg(found.join(QStringLiteral("; ")));
    }
    case Kind::Interrupted:
        // The flag is set by the job, not worked out here; without it the text makes no claim
        // about what was written.
        return reason.nothingWritten
                   ? sayReason(QT_TRANSLATE_NOOP("JobReason", "interrupted; nothing was written"),
                               wording)
                   : sayReason(QT_TRANSLATE_NOOP("JobReason", "interrupted"), wording);
    }
    // Each kind has its case above and the switch has no default, so a compiler that warns of
    // unhandled enumerators will point out a new kind. Until it gets a case, its text is empty.
    return QString();
}
} // namespace

// The order of the steps matters: the "not verified" words enclose the kind's sentence, and the
// "partly written" words must follow the whole. A reason of kind None without flags gives an empty
// text.
QString reasonWords(const JobReason &reason, ReasonFace face, Wording wording)
{
    // A failed read-back with notVerified set becomes "written, not verified: The settings could
    // not be read back."
    QString text = kindWords(reason, face, wording);
    if (reason.notVerified)
        text = sayReason(QT_TRANSLATE_NOOP("JobReason", "written, not verified: %1"), wording)
                   .arg(text);
    // A write cut short adds what to do about it: the tavrixctl command stays
    // as it is typed.
    if (reason.partlyWritten) {
        // An interrupted job whose restore command is CMD ends up as "interrupted — may be partly
        // written; restore with: CMD". The dash is part of the marked text, and the blank before
        // it comes from then().
        text = then(text,
                    sayReason(QT_TRANSLATE_NOOP("JobReason", "— may be partly written"), wording));
        // The command is added by concatenation and comes last, so it can be copied to the end of
        // the line and a percent sign in it is left alone. Without partlyWritten it is not shown,
        // even when set.
        if (!reason.restoreCommand.isEmpty())
            text += sayReason(QT_TRANSLATE_NOOP("JobReason", "; restore with: "), wording) +
                    reason.restoreCommand;
    }
    return text;
}
