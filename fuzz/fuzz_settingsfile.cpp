// Settings files: any bytes are either refused whole, with a message and the
// document left alone, or read into a document that writes out and reads back
// the same, byte for byte on the second write. The document then goes through
// the checks and the apply step for a few readers over both transports.

#include "check.h"
#include "core/settingsfile.h"
#include "core/settingsstore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <cstddef>
#include <cstdint>

namespace
{
// Turns a set of file fields into the matching set of settings, because SettingsDocument::fields
// is kept by file field while sameSettings() compares by setting. An empty set gives 0.
SettingMask settingsOf(FileFieldMask fields)
{
    SettingMask mask = 0;
    for (int i = 0; i < fileFieldCount; ++i) {
        if (fields & fileFieldBit(FileField(i)))
            mask |= settingBit(fileFieldSetting(FileField(i)));
    }
    return mask;
}

// Counts the fields in the set by testing each field's own bit, so a bit that belongs to no field
// adds nothing to the count.
int fieldCount(FileFieldMask fields)
{
    int count = 0;
    for (int i = 0; i < fileFieldCount; ++i)
        count += (fields & fileFieldBit(FileField(i))) ? 1 : 0;
    return count;
}

bool isUpperHex(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// Checks what a successful read promises about its values. A field the document does not have is
// passed over, since nothing is promised about its value.
void checkValues(const SettingsDocument &document)
{
    for (const FileField field :
         {FileField::ClassicKey, FileField::UltralightKey, FileField::PlusKey}) {
        if (!document.has(field))
            continue;
        const Setting setting = fileFieldSetting(field);
        const QString key = document.values.text(setting);
        // Both halves are needed: isUpperHex() also accepts an empty text, so the length has to be
        // checked beside it.
        FUZZ_CHECK(key.size() == keyDigits(setting) && isUpperHex(key));
    }
    if (document.has(FileField::FormatLine)) {
        const QString line = document.values.formatLine;
        FUZZ_CHECK(line.size() <= 58 && !line.contains(QLatin1Char('\r')) &&
                   !line.contains(QLatin1Char('\n')));
    }
}

// Runs the document against four versions over two transports, eight readers in all. For each one
// the document is either refused with a reason, or its fields are split exactly into skipped and
// applied ones.
void checkForReaders(const SettingsDocument &document)
{
    static const QVersionNumber versions[] = {QVersionNumber(1, 0, 0), QVersionNumber(1, 2, 0),
                                              QVersionNumber(2, 9, 6), QVersionNumber(3, 0, 5)};
    for (const QVersionNumber &version : versions) {
        for (const auto transport : {ReaderTransport::Hid, ReaderTransport::CdcAt}) {
            QStringList skipped;
            QString error;
            if (!checkDocumentForReader(document, version, transport, &skipped, &error)) {
                FUZZ_CHECK(!error.isEmpty());
                // The one accepted ground for refusal is a format line longer than this version
                // takes. A refusal for another reason, with a line that fits, fails here.
                FUZZ_CHECK(document.values.formatLine.size() > maxFormatLength(version));
                continue;
            }
            const FileFieldMask applied = document.fields & writableFields(version, transport);
            // No field may vanish or be counted twice: with five fields in the document and three
            // of them writable, two must be reported as skipped.
            FUZZ_CHECK(skipped.size() + fieldCount(applied) == fieldCount(document.fields));
            // A new configuration for each reader, so that values applied in an earlier round
            // cannot make the comparison below succeed.
            ReaderConfig config;
            ReaderConfigStore store(&config);
            FUZZ_CHECK(applyDocument(document, version, transport, &store) == fieldCount(applied));
            FUZZ_CHECK(config.sameSettings(document.values, settingsOf(applied)));
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char *>(bytes), int(size));
    SettingsDocument document;
    // A marker value: if a refused read writes to savedBy before it fails, the check in the
    // refusal branch notices.
    document.savedBy = QStringLiteral("untouched");
    QString error;
    if (!readSettingsDocument(data, &document, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(document.savedBy == QLatin1String("untouched") && document.fields == 0);
        return 0;
    }
    checkValues(document);

    const QByteArray written = writeSettingsDocument(document);
    SettingsDocument again;
    FUZZ_CHECK(readSettingsDocument(written, &again, &error));
    FUZZ_CHECK(again.fields == document.fields);
    FUZZ_CHECK(again.values.sameSettings(document.values, settingsOf(document.fields)));
    FUZZ_CHECK(again.serial == document.serial && again.firmware == document.firmware &&
               again.transport == document.transport);
    // An empty "savedBy" is written as this program's name.
    FUZZ_CHECK(document.savedBy.isEmpty() || again.savedBy == document.savedBy);
    // The comparison is with the first write and not with the input, which may be laid out
    // differently from what the writer produces.
    FUZZ_CHECK(writeSettingsDocument(again) == written);

    checkForReaders(document);
    return 0;
}
