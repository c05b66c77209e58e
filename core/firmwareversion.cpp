/*
 * Reads a reader's version text into major.minor.model and answers from those three numbers what
 * the reader can do. Both parsers put the result of modelCode() in the third segment, and
 * hasCapability() and maxFormatLength() decide by it, so the code numbers must stay the same in
 * all of them. The capability tests also accept versions with fewer segments, which carry no model
 * code.
 */
#include "core/firmwareversion.h"

#include <QRegularExpression>

// Model code 0 at 1.0: hasCapability() grants it HF_Reader, IND_Led and IND_Buzz only, and it uses
// the legacy format.
const QVersionNumber defaultVersion(1, 0, 0);

namespace
{
// Minor versions have one digit, so "2.9 or later" is major > 2 or minor >= 9.
bool is29OrLater(int major, int minor)
{
    return major > 2 || (major == 2 && minor >= 9);
}

// Firmware-update capability: major > 2, or major 2 with a minor part above 8.
bool ruleD(const QVersionNumber &version)
{
    if (version.segmentCount() == 0)
        return false;
    const int major = version.majorVersion();
    // A bare "2" has no minor part and fails; 2.8 fails, 2.9 and 3.0 pass.
    return major > 2 || (major == 2 && version.segmentCount() > 1 && version.minorVersion() > 8);
}

bool atLeast(const QVersionNumber &version, int major, int minor)
{
    // The third segment takes part in the comparison but cannot lift a lower minor: 1.5.3 passes
    // for 1.5, 1.4.6 does not.
    return QVersionNumber::compare(version, QVersionNumber(major, minor, 0)) >= 0;
}
} // namespace

int modelCode(int major, int minor, const QString &letter)
{
    // Letters are compared by case, and "F" or an unknown one stays 0 whatever the version. "n"
    // gives 1 on 2.8 but 4 on 2.9; "e" on 3.0 gives 5.
    int code = 0;
    if (letter == QLatin1String("n"))
        code = 1;
    else if (letter == QLatin1String("e"))
        code = 2;
    else if (letter == QLatin1String("m"))
        code = 3;
    if (code != 0 && is29OrLater(major, minor))
        code += 3;
    return code;
}

bool hasCapability(const QVersionNumber &version, Capability capability)
{
    // Decided before the segment count is looked at, since it does not depend on the model code.
    if (capability == DFU_MS)
        return ruleD(version);
    // Without a model code, only capabilities that code 0 can have are granted.
    if (version.segmentCount() < 3) {
        switch (capability) {
        case HF_Reader:
        case IND_Led:
        case IND_Buzz:
            return true;
        case MF_Plus:
            return atLeast(version, 1, 6);
        case MF_Ulev:
            return atLeast(version, 1, 5);
        default:
            return false;
        }
    }
    const int c = version.segmentAt(2);
    const int minor = version.minorVersion();
    switch (capability) {
    case HF_Reader:
        return c == 0 || c == 1 || c == 3 || c == 4 || c == 6;
    case EM_Reader:
        return c == 2 || c == 3 || c == 5 || c == 6;
    case MF_Plus:
        // Code 0 covers old and new firmware alike, so only there does the version decide.
        return c == 0 ? atLeast(version, 1, 6) : (c == 1 || c == 4 || c == 6);
    case MF_Ulev:
        return c == 0 ? atLeast(version, 1, 5) : (c == 1 || c == 3 || c == 4 || c == 6);
    case IF_Switch:
        // Code 5 is split by its minor version, so it never has both interface kinds: 3.0e is
        // IF_Switch, 2.9e is IF_Combo.
        return c == 5 && minor == 0;
    case IF_Combo:
        return c == 4 || c == 6 || (c == 5 && minor != 0);
    case IND_Led:
        return c == 0 || c == 4 || c == 5 || c == 6;
    case IND_Buzz:
        return c >= 0 && c <= 6;
    default:
        return false;
    }
}

bool hasCapabilities(const QVersionNumber &version, int mask)
{
    if (mask == 0)
        return false;
    static const Capability tested[] = {HF_Reader, EM_Reader, MF_Plus, MF_Ulev,
                                        IF_Switch, IF_Combo,  IND_Led, DFU_MS};
    // Every listed bit in the mask must be present; one missing is enough for false. A mask of
    // IND_Buzz alone gives true.
    for (Capability bit : tested) {
        if ((mask & bit) && !hasCapability(version, bit))
            return false;
    }
    return true;
}

int maxFormatLength(const QVersionNumber &version)
{
    if (version.segmentCount() == 3) {
        const int c = version.segmentAt(2);
        // Codes from modelCode() reach 4 only from 2.9 on: 2.9n allows 58, 2.8n has code 1 and
        // allows 32.
        if (c >= 4 && c <= 6)
            return 58;
    }
    return 32;
}

bool usesLegacyFormat(const QVersionNumber &version)
{
    if (version.segmentCount() < 1 || version.majorVersion() != 1)
        return false;
    // A bare "1" counts as legacy too; 1.1 does, 1.2 does not.
    return version.segmentCount() == 1 || version.minorVersion() <= 1;
}

bool isVersion15OrLater(const QVersionNumber &version)
{
    return atLeast(version, 1, 5);
}

bool isMajorVersion2(const QVersionNumber &version)
{
    return version.segmentCount() > 0 && version.majorVersion() == 2;
}

QVersionNumber parseHidVersion(const QString &text)
{
    // Not anchored, so text around the version is skipped: "V2.9n" gives 2.9.4. Any letter
    // matches, and an unknown one gives code 0.
    static const QRegularExpression pattern(QStringLiteral("(\\d)\\.(\\d)([A-Za-z])"));
    if (text.size() < 3)
        return defaultVersion;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return defaultVersion;
    const int major = match.captured(1).at(0).digitValue();
    const int minor = match.captured(2).at(0).digitValue();
    return QVersionNumber(major, minor, modelCode(major, minor, match.captured(3)));
}

bool parseAtVersionLine(const QString &line, QVersionNumber *version, QString *versionText)
{
    static const QRegularExpression pattern(QStringLiteral("\\d\\.\\d(F|m|n|e)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    const QString found = match.captured(0);
    const int major = found.at(0).digitValue();
    // The match is digit, dot, digit, letter, so the minor digit is at index 2.
    const int minor = found.at(2).digitValue();
    // Either output may be null when the caller does not need it.
    if (version)
        *version = QVersionNumber(major, minor, modelCode(major, minor, match.captured(1)));
    if (versionText)
        *versionText = line.mid(match.capturedStart(0));
    return true;
}
