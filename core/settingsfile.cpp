// The settings file's fields: their names, which readers have them, and
// reading and checking a whole document against them.

#include "core/settingsfile.h"

#include "core/firmwareversion.h"
#include "core/jsonmembers.h"
#include "core/settingsstore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace
{
// No reader takes a longer format line; checkDocumentForReader() holds a
// document to the reader's own maximum.
constexpr int longestFormatLine = settingRow(Setting::FormatLine).maximum;

// Only the quotation marks and the "or" are translated; the two words go in as the file spells
// them, since the user has to type them exactly so.
QString eitherOf(const char *first, const char *second)
{
    return QCoreApplication::translate("SettingsFile", "\"%1\" or \"%2\"")
        .arg(QLatin1String(first), QLatin1String(second));
}

// The second argument is a phrase, already translated, that completes "must be", such as the ones
// allowedValues() and eitherOf() give. Both go in with one arg() call, so a percent sign in the
// first text is not taken for a place marker.
QString fieldError(const QString &path, const QString &allowed)
{
    return QCoreApplication::translate("SettingsFile", "The field \"%1\" must be %2.")
        .arg(path, allowed);
}

// The dotted path to a field as messages show it, counted from the top of the document;
// readReader() uses "reader." in the same way.
QString settingsPath(FileField field)
{
    return QLatin1String("settings.") + fileFieldName(field);
}

// What a settings field may hold, for the messages.
QString allowedValues(FileField field)
{
    // The limits come from the same row that readSettingsField() checks against, so the message
    // names the range that was really applied. A new setting type needs a case in both functions.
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
    // For a key the row's maximum is the exact number of hexadecimal digits, not a number of bytes
    // and not an upper limit.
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
    // A number written as a string, such as "5", is refused and not converted.
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // 5.0 passes as 5, because JSON does not tell the two apart; 5.5 fails the floor test, and
    // 1e10 fails the range test before the conversion to int below could overflow. The result is
    // left alone on refusal.
    if (!std::isfinite(number) || std::floor(number) != number || number < minimum ||
        number > maximum)
        return false;
    *result = int(number);
    return true;
}

// Takes the length in digits and passes on half of it: 32 digits become 16. An odd count is
// refused first, because 33 / 2 would also give 16 and let a key of the wrong length through.
bool isKeyText(const QString &text, int digits)
{
    return digits % 2 == 0 && isWholeHexKey(text, digits / 2);
}

// The one test for format lines both when a file is read and when documentFromStore() fills a
// document, so that a line which is written also reads back.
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
        // A high surrogate followed by a low one is a complete character, and the extra step
        // passes over its second half. What reaches the next test is a high surrogate with no
        // partner, also at the very end of the text, or a low one with no high one before it.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// For optional texts: a missing member counts as success and leaves *text as it was. A member that
// is present but null is not the same as a missing one and is refused as not being a text.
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
        // The search stops at the first unknown name, in the order of the object's keys and not of
        // the file's lines. The name comes from the file and may hold "%2"; the arg() call that
        // takes both texts at once keeps it from being filled in.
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

// Checks one JSON value and stores it through the row's pointer to member, past the setters of
// ReaderConfig, so the range must be tested here first. On false nothing has been stored; the
// caller words the message with allowedValues(). Marking the field as present is also left to the
// caller.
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
        // For a value that is no string toString() gives an empty text, so the type is tested
        // separately after the search.
        const QString text = value.toString();
        int word = 0;
        // Ends with word at 0 or 1 for a match and at 2 when neither word fits. The comparison is
        // exact, so a different case does not match.
        while (word < 2 && text != QLatin1String(spelling.words[word]))
            ++word;
        if (!value.isString() || word == 2)
            return false;
        // An index choice stores the position of the word itself. A flag choice depends on which
        // word means "on": with onWord 0 the first word gives true and the second false, with
        // onWord 1 the reverse.
        if (row.type == SettingType::IndexChoice)
            values->*row.number = word;
        else
            values->*row.flag = word == spelling.onWord;
        return true;
    }
    case SettingType::Key:
        if (!value.isString() || !isKeyText(value.toString(), row.maximum))
            return false;
        // Kept in upper case, so that two spellings of one key that differ only in case end up as
        // the same text.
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

// Works in three passes: unknown names, then each field's value, then fields that share a setting.
// The document is filled along the way and may be half filled on failure, which is why
// readSettingsDocument() passes a local one.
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
        // A missing field is no error. Its bit stays clear and values keeps its default there, so
        // a user of the document must ask has() before trusting a value.
        if (value.isUndefined())
            continue;
        if (!readSettingsField(field, value, &document->values)) {
            *error = fieldError(settingsPath(field), allowedValues(field));
            return false;
        }
        // Set only once the value has been accepted, so a set bit vouches for the value behind it.
        document->fields |= fileFieldBit(field);
    }

    // Two fields for one setting (the interface) must agree: which of two
    // different values was meant cannot be told.
    for (int i = 0; i < fileFieldCount; ++i) {
        const auto field = FileField(i);
        const Setting setting = fileFieldSetting(field);
        // Looking only at earlier fields meets each pair once: field 2 is compared with 0 and 1,
        // field 1 with 0.
        for (int j = 0; j < i; ++j) {
            const auto earlier = FileField(j);
            if (!document->has(field) || !document->has(earlier) ||
                fileFieldSetting(earlier) != setting)
                continue;
            // Both values are read again into configurations of their own, because in
            // document->values the later field has already overwritten the earlier one. The return
            // values can be ignored: both fields passed the same check in the loop above.
            ReaderConfig one;
            ReaderConfig other;
            readSettingsField(earlier, object.value(fileFieldName(earlier)), &one);
            readSettingsField(field, object.value(fileFieldName(field)), &other);
            // Only the shared setting is compared; everything else in the two configurations is at
            // its default. When the fields agree, both keep their bits.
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

// Everything about the reader is optional. Serial and firmware are taken as any text and not
// checked for their form; only the transport must be one of two known words.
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
    // No separate type test is needed: a number, null or an object turns into an empty text, which
    // equals neither word.
    if (transport.toString() != QLatin1String("hid") &&
        transport.toString() != QLatin1String("cdc-at")) {
        *error = fieldError(QStringLiteral("reader.transport"), eitherOf("hid", "cdc-at"));
        return false;
    }
    document->transport = transport.toString();
    return true;
}

// The fields that carry the settings of a mask on a reader of this version:
// a spelling of a capability only on readers that have it.
FileFieldMask fieldsOf(SettingMask settings, const QVersionNumber &version)
{
    FileFieldMask mask = 0;
    for (const FileFieldRow &row : fileFieldRows) {
        // A capability of 0 marks a spelling that does not depend on the version. Where a setting
        // has several spellings, this test decides which of their names a given reader gets.
        const int capability = fileFieldSpelling(row.field).capability;
        if (!(settings & settingBit(row.setting)) ||
            (capability && !hasCapability(version, Capability(capability))))
            continue;
        mask |= fileFieldBit(row.field);
    }
    return mask;
}
} // namespace

QString fileFieldName(FileField field)
{
    // Guards against a number outside the table, as fields are often made from a loop index; such
    // a field has an empty name.
    const int index = int(field);
    if (index < 0 || index >= fileFieldCount)
        return QString();
    return QLatin1String(fileFieldSpelling(field).name);
}

// A null field pointer is allowed and asks only whether the name exists. The comparison is
// case-sensitive, and *field is left alone when nothing matches.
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

// These are the two words readReader() accepts, so a change here must be made there too, or
// written files no longer read back.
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

// formatLineExcess(), checkDocumentForReader() and applyDocument() all start from this mask, so
// what is reported as skipped is exactly what is not applied for the same version and transport.
FileFieldMask writableFields(const QVersionNumber &version, ReaderTransport transport)
{
    return fieldsOf(writableSettings(version, transport), version);
}

// Unlike the two functions above, this does not look at the transport: the caller's mask is
// narrowed only by the version's capabilities.
FileFieldMask settingFields(SettingMask settings, const QVersionNumber &version)
{
    return fieldsOf(settings, version);
}

// Goes by the fields marked as present, not by the key texts in values.
bool SettingsDocument::hasKeys() const
{
    return (fields & keyFileFields) != 0;
}

// Copies the wanted fields out of the store. A value that cannot be written faithfully is left out
// without an error, so the result may have fewer fields than the mask asks for; the caller can see
// which from its bits.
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
            // This continue belongs to the for loop and not to the switch, so it also passes over
            // the line that marks the field as present. A break here would announce a value that
            // was never set.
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

// Checks from the outside in: repeated names, JSON syntax, format name, format version, then the
// members. All of it goes into a local result that is copied out at the end, so a failure leaves
// *document as it was. Both pointers may be null; without a document the call only checks the
// data.
bool readSettingsDocument(const QByteArray &data, SettingsDocument *document, QString *error)
{
    // The helpers write their message without testing the pointer, so they get this local text,
    // and fail() passes it on only if the caller wants one.
    QString message;
    SettingsDocument result;
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    QString repeated;
    // Has to look at the raw bytes: QJsonDocument keeps a single value for a repeated name, so
    // after parsing the repetition can no longer be seen. It runs before the syntax check, so the
    // data may still be malformed here.
    if (findRepeatedMemberName(data, &repeated))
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
    // A missing "format", or one that is no string, gives an empty text and ends in the same
    // refusal.
    if (format.toString() != QLatin1String(settingsFormatName))
        return fail(QCoreApplication::translate(
                        "SettingsFile",
                        "The file is not a reader settings file: its \"format\" is not "
                        "\"%1\".")
                        .arg(QLatin1String(settingsFormatName)));

    // Checked before anything else a newer program may have added.
    const QJsonValue versionValue = root.value(QLatin1String("formatVersion"));
    const double version = versionValue.toDouble();
    // Refuses 0, 1.5 and "1" alike; a missing version fails the type test.
    if (!versionValue.isDouble() || !std::isfinite(version) || std::floor(version) != version ||
        version < 1)
        return fail(fieldError(QStringLiteral("formatVersion"),
                               QCoreApplication::translate("SettingsFile", "a positive integer")));
    // Compared and shown as a double, so even a version too large for an int gets this message.
    // The 15 digits keep a number such as 12345678 from being shown as 1.23457e+07.
    if (version > settingsFormatVersion)
        return fail(QCoreApplication::translate(
                        "SettingsFile",
                        "The file was written by a newer version of the program "
                        "(format version %1); this version reads format version %2.")
                        .arg(version, 0, 'g', 15)
                        .arg(settingsFormatVersion));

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
    // Unlike "reader", this member is required. An empty object is accepted, though, and gives a
    // document with no fields.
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

// Gives an empty result when the document has no format line or this reader cannot be sent one,
// since a line that is skipped cannot be too long. With a maximum of 80, a line of 80 characters
// passes and one of 81 gives {81, 80}.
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

// Only a format line that is too long makes a document unfit. Fields this reader cannot take are
// no error; they are listed in *skipped for the caller to report. On refusal *skipped is not
// touched, so it may still hold an earlier list.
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
        // The list describes this call alone, even when the caller uses it again for another
        // reader.
        skipped->clear();
        for (int i = 0; i < fileFieldCount; ++i) {
            const auto field = FileField(i);
            if (document.has(field) && !(writable & fileFieldBit(field)))
                *skipped << fileFieldName(field);
        }
    }
    return true;
}

// Puts the document's writable fields into the store and leaves the other settings there as they
// are. The length of the format line is not looked at here, so checkDocumentForReader() belongs
// before it, with the same version and transport.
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
            // Keys are put in upper case here as well, because a document need not have come from
            // readSettingsDocument(). The format line goes in unchanged.
            store->setText(setting, isKeyField(field) ? document.values.text(setting).toUpper()
                                                      : document.values.text(setting));
            break;
        }
        // Counts fields and not settings: two writable fields that carry the same setting count as
        // two. A result of 0 means the store was not changed.
        ++count;
    }
    return count;
}
