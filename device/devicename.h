#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

// Reader display names: "SERIAL (HID @ PATH)" or "SERIAL (CDC-AT @ PORT)", with
// "S/N" standing in for an empty serial number.
// The length is spelled out: clang cannot run strlen in a constant expression.
inline constexpr QLatin1String serialPlaceholder("S/N", 3);

QString hidDisplayName(const QString &serialNumber, const QByteArray &path);
QString cdcDisplayName(const QString &serialNumber, const QString &portName);

struct ParsedDisplayName {
    QString serial;    // the serial number or the placeholder
    QString transport; // "HID" or "CDC-AT"
    QString address;   // HID path or port name
};

// Exact match of the whole name; false when it does not fit the pattern.
bool parseDisplayName(const QString &name, ParsedDisplayName *parsed);
