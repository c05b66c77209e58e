/*
 * Splits the fields a settings document holds into those a Write to a given reader sends and those
 * it leaves out, and words the reason for the latter. selectWrittenFields() first settles the
 * Classic key type, because what is sent depends on it, then puts each field the document holds in
 * exactly one of two masks. sentPart() cuts the document down to the sent mask, while leftOutFor()
 * and unsentReasonText() serve to report the rest by reason.
 */
#include "core/writerule.h"

#include <QCoreApplication>

FileFieldMask WriteSelection::leftOutFor(UnsentReason reason) const
{
    FileFieldMask mask = 0;
    for (int i = 0; i < fileFieldCount; ++i) {
        // An entry of reasons counts only where the field's bit is in leftOut, so the mask is
        // tested first.
        if ((leftOut & fileFieldBit(FileField(i))) && reasons[i] == reason)
            mask |= fileFieldBit(FileField(i));
    }
    return mask;
}

WriteSelection selectWrittenFields(const SettingsDocument &document, const QVersionNumber &version,
                                   ReaderTransport transport, bool currentKeyB)
{
    WriteSelection selection;
    const FileFieldMask writable = writableFields(version, transport);
    // Over HID the key type goes with the Classic key, and the reader's
    // answer to it decides whether the Ultralight and Plus keys follow: the
    // file's key type counts where the Write sends it.
    selection.classicKeyB = currentKeyB;
    // The test asks what would be sent if the file's own key type were in use; if the type itself
    // would not go out, the current one stays.
    if (document.has(FileField::ClassicKeyType) &&
        (writable & fileFieldBit(FileField::ClassicKeyType)) &&
        (sentSettings(version, transport, document.values.classicKeyB) &
         settingBit(Setting::ClassicKeyType)))
        selection.classicKeyB = document.values.classicKeyB;
    // Both calls need the settled key type, so they come after the choice above.
    const SettingMask sent = sentSettings(version, transport, selection.classicKeyB);
    const UnsentReasons why = unsentReasons(version, transport, selection.classicKeyB);
    for (int i = 0; i < fileFieldCount; ++i) {
        const auto field = FileField(i);
        if (!document.has(field))
            continue;
        const Setting setting = fileFieldSetting(field);
        // Two tests, since one setting can have two fields: "interface" and "keyboard" share
        // Setting::Interface, and only writable tells them apart.
        if ((writable & fileFieldBit(field)) && (sent & settingBit(setting))) {
            selection.sent |= fileFieldBit(field);
            continue;
        }
        selection.leftOut |= fileFieldBit(field);
        // "interface" on a reader whose interface is "keyboard", or the other
        // way round, is a setting this reader does not have.
        const UnsentReason reason = why.reason[int(setting)];
        // None would give an empty text in unsentReasonText(), so a field left out never keeps it.
        selection.reasons[i] = reason == UnsentReason::None ? UnsentReason::NotOnReader : reason;
    }
    return selection;
}

SettingsDocument sentPart(const SettingsDocument &document, const WriteSelection &selection)
{
    SettingsDocument part = document;
    // The values stay in the copy; has() no longer reports the dropped fields, so
    // writeSettingsDocument() would skip them.
    part.fields &= selection.sent;
    return part;
}

QString unsentReasonText(UnsentReason reason, ReaderTransport transport, bool classicKeyB)
{
    const bool hid = transport == ReaderTransport::Hid;
    switch (reason) {
    case UnsentReason::None:
        break;
    case UnsentReason::OtherTransport:
        return hid ? QCoreApplication::translate("TAVRIXConfig",
                                                 "This setting can be changed over the serial "
                                                 "(CDC) connection only")
                   : QCoreApplication::translate(
                         "TAVRIXConfig", "This setting can be changed over the USB HID connection "
                                         "only");
    // classicKeyB is the type in use, and the text names the other one: with key B in use it says
    // key A.
    case UnsentReason::OtherKeyType:
        return QCoreApplication::translate("TAVRIXConfig",
                                           "The reader receives this key only when the Mifare "
                                           "Classic key is used as key %1")
            .arg(classicKeyB ? QLatin1Char('A') : QLatin1Char('B'));
    case UnsentReason::NotOnReader:
        return QCoreApplication::translate("TAVRIXConfig",
                                           "This reader does not have this setting");
    }
    return QString();
}
