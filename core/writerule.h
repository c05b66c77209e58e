#pragma once

// The one rule for what a Write of a settings file sends to a reader: which
// of the file's fields reach the reader over this connection, which are left
// out, and why each is. The window's Import, the station and tavrixctl
// (apply, set, diff, watch) all decide with it, before the first command
// goes out, so no reader is left partly written over a field that could not
// be kept.
//
// Plain code over QtCore.

#include "core/readerconfig.h"
#include "core/settingsfile.h"

#include <QString>
#include <QStringList>
#include <QVersionNumber>

struct WriteSelection {
    // The Classic key type the Write goes with: the file's where the Write
    // can send it, else the reader's (or the form's).
    bool classicKeyB = false;
    // The file's fields that the Write sends, and those it leaves out.
    FileFieldMask sent = 0;
    FileFieldMask leftOut = 0;
    // Why a field of leftOut is left out (None for every other field).
    UnsentReason reasons[fileFieldCount] = {};

    UnsentReason reason(FileField field) const { return reasons[int(field)]; }
    // The left-out fields with this reason.
    FileFieldMask leftOutFor(UnsentReason reason) const;
};

// What a Write of `document` sends to a reader of this version over this
// connection whose Classic key type is currently `currentKeyB`.
WriteSelection selectWrittenFields(const SettingsDocument &document, const QVersionNumber &version,
                                   ReaderTransport transport, bool currentKeyB);

// The document with only the fields the selection sends.
SettingsDocument sentPart(const SettingsDocument &document, const WriteSelection &selection);

// Why a field is left out, in the window's language (English without a
// translator): "This reader does not have this setting", ...
QString unsentReasonText(UnsentReason reason, ReaderTransport transport, bool classicKeyB);
