#pragma once

#include "engine/engineevent.h"

#include <QString>

// An engine event as tavrixctl says it, in the catalogue's English: a warning
// names the setting or group first ("Output Format: The format line is too
// long. ...").
QString eventSentence(const EngineEvent &event);
