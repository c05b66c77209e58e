#include "core/settingsfile.h"

#include "core/firmwareversion.h"
#include "core/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <vector>

namespace
{
const char formatName[] = "tavrix-reader-settings";
constexpr int formatVersion = 1;
// No reader takes a longer format line; checkDocumentForReader() holds a
// document to the reader's own maximum.
constexpr int longestFormatLine = settingRow(Setting::FormatLine).maximum;
// A settings file is a few hundred bytes; anything this large is some other
// file, and reading it whole would only waste memory.
constexpr qint64 largestFile = 1024 * 1024;

QString eitherOf(const char *first, const char *second)
{
    return QCoreApplication::translate("SettingsFile", "\"%1\" or \"%2\"")
        .arg(QLatin1String(first), QLatin1String(second));
}

// The word of a choice field for a value: an index, or 1 for a flag that is on.
const char *choiceWord(const SettingSpelling &spelling, SettingType type, int value)
{
    if (type == SettingType::FlagChoice)
        return spelling.words[value ? spelling.onWord : 1 - spelling.onWord];
    return spelling.words[value];
}

QString fieldError(const QString &path, const QString &allowed)
{
    return QCoreApplication::translate("SettingsFile", "The field \"%1\" must be %2.")
        .arg(path, allowed);
}

QString settingsPath(FileField field)
{
    return QLatin1String("settings.") + fileFieldName(field);
}

// What a settings field may hold, for the messages.
QString allowedValues(FileField field)
{
    const SettingRow &row = settingRow(fileFieldSetting(field));
    switch (row.type) {
    case SettingType::Flag:
        return QCoreApplication::translate("SettingsFile", "true or false");
    case SettingType::Number:
        return QCoreApplication::translate("SettingsFile", "an integer from %1 to %2")
            .arg(row.minimum)
            .arg(row.maximum);
    case SettingType::FlagChoice:
    case SettingType::IndexChoice: {
        const SettingSpelling &spelling = fileFieldSpelling(field);
        return eitherOf(spelling.words[0], spelling.words[1]);
    }
    case SettingType::Key:
        return QCoreApplication::translate("SettingsFile", "exactly %1 hexadecimal digits")
            .arg(row.maximum);
    case SettingType::Line:
        return QCoreApplication::translate("SettingsFile",
                                           "one line of at most %1 Latin-1 characters, "
                                           "without control characters")
            .arg(row.maximum);
    }
    return QString();
}

// A JSON number that is a whole number within [minimum, maximum]. Compared as
// a double first, so that no value converts out of the int range.
bool integerValue(const QJsonValue &value, double minimum, double maximum, int *result)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || number < minimum ||
        number > maximum)
        return false;
    *result = int(number);
    return true;
}

bool isKeyText(const QString &text, int digits)
{
    return digits % 2 == 0 && isWholeHexKey(text, digits / 2);
}

bool isFormatLine(const QString &text)
{
    return formatLineProblem(text, longestFormatLine) == FormatLineProblem::None;
}

// Free texts are written back as UTF-8, which cannot carry a lone surrogate
// that a "\ud800" escape may have put in.
bool isWholeText(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

bool readText(const QJsonObject &object, const char *name, const QString &path, QString *text,
              QString *error)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined())
        return true;
    if (!value.isString() || !isWholeText(value.toString())) {
        *error = fieldError(path, QCoreApplication::translate("SettingsFile", "a text"));
        return false;
    }
    *text = value.toString();
    return true;
}

// Every member of the object is one of the names.
bool knownFieldsOnly(const QJsonObject &object, const QStringList &names, const QString &prefix,
                     QString *error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!names.contains(it.key())) {
            *error =
                QCoreApplication::translate(
                    "SettingsFile", "The field \"%1\" is unknown; the known fields there are: %2.")
                    .arg(prefix + it.key(), names.join(QLatin1String(", ")));
            return false;
        }
    }
    return true;
}

bool readSettingsField(FileField field, const QJsonValue &value, ReaderConfig *values)
{
    const SettingRow &row = settingRow(fileFieldSetting(field));
    switch (row.type) {
    case SettingType::Flag:
        if (!value.isBool())
            return false;
        values->*row.flag = value.toBool();
        return true;
    case SettingType::Number: {
        int number = 0;
        if (!integerValue(value, row.minimum, row.maximum, &number))
            return false;
        values->*row.number = number;
        return true;
    }
    case SettingType::FlagChoice:
    case SettingType::IndexChoice: {
        const SettingSpelling &spelling = fileFieldSpelling(field);
        const QString text = value.toString();
        int word = 0;
        while (word < 2 && text != QLatin1String(spelling.words[word]))
            ++word;
        if (!value.isString() || word == 2)
            return false;
        if (row.type == SettingType::IndexChoice)
            values->*row.number = word;
        else
            values->*row.flag = word == spelling.onWord;
        return true;
    }
    case SettingType::Key:
        if (!value.isString() || !isKeyText(value.toString(), row.maximum))
            return false;
        values->*row.text = value.toString().toUpper();
        return true;
    case SettingType::Line:
        if (!value.isString() || !isFormatLine(value.toString()))
            return false;
        values->*row.text = value.toString();
        return true;
    }
    return false;
}

bool readSettings(const QJsonObject &object, SettingsDocument *document, QString *error)
{
    QStringList names;
    for (int i = 0; i < fileFieldCount; ++i)
        names << fileFieldName(FileField(i));
    if (!knownFieldsOnly(object, names, QStringLiteral("settings."), error))
        return false;

    for (int i = 0; i < fileFieldCount; ++i) {
        const auto field = FileField(i);
        const QJsonValue value = object.value(fileFieldName(field));
        if (value.isUndefined())
            continue;
        if (!readSettingsField(field, value, &document->values)) {
            *error = fieldError(settingsPath(field), allowedValues(field));
            return false;
        }
        document->fields |= fileFieldBit(field);
    }

    // Two fields for one setting (the interface) must agree: which of two
    // different values was meant cannot be told.
    for (int i = 0; i < fileFieldCount; ++i) {
        const auto field = FileField(i);
        const Setting setting = fileFieldSetting(field);
        for (int j = 0; j < i; ++j) {
            const auto earlier = FileField(j);
            if (!document->has(field) || !document->has(earlier) ||
                fileFieldSetting(earlier) != setting)
                continue;
            ReaderConfig one;
            ReaderConfig other;
            readSettingsField(earlier, object.value(fileFieldName(earlier)), &one);
            readSettingsField(field, object.value(fileFieldName(field)), &other);
            if (!one.sameSettings(other, settingBit(setting))) {
                *error = QCoreApplication::translate("SettingsFile",
                                                     "The fields \"%1\" and \"%2\" contradict each "
                                                     "other; a reader has only one of them.")
                             .arg(settingsPath(earlier), settingsPath(field));
                return false;
            }
        }
    }
    return true;
}

bool readReader(const QJsonObject &object, SettingsDocument *document, QString *error)
{
    const QStringList names = {QStringLiteral("serial"), QStringLiteral("firmware"),
                               QStringLiteral("transport")};
    if (!knownFieldsOnly(object, names, QStringLiteral("reader."), error))
        return false;
    if (!readText(object, "serial", QStringLiteral("reader.serial"), &document->serial, error) ||
        !readText(object, "firmware", QStringLiteral("reader.firmware"), &document->firmware,
                  error))
        return false;
    const QJsonValue transport = object.value(QLatin1String("transport"));
    if (transport.isUndefined())
        return true;
    if (transport.toString() != QLatin1String("hid") &&
        transport.toString() != QLatin1String("cdc-at")) {
        *error = fieldError(QStringLiteral("reader.transport"), eitherOf("hid", "cdc-at"));
        return false;
    }
    document->transport = transport.toString();
    return true;
}

// JSON text of one string: quoted, with Qt's escapes.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Writes one object's members in the order given; QJsonObject would sort them.
class ObjectWriter
{
public:
    ObjectWriter(QByteArray *out, int depth) : out(out), indent(4 * depth, ' ') {}

    void member(const char *name, const QByteArray &json)
    {
        out->append(first ? "{\n" : ",\n");
        first = false;
        out->append(indent + "    \"" + name + "\": " + json);
    }
    void finish()
    {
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

// The fields that carry the settings of a mask on a reader of this version:
// a spelling of a capability only on readers that have it.
FileFieldMask fieldsOf(SettingMask settings, const QVersionNumber &version)
{
    FileFieldMask mask = 0;
    for (const FileFieldRow &row : fileFieldRows) {
        const int capability = fileFieldSpelling(row.field).capability;
        if (!(settings & settingBit(row.setting)) ||
            (capability && !hasCapability(version, Capability(capability))))
            continue;
        mask |= fileFieldBit(row.field);
    }
    return mask;
}

// The text of the JSON string that starts at data[*pos] (a quote), escapes
// decoded; *pos ends past the closing quote. Lenient: an unterminated string
// runs to the end.
QString jsonStringAt(const QByteArray &data, int *pos)
{
    QString text;
    QByteArray raw;
    int i = *pos + 1;
    const int size = data.size();
    while (i < size && data.at(i) != '"') {
        if (data.at(i) != '\\') {
            raw.append(data.at(i++));
            continue;
        }
        text += QString::fromUtf8(raw);
        raw.clear();
        const char escape = i + 1 < size ? data.at(i + 1) : '\0';
        i += 2;
        switch (escape) {
        case 'b':
            text += QLatin1Char('\b');
            break;
        case 'f':
            text += QLatin1Char('\f');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'u': {
            bool ok = false;
            const ushort unit = data.mid(i, 4).toUShort(&ok, 16);
            if (ok) {
                text += QChar(unit);
                i += 4;
            }
            break;
        }
        default:
            text += QLatin1Char(escape);
            break;
        }
    }
    text += QString::fromUtf8(raw);
    *pos = i + 1;
    return text;
}

// Finds a member name given twice in one object and returns its path
// ("settings.gain"). QJsonDocument silently keeps the last value, so which
// one was meant cannot be told; and Qt 5.15 leaks the replaced value when the
// text turns out malformed further on, so such text never reaches it. Only
// tokenises, never stops early: whatever is malformed is left to Qt to report.
// The empty name is a name like any other, so the answer says whether one was
// found rather than leaving that to an empty path.
bool findRepeatedName(const QByteArray &data, QString *repeated)
{
    struct Level {
        bool object;
        QString name; // of the member this level is the value of
        QSet<QString> names;
    };
    std::vector<Level> levels;
    QString lastString; // the last token, when it was a string
    bool afterString = false;
    QString member; // the member whose value comes next
    for (int i = 0; i < data.size();) {
        const char c = data.at(i);
        if (c == '"') {
            lastString = jsonStringAt(data, &i);
            afterString = true;
            continue;
        }
        ++i;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        const bool name = afterString && c == ':' && !levels.empty() && levels.back().object;
        afterString = false;
        if (name) {
            Level &level = levels.back();
            if (level.names.contains(lastString)) {
                QStringList path;
                for (const Level &outer : levels) {
                    if (!outer.name.isEmpty())
                        path << outer.name;
                }
                *repeated = (path << lastString).join(QLatin1Char('.'));
                return true;
            }
            level.names.insert(lastString);
            member = lastString;
        } else if (c == '{' || c == '[') {
            levels.push_back({c == '{', member, {}});
            member.clear();
        } else if (c == '}' || c == ']') {
            if (!levels.empty())
                levels.pop_back();
            member.clear();
        } else if (c == ',') {
            member.clear();
        }
    }
    return false;
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

QString fileFieldName(FileField field)
{
    const int index = int(field);
    if (index < 0 || index >= fileFieldCount)
        return QString();
    return QLatin1String(fileFieldSpelling(field).name);
}

bool fileFieldFromName(const QString &name, FileField *field)
{
    for (const FileFieldRow &row : fileFieldRows) {
        if (name == QLatin1String(fileFieldSpelling(row.field).name)) {
            if (field)
                *field = row.field;
            return true;
        }
    }
    return false;
}

Setting fileFieldSetting(FileField field)
{
    return fileFieldRow(field).setting;
}

QString transportText(ReaderTransport transport)
{
    return transport == ReaderTransport::Hid ? QStringLiteral("hid") : QStringLiteral("cdc-at");
}

bool isKeyField(FileField field)
{
    return settingRow(fileFieldSetting(field)).type == SettingType::Key;
}

FileFieldMask readableFields(const QVersionNumber &version, ReaderTransport transport)
{
    return fieldsOf(availableSettings(version, transport), version);
}

FileFieldMask writableFields(const QVersionNumber &version, ReaderTransport transport)
{
    return fieldsOf(writableSettings(version, transport), version);
}

FileFieldMask settingFields(SettingMask settings, const QVersionNumber &version)
{
    return fieldsOf(settings, version);
}

bool SettingsDocument::hasKeys() const
{
    return (fields & keyFileFields) != 0;
}

SettingsDocument documentFromStore(const SettingsStore &store, FileFieldMask mask, bool withKeys)
{
    SettingsDocument document;
    for (int i = 0; i < fileFieldCount; ++i) {
        const auto field = FileField(i);
        if (!(mask & fileFieldBit(field)) || (isKeyField(field) && !withKeys))
            continue;
        const Setting setting = fileFieldSetting(field);
        switch (settingKind(setting)) {
        case SettingKind::Flag:
            document.values.setFlag(setting, store.flag(setting));
            break;
        case SettingKind::Number: {
            // ReaderConfig clamps; a value out of range (the interface is -1
            // when the form has none) must not be written as another value.
            const int number = store.number(setting);
            const SettingRange range = settingRange(setting);
            if (number < range.minimum || number > range.maximum)
                continue;
            document.values.setNumber(setting, number);
            break;
        }
        case SettingKind::Text: {
            const QString text =
                isKeyField(field) ? store.text(setting).toUpper() : store.text(setting);
            // A key still being typed would make a file that does not read back.
            if (isKeyField(field) ? !isKeyText(text, keyDigits(setting)) : !isFormatLine(text))
                continue;
            document.values.setText(setting, text);
            break;
        }
        }
        document.fields |= fileFieldBit(field);
    }
    return document;
}

QByteArray writeSettingsDocument(const SettingsDocument &document)
{
    QByteArray out;
    ObjectWriter root(&out, 0);
    root.member("format", jsonString(QLatin1String(formatName)));
    root.member("formatVersion", QByteArray::number(formatVersion));
    const QString savedBy = document.savedBy.isEmpty()
                                ? QStringLiteral("TAVRIX Config " TAVRIX_VERSION)
                                : document.savedBy;
    root.member("savedBy", jsonString(savedBy));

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

    QByteArray settings;
    ObjectWriter writer(&settings, 1);
    for (int i = 0; i < fileFieldCount; ++i) {
        const auto field = FileField(i);
        if (document.has(field))
            writer.member(fileFieldSpelling(field).name, fieldJson(field, document.values));
    }
    writer.finish();
    root.member("settings", settings);
    root.finish();
    out.append('\n');
    return out;
}

bool readSettingsDocument(const QByteArray &data, SettingsDocument *document, QString *error)
{
    QString message;
    SettingsDocument result;
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    QString repeated;
    if (findRepeatedName(data, &repeated))
        return fail(
            QCoreApplication::translate("SettingsFile", "The field \"%1\" is given more than once.")
                .arg(repeated));
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QCoreApplication::translate("SettingsFile",
                                                "The file is not valid JSON: %1 at byte %2.")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    if (!json.isObject())
        return fail(QCoreApplication::translate(
            "SettingsFile", "The file holds no settings: its JSON is not an object."));
    const QJsonObject root = json.object();

    const QJsonValue format = root.value(QLatin1String("format"));
    if (format.toString() != QLatin1String(formatName))
        return fail(QCoreApplication::translate(
                        "SettingsFile",
                        "The file is not a reader settings file: its \"format\" is not "
                        "\"%1\".")
                        .arg(QLatin1String(formatName)));

    // Checked before anything else a newer program may have added.
    const QJsonValue versionValue = root.value(QLatin1String("formatVersion"));
    const double version = versionValue.toDouble();
    if (!versionValue.isDouble() || !std::isfinite(version) || std::floor(version) != version ||
        version < 1)
        return fail(fieldError(QStringLiteral("formatVersion"),
                               QCoreApplication::translate("SettingsFile", "a positive integer")));
    if (version > formatVersion)
        return fail(QCoreApplication::translate(
                        "SettingsFile",
                        "The file was written by a newer version of the program "
                        "(format version %1); this version reads format version %2.")
                        .arg(version, 0, 'g', 15)
                        .arg(formatVersion));

    const QStringList topNames = {QStringLiteral("format"), QStringLiteral("formatVersion"),
                                  QStringLiteral("savedBy"), QStringLiteral("reader"),
                                  QStringLiteral("settings")};
    if (!knownFieldsOnly(root, topNames, QString(), &message))
        return fail(message);
    if (!readText(root, "savedBy", QStringLiteral("savedBy"), &result.savedBy, &message))
        return fail(message);

    const QJsonValue reader = root.value(QLatin1String("reader"));
    if (!reader.isUndefined()) {
        if (!reader.isObject())
            return fail(fieldError(QStringLiteral("reader"),
                                   QCoreApplication::translate("SettingsFile", "an object")));
        if (!readReader(reader.toObject(), &result, &message))
            return fail(message);
    }

    const QJsonValue settings = root.value(QLatin1String("settings"));
    if (settings.isUndefined())
        return fail(QCoreApplication::translate("SettingsFile", "The field \"%1\" is missing.")
                        .arg(QLatin1String("settings")));
    if (!settings.isObject())
        return fail(fieldError(QStringLiteral("settings"),
                               QCoreApplication::translate("SettingsFile", "an object")));
    if (!readSettings(settings.toObject(), &result, &message))
        return fail(message);

    if (document)
        *document = result;
    return true;
}

FormatLineExcess formatLineExcess(const SettingsDocument &document, const QVersionNumber &version,
                                  ReaderTransport transport)
{
    const FileFieldMask writable = writableFields(version, transport);
    if (!document.has(FileField::FormatLine) || !(writable & fileFieldBit(FileField::FormatLine)))
        return {};
    const int length = document.values.formatLine.size();
    const int maximum = maxFormatLength(version);
    if (length <= maximum)
        return {};
    return {length, maximum};
}

bool checkDocumentForReader(const SettingsDocument &document, const QVersionNumber &version,
                            ReaderTransport transport, QStringList *skipped, QString *error)
{
    const FileFieldMask writable = writableFields(version, transport);
    const FormatLineExcess excess = formatLineExcess(document, version, transport);
    if (excess.exists()) {
        if (error)
            *error = QCoreApplication::translate(
                         "SettingsFile",
                         "The format line has %1 characters; this reader takes at most %2.")
                         .arg(excess.length)
                         .arg(excess.maximum);
        return false;
    }
    if (skipped) {
        skipped->clear();
        for (int i = 0; i < fileFieldCount; ++i) {
            const auto field = FileField(i);
            if (document.has(field) && !(writable & fileFieldBit(field)))
                *skipped << fileFieldName(field);
        }
    }
    return true;
}

int applyDocument(const SettingsDocument &document, const QVersionNumber &version,
                  ReaderTransport transport, SettingsStore *store)
{
    const FileFieldMask writable = writableFields(version, transport);
    int count = 0;
    for (int i = 0; i < fileFieldCount; ++i) {
        const auto field = FileField(i);
        if (!document.has(field) || !(writable & fileFieldBit(field)))
            continue;
        const Setting setting = fileFieldSetting(field);
        switch (settingKind(setting)) {
        case SettingKind::Flag:
            store->setFlag(setting, document.values.flag(setting));
            break;
        case SettingKind::Number:
            store->setNumber(setting, document.values.number(setting));
            break;
        case SettingKind::Text:
            store->setText(setting, isKeyField(field) ? document.values.text(setting).toUpper()
                                                      : document.values.text(setting));
            break;
        }
        ++count;
    }
    return count;
}

bool saveSettingsFile(const QString &path, const SettingsDocument &document, QString *error)
{
    return saveSettingsFile(path, document, error, nullptr);
}

bool saveSettingsFile(const QString &path, const SettingsDocument &document, QString *error,
                      QString *reason)
{
    const QByteArray bytes = writeSettingsDocument(document);
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // A FIFO, a terminal or another device is written into as a stream,
        // the way shell redirection does, and never replaced by a file.
        QFile stream(path);
        if (!stream.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            stream.write(bytes) != bytes.size()) {
            if (error)
                *error = QCoreApplication::translate("SettingsFile", "Cannot save \"%1\": %2")
                             .arg(nativePath(path), stream.errorString());
            if (reason)
                *reason = stream.errorString();
            return false;
        }
        return true;
    }
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = QCoreApplication::translate("SettingsFile", "Cannot save \"%1\": %2")
                         .arg(nativePath(path), file.errorString());
        if (reason)
            *reason = file.errorString();
        return false;
    };
    // Unbuffered: QFileDevice takes a short write while flushing for
    // success, and the commit would then put a cut-off file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    // Set on the temporary file before anything is written to it, so the keys
    // are never readable by others, whatever the umask or an earlier file's
    // permissions.
    if (document.hasKeys() &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail();
    // A short write is retried: the retry fails with the reason (disk full,
    // file too large).
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            return fail();
        written += count;
    }
    if (!file.commit())
        return fail();
    return true;
}

bool loadSettingsFile(const QString &path, SettingsDocument *document, bool *exposed,
                      QString *error)
{
    if (exposed)
        *exposed = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QCoreApplication::translate("SettingsFile", "Cannot open \"%1\": %2")
                         .arg(nativePath(path), file.errorString());
        return false;
    }
    // Read one byte past the limit: a device or pipe reports no size.
    const QByteArray data = file.read(largestFile + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QCoreApplication::translate("SettingsFile", "Cannot read \"%1\": %2")
                         .arg(nativePath(path), file.errorString());
        return false;
    }
    if (data.size() > largestFile) {
        if (error)
            *error = QCoreApplication::translate(
                         "SettingsFile",
                         "The file \"%1\" is too large for a settings file (more than %2 "
                         "bytes).")
                         .arg(nativePath(path))
                         .arg(largestFile);
        return false;
    }
    SettingsDocument loaded;
    if (!readSettingsDocument(data, &loaded, error))
        return false;
    if (exposed && loaded.hasKeys()) {
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        *exposed = (file.permissions() & others) != 0;
    }
    if (document)
        *document = loaded;
    return true;
}
