#include "station/report.h"

#include "core/backup.h"
#include "station/resultobject.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace
{
const char *const columns[] = {"time",    "serial",   "transport", "firmware",     "result",
                               "changed", "written",  "error",     "backup",       "alsoOver",
                               "skipped", "warnings", "attempt",   "settingsFile", "settingsSha256",
                               "program", "host",     "operator",  "lot"};

QString cellText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray()) {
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
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.at(0)))
        text.prepend(QLatin1Char('\''));
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}
} // namespace

QString defaultReportPath(const QDateTime &time)
{
    return QFileInfo(backupDirectory()).path() + QStringLiteral("/reports/") +
           time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QStringLiteral(".jsonl");
}

QByteArray jsonLine(const QJsonObject &result)
{
    return safeJson(QJsonDocument(result).toJson(QJsonDocument::Compact)) + '\n';
}

bool JsonLinesReport::open(const QString &path, QString *error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("Cannot create the directory \"%1\".")
                     .arg(QDir::toNativeSeparators(dir));
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("Cannot write \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

bool JsonLinesReport::add(const QJsonObject &result, QString *error)
{
    const QByteArray line = jsonLine(result);
    if (file.write(line) != line.size() || !file.flush()) {
        *error = QStringLiteral("Cannot write \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        return false;
    }
    return true;
}

QStringList csvReportColumns()
{
    QStringList names;
    for (const char *name : columns)
        names << QLatin1String(name);
    return names;
}

QByteArray csvReport(const QList<QJsonObject> &results)
{
    const QStringList names = csvReportColumns();
    QByteArray csv = names.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const QJsonObject &result : results) {
        QList<QByteArray> cells;
        for (const QString &name : names)
            cells << csvCell(cellText(result.value(name)));
        for (int i = 0; i < cells.size(); ++i)
            csv += (i ? "," : "") + cells.at(i);
        csv += "\r\n";
    }
    return csv;
}

bool saveCsvReport(const QString &path, const QList<QJsonObject> &results, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csvReport(results)) < 0 || !file.commit()) {
        *error = QStringLiteral("Cannot write \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}
