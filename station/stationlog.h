#pragma once

#include <QLoggingCategory>

// tavrix.station: each reader job's phases (read, backup, write, save, verify,
// result) with the reader's handle, and the station's readers coming and going.
Q_DECLARE_LOGGING_CATEGORY(lcStation)
