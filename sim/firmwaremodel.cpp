/*
 * Keeps a simulated reader's settings as a live and a saved copy and can mirror the saved one in a
 * JSON file. The constructor derives a version from the identification text, and the capabilities
 * and default settings follow from that version. keepStateIn() loads an existing file into both
 * copies and remembers the path; from then on save() copies live to saved and rewrites the file.
 * Tables of names and member pointers drive both the writing and the reading, so an entry added to
 * one of them takes part in both; classicKeyType is handled apart.
 */
#include "sim/firmwaremodel.h"
#include "sim/simlog.h"

#include "core/safefile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

namespace
{
// The members of a state file: one per setting, named as in ReaderSettings.
const struct {
    // The name is the JSON key, so renaming one makes the entry in older state files count as
    // absent.
    const char *name;
    bool ReaderSettings::*member;
} stateFlags[] = {
    {"led", &ReaderSettings::led},
    {"buzzer", &ReaderSettings::buzzer},
    {"emEnabled", &ReaderSettings::emEnabled},
    {"hfEnabled", &ReaderSettings::hfEnabled},
    {"automaticScan", &ReaderSettings::automaticScan},
    {"capitalize", &ReaderSettings::capitalize},
    {"appendReturn", &ReaderSettings::appendReturn},
    {"appendSak", &ReaderSettings::appendSak},
    {"outputUid", &ReaderSettings::outputUid},
    {"interfaceCdc", &ReaderSettings::interfaceCdc},
    {"keyboardEnabled", &ReaderSettings::keyboardEnabled},
};
// The limits are applied on reading only, and are those of the stored value: gain may be 0 to 255
// here, while the AT command accepts 18 to 48.
const struct {
    const char *name;
    int ReaderSettings::*member;
    int least;
    int most;
} stateNumbers[] = {
    {"gain", &ReaderSettings::gain, 0, 255},
    {"scanInterval", &ReaderSettings::scanInterval, 0, 65535},
    {"blockNumber", &ReaderSettings::blockNumber, 0, 255},
};
// Keys as hex digits, the format line as Latin-1 text.
const struct {
    const char *name;
    QByteArray ReaderSettings::*member;
    int size; // bytes; 0: text of any length
} stateBytes[] = {
    {"classicKey", &ReaderSettings::classicKey, 6},
    {"ulevKey", &ReaderSettings::ulevKey, 4},
    {"plusKey", &ReaderSettings::plusKey, 16},
    {"formatLine", &ReaderSettings::formatLine, 0},
};

QJsonObject stateObject(const ReaderSettings &settings)
{
    QJsonObject object;
    for (const auto &flag : stateFlags)
        object.insert(QLatin1String(flag.name), settings.*flag.member);
    for (const auto &number : stateNumbers)
        object.insert(QLatin1String(number.name), settings.*number.member);
    for (const auto &bytes : stateBytes) {
        const QByteArray &value = settings.*bytes.member;
        // A size other than 0 marks a key, written as lower-case hex digits: four 0xFF bytes
        // become "ffffffff".
        object.insert(QLatin1String(bytes.name),
                      bytes.size ? QString::fromLatin1(value.toHex()) : QString::fromLatin1(value));
    }
    object.insert(QStringLiteral("classicKeyType"),
                  QString(QChar::fromLatin1(settings.classicKeyType)));
    return object;
}

// Members that are absent keep their value in *settings.
bool readStateObject(const QJsonObject &object, ReaderSettings *settings, QString *why)
{
    // Each member is stored as soon as it has passed its check, so a later failure leaves
    // *settings partly changed. The caller therefore passes a copy and drops it on false.
    for (const auto &flag : stateFlags) {
        const QJsonValue value = object.value(QLatin1String(flag.name));
        if (value.isUndefined())
            continue;
        if (!value.isBool()) {
            *why = QStringLiteral("%1 is not true or false").arg(QLatin1String(flag.name));
            return false;
        }
        settings->*flag.member = value.toBool();
    }
    for (const auto &number : stateNumbers) {
        const QJsonValue value = object.value(QLatin1String(number.name));
        if (value.isUndefined())
            continue;
        const double n = value.toDouble(-1);
        // Comparing with int(n) refuses fractions: 20.5 becomes 20 and differs. A gain of 300 is
        // whole but lies above its limit of 255.
        if (!value.isDouble() || n != int(n) || n < number.least || n > number.most) {
            *why = QStringLiteral("%1 is not a number from %2 to %3")
                       .arg(QLatin1String(number.name))
                       .arg(number.least)
                       .arg(number.most);
            return false;
        }
        settings->*number.member = int(n);
    }
    for (const auto &bytes : stateBytes) {
        const QJsonValue value = object.value(QLatin1String(bytes.name));
        if (value.isUndefined())
            continue;
        const QByteArray text = value.toString().toLatin1();
        const QByteArray decoded = bytes.size ? QByteArray::fromHex(text) : text;
        // fromHex() skips what is not a hex digit, so the decoded bytes are turned back into
        // digits and compared with the text. "FF FF FF FF" decodes to four bytes but comes back as
        // "ffffffff" without the spaces, and is refused. Upper and lower case are both accepted.
        if (!value.isString() ||
            (bytes.size && (decoded.size() != bytes.size || decoded.toHex() != text.toLower()))) {
            *why = bytes.size ? QStringLiteral("%1 is not %2 hex digits")
                                    .arg(QLatin1String(bytes.name))
                                    .arg(bytes.size * 2)
                              : QStringLiteral("%1 is not text").arg(QLatin1String(bytes.name));
            return false;
        }
        settings->*bytes.member = decoded;
    }
    const QJsonValue type = object.value(QStringLiteral("classicKeyType"));
    if (!type.isUndefined()) {
        // toString() gives an empty string for a value that is not a string, which matches neither
        // letter. Past this test there is a first character to take.
        if (type.toString() != QLatin1String("A") && type.toString() != QLatin1String("B")) {
            *why = QStringLiteral("classicKeyType is not A or B");
            return false;
        }
        settings->classicKeyType = type.toString().at(0).toLatin1();
    }
    return true;
}
} // namespace

// Compares member by member without using the tables above, so a new setting has to be added here
// too; otherwise two sets that differ only in it count as equal.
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
        // Without a match derivedVersion keeps its default-constructed, empty value. The text that
        // the parser also returns is not used.
        if (parseAtVersionLine(versionText, &parsed, &text))
            derivedVersion = parsed;
    }
    // Has to come after the version is settled, since the defaults depend on it. Live and saved
    // start out equal.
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
    // The leading :: picks the free function; inside the class the plain name would find this
    // member, which takes no argument. The same holds for maxFormatLength().
    return ::usesLegacyFormat(derivedVersion);
}

int FirmwareModel::maxFormatLength() const
{
    return ::maxFormatLength(derivedVersion);
}

void FirmwareModel::save()
{
    // The snapshot is taken first and stands even when the file cannot be written: that failure is
    // logged and not reported to the caller.
    saved = liveSettings;
    if (statePath.isEmpty())
        return;
    // The file holds the card keys, and the user named it: written as every
    // file the programs write (core/safefile.h), readable by its owner alone.
    QString reason;
    if (!writeFileSafely(statePath, QJsonDocument(stateObject(saved)).toJson(), FileContents::Keys,
                         &reason))
        qCWarning(lcSim, "simulated reader %s: cannot save its state to %s: %s", qPrintable(serial),
                  qPrintable(statePath), qPrintable(reason));
}

bool FirmwareModel::keepStateIn(const QString &path, QString *error)
{
    // Always returns false, so that a check can set the message and leave in one statement. error
    // may be null.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("state file %1: %2").arg(path, why);
        return false;
    };
    // Refused now rather than at the first save.
    QString reason;
    if (!checkFileTarget(path, FileContents::Keys, &reason))
        return fail(reason);
    // Starts from the live settings so that members absent from the file keep their present value,
    // and is a copy so that a refused file changes nothing.
    ReaderSettings loaded = liveSettings;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        // Well-formed JSON such as an array parses without error and still is no state, hence the
        // second message.
        if (!document.isObject())
            return fail(parseError.error != QJsonParseError::NoError
                            ? parseError.errorString()
                            : QStringLiteral("not an object"));
        QString why;
        if (!readStateObject(document.object(), &loaded, &why))
            return fail(why);
        // Both copies take the loaded state, as if the reader had started from what it last saved.
        // When there is no file yet, both stay as they are.
        liveSettings = loaded;
        saved = loaded;
    }
    // Set last, so that a refused path does not become the target of later saves.
    statePath = path;
    return true;
}

ReaderSettings FirmwareModel::defaultSettings(const QVersionNumber &version)
{
    // Only the members that depend on the version and the keys are set here; the rest keep what
    // ReaderSettings gives them.
    ReaderSettings settings;
    const bool hf = hasCapability(version, HF_Reader);
    const bool em = hasCapability(version, EM_Reader);
    settings.hfEnabled = hf;
    settings.emEnabled = em;
    // The key lengths 6, 4 and 16 must agree with the sizes in stateBytes, or a state file saved
    // from the defaults would be refused on loading.
    settings.classicKey = QByteArray(6, char(0xFF));
    settings.ulevKey = QByteArray(4, char(0xFF));
    settings.plusKey = QByteArray(16, char(0xFF));
    return settings;
}
