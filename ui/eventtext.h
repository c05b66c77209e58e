#pragma once

#include "engine/engineevent.h"

#include <QString>

// An engine event in the window's words and language, from the catalogue
// (catalogue/eventwords.h): the warning box's title (empty for the other
// faces) and the text of the box or the status bar.
struct WindowEventText {
    QString title;
    QString text;
};

WindowEventText windowEventText(const EngineEvent &event);
