#include "engine/engineevent.h"

#include "core/settingtable.h"

#include <QCoreApplication>

namespace
{
// How long a card number read between operations stays in the status bar.
constexpr int scannedMessageMs = 2000;

QString translated(const char *text)
{
    return QCoreApplication::translate("ReaderEngine", text);
}

// The titles a warning about a setting takes; lupdate finds the key labels
// here for this context.
const char *const outputFormatTitle = QT_TRANSLATE_NOOP("ReaderEngine", "Output Format");
const char *const keyTitles[] = {
    QT_TRANSLATE_NOOP("ReaderEngine", "Mifare Classic Key"),
    QT_TRANSLATE_NOOP("ReaderEngine", "Mifare Ultralight / NTAG Key"),
    QT_TRANSLATE_NOOP("ReaderEngine", "Mifare Plus Key"),
};

QString settingTitle(Setting setting)
{
    if (setting == Setting::FormatLine)
        return translated(outputFormatTitle);
    for (const char *title : keyTitles) {
        if (qstrcmp(title, settingRow(setting).label) == 0)
            return translated(title);
    }
    return translated(QT_TRANSLATE_NOOP("ReaderEngine", "TAVRIX Config"));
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
        break;
    }
    return Face::LinkLost;
}

int EngineEvent::statusTimeoutMs() const
{
    return kind == Kind::Scanned ? scannedMessageMs : 0;
}

QString EngineEvent::title() const
{
    switch (kind) {
    case Kind::InvalidKeyData:
        return settingTitle(Setting::ClassicKey);
    case Kind::KeyNotWhole:
    case Kind::FormatLineRefused:
        return settingTitle(setting);
    case Kind::LineBreak:
        return hasSetting ? settingTitle(setting)
                          : translated(QT_TRANSLATE_NOOP("ReaderEngine", "TAVRIX Config"));
    default:
        return QString();
    }
}

QString EngineEvent::message() const
{
    switch (kind) {
    case Kind::ConfigRead:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine", "Config read"));
    case Kind::ConfigWritten:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine", "Configuration has been written"));
    case Kind::WriteError:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine", "Config write error %1")).arg(code);
    case Kind::Scanned:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine", "Scanned: %1")).arg(text);
    case Kind::InvalidKeyData:
        return translated(
            QT_TRANSLATE_NOOP("ReaderEngine", "The data reported by the device is invalid"));
    case Kind::KeyNotWhole:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine",
                                            "The key must consist of %1 hexadecimal "
                                            "digits."))
            .arg(keyDigits(setting));
    case Kind::FormatLineRefused:
        switch (problem) {
        case FormatLineProblem::TooLong:
            return translated(QT_TRANSLATE_NOOP("ReaderEngine",
                                                "The format line is too long. Maximum allowed "
                                                "length is %1 characters."))
                .arg(code);
        case FormatLineProblem::NotLatin1:
            return translated(QT_TRANSLATE_NOOP("ReaderEngine",
                                                "The format line contains characters that the "
                                                "device cannot store: %1"))
                .arg(text);
        case FormatLineProblem::ControlCharacter:
            return translated(QT_TRANSLATE_NOOP("ReaderEngine",
                                                "The format line contains control characters "
                                                "that the device cannot store: %1"))
                .arg(text);
        case FormatLineProblem::None:
        case FormatLineProblem::LineBreak:
            break;
        }
        Q_FALLTHROUGH();
    case Kind::LineBreak:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine", "The setting contains a line break "
                                                            "and cannot be sent to the device."));
    case Kind::CommunicationError:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine", "Device communication error"));
    case Kind::NotResponding:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine", "The device is not responding"));
    case Kind::Disconnected:
        return translated(QT_TRANSLATE_NOOP("ReaderEngine", "The device has been disconnected"));
    }
    return QString();
}

bool EngineEvent::operator==(const EngineEvent &other) const
{
    return kind == other.kind && code == other.code && text == other.text &&
           hasSetting == other.hasSetting && (!hasSetting || setting == other.setting) &&
           problem == other.problem && refused == other.refused;
}
