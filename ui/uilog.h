#pragma once

#include <QLoggingCategory>

// tavrix.ui: what the windows do with the reader and the user: each Read,
// Write and read-back the main window begins and ends, the station started
// and paused.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
