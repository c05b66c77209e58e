#pragma once

// How tavrixctl puts text from readers and files in front of a person or a
// script: escapes for a terminal, aligned columns, JSON documents.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct ReaderId;

// Text from a reader or a file, safe for a terminal: every character that is
// not printable is shown as an escape ("\x1b", "\u009b"); a line break too.
QString terminalText(const QString &text);

// Lines kept, each made safe.
QString terminalLines(const QString &text);

// Columns padded to the widest cell of each, every cell made safe for a
// terminal; the padding before empty cells at the end is left out.
QStringList alignedRows(QList<QStringList> rows);

// One indented JSON document, safe for a terminal.
QString jsonText(const QJsonObject &root);

// The reader's serial number as the tool shows it: "S/N" for none.
QString shownSerial(const ReaderId &id);
