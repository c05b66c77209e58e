/*
 * Takes an event's title and text from the catalogue's translated wording.
 */
#include "ui/eventtext.h"

#include "catalogue/eventwords.h"

WindowEventText windowEventText(const EngineEvent &event)
{
    const EventWords words = eventWords(event, Wording::Translated);
    return {words.title, words.text};
}
