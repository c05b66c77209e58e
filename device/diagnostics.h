#pragma once

// What the program tells about its work with readers, for a trace that comes
// with a bug report. Each library declares its own logging category in its
// own folder (tavrix.engine and tavrix.at in engine/, tavrix.station,
// tavrix.sim, tavrix.ctl, tavrix.ui and tavrix.sound in ui/); the device layer's
// are these:
//
//   tavrix.hid        every HID report sent and received, in hex
//   tavrix.discovery  the devices and ports seen when readers are listed
//
// Their debug messages are off by default; "--verbose" (both faces) or
// QT_LOGGING_RULES="tavrix.*.debug=true" turns them all on.

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <cstddef>

Q_DECLARE_LOGGING_CATEGORY(lcHid)
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)

// Turns on every tavrix.* category and writes their messages to standard
// error, one line each with the seconds since this call and the category
// ("  0.012 tavrix.hid: sent 02 01 00 ..."). Messages of other categories
// keep going where they went. For the rest of the process.
void enableVerboseDiagnostics();

// "02 01 00 ff": the bytes in hex, separated by blanks.
QString hexDump(const QByteArray &bytes);
QString hexDump(const unsigned char *data, std::size_t length);
// The bytes as a quoted text, every byte outside printable ASCII as an
// escape ("\"+G=30\\r\""), so nothing a reader sends acts on a terminal.
QString quotedBytes(const QByteArray &bytes);
