#pragma once

#include <QLoggingCategory>

// tavrix.sim: the simulated readers: plugged in, pulled out, faults that
// strike, state files.
Q_DECLARE_LOGGING_CATEGORY(lcSim)
