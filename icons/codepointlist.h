#pragma once

#include <QHash>
#include <QString>

class QByteArray;
class QIODevice;

// The icon font's code-point list: one glyph per line, its name and its code
// point in hexadecimal, separated by a space. Each line is read as Latin-1 and
// trimmed; a line of exactly two words defines a glyph (a value that is not
// hexadecimal gives 0, a repeated name takes the later value); any other line
// is skipped.
using CodepointTable = QHash<QString, quint32>;

// Reads lines from the device until a read returns nothing.
CodepointTable readCodepointList(QIODevice &device);
// The same rules over a text held in memory.
CodepointTable parseCodepointList(const QByteArray &text);
