// The settings file: what is written reads back the same, every kind of bad
// file is refused whole with a message that says what is allowed, the fields
// follow what each reader has, and files with keys stay private to their owner.
#include "core/settingsfile.h"
#include "core/settingsstore.h"
#include "fixtures/filemode.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

// Drives the settings document through its whole path: a ReaderConfig is wrapped in a
// ReaderConfigStore, documentFromStore picks fields from it, writeSettingsDocument turns them into
// JSON, and reading, checking and applying lead back to a config. Nearly every test starts from
// fullConfig() or from JSON built by fileWith(), and field sets travel as bit masks that
// settingsOf() and fieldNames() translate for comparison. Tests share no objects, but two of them
// change process-wide state, the umask and the file size limit, and must put it back before their
// checks can return early. The metatype declarations let both enums serve as test data columns.
Q_DECLARE_METATYPE(ReaderTransport)
Q_DECLARE_METATYPE(FileField)

namespace
{
// One bit per field, with bit i for FileField(i): three fields would give (1 << 3) - 1 = 7, binary
// 111. The shift needs fileFieldCount to stay below the width of FileFieldMask.
constexpr FileFieldMask allFields = (FileFieldMask(1) << fileFieldCount) - 1;
// The firmware versions are built before main(), in this one file only.
// clazy:excludeall=non-pod-global-static
const QVersionNumber v10F(1, 0, 0);
// The third number is what readableFieldsAreWritable() loops over as the model: 0 for the F
// readers, 6 for 2.9m and 5 for 3.0e.
const QVersionNumber v12F(1, 2, 0);
const QVersionNumber v29m(2, 9, 6);
const QVersionNumber v30e(3, 0, 5);

// Every setting away from its default, and a format line with characters
// that JSON escapes.
ReaderConfig fullConfig()
{
    ReaderConfig config;
    config.led = true;
    config.rf125kHz = true;
    config.gain = 30;
    config.automaticScan = false;
    // The largest interval a file accepts, so the round trip also covers the upper bound;
    // outputBlock below is at its upper bound of 255 for the same gain.
    config.scanInterval = 65535;
    // Both the interface field and the keyboard field are taken from this one index. Being
    // nonzero, it also lets appliesWhatTheReaderHas() see whether it was carried over.
    config.interfaceIndex = 1;
    config.classicKeyB = true;
    // Keys are in upper case because reading turns them into upper case; lower-case digits here
    // would not compare equal after a round trip.
    config.classicKey = QStringLiteral("A0A1A2A3A4A5");
    config.ultralightKey = QStringLiteral("0BADCAFE");
    config.plusKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    config.capitalize = true;
    config.outputUid = false;
    config.outputBlock = 255;
    config.appendReturn = true;
    config.appendSak = true;
    // These are 27 characters, which fits the 58 a file allows. The last one lies outside ASCII
    // but inside Latin-1, so the encoding is tested along with the escapes.
    config.formatLine = QStringLiteral("%U \"quoted\" back\\slash caf\u00e9");
    return config;
}

// Translates a set of file fields into the set of settings that sameSettings() compares. The bits
// are joined with OR, so the result stays right when two fields stand for the same setting.
SettingMask settingsOf(FileFieldMask fields)
{
    SettingMask mask = 0;
    for (int i = 0; i < fileFieldCount; ++i) {
        if (fields & fileFieldBit(FileField(i)))
            mask |= settingBit(fileFieldSetting(FileField(i)));
    }
    return mask;
}

// A failed check in here returns from this helper only. The failure is recorded for the running
// test, but the caller goes on with its next line.
void compareDocuments(const SettingsDocument &actual, const SettingsDocument &expected)
{
    QCOMPARE(actual.savedBy, expected.savedBy);
    QCOMPARE(actual.serial, expected.serial);
    QCOMPARE(actual.firmware, expected.firmware);
    QCOMPARE(actual.transport, expected.transport);
    QCOMPARE(actual.fields, expected.fields);
    // Values are compared just for the fields the expected document holds. A document without keys
    // may therefore differ in its key values, which no file carried.
    QVERIFY(actual.values.sameSettings(expected.values, settingsOf(expected.fields)));
}

// A valid file around the given members of "settings".
QByteArray fileWith(const char *settings)
{
    return QByteArrayLiteral(
               R"({"format": "tavrix-reader-settings", "formatVersion": 1, "settings": {)") +
           settings + "}}";
}

QStringList fieldNames(FileFieldMask mask)
{
    // Names come out in the order of the enum, which is also the order writesFieldsInOrder()
    // expects in the file.
    QStringList names;
    for (int i = 0; i < fileFieldCount; ++i) {
        if (mask & fileFieldBit(FileField(i)))
            names << fileFieldName(FileField(i));
    }
    return names;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives an empty array, so a comparison with expected text that
    // isn't empty fails instead of passing unnoticed.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#ifdef Q_OS_UNIX
// Sets the process umask for the life of the object.
class Umask
{
public:
    // The system call sets the new mask and returns the old one, so this one initialiser both
    // changes the mask and remembers what to restore. The mask belongs to the whole process, not
    // to one thread.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    // Restoring in the destructor also covers a check macro that returns early from the test.
    ~Umask() { ::umask(previous); }

private:
    mode_t previous;
};

#endif
} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which fill the table for
// the slot of the same name. That slot then runs once per row, and QFETCH takes a column by its
// name and its exact type, so both must match between the two.
class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void writesFieldsInOrder();
    void namesFields();
    void readsKeysInEitherCase();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void fieldsPerReader_data();
    void fieldsPerReader();
    void readableFieldsAreWritable();
    void checksDocumentForReader_data();
    void checksDocumentForReader();
    void appliesWhatTheReaderHas();
    void leavesOutValuesAFileCannotHold();
    void savesWithPermissions_data();
    void savesWithPermissions();
    void failedSaveKeepsEarlierFile_data();
    void failedSaveKeepsEarlierFile();
    void loadTellsExposedKeys_data();
    void loadTellsExposedKeys();
    void loadRefusesUnreadableFiles_data();
    void loadRefusesUnreadableFiles();
};

void TestSettingsFile::roundTrip_data()
{
    // Both rows start from a config that has all three keys, so the second shows that keys are
    // left out on request and not merely because there were none.
    QTest::addColumn<bool>("withKeys");
    QTest::newRow("with keys") << true;
    QTest::newRow("without keys") << false;
}

void TestSettingsFile::roundTrip()
{
    QFETCH(bool, withKeys);
    ReaderConfig config = fullConfig();
    // The store works on config through this pointer, so config has to outlive it.
    const ReaderConfigStore store(&config);
    SettingsDocument document = documentFromStore(store, allFields, withKeys);
    // Without keys the three key fields leave the mask itself; they are not kept as fields with
    // empty values.
    QCOMPARE(document.fields, withKeys ? allFields : allFields & ~keyFileFields);
    // The store supplies settings only in this test, so the reader's details are set by hand to
    // take part in the round trip. The transport has to be one of the two names the reader of the
    // file accepts.
    document.serial = QStringLiteral("A1B2C3");
    document.firmware = QStringLiteral("2.9m");
    document.transport = QStringLiteral("hid");

    const QByteArray bytes = writeSettingsDocument(document);
    // The raw bytes are searched for the name and for the digits separately, so a key that slipped
    // into the file under some other name would be caught too.
    QCOMPARE(bytes.contains("\"classicKey\""), withKeys);
    QCOMPARE(bytes.contains("A0A1A2A3A4A5"), withKeys);

    SettingsDocument read;
    QString error;
    QVERIFY2(readSettingsDocument(bytes, &read, &error), qPrintable(error));
    // An empty savedBy is written as this program's name.
    QCOMPARE(read.savedBy, QStringLiteral("TAVRIX Config " TAVRIX_VERSION));
    // The document was written with an empty savedBy, so the name found in the file is taken over
    // before the two are compared as a whole.
    document.savedBy = read.savedBy;
    compareDocuments(read, document);
    QCOMPARE(read.hasKeys(), withKeys);
    // Writing what was read gives the same bytes, which means neither the order, the number format
    // nor the escapes change from one save to the next.
    QCOMPARE(writeSettingsDocument(read), bytes);
}

void TestSettingsFile::writesFieldsInOrder()
{
    ReaderConfig config = fullConfig();
    SettingsDocument document = documentFromStore(ReaderConfigStore(&config), allFields, true);
    // Gives the reader object something to hold, since its name is among those looked for below.
    document.serial = QStringLiteral("A1B2C3");
    const QByteArray bytes = writeSettingsDocument(document);

    QStringList names = {QStringLiteral("format"), QStringLiteral("formatVersion"),
                         QStringLiteral("savedBy"), QStringLiteral("reader"),
                         QStringLiteral("settings")};
    names += fieldNames(allFields);
    // Starting at -1 makes the first comparison work: a name found at byte 0 or later passes,
    // while a missing one gives -1 and fails.
    int previous = -1;
    for (const QString &name : qAsConst(names)) {
        // The quotes and the colon belong to the search. Without them "format" would also match
        // inside "formatVersion", and "settings" inside the value of the format field.
        const int at = bytes.indexOf('"' + name.toUtf8() + "\":");
        QVERIFY2(at > previous, qPrintable(name));
        previous = at;
    }
}

void TestSettingsFile::namesFields()
{
    for (int i = 0; i < fileFieldCount; ++i) {
        // No real field has this value, so a lookup that returned true without setting its result
        // would fail the comparison below.
        FileField field = FileField(-1);
        QVERIFY(fileFieldFromName(fileFieldName(FileField(i)), &field));
        QCOMPARE(field, FileField(i));
    }
    // Names are case-sensitive: "led" is known, "Led" is not. The null result pointer is accepted
    // here because an unknown name leaves nothing to store.
    QVERIFY(!fileFieldFromName(QStringLiteral("Led"), nullptr));
    QVERIFY(!fileFieldFromName(QString(), nullptr));
}

void TestSettingsFile::readsKeysInEitherCase()
{
    // The Classic key mixes both cases within one value, and the other two are wholly lower case
    // where they have letters.
    SettingsDocument document;
    QString error;
    QVERIFY2(readSettingsDocument(fileWith(R"("classicKey": "a0a1A2a3a4a5",
                                              "ultralightKey": "0badcafe",
                                              "plusKey": "00112233445566778899aabbccddeeff")"),
                                  &document, &error),
             qPrintable(error));
    // Exactly the three given fields are set. Settings that the file doesn't mention are not
    // reported as present with default values.
    QCOMPARE(document.fields, keyFileFields);
    // From here on the digits are in upper case whatever the file had, so later comparisons of
    // keys need not care about case.
    QCOMPARE(document.values.classicKey, QStringLiteral("A0A1A2A3A4A5"));
    QCOMPARE(document.values.ultralightKey, QStringLiteral("0BADCAFE"));
    QCOMPARE(document.values.plusKey, QStringLiteral("00112233445566778899AABBCCDDEEFF"));
}

// A message here may be just the beginning or just the end of the full text, because
// refusesBadFiles() accepts either. Each row should hold a single fault, or show by its message
// which of several faults is reported first.
void TestSettingsFile::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");

    const QString gainRange =
        QStringLiteral("The field \"settings.gain\" must be an integer from 18 to 48.");
    const QString intervalRange =
        QStringLiteral("The field \"settings.scanIntervalMs\" must be an integer from 0 to 65535.");
    const QString classicKey =
        QStringLiteral("The field \"settings.classicKey\" must be exactly 12 hexadecimal digits.");
    const QString formatLine = QStringLiteral(
        "The field \"settings.formatLine\" must be one line of at most 58 Latin-1 characters, "
        "without control characters.");
    const QString versionInteger =
        QStringLiteral("The field \"formatVersion\" must be a positive integer.");

    // The text {"format": with its trailing space is 11 bytes long, so the reported position is
    // the end of the data, where the value should have begun.
    QTest::newRow("not JSON") << QByteArray(R"({"format": )")
                              << "The file is not valid JSON: unterminated object at byte 11.";
    // Just the fixed start of the message is given, which leaves the parser's own wording after
    // the colon open.
    QTest::newRow("empty") << QByteArray() << "The file is not valid JSON:";
    QTest::newRow("array") << QByteArray("[]")
                           << "The file holds no settings: its JSON is not an object.";
    QTest::newRow("other format")
        << QByteArray(R"({"format": "other", "formatVersion": 1, "settings": {}})")
        << R"(The file is not a reader settings file: its "format" is not "tavrix-reader-settings".)";
    QTest::newRow("no format") << QByteArray(R"({"formatVersion": 1, "settings": {}})")
                               << R"(its "format" is not "tavrix-reader-settings".)";
    // This file also has an unknown field and no settings, yet the version is what gets reported.
    // The version has to be checked before the fields, because a newer format may well have fields
    // this one doesn't know.
    QTest::newRow("formatVersion 2")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 2, "new": 1})")
        << "The file was written by a newer version of the program (format version 2); this "
           "version reads format version 1.";
    QTest::newRow("formatVersion missing")
        << QByteArray(R"({"format": "tavrix-reader-settings", "settings": {}})") << versionInteger;
    // The settings are missing too, but the version is refused first. Zero counts as no valid
    // version, just like a missing one or the text "1".
    QTest::newRow("formatVersion 0")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 0})")
        << versionInteger;
    QTest::newRow("formatVersion text")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": "1"})")
        << versionInteger;
    QTest::newRow("unknown top-level field")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1, "comment": "",
                          "settings": {}})")
        << R"(The field "comment" is unknown; the known fields there are: format, formatVersion, savedBy, reader, settings.)";
    QTest::newRow("unknown reader field")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1,
                          "reader": {"model": "m"}, "settings": {}})")
        << R"(The field "reader.model" is unknown)";
    QTest::newRow("reader not an object")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1, "reader": [],
                          "settings": {}})")
        << R"(The field "reader" must be an object.)";
    QTest::newRow("reader transport usb")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1,
                          "reader": {"transport": "usb"}, "settings": {}})")
        << R"(The field "reader.transport" must be "hid" or "cdc-at".)";
    QTest::newRow("savedBy a number")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1, "savedBy": 1,
                          "settings": {}})")
        << R"(The field "savedBy" must be a text.)";
    QTest::newRow("serial with a lone surrogate")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1,
                          "reader": {"serial": "A\ud800"}, "settings": {}})")
        << R"(The field "reader.serial" must be a text.)";
    QTest::newRow("settings missing")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1})")
        << R"(The field "settings" is missing.)";
    QTest::newRow("settings an array")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1, "settings": []})")
        << R"(The field "settings" must be an object.)";
    // The valid led beside it doesn't help: one unknown name refuses the whole file.
    QTest::newRow("unknown setting")
        << fileWith(R"("led": true, "volume": 3)") << R"(The field "settings.volume" is unknown)";
    QTest::newRow("setting given twice") << fileWith(R"("gain": 30, "g\u0061in": 31)")
                                         << R"(The field "settings.gain" is given more than once.)";
    // There is one closing brace too many at the end, but the repeated name comes earlier in the
    // text and is the fault that gets reported.
    QTest::newRow("settings given twice, then not JSON")
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1,
                          "settings": {"gain": 30}, "settings": {}}})")
        << R"(The field "settings" is given more than once.)";
    // An empty name repeated at the top level has an empty path.
    QTest::newRow("empty name given twice")
        << QByteArray(R"({"":{"":""},"":false})") << R"(The field "" is given more than once.)";
    // Numbers are not converted to booleans, so 1 doesn't pass for true.
    QTest::newRow("led a number") << fileWith(R"("led": 1)")
                                  << R"(The field "settings.led" must be true or false.)";
    QTest::newRow("gain a text") << fileWith(R"("gain": "30")") << gainRange;
    // This row and the next lie one step outside the accepted range of 18 to 48.
    QTest::newRow("gain 17") << fileWith(R"("gain": 17)") << gainRange;
    QTest::newRow("gain 49") << fileWith(R"("gain": 49)") << gainRange;
    QTest::newRow("gain 30.5") << fileWith(R"("gain": 30.5)") << gainRange;
    // A valid JSON number far beyond any integer type. The range has to be checked before a
    // conversion to int, whose result would be undefined for such a value; the next row does the
    // same at the negative end.
    QTest::newRow("gain 1e300") << fileWith(R"("gain": 1e300)") << gainRange;
    QTest::newRow("gain -1e300") << fileWith(R"("gain": -1e300)") << gainRange;
    QTest::newRow("scanIntervalMs 65536")
        << fileWith(R"("scanIntervalMs": 65536)") << intervalRange;
    QTest::newRow("scanIntervalMs -1") << fileWith(R"("scanIntervalMs": -1)") << intervalRange;
    QTest::newRow("outputBlock 256")
        << fileWith(R"("outputBlock": 256)")
        << R"(The field "settings.outputBlock" must be an integer from 0 to 255.)";
    QTest::newRow("scanMode fast")
        << fileWith(R"("scanMode": "fast")")
        << R"(The field "settings.scanMode" must be "automatic" or "manual".)";
    QTest::newRow("interface usb") << fileWith(R"("interface": "usb")")
                                   << R"(The field "settings.interface" must be "hid" or "cdc".)";
    QTest::newRow("keyboard true")
        << fileWith(R"("keyboard": true)")
        << R"(The field "settings.keyboard" must be "enabled" or "blocked".)";
    QTest::newRow("classicKeyType lower-case")
        << fileWith(R"("classicKeyType": "b")")
        << R"(The field "settings.classicKeyType" must be "A" or "B".)";
    QTest::newRow("outputSource null")
        << fileWith(R"("outputSource": null)")
        << R"(The field "settings.outputSource" must be "uid" or "block".)";
    // Each value is valid alone. A file may hold both fields, as the one in roundTrip() does, but
    // this pair asks for two different states.
    QTest::newRow("interface and keyboard disagree")
        << fileWith(R"("interface": "hid", "keyboard": "blocked")")
        << R"(The fields "settings.interface" and "settings.keyboard" contradict each other; a reader has only one of them.)";
    // One digit short; the next two rows have one digit too many, and the right length with a G at
    // the end.
    QTest::newRow("classicKey 11 digits")
        << fileWith(R"("classicKey": "A0A1A2A3A4A")") << classicKey;
    QTest::newRow("classicKey 13 digits")
        << fileWith(R"("classicKey": "A0A1A2A3A4A5A")") << classicKey;
    QTest::newRow("classicKey not hex")
        << fileWith(R"("classicKey": "A0A1A2A3A4AG")") << classicKey;
    // The number has eight digits, as the key must, but it isn't a text. A number could not keep
    // leading zeros or the letters A to F.
    QTest::newRow("ultralightKey a number")
        << fileWith(R"("ultralightKey": 12345678)")
        << R"(The field "settings.ultralightKey" must be exactly 8 hexadecimal digits.)";
    QTest::newRow("plusKey 31 digits")
        << fileWith(R"("plusKey": "00112233445566778899AABBCCDDEEF")")
        << R"(The field "settings.plusKey" must be exactly 32 hexadecimal digits.)";
    // In a raw string \n stays as two characters, so the line feed appears only when the JSON is
    // decoded. The check therefore has to look at the decoded text, where the raw bytes show no
    // control character.
    QTest::newRow("formatLine with LF") << fileWith(R"("formatLine": "%U\n")") << formatLine;
    QTest::newRow("formatLine with CR") << fileWith(R"("formatLine": "%U\r")") << formatLine;
    // One more than the 58 allowed. The joined temporary lives until the end of the whole
    // statement, so the pointer from constData() is still valid inside fileWith().
    QTest::newRow("formatLine 59 characters")
        << fileWith(("\"formatLine\": \"" + QByteArray(59, 'x') + '"').constData()) << formatLine;
    QTest::newRow("formatLine with ESC") << fileWith(R"("formatLine": "\u001b[2J")") << formatLine;
    QTest::newRow("formatLine with NUL") << fileWith(R"("formatLine": "%U\u0000")") << formatLine;
    QTest::newRow("formatLine with tab") << fileWith(R"("formatLine": "%U\t")") << formatLine;
    QTest::newRow("formatLine with DEL") << fileWith(R"("formatLine": "%U\u007f")") << formatLine;
    // U+009B fits in Latin-1 but is a control character from the range above ASCII, so testing for
    // values below 0x20 and for DEL would miss it.
    QTest::newRow("formatLine with C1") << fileWith(R"("formatLine": "%U\u009b")") << formatLine;
    // U+20AC is above U+00FF, so Latin-1 has no place for it even though it is an ordinary
    // printable character.
    QTest::newRow("formatLine beyond Latin-1")
        << fileWith(R"("formatLine": "\u20ac")") << formatLine;
}

void TestSettingsFile::refusesBadFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);

    // The document starts with recognisable contents, so any part of a refused file that leaked
    // into it would show in the checks at the end.
    SettingsDocument document;
    document.savedBy = QStringLiteral("before");
    document.values.led = true;
    document.fields = fileFieldBit(FileField::Led);
    QString error;
    QVERIFY(!readSettingsDocument(data, &document, &error));
    // Rows that give just one end of the message pass here; the full text is printed when neither
    // end matches.
    QVERIFY2(error.startsWith(message) || error.endsWith(message), qPrintable(error));
    // All or nothing: the document keeps what it held.
    QCOMPARE(document.savedBy, QStringLiteral("before"));
    QCOMPARE(document.fields, fileFieldBit(FileField::Led));
    ReaderConfig values;
    values.led = true;
    // The mask has every bit set, so all settings are compared, not just led. This catches a value
    // that was stored before a later fault was found.
    QVERIFY(document.values.sameSettings(values, ~SettingMask(0)));
}

// Each row asks about one field of one reader. The transport matters as much as the version: the
// same 2.9m reader has the keyboard field over CDC-AT but not over HID.
void TestSettingsFile::fieldsPerReader_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<FileField>("field");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");

    const auto hid = ReaderTransport::Hid;
    const auto cdc = ReaderTransport::CdcAt;
    QTest::newRow("1.0F HID: no format line")
        << v10F << hid << FileField::FormatLine << false << false;
    QTest::newRow("1.0F HID: legacy output") << v10F << hid << FileField::AppendSak << true << true;
    QTest::newRow("1.0F HID: no Ultralight key")
        << v10F << hid << FileField::UltralightKey << false << false;
    QTest::newRow("1.0F CDC-AT: no format line")
        << v10F << cdc << FileField::FormatLine << false << false;
    QTest::newRow("1.2F HID: format line") << v12F << hid << FileField::FormatLine << true << true;
    QTest::newRow("2.9m CDC-AT: keyboard") << v29m << cdc << FileField::Keyboard << true << true;
    QTest::newRow("2.9m CDC-AT: no interface")
        << v29m << cdc << FileField::Interface << false << false;
    QTest::newRow("2.9m HID: no keyboard") << v29m << hid << FileField::Keyboard << false << false;
    QTest::newRow("2.9m CDC-AT: no capitalisation")
        << v29m << cdc << FileField::Capitalize << false << false;
    QTest::newRow("2.9m HID: Plus key") << v29m << hid << FileField::PlusKey << true << true;
    // The one row where the two answers differ, and the reason readable and writable are separate
    // columns: the setting can be sent to this reader but not asked for.
    QTest::newRow("3.0e HID: interface written, not read")
        << v30e << hid << FileField::Interface << false << true;
    QTest::newRow("3.0e CDC-AT: interface") << v30e << cdc << FileField::Interface << true << true;
    QTest::newRow("3.0e CDC-AT: no keyboard")
        << v30e << cdc << FileField::Keyboard << false << false;
    QTest::newRow("3.0e HID: no gain") << v30e << hid << FileField::Gain << false << false;
}

void TestSettingsFile::fieldsPerReader()
{
    QFETCH(QVersionNumber, version);
    QFETCH(ReaderTransport, transport);
    QFETCH(FileField, field);
    QFETCH(bool, readable);
    QFETCH(bool, writable);
    // The comparison with zero turns the masked bit into a bool, the type of the expected column.
    QCOMPARE((readableFields(version, transport) & fileFieldBit(field)) != 0, readable);
    QCOMPARE((writableFields(version, transport) & fileFieldBit(field)) != 0, writable);
}

void TestSettingsFile::readableFieldsAreWritable()
{
    // What Export writes from a reader, Import can put back on the same reader.
    for (int major = 1; major <= 4; ++major) {
        // Together the loops cover 4 x 10 x 7 versions over two transports, 560 cases, including
        // versions that none of the rows above names.
        for (int minor = 0; minor <= 9; ++minor) {
            for (int model = 0; model <= 6; ++model) {
                const QVersionNumber version(major, minor, model);
                for (const auto transport : {ReaderTransport::Hid, ReaderTransport::CdcAt}) {
                    const FileFieldMask readable = readableFields(version, transport);
                    const FileFieldMask writable = writableFields(version, transport);
                    // What remains after removing the writable bits are fields that could be read
                    // but never put back. The reverse is allowed, as with the interface of a 3.0e
                    // over HID.
                    QVERIFY2((readable & ~writable) == 0, qPrintable(version.toString()));
                    // Both fields stand for the same interfaceIndex in the config, so a reader
                    // that took both could have one value applied over the other.
                    QVERIFY2(!(writable & fileFieldBit(FileField::Interface)) ||
                                 !(writable & fileFieldBit(FileField::Keyboard)),
                             qPrintable(version.toString()));
                }
            }
        }
    }
}

// A row expects either an error or a list of skipped fields. The list in a row with an error is
// left empty because it isn't compared.
void TestSettingsFile::checksDocumentForReader_data()
{
    QTest::addColumn<QVersionNumber>("version");
    QTest::addColumn<ReaderTransport>("transport");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("skipped");

    // The document is what a 2.9m reader over CDC-AT reads.
    const auto hid = ReaderTransport::Hid;
    QTest::newRow("40-character line into 1.2F")
        << v12F << hid << 40 << "The format line has 40 characters; this reader takes at most 32."
        << QStringList();
    // Exactly at the limit of 32, so the line passes. The skipped names are expected in the order
    // of the enum.
    QTest::newRow("32-character line into 1.2F")
        << v12F << hid << 32 << QString()
        << QStringList{QStringLiteral("rf125kHz"), QStringLiteral("rf13MHz"),
                       QStringLiteral("keyboard"), QStringLiteral("ultralightKey"),
                       QStringLiteral("plusKey")};
    // A 58-character line fits this reader, and going from CDC-AT to HID costs just the keyboard
    // field.
    QTest::newRow("into 2.9m over HID")
        << v29m << hid << 58 << QString() << QStringList{QStringLiteral("keyboard")};
    // The same 40 characters that 1.2F refuses are no error here: this reader has no format line
    // at all, so the field is skipped and its length doesn't matter.
    QTest::newRow("40-character line into 1.0F")
        << v10F << hid << 40 << QString()
        << QStringList{QStringLiteral("rf125kHz"), QStringLiteral("rf13MHz"),
                       QStringLiteral("keyboard"), QStringLiteral("ultralightKey"),
                       QStringLiteral("plusKey"),  QStringLiteral("formatLine")};
}

void TestSettingsFile::checksDocumentForReader()
{
    QFETCH(QVersionNumber, version);
    QFETCH(ReaderTransport, transport);
    QFETCH(int, lineLength);
    QFETCH(QString, error);
    QFETCH(QStringList, skipped);

    ReaderConfig config = fullConfig();
    config.formatLine = QString(lineLength, QLatin1Char('x'));
    const SettingsDocument document = documentFromStore(
        ReaderConfigStore(&config), readableFields(v29m, ReaderTransport::CdcAt), true);
    // Guards the test itself: if the format line were missing from the document, the rows about
    // its length would prove nothing.
    QVERIFY(document.has(FileField::FormatLine));

    QStringList actualSkipped;
    QString actualError;
    // The expected result follows from the message, so a row can't ask for success and an error
    // text at once.
    QCOMPARE(checkDocumentForReader(document, version, transport, &actualSkipped, &actualError),
             error.isEmpty());
    // Compared in both cases, which means a successful check has to leave the message empty.
    QCOMPARE(actualError, error);
    if (error.isEmpty())
        QCOMPARE(actualSkipped, skipped);
}

void TestSettingsFile::appliesWhatTheReaderHas()
{
    ReaderConfig source = fullConfig();
    const SettingsDocument document = documentFromStore(
        ReaderConfigStore(&source), readableFields(v29m, ReaderTransport::CdcAt), true);
    QStringList skipped;
    QVERIFY(checkDocumentForReader(document, v10F, ReaderTransport::Hid, &skipped, nullptr));

    ReaderConfig target;
    // A copy of the untouched defaults, needed later to show which settings did not change.
    const ReaderConfig before = target;
    ReaderConfigStore store(&target);
    // A field is applied when the document holds it and the target reader can take it; this
    // intersection is worked out here independently of applyDocument().
    const FileFieldMask applied = document.fields & writableFields(v10F, ReaderTransport::Hid);
    // The return value counts applied fields, so it is compared with the number of names in the
    // mask.
    QCOMPARE(applyDocument(document, v10F, ReaderTransport::Hid, &store),
             fieldNames(applied).size());
    // Each field of the document is either applied or reported as skipped. If one were dropped
    // silently or counted twice, the sums would differ.
    QCOMPARE(fieldNames(applied).size() + skipped.size(), fieldNames(document.fields).size());
    QVERIFY(target.sameSettings(source, settingsOf(applied)));
    // The 2.9m reader's keyboard setting is no interface setting of the 1.0F.
    QVERIFY(target.sameSettings(before, ~settingsOf(applied)));
    // The source has 1 here, so 0 shows that the value did not come across by way of the keyboard
    // field.
    QCOMPARE(target.interfaceIndex, 0);
}

void TestSettingsFile::leavesOutValuesAFileCannotHold()
{
    ReaderConfig config = fullConfig();
    config.interfaceIndex = -1;                 // the form has no interface to choose
    config.classicKey = QStringLiteral("A0A1"); // still being typed
    config.ultralightKey.clear();
    const SettingsDocument document =
        documentFromStore(ReaderConfigStore(&config), allFields, true);
    // One index of -1 removes two fields, interface and keyboard, since both are derived from it.
    // The short key has 4 of its 12 digits and the cleared one has none, while the Plus key is
    // complete and stays.
    QCOMPARE(document.fields,
             allFields & ~fileFieldBit(FileField::Interface) & ~fileFieldBit(FileField::Keyboard) &
                 ~fileFieldBit(FileField::ClassicKey) & ~fileFieldBit(FileField::UltralightKey));
    QString error;
    // A null document is passed because just the verdict matters: had the unfinished key been
    // written, the file would be refused when read back.
    QVERIFY2(readSettingsDocument(writeSettingsDocument(document), nullptr, &error),
             qPrintable(error));
}

void TestSettingsFile::savesWithPermissions_data()
{
    QTest::addColumn<bool>("withKeys");
    QTest::addColumn<bool>("earlierFile");
    QTest::addColumn<int>("mode");
    QTest::newRow("keys: owner only") << true << false << 0600;
    // The earlier file is readable by everyone, and replacing it must not hand that mode on to the
    // file with keys.
    QTest::newRow("keys over a readable file: owner only") << true << true << 0600;
    // A new file normally asks for 0666, and the umask 022 used below takes away the write bits of
    // group and others: 0666 & ~022 = 0644.
    QTest::newRow("no keys: as the umask says") << false << false << 0644;
}

void TestSettingsFile::savesWithPermissions()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, withKeys);
    QFETCH(bool, earlierFile);
    QFETCH(int, mode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("reader.json"));
    if (earlierFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sets 0644 explicitly, so the starting point doesn't depend on the umask the tests are
        // run with.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    ReaderConfig config = fullConfig();
    const SettingsDocument document =
        documentFromStore(ReaderConfigStore(&config), allFields, withKeys);

    bool saved = false;
    QString error;
    {
        // The mask is fixed so that the expected mode is the same on every machine. The block ends
        // right after the save, which restores the old mask before any check runs.
        const Umask umask(022);
        saved = saveSettingsFile(path, document, &error);
    }
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(modeOf(path), mode);
    // The mode alone would also be right for an empty or outdated file, so the contents are
    // compared as well.
    QCOMPARE(contents(path), writeSettingsDocument(document));
#else
    QSKIP("POSIX permissions");
#endif
}

void TestSettingsFile::failedSaveKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fileTooLarge");
    // A regular file as the parent fails even for root.
    QTest::newRow("parent is a file") << QStringLiteral("old.json/reader.json") << false;
    // Here the target is the existing file itself, so a save that emptied it before writing would
    // lose the old contents.
    QTest::newRow("write fails") << QStringLiteral("old.json") << true;
}

void TestSettingsFile::failedSaveKeepsEarlierFile()
{
    QFETCH(QString, name);
    QFETCH(bool, fileTooLarge);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString oldPath = dir.filePath(QStringLiteral("old.json"));
    const QByteArray old = "earlier contents\n";
    {
        // The inner block closes the file, which flushes it to disk before the save is tried and
        // before the size limit is lowered.
        QFile file(oldPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }
    ReaderConfig config = fullConfig();
    const SettingsDocument document =
        documentFromStore(ReaderConfigStore(&config), allFields, true);
    const QString path = dir.filePath(name);

    // Starts as true, so the test can't pass unless a save has really reported failure.
    bool saved = true;
    QString error;
    if (fileTooLarge) {
#ifdef Q_OS_UNIX
        // A file size limit below the document makes the write itself fail,
        // which no permission bit would do for root.
        rlimit limit;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Only the soft limit is lowered. The hard limit keeps its value, because a process
        // without privileges could not raise it again and later tests would be stuck with 64
        // bytes.
        const rlimit small = {64, limit.rlim_max};
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it
        // makes the write return an error instead, so this has to come before the limit is
        // lowered.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked later. A check that returned at this point would leave
        // the limit and the signal handling changed for the tests that follow.
        saved = saveSettingsFile(path, document, &error);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previousHandler);
#else
        QSKIP("POSIX file size limit");
#endif
    } else {
        saved = saveSettingsFile(path, document, &error);
    }
    QVERIFY(!saved);
    QVERIFY2(error.startsWith(
                 QStringLiteral("Cannot save \"%1\": ").arg(QDir::toNativeSeparators(path))),
             qPrintable(error));
    // The message has to be longer than its fixed start, so that some reason for the failure
    // follows the path.
    QVERIFY2(error.size() > QStringLiteral("Cannot save \"%1\": ").arg(path).size(),
             qPrintable(error));
    QCOMPARE(contents(oldPath), old);
    // The directory holds the old file and nothing else, so a failed save leaves no partial or
    // temporary file behind, which could contain keys.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("old.json")});
}

void TestSettingsFile::loadTellsExposedKeys_data()
{
    QTest::addColumn<bool>("withKeys");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("exposed");
    const int ownerOnly = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTest::newRow("keys, 0644") << true
                                << int(ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther)
                                << true;
    // Read access for the group is enough to count as exposed, even when others have none.
    QTest::newRow("keys, 0640") << true << int(ownerOnly | QFileDevice::ReadGroup) << true;
    QTest::newRow("keys, 0600") << true << ownerOnly << false;
    // The mode is as open as in the first row, but without keys there is nothing to warn about.
    QTest::newRow("no keys, 0644")
        << false << int(ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther) << false;
}

void TestSettingsFile::loadTellsExposedKeys()
{
    QFETCH(bool, withKeys);
    QFETCH(int, permissions);
    QFETCH(bool, exposed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("reader.json"));
    ReaderConfig config = fullConfig();
    const SettingsDocument document =
        documentFromStore(ReaderConfigStore(&config), allFields, withKeys);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(writeSettingsDocument(document)) > 0);
        // Set explicitly after writing, so the umask has no influence on the mode that is tested.
        QVERIFY(file.setPermissions(QFileDevice::Permissions(permissions)));
    }

    SettingsDocument loaded;
    // Starts as the opposite of the expected answer, so the load has to set it in both directions
    // for the test to pass.
    bool actualExposed = !exposed;
    QString error;
    // Exposed keys are reported but don't make the load fail; the settings arrive in full either
    // way.
    QVERIFY2(loadSettingsFile(path, &loaded, &actualExposed, &error), qPrintable(error));
    QCOMPARE(actualExposed, exposed);
    QCOMPARE(loaded.fields, document.fields);
}

void TestSettingsFile::loadRefusesUnreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    const QByteArray valid = fileWith(R"("led": true)");
    // Empty data tells the test to create no file at all, so this row can't be used for a file
    // that exists but is empty.
    QTest::newRow("missing file") << QStringLiteral("missing.json") << QByteArray()
                                  << QStringLiteral("Cannot open \"%1\": ");
    // Spaces after the object are valid JSON, so size is the only reason to refuse this file. The
    // padding alone is 1024 * 1024 = 1048576 bytes, and the object in front puts the total over
    // the limit.
    QTest::newRow("more than 1 MiB")
        << QStringLiteral("large.json") << valid + QByteArray(1024 * 1024, ' ')
        << QStringLiteral("The file \"%1\" is too large for a "
                          "settings file (more than 1048576 bytes).");
    // The file opens and is small enough, so the message comes from reading its contents and has
    // no path to fill in.
    QTest::newRow("bad contents") << QStringLiteral("bad.json") << QByteArray("[]")
                                  << QStringLiteral("The file holds no settings");
}

void TestSettingsFile::loadRefusesUnreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (!data.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), data.size());
    }
    SettingsDocument document;
    document.savedBy = QStringLiteral("before");
    // Starts as true to show that a failed load clears it; otherwise a caller might warn about
    // keys in a file that was never loaded.
    bool exposed = true;
    QString error;
    QVERIFY(!loadSettingsFile(path, &document, &exposed, &error));
    // The path is put in here because the temporary directory isn't known when the rows are built.
    // A message without %1 is left as it is.
    QVERIFY2(error.startsWith(message.replace(QLatin1String("%1"), QDir::toNativeSeparators(path))),
             qPrintable(error));
    QCOMPARE(document.savedBy, QStringLiteral("before"));
    QVERIFY(!exposed);
}

// Sets up a QCoreApplication without any GUI, so these tests need no display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
