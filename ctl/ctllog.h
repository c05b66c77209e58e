#pragma once

#include <QLoggingCategory>

// tavrix.ctl: tavrixctl's command, the readers it chose and how it ended.
Q_DECLARE_LOGGING_CATEGORY(lcCtl)
