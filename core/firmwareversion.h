#pragma once

#include <QString>
#include <QVersionNumber>

// Capability bits of a reader, derived from its firmware version text.
enum Capability {
    HF_Reader = 1,  // 13.56 MHz front end
    EM_Reader = 2,  // 125 kHz front end
    MF_Plus = 4,    // Mifare Plus key
    MF_Ulev = 8,    // Mifare Ultralight / NTAG key
    IF_Switch = 16, // interface selectable between HID and CDC
    IF_Combo = 32,  // combined interface, keyboard enabled / blocked
    IND_Led = 64,
    IND_Buzz = 128,
    DFU_MS = 256,
};

// Stored when an HID version reply cannot be parsed.
extern const QVersionNumber defaultVersion;

// Model code 0..6 of a model letter ("n", "e", "m"; anything else 0).
int modelCode(int major, int minor, const QString &letter);

bool hasCapability(const QVersionNumber &version, Capability capability);
// False for mask 0; bit 128 (buzzer) is always present and not tested.
bool hasCapabilities(const QVersionNumber &version, int mask);
// Longest output format line the reader accepts: 58 on model codes 4..6, else 32.
int maxFormatLength(const QVersionNumber &version);

// Firmware 1.0 and 1.1 use the legacy output options instead of a format line.
bool usesLegacyFormat(const QVersionNumber &version);
bool isVersion15OrLater(const QVersionNumber &version);
bool isMajorVersion2(const QVersionNumber &version);

// Version text of an HID Version reply: first "d.dL" match in a text of at
// least three characters, else defaultVersion.
QVersionNumber parseHidVersion(const QString &text);

// CDC-AT identification line. Returns false (and leaves the outputs alone)
// when the line holds no "d.d" followed by F, m, n or e. On a match *version
// is major.minor.model and *versionText the line from the match to its end.
[[nodiscard]] bool parseAtVersionLine(const QString &line, QVersionNumber *version,
                                      QString *versionText);
