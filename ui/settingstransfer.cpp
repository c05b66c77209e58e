// Settings files in the window (Export, Import) and the mark for settings
// that the form holds but the reader does not.
#include "core/fieldvalues.h"
#include "core/firmwareversion.h"
#include "core/settingsfile.h"
#include "core/settingsstore.h"
#include "core/writerule.h"
#include "ui/formstore.h"
#include "ui/lengthcounter.h"
#include "ui/statusfields.h"
#include "ui/tavrixconfig.h"
#include "ui_tavrixconfig.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace
{
// The folder of the last settings file exported or imported, kept across runs.
constexpr QLatin1String folderKey("Files/SettingsFolder");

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

void TAVRIXConfig::on_actionExport_triggered()
{
    if (!controlsEnabled)
        return;
    exportWithDialog();
}

bool TAVRIXConfig::exportWithDialog()
{
    const QString serial = engine->serialNumber();
    const QString suggested =
        QDir(settingsFolder())
            .filePath((serial.isEmpty() ? QStringLiteral("tavrix-reader") : serial) +
                      QStringLiteral(".json"));
    QFileDialog dialog(this, tr("Export Settings"), suggested, tr("TAVRIX settings (*.json)"));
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
        this, tr("Export Settings"),
        tr("Include the card keys in the file? Anyone who can read the file can use them."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return exportSettings(path, keys == QMessageBox::Yes);
}

void TAVRIXConfig::on_actionImport_triggered()
{
    if (!controlsEnabled)
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Import Settings"), settingsFolder(),
                                     tr("TAVRIX settings (*.json)"), nullptr, fileDialogOptions());
    if (path.isEmpty())
        return;
    keepSettingsFolder(path);
    importSettings(path);
}

bool TAVRIXConfig::exportSettings(const QString &path, bool withKeys)
{
    const ReaderTransport transport = engine->readerTransport();
    const FileFieldMask fields = readableFields(engine->firmwareVersion(), transport);
    // A field the file could not carry would be left out, and every reader
    // cloned from the file would keep its own value: refuse instead.
    const QString refusal = exportRefusal(fields, withKeys);
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, tr("Export Settings"), refusal);
        return false;
    }
    SettingsDocument document = documentFromStore(*form, fields, withKeys);
    document.serial = engine->serialNumber();
    document.firmware = engine->firmwareVersionText();
    document.transport = transportText(transport);
    QString error;
    if (!saveSettingsFile(path, document, &error)) {
        QMessageBox::warning(this, tr("Export Settings"), error);
        return false;
    }
    showStatusWithName(tr("Settings exported to %1").arg(QString(namePlace)),
                       QFileInfo(path).fileName(), tr("Settings exported"));
    return true;
}

QString TAVRIXConfig::exportRefusal(FileFieldMask fields, bool withKeys) const
{
    const auto refuse = [this](Setting setting, const QString &why) {
        return tr("Nothing was exported: “%1” cannot be written to a reader.")
                   .arg(form->label(setting)) +
               QStringLiteral("\n\n") + why;
    };
    if (fields & fileFieldBit(FileField::FormatLine)) {
        const QString why = formatLineProblemText(form->text(Setting::FormatLine),
                                                  maxFormatLength(engine->firmwareVersion()));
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

bool TAVRIXConfig::importSettings(const QString &path)
{
    SettingsDocument document;
    bool exposed = false;
    QString error;
    const ReaderTransport transport = engine->readerTransport();
    const QVersionNumber version = engine->firmwareVersion();
    if (!loadSettingsFile(path, &document, &exposed, &error) ||
        !checkDocumentForReader(document, version, transport, nullptr, &error)) {
        QMessageBox::warning(this, tr("Import Settings"), error);
        return false;
    }
    if (exposed)
        QMessageBox::warning(this, tr("Import Settings"),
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
    for (const FileField field : fieldsOf(selection.leftOut)) {
        const Setting setting = fileFieldSetting(field);
        const QString line = tr("%1: %2").arg(
            form->label(setting),
            unsentReasonText(selection.reason(field), transport, selection.classicKeyB));
        if (!unsent.contains(line))
            unsent << line;
    }
    document = sentPart(document, selection);

    const int count = applyDocument(document, version, transport, form.get());
    showStatusWithName(
        tr("Imported %1 settings from %2, skipped %3")
            .arg(QString::number(count), QString(namePlace), QString::number(unsent.size())),
        QFileInfo(path).fileName(),
        tr("Imported %1 settings, skipped %2")
            .arg(QString::number(count), QString::number(unsent.size())));
    if (!unsent.isEmpty())
        QMessageBox::information(
            this, tr("Import Settings"),
            tr("These settings of the file were not put into the form, since a Write to this "
               "reader over this connection would not send them:") +
                QStringLiteral("\n\n• ") + unsent.join(QStringLiteral("\n• ")));
    return true;
}

ReaderConfig TAVRIXConfig::formSettings() const
{
    return configFromStore(*form);
}

void TAVRIXConfig::watchFormEdits()
{
    const auto buttons = ui->centralWidget->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons)
        connect(button, &QAbstractButton::toggled, this, &TAVRIXConfig::updateModified);
    const auto spins = ui->centralWidget->findChildren<QSpinBox *>();
    for (QSpinBox *spin : spins)
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &TAVRIXConfig::updateModified);
    const auto combos = ui->centralWidget->findChildren<QComboBox *>();
    for (QComboBox *combo : combos)
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &TAVRIXConfig::updateModified);
    const auto edits = ui->centralWidget->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        // A spin box's own line edit is watched through the spin box.
        if (qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
            continue;
        connect(edit, &QLineEdit::textChanged, this, &TAVRIXConfig::updateModified);
    }
}

void TAVRIXConfig::keepReaderSettings()
{
    readerSettings = formSettings();
    setWindowModified(false);
}

void TAVRIXConfig::updateModified()
{
    // The replies of a running sequence are not edits; its end decides.
    if (running != Running::Nothing)
        return;
    const SettingMask all = (SettingMask(1) << settingCount) - 1;
    setWindowModified(!formSettings().sameSettings(readerSettings, all));
}

bool TAVRIXConfig::confirmQuit()
{
    if (!isWindowModified())
        return true;
    return askToGoOn(tr("The changed settings have not been written to the reader. Quit anyway?"),
                     tr("&Quit"));
}

bool TAVRIXConfig::askToGoOn(const QString &question, const QString &goOn)
{
    QMessageBox box(QMessageBox::Question, tr("TAVRIX Config"), question, QMessageBox::NoButton,
                    this);
    QPushButton *accept = box.addButton(goOn, QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == accept;
}

void TAVRIXConfig::closeEvent(QCloseEvent *event)
{
    if (confirmQuit())
        event->accept();
    else
        event->ignore();
}
