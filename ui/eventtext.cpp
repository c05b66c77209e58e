#include "ui/eventtext.h"

#include "core/settingtable.h"

#include <QCoreApplication>

namespace
{
QString translated(const char *text)
{
    return QCoreApplication::translate("TAVRIXConfig", text);
}

// The title of a warning about a setting: the form's group or label.
QString settingTitle(Setting setting)
{
    if (setting == Setting::FormatLine)
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "Output Format"));
    if (settingRow(setting).type == SettingType::Key)
        return translated(settingRow(setting).label);
    return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "TAVRIX Config"));
}

QString warningTitle(const EngineEvent &event)
{
    switch (event.kind) {
    case EngineEvent::Kind::InvalidKeyData:
        return settingTitle(Setting::ClassicKey);
    case EngineEvent::Kind::KeyNotWhole:
    case EngineEvent::Kind::FormatLineRefused:
        return settingTitle(event.setting);
    case EngineEvent::Kind::LineBreak:
        return event.hasSetting ? settingTitle(event.setting)
                                : translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "TAVRIX Config"));
    default:
        return QString();
    }
}

QString eventText(const EngineEvent &event)
{
    using Kind = EngineEvent::Kind;
    switch (event.kind) {
    case Kind::ConfigRead:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "Config read"));
    case Kind::ConfigWritten:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "Configuration has been written"));
    case Kind::WriteError:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "Config write error %1"))
            .arg(event.code);
    case Kind::Scanned:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "Scanned: %1")).arg(event.text);
    case Kind::InvalidKeyData:
        return translated(
            QT_TRANSLATE_NOOP("TAVRIXConfig", "The data reported by the device is invalid"));
    case Kind::KeyNotWhole:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig",
                                            "The key must consist of %1 hexadecimal digits."))
            .arg(keyDigits(event.setting));
    case Kind::FormatLineRefused:
        switch (event.problem) {
        case FormatLineProblem::TooLong:
            return translated(QT_TRANSLATE_NOOP("TAVRIXConfig",
                                                "The format line is too long. Maximum allowed "
                                                "length is %1 characters."))
                .arg(event.code);
        case FormatLineProblem::NotLatin1:
            return translated(QT_TRANSLATE_NOOP("TAVRIXConfig",
                                                "The format line contains characters that the "
                                                "device cannot store: %1"))
                .arg(event.text);
        case FormatLineProblem::ControlCharacter:
            return translated(QT_TRANSLATE_NOOP("TAVRIXConfig",
                                                "The format line contains control characters "
                                                "that the device cannot store: %1"))
                .arg(event.text);
        case FormatLineProblem::None:
        case FormatLineProblem::LineBreak:
            break;
        }
        Q_FALLTHROUGH();
    case Kind::LineBreak:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "The setting contains a line break "
                                                            "and cannot be sent to the device."));
    case Kind::CommunicationError:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "Device communication error"));
    case Kind::NotResponding:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "The device is not responding"));
    case Kind::Disconnected:
        return translated(QT_TRANSLATE_NOOP("TAVRIXConfig", "The device has been disconnected"));
    }
    return QString();
}
} // namespace

WindowEventText windowEventText(const EngineEvent &event)
{
    return {warningTitle(event), eventText(event)};
}
