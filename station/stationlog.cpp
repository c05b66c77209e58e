#include "station/stationlog.h"

// Silent unless asked for: "--verbose", or QT_LOGGING_RULES="tavrix.station.debug=true".
Q_LOGGING_CATEGORY(lcStation, "tavrix.station", QtInfoMsg)
