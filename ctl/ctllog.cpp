#include "ctl/ctllog.h"

// Silent unless asked for: "--verbose", or QT_LOGGING_RULES="tavrix.ctl.debug=true".
Q_LOGGING_CATEGORY(lcCtl, "tavrix.ctl", QtInfoMsg)
