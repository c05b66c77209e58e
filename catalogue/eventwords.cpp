/*
 * Turns an engine event into a title and a sentence, in the running translation or in the English
 * source text. One event goes through two separate switches, one choosing the title and one the
 * sentence, and both end in the same lookup. That lookup takes the untranslated source text as its
 * key, so every literal here is also what a translation file is matched against. The one-line form
 * is built from the same pair, with the title and its colon left out when the title is empty.
 */
#include "catalogue/eventwords.h"

#include "core/settingtable.h"

#include <QCoreApplication>

namespace
{
// Must equal the context written in each QT_TRANSLATE_NOOP below. The macro needs its own literal
// there for the extraction tool, so the two cannot share this constant, and a differing name would
// make the lookup return the English source.
constexpr char eventContext[] = "EngineEvent";

// Placeholders such as %1 are still in the result. Callers fill them afterwards, because the
// lookup needs the unfilled source text and a translation may move the placeholder.
QString sayEvent(const char *text, Wording wording)
{
    return wording == Wording::English ? QString::fromUtf8(text)
                                       : QCoreApplication::translate(eventContext, text);
}

// Kept as a marked source text and looked up at each use: a translation made during static
// initialisation would come before a translator could be installed.
const char *const windowTitle = QT_TRANSLATE_NOOP("EngineEvent", "TAVRIX Config");
const char *const formatLineTitle = QT_TRANSLATE_NOOP("EngineEvent", "Output Format");
// The form's labels of the keys, as the titles of a warning about a key.
const char *const keyTitles[] = {
    QT_TRANSLATE_NOOP("EngineEvent", "Mifare Classic Key"),
    QT_TRANSLATE_NOOP("EngineEvent", "Mifare Ultralight / NTAG Key"),
    QT_TRANSLATE_NOOP("EngineEvent", "Mifare Plus Key"),
};

// What a warning about a setting names: the form's group or label.
QString settingTitle(Setting setting, Wording wording)
{
    // Comes before the row lookup because the format line has a title of its own; as a setting
    // that is not a key it would otherwise get the window's title.
    if (setting == Setting::FormatLine)
        return sayEvent(formatLineTitle, wording);
    const SettingRow &row = settingRow(setting);
    if (row.type != SettingType::Key)
        return sayEvent(windowTitle, wording);
    // The row's label is matched byte for byte against the marked copies, so a label changed in
    // the setting table must be changed in keyTitles too.
    for (const char *title : keyTitles) {
        if (qstrcmp(title, row.label) == 0)
            return sayEvent(title, wording);
    }
    // A key whose label is not in keyTitles is still named, but by its untranslated label in both
    // wordings.
    return QString::fromUtf8(row.label);
}

QString title(const EngineEvent &event, Wording wording)
{
    using Kind = EngineEvent::Kind;
    switch (event.kind) {
    case Kind::InvalidKeyData:
        // The event's own setting is not looked at here: this kind is put under the Classic key
        // whatever the event carries.
        return settingTitle(Setting::ClassicKey, wording);
    case Kind::KeyNotWhole:
    case Kind::FormatLineRefused:
        return settingTitle(event.setting, wording);
    case Kind::LineBreak:
        // The setting counts only when hasSetting is true; otherwise the warning goes under the
        // window's title.
        return event.hasSetting ? settingTitle(event.setting, wording)
                                : sayEvent(windowTitle, wording);
    // A new kind of warning lands here without a title unless it gets a case above.
    default:
        return QString();
    }
}

QString text(const EngineEvent &event, Wording wording)
{
    using Kind = EngineEvent::Kind;
    switch (event.kind) {
    case Kind::ConfigRead:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent", "Config read"), wording);
    case Kind::ConfigWritten:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent", "Configuration has been written"),
                        wording);
    case Kind::WriteError:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent", "Config write error %1"), wording)
            .arg(event.code);
    case Kind::Scanned:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent", "Scanned: %1"), wording).arg(event.text);
    case Kind::InvalidKeyData:
        return sayEvent(
            QT_TRANSLATE_NOOP("EngineEvent", "The data reported by the device is invalid"),
            wording);
    case Kind::KeyNotWhole:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent",
                                          "The key must consist of %1 hexadecimal digits."),
                        wording)
            .arg(keyDigits(event.setting));
    case Kind::FormatLineRefused:
        switch (event.problem) {
        case FormatLineProblem::TooLong:
            // For this problem code carries the longest length allowed: with code 100 the sentence
            // ends "is 100 characters."
            return sayEvent(QT_TRANSLATE_NOOP("EngineEvent",
                                              "The format line is too long. Maximum allowed length "
                                              "is %1 characters."),
                            wording)
                .arg(event.code);
        case FormatLineProblem::NotLatin1:
            return sayEvent(QT_TRANSLATE_NOOP("EngineEvent",
                                              "The format line contains characters that the device "
                                              "cannot store: %1"),
                            wording)
                .arg(event.text);
        case FormatLineProblem::ControlCharacter:
            return sayEvent(
                       QT_TRANSLATE_NOOP("EngineEvent",
                                         "The format line contains control characters that the "
                                         "device cannot store: %1"),
                       wording)
                .arg(event.text);
        // Leaves the inner switch only, so a refused line with either of these problems goes on to
        // the line break sentence below.
        case FormatLineProblem::None:
        case FormatLineProblem::LineBreak:
            break;
        }
        Q_FALLTHROUGH();
    case Kind::LineBreak:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent", "The setting contains a line break and "
                                                         "cannot be sent to the device."),
                        wording);
    case Kind::CommunicationError:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent", "Device communication error"), wording);
    case Kind::NotResponding:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent", "The device is not responding"), wording);
    case Kind::Disconnected:
        return sayEvent(QT_TRANSLATE_NOOP("EngineEvent", "The device has been disconnected"),
                        wording);
    }
    return QString();
}
} // namespace

EventWords eventWords(const EngineEvent &event, Wording wording)
{
    return {title(event, wording), text(event, wording)};
}

QString eventLine(const EngineEvent &event, Wording wording)
{
    const EventWords words = eventWords(event, wording);
    // A write error with code 5 has no title and gives "Config write error 5"; a warning gives its
    // title, a colon and its sentence.
    return words.title.isEmpty() ? words.text : words.title + QStringLiteral(": ") + words.text;
}
