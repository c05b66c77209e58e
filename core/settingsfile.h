#pragma once

// The settings file: one UTF-8 JSON object that carries some or all of a
// reader's settings, written by the window's Export and tavrixctl, read by
// Import and tavrixctl. The layout is described in docs/settings-file.md.
//
//   { "format": "tavrix-reader-settings", "formatVersion": 1,
//     "savedBy": "TAVRIX Config 1.4.0",
//     "reader": { "serial": "A1B2C3", "firmware": "2.9m", "transport": "hid" },
//     "settings": { "led": true, "gain": 30, "scanMode": "automatic", ... } }
//
// Plain code over QtCore: no widgets, no device.

#include "core/readerconfig.h"
#include "core/settingtable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

class SettingsStore;

// The file's "format" and the "formatVersion" this program writes and reads.
constexpr char settingsFormatName[] = "tavrix-reader-settings";
constexpr int settingsFormatVersion = 1;

using FileFieldMask = quint32;
constexpr FileFieldMask fileFieldBit(FileField field)
{
    return FileFieldMask(1) << int(field);
}

// "led", "scanIntervalMs", "classicKey" ...
QString fileFieldName(FileField field);
// False for a name that is no field.
[[nodiscard]] bool fileFieldFromName(const QString &name, FileField *field);
// The reader setting a field carries (Interface and Keyboard both carry
// Setting::Interface).
Setting fileFieldSetting(FileField field);
bool isKeyField(FileField field);
// The card keys' fields.
constexpr FileFieldMask keyFieldMask()
{
    FileFieldMask mask = 0;
    for (const FileFieldRow &row : fileFieldRows) {
        if (settingRow(row.setting).type == SettingType::Key)
            mask |= fileFieldBit(row.field);
    }
    return mask;
}
constexpr FileFieldMask keyFileFields = keyFieldMask();
// The file's word for a transport: "hid" or "cdc-at".
QString transportText(ReaderTransport transport);

// The fields that carry the settings of a mask on a reader of this version:
// a spelling of a capability only on readers that have it.
FileFieldMask settingFields(SettingMask settings, const QVersionNumber &version);
// The fields a Read over the connection reports (what Export writes), and
// the fields a Write sets (what Import may fill in), for a reader of this
// version. Interface only on readers with IF_Switch, Keyboard only with
// IF_Combo; FormatLine only on readers with the free output format.
FileFieldMask readableFields(const QVersionNumber &version, ReaderTransport transport);
FileFieldMask writableFields(const QVersionNumber &version, ReaderTransport transport);

// The contents of one file.
struct SettingsDocument {
    QString savedBy;
    QString serial;    // "reader" object: where the settings came from
    QString firmware;  // version text
    QString transport; // "hid" or "cdc-at"
    ReaderConfig values;
    FileFieldMask fields = 0; // the fields the document holds

    bool has(FileField field) const { return (fields & fileFieldBit(field)) != 0; }
    bool hasKeys() const;
};

// The fields of `mask` taken from a store (keys only when withKeys is set).
SettingsDocument documentFromStore(const SettingsStore &store, FileFieldMask mask, bool withKeys);

// The file's bytes: UTF-8 JSON, indented, fields in FileField order, keys
// upper-case. "savedBy" is "TAVRIX Config <version>" when the document's is
// empty.
QByteArray writeSettingsDocument(const SettingsDocument &document);

// Reads a whole file, all or nothing. On failure *error is one sentence
// naming what is wrong and what is allowed (not JSON, not an object, another
// "format", a newer "formatVersion", an unknown field, a wrong type, a value
// out of range, a key that is not exactly its number of hexadecimal digits,
// a format line with a line break or longer than any reader takes). Keys are
// accepted in either case and kept upper-case.
[[nodiscard]] bool readSettingsDocument(const QByteArray &data, SettingsDocument *document,
                                        QString *error);

// Checks a document against one reader before anything changes: a format
// line longer than this reader takes is an error. Fields the reader does not
// have (not in writableFields()) are not errors; their names are returned in
// *skipped, in FileField order.
[[nodiscard]] bool checkDocumentForReader(const SettingsDocument &document,
                                          const QVersionNumber &version, ReaderTransport transport,
                                          QStringList *skipped, QString *error);

// A format line longer than the reader takes, the one error of
// checkDocumentForReader(): its length and the reader's limit. Both 0 when the
// line fits or the document or the reader has none.
struct FormatLineExcess {
    int length = 0;
    int maximum = 0;
    bool exists() const { return length > maximum; }
};
FormatLineExcess formatLineExcess(const SettingsDocument &document, const QVersionNumber &version,
                                  ReaderTransport transport);

// Puts the document's fields that the reader has into the store. Call
// checkDocumentForReader first. Returns the number of fields set.
int applyDocument(const SettingsDocument &document, const QVersionNumber &version,
                  ReaderTransport transport, SettingsStore *store);

// Files on disk, written as core/safefile.h says: a regular file is replaced
// whole, so a failure leaves an earlier file as it was; a stream the user
// names (a FIFO of their own, /dev/stdout, a device) is written into, never
// replaced; nothing is written through a link, FIFO, device or file that
// another user put in a folder others may write, and no missing folder is
// made. A document with keys is created readable by its owner alone (0600),
// whatever the umask, and goes to no stream but standard output. *error says
// why a save or load failed ("Cannot save "FILE": …"). A loaded file that
// holds keys and is readable by group or others sets *exposed.
[[nodiscard]] bool saveSettingsFile(const QString &path, const SettingsDocument &document,
                                    QString *error);
// The same, with *reason why alone (the end of *error).
[[nodiscard]] bool saveSettingsFile(const QString &path, const SettingsDocument &document,
                                    QString *error, QString *reason);
[[nodiscard]] bool loadSettingsFile(const QString &path, SettingsDocument *document, bool *exposed,
                                    QString *error);
// Whether a save to path would be refused, told before anything else is done
// (before a reader is read for export): *error as saveSettingsFile() gives it.
[[nodiscard]] bool checkSettingsFileTarget(const QString &path, bool withKeys, QString *error);
