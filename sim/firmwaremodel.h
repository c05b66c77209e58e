#pragma once

#include "core/firmwareversion.h"
#include "core/readerid.h"
#include "sim/readersettings.h"

#include <QString>
#include <QVersionNumber>

// The reader's firmware as the program meets it: identity, version,
// capabilities and the settings memory. Both wire personalities work on it.
//
// The capabilities follow the version the program derives from the text over
// the given transport: over HID an unparseable text counts as 1.0 (model 0);
// over CDC-AT such a text yields no version line match, so the version stays
// empty (no parts), which has HF_Reader, IND_Led and IND_Buzz.
class FirmwareModel
{
public:
    FirmwareModel(const QString &versionText, const QString &serialNumber,
                  ReaderTransport transport);

    QString versionText() const { return reportedVersionText; }
    QString serialNumber() const { return serial; }
    ReaderTransport transport() const { return transportKind; }
    QVersionNumber version() const { return derivedVersion; }

    bool has(Capability capability) const;
    bool hasBothFrontEnds() const; // HF_Reader and EM_Reader
    bool usesLegacyFormat() const; // firmware 1.0 and 1.1
    int maxFormatLength() const;   // 32 or 58

    // Live settings (what queries report and set commands change) and the
    // saved snapshot (taken by Save / "+P"). Both start from defaultSettings().
    ReaderSettings &settings() { return liveSettings; }
    const ReaderSettings &settings() const { return liveSettings; }
    void setSettings(const ReaderSettings &settings) { liveSettings = settings; }
    const ReaderSettings &savedSettings() const { return saved; }
    void setSavedSettings(const ReaderSettings &settings) { saved = settings; }
    // Takes the live settings as the saved ones, and writes them to the state
    // file when there is one.
    void save();
    int saveCount() const { return timesSaved; }
    void countSave() { ++timesSaved; }

    // Keeps the settings across processes (the simulator's "state=FILE"; no
    // real reader does this): the live and saved settings are loaded from
    // path when it exists, and every save() writes them there. A file that
    // exists but holds no settings, or a path no file with keys may be
    // written to (core/safefile.h), is refused with *error, nothing changed.
    [[nodiscard]] bool keepStateIn(const QString &path, QString *error);
    QString stateFile() const { return statePath; }

    // Firmware-upgrade mode: the reader answers nothing once it is in it.
    bool inUpgradeMode() const { return upgradeMode; }
    void enterUpgradeMode() { upgradeMode = true; }

    // Factory defaults of a reader with this version: both front ends on when
    // it has both, else the one it has; keys all 0xFF; an empty format line.
    static ReaderSettings defaultSettings(const QVersionNumber &version);

private:
    QString reportedVersionText;
    QString serial;
    ReaderTransport transportKind;
    QVersionNumber derivedVersion;
    ReaderSettings liveSettings;
    ReaderSettings saved;
    QString statePath;
    int timesSaved = 0;
    bool upgradeMode = false;
};
