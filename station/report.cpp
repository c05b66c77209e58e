/*
 * Turns result objects into JSON Lines or CSV and puts them on disk. JsonLinesReport and
 * CsvLinesReport grow a file by appending and share the same helpers for opening, writing and
 * error texts, while saveCsvReport() replaces a whole file at once. One table of columns drives
 * the CSV header and the cells of each row. A report's open() has to come before add(), as it sets
 * the path and, for CSV, whether a header is still due.
 */
#include "station/report.h"

#include "core/backup.h"
#include "station/resultobject.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace
{
// Each name is both a heading and the key looked up in the result object. Rows appended to an
// existing file follow this order under the header already there, so a reordered table would no
// longer match older files.
const char *const columns[] = {"time",    "serial",   "transport", "firmware",     "result",
                               "changed", "written",  "error",     "backup",       "alsoOver",
                               "skipped", "warnings", "attempt",   "settingsFile", "settingsSha256",
                               "program", "host",     "operator",  "lot",          "place"};

// A missing key, a null or a plain object falls through to toString() and gives an empty cell.
QString cellText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isArray()) {
        QStringList items;
        const auto array = value.toArray();
        for (const QJsonValue &item : array) {
            // skipped: {"field", "reason"}
            items << (item.isObject() ? item.toObject().value(QLatin1String("field")).toString()
                                      : item.toString());
        }
        return items.join(QStringLiteral("; "));
    }
    if (value.isDouble())
        return QString::number(value.toDouble());
    return value.toString();
}

QByteArray csvCell(QString text)
{
    // Done before the quoting below, so the apostrophe lands inside the quotes: =1,2 becomes
    // "'=1,2".
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.at(0)))
        text.prepend(QLatin1Char('\''));
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled too: a"b becomes "a""b".
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}
} // namespace

QString reportDirectory()
{
    // An empty state directory is passed on as empty; appending to it would give "/reports" at the
    // file system's root.
    const QString state = stateDirectory();
    return state.isEmpty() ? QString() : state + QStringLiteral("/reports");
}

QString defaultReportPath(const QDateTime &time)
{
    const QString folder = reportDirectory();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') +
           time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QStringLiteral(".jsonl");
}

QByteArray jsonLine(const QJsonObject &result)
{
    // The line feed is added after safeJson(), so it stays a real line end; compact JSON has none
    // of its own.
    return safeJson(QJsonDocument(result).toJson(QJsonDocument::Compact)) + '\n';
}

// Opens a report for appending; only the program's own folder of reports is
// made, a folder the user names must exist.
static bool openReportFile(AppendFile *file, const QString &path, QString *error)
{
    // An empty path is what defaultReportPath() returns when there is no state directory.
    if (path.isEmpty()) {
        *error = noStateDirectoryText();
        return false;
    }
    QString reason;
    const QString folder = reportDirectory();
    QString failed;
    bool refused = false;
    // Compares the folder as text, so a path the user names directly inside the default folder
    // also gets that folder made, but one in a subfolder doesn't.
    if (!folder.isEmpty() && QFileInfo(path).absolutePath() == folder &&
        !makeOwnFolder(folder, &failed, &reason, &refused)) {
        *error = QStringLiteral("Cannot write the report \"%1\": the folder \"%2\" cannot be "
                                "made or used: %3.")
                     .arg(QDir::toNativeSeparators(path), failed, reason);
        return false;
    }
    if (!file->open(path, &reason)) {
        *error = QStringLiteral("Cannot write the report \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return true;
}

// Appends bytes to an open report; false with *error naming the report.
static bool appendToReport(AppendFile *file, const QString &path, const QByteArray &bytes,
                           QString *error)
{
    QString reason;
    if (!file->write(bytes, &reason)) {
        *error = QStringLiteral("Cannot write the report \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return true;
}

bool JsonLinesReport::open(const QString &path, QString *error)
{
    name = path;
    return openReportFile(&file, path, error);
}

bool JsonLinesReport::add(const QJsonObject &result, QString *error)
{
    return appendToReport(&file, name, jsonLine(result), error);
}

QStringList csvReportColumns()
{
    QStringList names;
    for (const char *name : columns)
        names << QLatin1String(name);
    return names;
}

static QByteArray csvHeader()
{
    return csvReportColumns().join(QLatin1Char(',')).toUtf8() + "\r\n";
}

static QByteArray csvRow(const QJsonObject &result)
{
    QByteArray row;
    const QStringList names = csvReportColumns();
    // A column without a value still gets its comma, which keeps the cells under their headings.
    for (int i = 0; i < names.size(); ++i)
        row += (i ? "," : "") + csvCell(cellText(result.value(names.at(i))));
    return row + "\r\n";
}

QByteArray csvReport(const QList<QJsonObject> &results)
{
    QByteArray csv = csvHeader();
    for (const QJsonObject &result : results)
        csv += csvRow(result);
    return csv;
}

QString csvCompanionPath(const QString &jsonLinesPath)
{
    QString path = jsonLinesPath;
    // 6 is the length of ".jsonl": a.jsonl gives a.csv, while a.txt gives a.txt.csv.
    if (path.endsWith(QLatin1String(".jsonl")))
        path.chop(6);
    return path + QStringLiteral(".csv");
}

bool CsvLinesReport::open(const QString &path, QString *error)
{
    name = path;
    if (!openReportFile(&file, path, error))
        return false;
    // Appended to, a file that has rows keeps its header.
    headed = QFileInfo(path).size() > 0;
    return true;
}

bool CsvLinesReport::add(const QJsonObject &result, QString *error)
{
    // The header goes out in the same write as the first row, so opening a new report without
    // adding a result writes no header.
    const QByteArray row = headed ? csvRow(result) : csvHeader() + csvRow(result);
    if (!appendToReport(&file, name, row, error))
        return false;
    // Set only once the write has succeeded; after a failed first add, the next one sends the
    // header again.
    headed = true;
    return true;
}

bool saveCsvReport(const QString &path, const QList<QJsonObject> &results, QString *error)
{
    QString reason;
    if (!writeFileSafely(path, csvReport(results), FileContents::Plain, &reason)) {
        *error =
            QStringLiteral("Cannot write \"%1\": %2.").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return true;
}
