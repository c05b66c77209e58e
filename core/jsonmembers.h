#pragma once

// The JSON lexer that catches a member name given twice in one object, run
// over a settings file before QJsonDocument sees it. QJsonDocument silently
// keeps the last value of such a name, so which one was meant cannot be told;
// and Qt 5.15 leaks the replaced value when the text turns out malformed
// further on, so such text never reaches it.

#include <QByteArray>
#include <QString>

// Finds a member name given twice in one object and gives its path: the names
// of the members it lies within, then its own ("settings.gain"). Only
// tokenises, never stops early: whatever is malformed is left to the JSON
// parser to report. The empty name is a name like any other, so the answer
// says whether one was found rather than leaving that to an empty path.
[[nodiscard]] bool findRepeatedMemberName(const QByteArray &data, QString *repeated);
