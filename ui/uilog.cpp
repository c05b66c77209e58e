#include "ui/uilog.h"

// Silent unless asked for: "--verbose", or QT_LOGGING_RULES="tavrix.ui.debug=true".
Q_LOGGING_CATEGORY(lcUi, "tavrix.ui", QtInfoMsg)
