#pragma once

#include "core/readerconfig.h"

#include <QMetaType>
#include <QString>

// Something the reader engine has to tell, as a value: what happened and its
// arguments. The engine says no words: the catalogue (catalogue/eventwords.h)
// renders it for the faces, and the engine's trace names its kind and
// arguments (operator<< below).
struct EngineEvent {
    enum class Kind {
        // A sequence's outcome for the status bar.
        ConfigRead,
        ConfigWritten,
        // The reader answered Save with the error status `code`.
        WriteError,
        // A card read between sequences: `text`, as the reader sent it.
        Scanned,

        // Warnings: the reader's data, or a value a Write cannot send.
        // The reader's answer about the Classic key makes no sense.
        InvalidKeyData,
        // The key `setting` is not keyDigits(setting) hexadecimal digits.
        KeyNotWhole,
        // The format line cannot be stored: `problem`, with the reader's
        // limit in `code` (TooLong) or the characters in `text` (NotLatin1,
        // ControlCharacter).
        FormatLineRefused,
        // A value with a line break would end its CDC-AT command early:
        // `setting` when `hasSetting`, else a value the engine cannot name.
        LineBreak,

        // The link: the running sequence has ended. A CommunicationError in
        // a Write may be the reader refusing a command: `refused` names the
        // settings that command carried.
        CommunicationError,
        NotResponding,
        Disconnected,
    };
    // How an event reaches the user: in the status bar, as a warning box, or
    // as the end of the link (the window ends, tavrixctl gives up the reader).
    enum class Face { Status, Warning, LinkLost };

    Kind kind = Kind::ConfigRead;
    qint64 code = 0;
    QString text;
    Setting setting = Setting::ClassicKey;
    bool hasSetting = false;
    FormatLineProblem problem = FormatLineProblem::None;
    SettingMask refused = 0;

    static EngineEvent of(Kind kind);
    // The reader's answer to Save: written (0) or the error status.
    static EngineEvent saveOutcome(quint32 status);
    static EngineEvent scanned(const QString &text);
    static EngineEvent keyNotWhole(Setting key);
    static EngineEvent formatLineRefused(FormatLineProblem problem, int limit,
                                         const QString &characters);
    static EngineEvent lineBreak(Setting setting);
    static EngineEvent lineBreakUnnamed();

    Face face() const;
    // How long a status stays in the status bar: 0 until the next one.
    int statusTimeoutMs() const;

    // The kind's name as the source spells it: "FormatLineRefused".
    static const char *kindName(Kind kind);

    bool operator==(const EngineEvent &other) const;
    bool operator!=(const EngineEvent &other) const { return !(*this == other); }
};
Q_DECLARE_METATYPE(EngineEvent)

class QDebug;
// The event for a trace: its kind and the arguments it carries,
// "EngineEvent(FormatLineRefused, setting formatLine, problem TooLong, code 40)".
QDebug operator<<(QDebug debug, const EngineEvent &event);
