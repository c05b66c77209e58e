#pragma once

#include "core/settingsfile.h"

#include <QCoreApplication>
#include <QString>

class FormSettingsStore;
class ReaderSession;
class TAVRIXConfig;

// Settings files in the window: Export writes the form's settings that the
// reader reports, Import fills the form (nothing reaches the reader until
// Write). The folder last used is kept across runs. Outcomes go to the
// window's status bar, failures into a box.
class SettingsTransfer
{
    Q_DECLARE_TR_FUNCTIONS(TAVRIXConfig)

public:
    // The window is the parent of the dialogs and shows the outcomes; the
    // session tells the reader's version and connection, the form holds the
    // settings.
    SettingsTransfer(TAVRIXConfig *window, ReaderSession *session, FormSettingsStore *form);

    // The file dialog and the question about the keys, then the file; true
    // when a file was written.
    bool exportWithDialog();
    // The file dialog, then the file.
    void importWithDialog();
    // The file alone. Both report failures in a box and return false.
    bool exportSettings(const QString &path, bool withKeys);
    bool importSettings(const QString &path);

private:
    // Why the form's fields cannot all go into a settings file, or an empty
    // string.
    QString exportRefusal(FileFieldMask fields, bool withKeys) const;

    TAVRIXConfig *window;
    ReaderSession *session;
    FormSettingsStore *form;
};
