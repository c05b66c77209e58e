#include "ui/settingstransfer.h"

#include "core/fieldvalues.h"
#include "core/firmwareversion.h"
#include "core/settingsfile.h"
#include "core/settingsstore.h"
#include "core/writerule.h"
#include "engine/readersession.h"
#include "ui/formstore.h"
#include "ui/lengthcounter.h"
#include "ui/statusfields.h"
#include "ui/tavrixconfig.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>

namespace
{
// The folder of the last settings file exported or imported, kept across runs.
const QLatin1String folderKey("Files/SettingsFolder");

QString settingsFolder()
{
    const QString folder = QSettings().value(folderKey).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

void keepSettingsFolder(const QString &path)
{
    QSettings().setValue(folderKey, QFileInfo(path).absolutePath());
}

// The desktop's own file dialog speaks the desktop's language; when the
// window speaks another, Qt's dialog speaks the window's.
QFileDialog::Options fileDialogOptions()
{
    if (QLocale().language() != QLocale::system().language())
        return QFileDialog::DontUseNativeDialog;
    return QFileDialog::Options();
}

// A name typed without a suffix gets ".json", or Import would not list it.
QString withJsonSuffix(const QString &path)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".json");
}
} // namespace

SettingsTransfer::SettingsTransfer(TAVRIXConfig *window, ReaderSession *session,
                                   FormSettingsStore *form)
    : window(window), session(session), form(form)
{
}

bool SettingsTransfer::exportWithDialog()
{
    const QString serial = session->serialNumber();
    const QString suggested =
        QDir(settingsFolder())
            .filePath((serial.isEmpty() ? QStringLiteral("tavrix-reader") : serial) +
                      QStringLiteral(".json"));
    QFileDialog dialog(window, tr("Export Settings"), suggested, tr("TAVRIX settings (*.json)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOptions(fileDialogOptions());
    // The dialog adds it before it asks about replacing a file; a dialog of
    // the desktop may not.
    dialog.setDefaultSuffix(QStringLiteral("json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = withJsonSuffix(dialog.selectedFiles().constFirst());
    if (path.isEmpty())
        return false;
    keepSettingsFolder(path);
    const QMessageBox::StandardButton keys = QMessageBox::question(
        window, tr("Export Settings"),
        tr("Include the card keys in the file? Anyone who can read the file can use them."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return exportSettings(path, keys == QMessageBox::Yes);
}

void SettingsTransfer::importWithDialog()
{
    const QString path =
        QFileDialog::getOpenFileName(window, tr("Import Settings"), settingsFolder(),
                                     tr("TAVRIX settings (*.json)"), nullptr, fileDialogOptions());
    if (path.isEmpty())
        return;
    keepSettingsFolder(path);
    importSettings(path);
}

bool SettingsTransfer::exportSettings(const QString &path, bool withKeys)
{
    const ReaderTransport transport = session->readerTransport();
    const FileFieldMask fields = readableFields(session->firmwareVersion(), transport);
    // A field the file could not carry would be left out, and every reader
    // cloned from the file would keep its own value: refuse instead.
    const QString refusal = exportRefusal(fields, withKeys);
    if (!refusal.isEmpty()) {
        QMessageBox::warning(window, tr("Export Settings"), refusal);
        return false;
    }
    SettingsDocument document = documentFromStore(*form, fields, withKeys);
    document.serial = session->serialNumber();
    document.firmware = session->firmwareVersionText();
    document.transport = transportText(transport);
    QString error;
    if (!saveSettingsFile(path, document, &error)) {
        QMessageBox::warning(window, tr("Export Settings"), error);
        return false;
    }
    // The file is the reader's by its serial number, but holds what the form
    // holds: edits not written to the reader are said to be in it.
    if (window->isWindowModified())
        window->showStatusWithName(
            tr("Settings exported to %1, with changes not written to the reader")
                .arg(QString(namePlace)),
            QFileInfo(path).fileName(),
            tr("Settings exported, with changes not written to the reader"));
    else
        window->showStatusWithName(tr("Settings exported to %1").arg(QString(namePlace)),
                                   QFileInfo(path).fileName(), tr("Settings exported"));
    return true;
}

QString SettingsTransfer::exportRefusal(FileFieldMask fields, bool withKeys) const
{
    const auto refuse = [this](Setting setting, const QString &why) {
        return tr("Nothing was exported: “%1” cannot be written to a reader.")
                   .arg(form->label(setting)) +
               QStringLiteral("\n\n") + why;
    };
    if (fields & fileFieldBit(FileField::FormatLine)) {
        const QString why = formatLineProblemText(form->text(Setting::FormatLine),
                                                  maxFormatLength(session->firmwareVersion()));
        if (!why.isEmpty())
            return refuse(Setting::FormatLine, why);
    }
    if (!withKeys)
        return QString();
    for (const FileField field :
         {FileField::ClassicKey, FileField::UltralightKey, FileField::PlusKey}) {
        if (!(fields & fileFieldBit(field)))
            continue;
        const Setting setting = fileFieldSetting(field);
        const QString key = form->text(setting);
        bool hex = key.size() == keyDigits(setting);
        for (const QChar c : key)
            hex = hex && QStringLiteral("0123456789ABCDEFabcdef").contains(c);
        if (!hex)
            return refuse(
                setting,
                tr("The key must consist of %1 hexadecimal digits.").arg(keyDigits(setting)));
    }
    return QString();
}

bool SettingsTransfer::importSettings(const QString &path)
{
    SettingsDocument document;
    bool exposed = false;
    QString error;
    const ReaderTransport transport = session->readerTransport();
    const QVersionNumber version = session->firmwareVersion();
    if (!loadSettingsFile(path, &document, &exposed, &error) ||
        !checkDocumentForReader(document, version, transport, nullptr, &error)) {
        QMessageBox::warning(window, tr("Import Settings"), error);
        return false;
    }
    if (exposed)
        QMessageBox::warning(window, tr("Import Settings"),
                             tr("The file holds card keys and other users of this computer can "
                                "read it. Make it readable by you alone (chmod 600 %1).")
                                 .arg(QDir::toNativeSeparators(path)));

    // A value that a Write over this connection would not send stays out of
    // the form, and the user is told which and why: counted as imported, it
    // would look cloned and never reach the reader. Over HID the key type
    // the form ends up with decides which keys are sent.
    const WriteSelection selection =
        selectWrittenFields(document, version, transport, form->flag(Setting::ClassicKeyType));
    QStringList unsent;
    const auto fields = fieldsOf(selection.leftOut);
    for (const FileField field : fields) {
        const Setting setting = fileFieldSetting(field);
        const QString line = tr("%1: %2").arg(
            form->label(setting),
            unsentReasonText(selection.reason(field), transport, selection.classicKeyB));
        if (!unsent.contains(line))
            unsent << line;
    }
    document = sentPart(document, selection);

    const int count = applyDocument(document, version, transport, form);
    window->showStatusWithName(
        tr("Imported %1 settings from %2, skipped %3")
            .arg(QString::number(count), QString(namePlace), QString::number(unsent.size())),
        QFileInfo(path).fileName(),
        tr("Imported %1 settings, skipped %2")
            .arg(QString::number(count), QString::number(unsent.size())));
    if (!unsent.isEmpty())
        QMessageBox::information(
            window, tr("Import Settings"),
            tr("These settings of the file were not put into the form, since a Write to this "
               "reader over this connection would not send them:") +
                QStringLiteral("\n\n• ") + unsent.join(QStringLiteral("\n• ")));
    return true;
}
