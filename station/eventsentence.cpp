#include "station/eventsentence.h"

#include "core/settingtable.h"

namespace
{
// What a warning names: the window's group or label of the setting.
QString settingName(Setting setting)
{
    if (setting == Setting::FormatLine)
        return QStringLiteral("Output Format");
    if (settingRow(setting).type == SettingType::Key)
        return QString::fromUtf8(settingRow(setting).label);
    return QStringLiteral("TAVRIX Config");
}

QString formatLineSentence(const EngineEvent &event)
{
    switch (event.problem) {
    case FormatLineProblem::TooLong:
        return QStringLiteral("The format line is too long. Maximum allowed length is %1 "
                              "characters.")
            .arg(event.code);
    case FormatLineProblem::NotLatin1:
        return QStringLiteral("The format line contains characters that the device cannot "
                              "store: %1")
            .arg(event.text);
    case FormatLineProblem::ControlCharacter:
        return QStringLiteral("The format line contains control characters that the device "
                              "cannot store: %1")
            .arg(event.text);
    case FormatLineProblem::None:
    case FormatLineProblem::LineBreak:
        break;
    }
    return QStringLiteral("The setting contains a line break and cannot be sent to the device.");
}
} // namespace

QString eventSentence(const EngineEvent &event)
{
    using Kind = EngineEvent::Kind;
    const QString separator = QStringLiteral(": ");
    switch (event.kind) {
    case Kind::ConfigRead:
        return QStringLiteral("Config read");
    case Kind::ConfigWritten:
        return QStringLiteral("Configuration has been written");
    case Kind::WriteError:
        return QStringLiteral("Config write error %1").arg(event.code);
    case Kind::Scanned:
        return QStringLiteral("Scanned: %1").arg(event.text);
    case Kind::InvalidKeyData:
        return settingName(Setting::ClassicKey) + separator +
               QStringLiteral("The data reported by the device is invalid");
    case Kind::KeyNotWhole:
        return settingName(event.setting) + separator +
               QStringLiteral("The key must consist of %1 hexadecimal digits.")
                   .arg(keyDigits(event.setting));
    case Kind::FormatLineRefused:
        return settingName(Setting::FormatLine) + separator + formatLineSentence(event);
    case Kind::LineBreak:
        return (event.hasSetting ? settingName(event.setting) : QStringLiteral("TAVRIX Config")) +
               separator +
               QStringLiteral("The setting contains a line break and cannot be sent to the "
                              "device.");
    case Kind::CommunicationError:
        return QStringLiteral("Device communication error");
    case Kind::NotResponding:
        return QStringLiteral("The device is not responding");
    case Kind::Disconnected:
        return QStringLiteral("The device has been disconnected");
    }
    return QString();
}
