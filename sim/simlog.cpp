#include "sim/simlog.h"

// Silent unless asked for: "--verbose", or QT_LOGGING_RULES="tavrix.sim.debug=true".
Q_LOGGING_CATEGORY(lcSim, "tavrix.sim", QtInfoMsg)
