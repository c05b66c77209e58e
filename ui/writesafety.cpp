// What keeps a Write from doing harm: it waits for a completed Read, sends
// the form as it was when it started, backs the reader's settings up first
// and reads them back after; a Read asks before it replaces edits, and a
// reader that is lost offers to save the edits it never got.
#include "core/backup.h"
#include "core/fieldvalues.h"
#include "core/firmwareversion.h"
#include "core/settingsfile.h"
#include "ui/formstore.h"
#include "ui/statusfields.h"
#include "ui/tavrixconfig.h"
#include "ui_tavrixconfig.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace
{
void putSetting(const ReaderConfig &from, SettingsStore *to, Setting setting)
{
    switch (settingKind(setting)) {
    case SettingKind::Flag:
        to->setFlag(setting, from.flag(setting));
        break;
    case SettingKind::Number:
        to->setNumber(setting, from.number(setting));
        break;
    case SettingKind::Text:
        to->setText(setting, from.text(setting));
        break;
    }
}
} // namespace

QString TAVRIXConfig::writeRefusal() const
{
    // Short enough for the status bar at the window's own width. While a
    // sequence runs, its label beside the message ("Reading settings…",
    // "Verifying…") says why.
    if (running == Running::Verify || formSource == FormSource::Reading ||
        formSource == FormSource::NotRead)
        return tr("Not written");
    if (formSource == FormSource::ReadIncomplete)
        return tr("Not written: read again first");
    return QString();
}

bool TAVRIXConfig::confirmRead()
{
    // Only edits to settings read whole can be written, and so lost: before
    // the first Read, and after one that did not finish, the form is no
    // reader's; a Read that runs was allowed to replace the edits already.
    if (formSource != FormSource::Read || running == Running::Read || !isWindowModified())
        return true;
    return askToGoOn(tr("The changed settings have not been written to the reader. Read anyway?"),
                     tr("&Read"));
}

void TAVRIXConfig::beginSequence(Running what, const QString &label)
{
    setControlsEnabled(false);
    running = what;
    sequenceLabel->setText(label);
    lockForm(true);
}

void TAVRIXConfig::endSequence()
{
    running = Running::Nothing;
    sequenceLabel->clear();
    lockForm(false);
}

void TAVRIXConfig::lockForm(bool locked)
{
    // Each control keeps its own enabled state underneath: the pages and
    // their controls come back as they were.
    if (locked == !ui->tabWidget->isEnabled())
        return;
    if (locked) {
        QWidget *focus = QApplication::focusWidget();
        focusBeforeLock = focus && ui->tabWidget->isAncestorOf(focus) ? focus : nullptr;
    }
    ui->tabWidget->setEnabled(!locked);
    if (!locked && focusBeforeLock && focusBeforeLock->isEnabled() &&
        focusBeforeLock->isVisible() && isActiveWindow())
        focusBeforeLock->setFocus(Qt::OtherFocusReason);
    if (!locked)
        focusBeforeLock = nullptr;
}

bool TAVRIXConfig::backUpBeforeWrite()
{
    const QVersionNumber version = engine->firmwareVersion();
    const ReaderTransport transport = engine->readerTransport();
    const FileFieldMask readable = readableFields(version, transport);
    const ReaderConfigStore last(&readerSettings);
    SettingsDocument backup = documentFromStore(last, readable, true);
    QString serial = engine->serialNumber();
    if (serial.isEmpty())
        serial = engine->reportedSerialNumber();
    backup.serial = serial;
    backup.firmware = engine->firmwareVersionText();
    backup.transport = transportText(transport);
    QString error;
    const FileFieldMask lost = unheldFields(backup, readable);
    if (lost) {
        // Such a value is what the user may be writing over: the Write goes
        // on only when asked to, with the rest backed up.
        QStringList labels;
        for (const FileField field : fieldsOf(lost))
            labels << form->label(fileFieldSetting(field));
        if (!askToGoOn(tr("The backup cannot hold the reader's %1, which no settings file can "
                          "store. Write anyway, backing up the rest?")
                           .arg(labels.join(QStringLiteral(", "))),
                       tr("&Write")))
            return false;
    }
    if (saveBackup(backup, serial, QDateTime::currentDateTimeUtc(), &lastBackup, &error))
        return true;
    lastBackup.clear();
    QMessageBox::warning(this, tr("TAVRIX Config"),
                         tr("Nothing was written: the reader's settings could not be backed up "
                            "first.") +
                             QStringLiteral("\n\n") + error);
    return false;
}

void TAVRIXConfig::startVerify()
{
    running = Running::Verify;
    sequenceLabel->setText(tr("Verifying…"));
    readBack = ReaderConfig();
    if (!engine->startRead(&readBackStore))
        finishVerify(ReaderSession::Outcome::Stopped);
}

void TAVRIXConfig::finishVerify(ReaderSession::Outcome outcome)
{
    endSequence();
    applyWriteLimits();
    const ReaderConfig &sent = engine->writeValues();
    if (outcome != ReaderSession::Outcome::ReadDone) {
        // Written, as far as the reader said; what it kept is not known.
        updateModified();
        showStatus(tr("Written, not verified"), 0);
        explainToolBar(tr("The settings could not be read back after the Write. Read them "
                          "again (Tools → Read)."));
        return;
    }
    // The settings the Write sent and the reader reports.
    const QVersionNumber version = engine->firmwareVersion();
    const ReaderTransport transport = engine->readerTransport();
    const SettingMask sentMask =
        sentSettings(version, transport, sent.flag(Setting::ClassicKeyType));
    FileFieldMask compared = 0;
    for (const FileField field :
         fieldsOf(readableFields(version, transport) & writableFields(version, transport))) {
        if (sentMask & settingBit(fileFieldSetting(field)))
            compared |= fileFieldBit(field);
    }
    const QList<FieldMismatch> mismatches = settingsMismatches(sent, readBack, compared);

    // The form keeps what was sent, the reference what the reader reports:
    // a value the reader did not keep stays marked as not written.
    ReaderConfig reader = formSettings();
    ReaderConfigStore readerStore(&reader);
    for (const FileField field : fieldsOf(compared))
        putSetting(readBack, &readerStore, fileFieldSetting(field));
    QStringList labels;
    QStringList lines;
    for (const FieldMismatch &mismatch : mismatches) {
        const Setting setting = fileFieldSetting(mismatch.field);
        putSetting(sent, form.get(), setting);
        const QString label = form->label(setting);
        if (labels.contains(label))
            continue;
        labels << label;
        const auto shown = [](const QJsonValue &value) {
            if (value.isUndefined())
                return tr("nothing");
            if (value.isBool())
                return value.toBool() ? tr("on") : tr("off");
            return valueText(value);
        };
        if (isKeyField(mismatch.field))
            lines << tr("%1: the reader reports another key than the one sent").arg(label);
        else
            lines << tr("%1: sent %2, the reader reports %3")
                         .arg(label, shown(mismatch.sent), shown(mismatch.reported));
    }
    readerSettings = reader;
    updateModified();
    explainToolBar(QString());
    setControlsEnabled(true);
    if (mismatches.isEmpty()) {
        showStatus(writtenOutcome, 0);
        return;
    }
    // Short, for the status bar; the box says what was sent and what is there.
    showStatus(tr("Not kept by the reader: %1").arg(labels.join(QStringLiteral(", "))), 0);
    QMessageBox::warning(this, tr("TAVRIX Config"),
                         tr("The reader was written, but reading it back shows that it did not "
                            "keep these settings:") +
                             QStringLiteral("\n\n• ") + lines.join(QStringLiteral("\n• ")));
}

void TAVRIXConfig::explainToolBar(const QString &reason)
{
    const auto actions = ui->mainToolBar->actions();
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        if (reason.isEmpty()) {
            if (ownToolTips.contains(action))
                action->setToolTip(ownToolTips.take(action));
            continue;
        }
        if (!ownToolTips.contains(action))
            ownToolTips.insert(action, action->toolTip());
        action->setToolTip(ownToolTips.value(action) + QStringLiteral("\n") + reason);
    }
}

void TAVRIXConfig::offerToSaveEdits(const QString &text)
{
    for (;;) {
        QMessageBox box(QMessageBox::Critical, tr("TAVRIX Config"), text, QMessageBox::NoButton,
                        this);
        box.setInformativeText(
            tr("The changed settings have not been written to the reader. Save them to a "
               "settings file to keep them."));
        QPushButton *ok = box.addButton(QMessageBox::Ok);
        QPushButton *save = box.addButton(tr("&Save Settings…"), QMessageBox::ActionRole);
        box.setDefaultButton(save);
        box.setEscapeButton(ok);
        box.exec();
        if (box.clickedButton() != save || exportWithDialog())
            return;
    }
}

void TAVRIXConfig::openBackupsFolder()
{
    const QString folder = backupDirectory();
    QString error;
    if (!makeBackupDirectory(&error)) {
        showStatus(error, 0);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        showStatus(tr("No file manager could open %1").arg(QDir::toNativeSeparators(folder)), 0);
}
