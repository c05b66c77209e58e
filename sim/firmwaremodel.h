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

    QString versionText() const { return m_versionText; }
    QString serialNumber() const { return m_serialNumber; }
    ReaderTransport transport() const { return m_transport; }
    QVersionNumber version() const { return m_version; }

    bool has(Capability capability) const;
    bool hasBothFrontEnds() const; // HF_Reader and EM_Reader
    bool usesLegacyFormat() const; // firmware 1.0 and 1.1
    int maxFormatLength() const;   // 32 or 58

    // Live settings (what queries report and set commands change) and the
    // saved snapshot (taken by Save / "+P"). Both start from defaultSettings().
    ReaderSettings &settings() { return m_settings; }
    const ReaderSettings &settings() const { return m_settings; }
    void setSettings(const ReaderSettings &settings) { m_settings = settings; }
    const ReaderSettings &savedSettings() const { return m_saved; }
    void setSavedSettings(const ReaderSettings &settings) { m_saved = settings; }
    void save() { m_saved = m_settings; }
    int saveCount() const { return m_saveCount; }
    void countSave() { ++m_saveCount; }

    // Firmware-upgrade mode: the reader answers nothing once it is in it.
    bool inUpgradeMode() const { return m_upgradeMode; }
    void enterUpgradeMode() { m_upgradeMode = true; }

    // Factory defaults of a reader with this version: both front ends on when
    // it has both, else the one it has; keys all 0xFF; an empty format line.
    static ReaderSettings defaultSettings(const QVersionNumber &version);

private:
    QString m_versionText;
    QString m_serialNumber;
    ReaderTransport m_transport;
    QVersionNumber m_version;
    ReaderSettings m_settings;
    ReaderSettings m_saved;
    int m_saveCount = 0;
    bool m_upgradeMode = false;
};
