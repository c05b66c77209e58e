#pragma once

// The station's report: one result object per reader (see
// ProvisioningStation), as JSON Lines while the readers finish, or as CSV
// for a spreadsheet.

#include "core/safefile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// Where the window keeps a report unless told otherwise:
// $XDG_STATE_HOME/tavrixcfg/reports/<UTC time>.jsonl
// (~/.local/state/tavrixcfg/reports when XDG_STATE_HOME is unset), the time
// as in a backup's name (20261216T183000Z); empty when there is no folder for
// it (stateDirectory()).
QString defaultReportPath(const QDateTime &time = QDateTime::currentDateTimeUtc());
// The folder of the default reports, or empty.
QString reportDirectory();

// One result object as one line of JSON Lines: compact, UTF-8, control
// characters escaped as in tavrixctl's JSON, ended by a line feed.
QByteArray jsonLine(const QJsonObject &result);

// A JSON Lines report that grows by one line per reader. Each line reaches
// the file when it is added, so a report cut short still holds every reader
// that had finished.
class JsonLinesReport
{
public:
    // Opens the file for appending, created when missing, as
    // core/safefile.h says: its folder must exist, except the folder of the
    // default reports, which is made for the user alone. False with *error
    // saying why.
    [[nodiscard]] bool open(const QString &path, QString *error);
    bool isOpen() const { return file.isOpen(); }
    QString path() const { return name; }
    // False with *error when the line could not be written whole.
    [[nodiscard]] bool add(const QJsonObject &result, QString *error);

private:
    AppendFile file;
    QString name;
};

// The CSV beside a JSON Lines report: its path without ".jsonl", with
// ".csv".
QString csvCompanionPath(const QString &jsonLinesPath);

// A CSV report (as csvReport() has it) that grows by one row per reader,
// each row reaching the file when it is added; the header row comes first
// in a file that is new or empty.
class CsvLinesReport
{
public:
    // Opens the file for appending as JsonLinesReport::open() does.
    [[nodiscard]] bool open(const QString &path, QString *error);
    bool isOpen() const { return file.isOpen(); }
    QString path() const { return name; }
    [[nodiscard]] bool add(const QJsonObject &result, QString *error);

private:
    AppendFile file;
    QString name;
    bool headed = false;
};

// The columns of the CSV report, in order.
QStringList csvReportColumns();
// The results as CSV (RFC 4180: a header row, then a row per result, CR LF
// line ends, fields quoted where needed). A list (changed, warnings) is one
// cell, its entries separated by "; ". A cell that a spreadsheet would take
// for a formula (beginning with =, +, -, @, tab or CR) gets a leading
// apostrophe.
QByteArray csvReport(const QList<QJsonObject> &results);
// Writes csvReport() to the file, replacing it whole, as core/safefile.h
// says; false with *error saying why.
[[nodiscard]] bool saveCsvReport(const QString &path, const QList<QJsonObject> &results,
                                 QString *error);
