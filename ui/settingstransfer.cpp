// Settings files in the window (Export, Import) and the mark for settings
// that the form holds but the reader does not.
#include "protocol/settingsfile.h"
#include "protocol/settingsstore.h"
#include "ui/formstore.h"
#include "ui/tavrixconfig.h"
#include "ui_tavrixconfig.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace
{
ReaderTransport readerTransport(int transport)
{
    return transport == CdcAt ? ReaderTransport::CdcAt : ReaderTransport::Hid;
}
} // namespace

void TAVRIXConfig::on_actionExport_triggered()
{
    if (!controlsEnabled)
        return;
    const QString serial = engine->serialNumber();
    const QString suggested = QDir::home().filePath(
        (serial.isEmpty() ? QStringLiteral("tavrix-reader") : serial) + QStringLiteral(".json"));
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Settings"), suggested,
                                                      tr("TAVRIX settings (*.json)"));
    if (path.isEmpty())
        return;
    const QMessageBox::StandardButton keys = QMessageBox::question(
        this, tr("Export Settings"),
        tr("Include the card keys in the file? Anyone who can read the file can use them."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    exportSettings(path, keys == QMessageBox::Yes);
}

void TAVRIXConfig::on_actionImport_triggered()
{
    if (!controlsEnabled)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Import Settings"), QDir::homePath(),
                                                      tr("TAVRIX settings (*.json)"));
    if (!path.isEmpty())
        importSettings(path);
}

bool TAVRIXConfig::exportSettings(const QString &path, bool withKeys)
{
    const ReaderTransport transport = readerTransport(engine->transportKind());
    SettingsDocument document =
        documentFromStore(*form, readableFields(engine->firmwareVersion(), transport), withKeys);
    document.serial = engine->serialNumber();
    document.firmware = engine->firmwareVersionText();
    document.transport =
        transport == ReaderTransport::Hid ? QStringLiteral("hid") : QStringLiteral("cdc-at");
    QString error;
    if (!saveSettingsFile(path, document, &error)) {
        QMessageBox::warning(this, tr("Export Settings"), error);
        return false;
    }
    showStatus(
        tr("Settings exported to %1").arg(QDir::toNativeSeparators(QFileInfo(path).fileName())), 0);
    return true;
}

bool TAVRIXConfig::importSettings(const QString &path)
{
    SettingsDocument document;
    bool exposed = false;
    QString error;
    QStringList skipped;
    const ReaderTransport transport = readerTransport(engine->transportKind());
    if (!loadSettingsFile(path, &document, &exposed, &error) ||
        !checkDocumentForReader(document, engine->firmwareVersion(), transport, &skipped, &error)) {
        QMessageBox::warning(this, tr("Import Settings"), error);
        return false;
    }
    if (exposed)
        QMessageBox::warning(this, tr("Import Settings"),
                             tr("The file holds card keys and other users of this computer can "
                                "read it. Make it readable by you alone (chmod 600 %1).")
                                 .arg(QDir::toNativeSeparators(path)));
    const int count = applyDocument(document, engine->firmwareVersion(), transport, form.get());
    const QString name = QFileInfo(path).fileName();
    showStatus(
        tr("Imported %1 settings from %2, skipped %3").arg(count).arg(name).arg(skipped.size()), 0);
    if (!skipped.isEmpty())
        QMessageBox::information(
            this, tr("Import Settings"),
            tr("The connected reader does not have these settings; they were skipped: %1")
                .arg(skipped.join(QStringLiteral(", "))));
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
    if (sequenceRunning)
        return;
    const SettingMask all = (SettingMask(1) << settingCount) - 1;
    setWindowModified(!formSettings().sameSettings(readerSettings, all));
}

bool TAVRIXConfig::confirmQuit()
{
    if (!isWindowModified())
        return true;
    QMessageBox box(QMessageBox::Question, tr("TAVRIX Config"),
                    tr("The changed settings have not been written to the reader. Quit anyway?"),
                    QMessageBox::NoButton, this);
    QPushButton *quit = box.addButton(tr("Quit"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == quit;
}

void TAVRIXConfig::closeEvent(QCloseEvent *event)
{
    if (confirmQuit())
        event->accept();
    else
        event->ignore();
}
