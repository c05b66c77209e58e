// The settings file's bytes: its members in a fixed order, which
// QJsonObject, sorting them, would not keep.

#include "core/settingsfile.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{
// The word of a choice field for a value: an index, or 1 for a flag that is on.
const char *choiceWord(const SettingSpelling &spelling, SettingType type, int value)
{
    // onWord says which word stands for on, so off takes the other index. "scanMode" has onWord 0:
    // on gives words[0], "automatic", off gives words[1], "manual". "classicKeyType" has onWord 1:
    // on gives "B", off gives "A".
    if (type == SettingType::FlagChoice)
        return spelling.words[value ? spelling.onWord : 1 - spelling.onWord];
    // The value is the index itself and must be 0 or 1, as there are two words and no check here.
    return spelling.words[value];
}

// JSON text of one string: quoted, with Qt's escapes.
QByteArray jsonString(const QString &text)
{
    // A QJsonDocument holds an array or an object, not a bare string, so the text goes in as a
    // one-element array and the brackets are cut off again: ["a"] becomes "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Writes one object's members in the order given; QJsonObject would sort them.
class ObjectWriter
{
public:
    ObjectWriter(QByteArray *out, int depth) : out(out), indent(4 * depth, ' ') {}

    // The name is written unescaped, and json must already be complete JSON text, quotes included.
    void member(const char *name, const QByteArray &json)
    {
        // The separator goes before a member, not after it, so the last one leaves no trailing
        // comma. The opening brace waits for the first member too.
        out->append(first ? "{\n" : ",\n");
        first = false;
        out->append(indent + "    \"" + name + "\": " + json);
    }
    void finish()
    {
        // Without members the brace is still unwritten, and the object comes out as {} on one
        // line.
        if (first)
            out->append("{");
        else
            out->append('\n' + indent);
        out->append('}');
    }

private:
    QByteArray *out;
    QByteArray indent;
    bool first = true;
};

QByteArray fieldJson(FileField field, const ReaderConfig &values)
{
    const SettingRow &row = settingRow(fileFieldSetting(field));
    switch (row.type) {
    case SettingType::Flag:
        return values.*row.flag ? "true" : "false";
    case SettingType::Number:
        return QByteArray::number(values.*row.number);
    case SettingType::FlagChoice:
        return '"' + QByteArray(choiceWord(fileFieldSpelling(field), row.type, values.*row.flag)) +
               '"';
    // Any index other than 0 counts as 1, which keeps choiceWord() inside its two words.
    case SettingType::IndexChoice:
        return '"' +
               QByteArray(choiceWord(fileFieldSpelling(field), row.type,
                                     values.*row.number == 0 ? 0 : 1)) +
               '"';
    case SettingType::Key:
        return jsonString((values.*row.text).toUpper());
    case SettingType::Line:
        return jsonString(values.*row.text);
    }
    return QByteArray();
}
} // namespace

QByteArray writeSettingsDocument(const SettingsDocument &document)
{
    QByteArray out;
    ObjectWriter root(&out, 0);
    root.member("format", jsonString(QLatin1String(settingsFormatName)));
    root.member("formatVersion", QByteArray::number(settingsFormatVersion));
    const QString savedBy = document.savedBy.isEmpty()
                                ? QStringLiteral("TAVRIX Config " TAVRIX_VERSION)
                                : document.savedBy;
    root.member("savedBy", jsonString(savedBy));

    // The "reader" object is left out when nothing is known about the source; otherwise it holds
    // just the texts that are not empty.
    if (!document.serial.isEmpty() || !document.firmware.isEmpty() ||
        !document.transport.isEmpty()) {
        QByteArray reader;
        ObjectWriter writer(&reader, 1);
        if (!document.serial.isEmpty())
            writer.member("serial", jsonString(document.serial));
        if (!document.firmware.isEmpty())
            writer.member("firmware", jsonString(document.firmware));
        if (!document.transport.isEmpty())
            writer.member("transport", jsonString(document.transport));
        writer.finish();
        root.member("reader", reader);
    }

    // A nested object is built in its own buffer and must be finished before it becomes a member
    // of root. Depth 1 puts its closing brace under its name, four spaces in.
    QByteArray settings;
    ObjectWriter writer(&settings, 1);
    for (int i = 0; i < fileFieldCount; ++i) {
        const auto field = FileField(i);
        if (document.has(field))
            writer.member(fileFieldSpelling(field).name, fieldJson(field, document.values));
    }
    // A document without fields still gets its "settings" member, as an empty object.
    writer.finish();
    root.member("settings", settings);
    root.finish();
    out.append('\n');
    return out;
}
