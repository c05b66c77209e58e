/*
 * Builds engine events and answers what their receivers ask: which face shows one, how long it
 * stays, whether two are equal and how one reads in a trace. The factories start from of(), so a
 * field they leave alone keeps its default, and the trace leaves out arguments that were not set.
 */
#include "engine/engineevent.h"

#include "core/settingtable.h"

#include <QDebug>

namespace
{
// How long a card number read between operations stays in the status bar.
constexpr int scannedMessageMs = 2000;

const char *problemName(FormatLineProblem problem)
{
    // With no default label a compiler can warn when a new problem has no name here; the "?" below
    // covers a value outside the enumeration.
    switch (problem) {
    case FormatLineProblem::None:
        return "None";
    case FormatLineProblem::TooLong:
        return "TooLong";
    case FormatLineProblem::LineBreak:
        return "LineBreak";
    case FormatLineProblem::NotLatin1:
        return "NotLatin1";
    case FormatLineProblem::ControlCharacter:
        return "ControlCharacter";
    }
    return "?";
}
} // namespace

EngineEvent EngineEvent::of(Kind kind)
{
    EngineEvent event;
    event.kind = kind;
    return event;
}

EngineEvent EngineEvent::saveOutcome(quint32 status)
{
    if (status == 0)
        return of(Kind::ConfigWritten);
    // The unsigned status widens into the signed 64-bit code without changing sign: 0xFFFFFFFF
    // stays 4294967295.
    EngineEvent event = of(Kind::WriteError);
    event.code = status;
    return event;
}

EngineEvent EngineEvent::scanned(const QString &text)
{
    EngineEvent event = of(Kind::Scanned);
    event.text = text;
    return event;
}

EngineEvent EngineEvent::keyNotWhole(Setting key)
{
    EngineEvent event = of(Kind::KeyNotWhole);
    event.setting = key;
    // The default of setting is itself a real setting, so without this flag the comparison and the
    // trace would pass over the key.
    event.hasSetting = true;
    return event;
}

EngineEvent EngineEvent::formatLineRefused(FormatLineProblem problem, int limit,
                                           const QString &characters)
{
    EngineEvent event = of(Kind::FormatLineRefused);
    event.setting = Setting::FormatLine;
    event.hasSetting = true;
    event.problem = problem;
    // Arguments that do not belong to the problem are dropped, so two LineBreak refusals are equal
    // whatever limit and characters were passed. TooLong with a limit of 40 gives code 40 and an
    // empty text.
    if (problem == FormatLineProblem::TooLong)
        event.code = limit;
    if (problem == FormatLineProblem::NotLatin1 || problem == FormatLineProblem::ControlCharacter)
        event.text = characters;
    return event;
}

EngineEvent EngineEvent::lineBreak(Setting setting)
{
    EngineEvent event = of(Kind::LineBreak);
    event.setting = setting;
    event.hasSetting = true;
    return event;
}

EngineEvent EngineEvent::lineBreakUnnamed()
{
    // hasSetting stays false, which is what tells this event from lineBreak() with the default
    // setting.
    return of(Kind::LineBreak);
}

EngineEvent::Face EngineEvent::face() const
{
    switch (kind) {
    case Kind::ConfigRead:
    case Kind::ConfigWritten:
    case Kind::WriteError:
    case Kind::Scanned:
        return Face::Status;
    case Kind::InvalidKeyData:
    case Kind::KeyNotWhole:
    case Kind::FormatLineRefused:
    case Kind::LineBreak:
        return Face::Warning;
    case Kind::CommunicationError:
    case Kind::NotResponding:
    case Kind::Disconnected:
        // The link kinds share the return below the switch, so a value outside the enumeration
        // also counts as a lost link.
        break;
    }
    return Face::LinkLost;
}

int EngineEvent::statusTimeoutMs() const
{
    return kind == Kind::Scanned ? scannedMessageMs : 0;
}

const char *EngineEvent::kindName(Kind kind)
{
    switch (kind) {
    case Kind::ConfigRead:
        return "ConfigRead";
    case Kind::ConfigWritten:
        return "ConfigWritten";
    case Kind::WriteError:
        return "WriteError";
    case Kind::Scanned:
        return "Scanned";
    case Kind::InvalidKeyData:
        return "InvalidKeyData";
    case Kind::KeyNotWhole:
        return "KeyNotWhole";
    case Kind::FormatLineRefused:
        return "FormatLineRefused";
    case Kind::LineBreak:
        return "LineBreak";
    case Kind::CommunicationError:
        return "CommunicationError";
    case Kind::NotResponding:
        return "NotResponding";
    case Kind::Disconnected:
        return "Disconnected";
    }
    return "?";
}

bool EngineEvent::operator==(const EngineEvent &other) const
{
    // The settings are compared only when both events carry one; a leftover value in an event
    // without a setting makes no difference.
    return kind == other.kind && code == other.code && text == other.text &&
           hasSetting == other.hasSetting && (!hasSetting || setting == other.setting) &&
           problem == other.problem && refused == other.refused;
}

QDebug operator<<(QDebug debug, const EngineEvent &event)
{
    // Restores the caller's spacing and quoting on return, since the changes made here would
    // otherwise carry over to whatever is streamed next.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "EngineEvent(" << EngineEvent::kindName(event.kind);
    if (event.hasSetting) {
        const char *name = settingRow(event.setting).spelling.name;
        debug << ", setting " << (name ? name : "?");
    }
    if (event.problem != FormatLineProblem::None)
        debug << ", problem " << problemName(event.problem);
    if (event.code != 0)
        debug << ", code " << event.code;
    // Quoting also escapes control characters, so a line break in the text cannot split the trace
    // line.
    if (!event.text.isEmpty())
        debug.quote() << ", text " << event.text;
    if (event.refused != 0)
        debug << ", refused 0x" << QByteArray::number(quint64(event.refused), 16);
    return debug << ')';
}
