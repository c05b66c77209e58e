#pragma once

// Setting values as the settings file writes them (true, 30, "manual",
// "A0A1A2A3A4A5"), for the tool's output and its FIELD=VALUE arguments.

#include "core/settingsfile.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// The "settings" object of the file the document would make.
QJsonObject settingsObject(const SettingsDocument &document);

// The fields of `mask` in a config, keys only with withKeys. A field whose
// value no file can hold (a key the reader did not report) is left out.
QJsonObject fieldValues(const ReaderConfig &config, FileFieldMask mask, bool withKeys);

// A value as text: true / false, the number, or the text as it is.
QString valueText(const QJsonValue &value);

// The FIELD names and VALUE forms as tavrixctl's help lists them, each line
// indented by two spaces and ended by a line break.
QString fieldHelpText();

// The names of the fields of a mask, in file order.
QStringList fieldNames(FileFieldMask mask);
QList<FileField> fieldsOf(FileFieldMask mask);

// A setting that a Write sent and a reader reports otherwise, with both
// values as the settings file writes them (undefined when there is none).
struct FieldMismatch {
    FileField field;
    QJsonValue sent;
    QJsonValue reported;
};

// Compares the fields of `mask` in what was sent with what the reader reports
// after the Write: the verify of tavrixctl and of the window.
QList<FieldMismatch> settingsMismatches(const ReaderConfig &sent, const ReaderConfig &reported,
                                        FileFieldMask mask);

// Reads FIELD=VALUE arguments into a document, with the settings file's rules
// and messages: VALUE is taken as text first ("manual", "A0A1A2A3A4A5"), then
// as a JSON value (30, false). False with one sentence in *error.
[[nodiscard]] bool parseAssignments(const QStringList &assignments, SettingsDocument *document,
                                    QString *error);
