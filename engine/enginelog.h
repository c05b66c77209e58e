#pragma once

#include <QLoggingCategory>

// The engine's trace:
//   tavrix.engine  sequences starting and ending, reply times running out
//   tavrix.at      every CDC-AT frame sent, the bytes and lines received
// (every HID report is traced by the device layer's tavrix.hid).
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcAt)
