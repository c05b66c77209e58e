/*
 * Converts setting values between a ReaderConfig, the JSON form the settings file uses, and text
 * on the command line. Neither direction has rules of its own: values go out through
 * writeSettingsDocument() and come in through readSettingsDocument(), so printed values, the
 * comparison after a Write and FIELD=VALUE arguments agree with the file. The comparison works on
 * those JSON objects, not on the raw config. The help text is built from the field and setting
 * tables, so it follows them when a field is added.
 */
#include "core/fieldvalues.h"

#include "core/settingsstore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{
// A whole settings file holding one "settings" object.
QByteArray fileWith(const QJsonObject &settings)
{
    // readSettingsDocument() takes a whole file, so even a single field under test needs this
    // frame around it.
    QJsonObject root;
    root.insert(QStringLiteral("format"), QStringLiteral("tavrix-reader-settings"));
    root.insert(QStringLiteral("formatVersion"), 1);
    root.insert(QStringLiteral("settings"), settings);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
} // namespace

QJsonObject settingsObject(const SettingsDocument &document)
{
    // Written out and parsed again, so the values have exactly the form of the file. Without a
    // "settings" member the result is an empty object.
    const QJsonDocument json = QJsonDocument::fromJson(writeSettingsDocument(document));
    return json.object().value(QLatin1String("settings")).toObject();
}

QJsonObject fieldValues(const ReaderConfig &config, FileFieldMask mask, bool withKeys)
{
    // The store takes a pointer to a config that is not const, hence the copy, which must live
    // until the document is built.
    ReaderConfig copy = config;
    const ReaderConfigStore store(&copy);
    return settingsObject(documentFromStore(store, mask, withKeys));
}

QList<FieldMismatch> settingsMismatches(const ReaderConfig &sent, const ReaderConfig &reported,
                                        FileFieldMask mask)
{
    // Keys are included on both sides, so a key that differs, or that the reader did not report,
    // counts as a mismatch.
    const QJsonObject sentValues = fieldValues(sent, mask, true);
    const QJsonObject reportedValues = fieldValues(reported, mask, true);
    QList<FieldMismatch> mismatches;
    const auto fields = fieldsOf(mask);
    for (const FileField field : fields) {
        const QString name = fileFieldName(field);
        const QJsonValue was = sentValues.value(name);
        const QJsonValue is = reportedValues.value(name);
        // A field missing on both sides is undefined twice and so equal; missing on one side only,
        // it is a mismatch.
        if (was != is)
            mismatches << FieldMismatch{field, was, is};
    }
    return mismatches;
}

QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // No decimals and no exponent: 30 gives "30".
        return QString::number(value.toDouble(), 'f', 0);
    case QJsonValue::String:
        return value.toString();
    // Null, undefined, arrays and objects give an empty text.
    default:
        return QString();
    }
}

QList<FileField> fieldsOf(FileFieldMask mask)
{
    QList<FileField> fields;
    // Walks the field numbers upwards, which fixes the order of the result; mask bits beyond
    // fileFieldCount are ignored.
    for (int i = 0; i < fileFieldCount; ++i) {
        if (mask & fileFieldBit(FileField(i)))
            fields << FileField(i);
    }
    return fields;
}

QString fieldHelpText()
{
    // Flags on one line, numbers with their ranges on the next, then choices
    // and the format line as wide as the help runs, then the keys.
    constexpr int width = 79;
    QStringList flags;
    QStringList numbers;
    QStringList words;
    QStringList keys;
    QStringList digits;
    for (const FileFieldRow &field : fileFieldRows) {
        const SettingRow &row = settingRow(field.setting);
        const SettingSpelling &spelling = fileFieldSpelling(field.field);
        const QString name = QLatin1String(spelling.name);
        switch (row.type) {
        case SettingType::Flag:
            flags << name;
            break;
        case SettingType::Number:
            // A range of 0 to 50 reads "NAME 0..50".
            numbers << QStringLiteral("%1 %2..%3").arg(name).arg(row.minimum).arg(row.maximum);
            break;
        case SettingType::FlagChoice:
        case SettingType::IndexChoice:
            words << QStringLiteral("%1 %2|%3")
                         .arg(name, QLatin1String(spelling.words[0]),
                              QLatin1String(spelling.words[1]));
            break;
        case SettingType::Key:
            keys << name;
            // For a key, the row's maximum is its number of hexadecimal digits. One entry goes in
            // per key, so the counts stay in the order of the names.
            digits << QString::number(row.maximum);
            break;
        case SettingType::Line:
            words << name + QStringLiteral(" TEXT");
            break;
        }
    }
    const QString indent = QStringLiteral("  ");
    const QString gap = QStringLiteral("   ");
    QString text = indent + flags.join(QLatin1Char(' ')) + QStringLiteral("  true or false\n");
    text += indent + numbers.join(gap) + QLatin1Char('\n');
    QString line;
    for (const QString &item : qAsConst(words)) {
        // The line's size includes its indent. With 60 characters on it and a gap of 3, an item of
        // 16 just fits (79) and one of 17 starts a new line. An item too long for a line of its
        // own is not cut.
        if (!line.isEmpty() && line.size() + gap.size() + item.size() > width) {
            text += line + QLatin1Char('\n');
            line.clear();
        }
        line += line.isEmpty() ? indent + item : gap + item;
    }
    if (!line.isEmpty())
        text += line + QLatin1Char('\n');
    if (!keys.isEmpty()) {
        // There is a count for each key, so the list is not empty here. Counts 12, 12 and 32
        // become "12, 12 and 32".
        const QString last = digits.takeLast();
        const QString counts =
            digits.isEmpty() ? last
                             : digits.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        text += indent + keys.join(QStringLiteral(", ")) + QStringLiteral(": ") + counts +
                QStringLiteral(" hexadecimal digits\n");
    }
    return text;
}

QStringList fieldNames(FileFieldMask mask)
{
    QStringList names;
    const auto fields = fieldsOf(mask);
    for (const FileField field : fields)
        names << fileFieldName(field);
    return names;
}

bool parseAssignments(const QStringList &assignments, SettingsDocument *document, QString *error)
{
    QJsonObject settings;
    for (const QString &assignment : assignments) {
        // Split at the first "=", so the value may hold more of them.
        const int equals = assignment.indexOf(QLatin1Char('='));
        // Refuses both a missing "=" (-1) and an empty name (0); an empty value goes on to the
        // file's rules.
        if (equals <= 0) {
            *error = QStringLiteral("\"%1\" is not FIELD=VALUE.").arg(assignment);
            return false;
        }
        const QString name = assignment.left(equals);
        const QString text = assignment.mid(equals + 1);
        // Has to be caught here: inserting the name again would silently replace the first value.
        if (settings.contains(name)) {
            *error = QStringLiteral("The field \"%1\" is given more than once.").arg(name);
            return false;
        }
        QList<QJsonValue> candidates = {QJsonValue(text)};
        QJsonParseError parseError;
        // The brackets let a bare value such as 30 or false parse as JSON. The size check drops an
        // empty text (no element) and "1,2" (two elements), which leaves only the text candidate.
        const QJsonDocument literal =
            QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]", &parseError);
        if (parseError.error == QJsonParseError::NoError && literal.array().size() == 1)
            candidates << literal.array().first();
        QString firstError;
        bool accepted = false;
        // Each candidate is tried in a file of its own, so a refusal concerns this field alone.
        // The first one accepted wins: where a field takes text, 30 stays the text "30".
        for (const QJsonValue &candidate : qAsConst(candidates)) {
            QJsonObject one;
            one.insert(name, candidate);
            QString reason;
            if (readSettingsDocument(fileWith(one), nullptr, &reason)) {
                settings.insert(name, candidate);
                accepted = true;
                break;
            }
            // If both candidates fail, the user sees why the text was refused, not the JSON
            // reading.
            if (firstError.isEmpty())
                firstError = reason;
        }
        if (!accepted) {
            *error = firstError;
            return false;
        }
    }
    // Checked as a whole too: "interface" and "keyboard" must agree.
    return readSettingsDocument(fileWith(settings), document, error);
}
