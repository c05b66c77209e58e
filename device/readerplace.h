#pragma once

// Where a reader is plugged in, so that readers sharing a serial number can
// be told apart: the path of its USB port as the kernel names the device in
// sysfs ("1-1.4": bus 1, port 1, then port 4 of the hub there), which stays
// the same while the reader stays in that port, whatever device node it gets.

#include <QString>

// The USB port path of the device behind a device node: "/dev/hidraw3" (or
// "hidraw3") through /sys/class/hidraw, "/dev/ttyACM0" (or "ttyACM0")
// through /sys/class/tty; the nearest USB device above the node's interface
// ("1-1.4" above "1-1.4:1.0"). Empty when it cannot be told: no such node in
// sysfs, a device not on USB, a system without sysfs. sysfsRoot is "/sys"
// but for tests.
QString usbPortPath(const QString &deviceNode, const QString &sysfsRoot = QStringLiteral("/sys"));

// A reader's place: its USB port path, or where that is not known the device
// node itself.
QString devicePlace(const QString &deviceNode, const QString &sysfsRoot = QStringLiteral("/sys"));
