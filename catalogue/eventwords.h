#pragma once

#include "engine/engineevent.h"

#include <QString>

// How the catalogue says a text: in the language the program runs in, or in
// its English source text (tavrixctl's output and --json, the reports).
enum class Wording { Translated, English };

// An engine event in words, translated in the "EngineEvent" context: the
// warning's title (the form's label or group of the setting, "TAVRIX Config"
// when it names none; empty for a status and a lost link) and the text of the
// warning box, the status bar or the lost link. Each face puts the two
// together its own way.
struct EventWords {
    QString title;
    QString text;
};
EventWords eventWords(const EngineEvent &event, Wording wording);

// The event on one line: "Output Format: The format line is too long. ...",
// the text alone when it has no title.
QString eventLine(const EngineEvent &event, Wording wording);
