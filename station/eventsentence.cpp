/*
 * Fixes the catalogue's wording of engine events to English for callers.
 */
#include "station/eventsentence.h"

#include "catalogue/eventwords.h"

QString eventSentence(const EngineEvent &event)
{
    return eventLine(event, Wording::English);
}
