#include "sim/firmwaremodel.h"

bool ReaderSettings::operator==(const ReaderSettings &other) const
{
    return led == other.led && buzzer == other.buzzer && emEnabled == other.emEnabled &&
           hfEnabled == other.hfEnabled && gain == other.gain &&
           scanInterval == other.scanInterval && automaticScan == other.automaticScan &&
           classicKeyType == other.classicKeyType && classicKey == other.classicKey &&
           ulevKey == other.ulevKey && plusKey == other.plusKey && capitalize == other.capitalize &&
           appendReturn == other.appendReturn && appendSak == other.appendSak &&
           outputUid == other.outputUid && blockNumber == other.blockNumber &&
           formatLine == other.formatLine && interfaceCdc == other.interfaceCdc &&
           keyboardEnabled == other.keyboardEnabled;
}

FirmwareModel::FirmwareModel(const QString &versionText, const QString &serialNumber,
                             ReaderTransport transport)
    : reportedVersionText(versionText), serial(serialNumber), transportKind(transport)
{
    if (transport == ReaderTransport::Hid) {
        derivedVersion = parseHidVersion(versionText);
    } else {
        // The program only sees a version when the identification line holds
        // one; otherwise it keeps the empty version.
        QVersionNumber parsed;
        QString text;
        if (parseAtVersionLine(versionText, &parsed, &text))
            derivedVersion = parsed;
    }
    liveSettings = defaultSettings(derivedVersion);
    saved = liveSettings;
}

bool FirmwareModel::has(Capability capability) const
{
    return hasCapability(derivedVersion, capability);
}

bool FirmwareModel::hasBothFrontEnds() const
{
    return has(HF_Reader) && has(EM_Reader);
}

bool FirmwareModel::usesLegacyFormat() const
{
    return ::usesLegacyFormat(derivedVersion);
}

int FirmwareModel::maxFormatLength() const
{
    return ::maxFormatLength(derivedVersion);
}

ReaderSettings FirmwareModel::defaultSettings(const QVersionNumber &version)
{
    ReaderSettings settings;
    const bool hf = hasCapability(version, HF_Reader);
    const bool em = hasCapability(version, EM_Reader);
    settings.hfEnabled = hf;
    settings.emEnabled = em;
    settings.classicKey = QByteArray(6, char(0xFF));
    settings.ulevKey = QByteArray(4, char(0xFF));
    settings.plusKey = QByteArray(16, char(0xFF));
    return settings;
}
