#include "engine/enginelog.h"

// Silent unless asked for: "--verbose", or QT_LOGGING_RULES="tavrix.engine.debug=true".
Q_LOGGING_CATEGORY(lcEngine, "tavrix.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAt, "tavrix.at", QtInfoMsg)
