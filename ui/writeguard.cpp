#include "ui/writeguard.h"

#include "compat/qtcompat.h"
#include "core/backup.h"
#include "core/fieldvalues.h"
#include "core/firmwareversion.h"
#include "core/settingsfile.h"
#include "ui/formstore.h"
#include "ui/questionbox.h"
#include "ui/settingstransfer.h"
#include "ui/statusfields.h"
#include "ui/tavrixconfig.h"
#include "ui/uilog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

namespace
{
const QString keptBackupsKey = QStringLiteral("Backups/Keep");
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

int keptBackups()
{
    bool ok = false;
    const int count = QSettings().value(keptBackupsKey, defaultKeptBackups).toInt(&ok);
    return ok && count >= 1 ? count : defaultKeptBackups;
}

void setKeptBackups(int count)
{
    QSettings().setValue(keptBackupsKey, count);
}

WriteGuard::WriteGuard(TAVRIXConfig *window, ReaderSession *session, FormSettingsStore *form,
                       QWidget *pages, SequenceLabel *sequenceLabel, SettingsTransfer *transfer)
    : window(window), session(session), form(form), pages(pages), sequenceLabel(sequenceLabel),
      transfer(transfer)
{
    watchFormEdits();
    connect(session, &ReaderSession::sequenceFinished, this, &WriteGuard::finishSequence);
    connect(session, &ReaderSession::writeCommandAcknowledged, this, &WriteGuard::noteAcknowledged);
}

void WriteGuard::readerOpened()
{
    formSource = FormSource::NotRead;
}

void WriteGuard::readSettings()
{
    if (!session->isConnected())
        return;
    // A Read replaces the form: edits not yet written would be lost.
    if (!confirmRead())
        return;
    beginSequence(Running::Read, tr("Reading settings…"));
    formSource = FormSource::Reading;
    // Fails only without a reader, checked above.
    (void)session->startRead();
}

void WriteGuard::writeSettings()
{
    if (!session->isConnected())
        return;
    writtenOutcome.clear();
    // Blank or half-read values must never reach the reader.
    const QString refusal = writeRefusal();
    if (!refusal.isEmpty()) {
        window->showStatus(refusal, 10000);
        return;
    }
    // A refused value (its warning already shown) leaves everything as it
    // was; the backup comes before the first command.
    if (!session->checkWrite() || !backUpBeforeWrite())
        return;
    acknowledged = 0;
    if (session->startWrite())
        beginSequence(Running::Write, tr("Writing settings…"));
}

void WriteGuard::noteAcknowledged(SettingMask settings)
{
    if (runningNow == Running::Write)
        acknowledged |= settings;
}

bool WriteGuard::passesStatus(const QString &text, int timeoutMs)
{
    if (timeoutMs == 0 && runningNow == Running::Write) {
        writtenOutcome = text;
        return false;
    }
    return runningNow != Running::Verify || timeoutMs != 0;
}

void WriteGuard::showLinkLost(const QString &text)
{
    const Running was = runningNow;
    runningNow = Running::Nothing;
    sequenceLabel->clear();
    if (fatalShown)
        return;
    fatalShown = true;
    // The program ends; edits that never reached the reader can be kept in
    // a file first. A Read that was running had already been allowed to
    // replace them. A Write whose commands the reader acknowledged in part
    // may have changed some of its settings and not others: the backup holds
    // what it had before.
    if (was == Running::Write && acknowledged != 0)
        offerToSaveEdits(text,
                         tr("The reader may be partly written: it acknowledged settings before the "
                            "Write broke off. Its settings from before the Write are in the "
                            "backup %1.\n\nSave the form's settings to a settings file to keep "
                            "them.")
                             .arg(QDir::toNativeSeparators(lastBackup)));
    else if (window->isWindowModified() && was != Running::Read && was != Running::Verify)
        offerToSaveEdits(text, tr("The changed settings have not been written to the reader. "
                                  "Save them to a settings file to keep them."));
    else
        QMessageBox::critical(window, tr("TAVRIX Config"), text);
    QtCompat::quitWithoutClosingWindows();
}

void WriteGuard::finishSequence(ReaderSession::Outcome outcome)
{
    const Running was = runningNow;
    if (was == Running::Verify) {
        finishVerify(outcome);
        return;
    }
    // The Write's own outcome, unless it was the reader's "written": that
    // waits for the read-back.
    if (was == Running::Write && !writtenOutcome.isEmpty() &&
        outcome != ReaderSession::Outcome::WriteDone)
        window->showStatus(writtenOutcome, 0);
    if (was == Running::Read)
        formSource = outcome == ReaderSession::Outcome::ReadDone ? FormSource::Read
                                                                 : FormSource::ReadIncomplete;
    // The reader said it saved the settings: they are read back and compared
    // with what was sent before the Write counts as done.
    if (was == Running::Write && outcome == ReaderSession::Outcome::WriteDone) {
        startVerify();
        return;
    }
    endSequence();
    window->applyWriteLimits();
    // The form now shows what the reader holds.
    if (outcome == ReaderSession::Outcome::ReadDone || outcome == ReaderSession::Outcome::WriteDone)
        keepReaderSettings();
    else
        updateModified();
    // After a failed Save, or a sequence stopped by the reader's data, the
    // tool bar stays off until a Read from the menu succeeds; the status bar
    // and the buttons say what it means.
    if (outcome == ReaderSession::Outcome::WriteFailed) {
        window->showStatus(tr("%1 — read, then write again").arg(window->currentOutcome()), 0);
        window->explainToolBar(tr(
            "The reader did not keep the settings. Read them (Tools → Read), then write again."));
    } else if (outcome == ReaderSession::Outcome::Stopped) {
        window->explainToolBar(tr("The reader's data stopped the last sequence. Read the settings "
                                  "again (Tools → Read)."));
    } else {
        window->explainToolBar(QString());
        window->setControlsEnabled(true);
    }
}

QString WriteGuard::writeRefusal() const
{
    // Short enough for the status bar at the window's own width. While a
    // sequence runs, its label beside the message ("Reading settings…",
    // "Verifying…") says why.
    if (runningNow == Running::Verify || formSource == FormSource::Reading ||
        formSource == FormSource::NotRead)
        return tr("Not written");
    if (formSource == FormSource::ReadIncomplete)
        return tr("Not written: read again first");
    return QString();
}

bool WriteGuard::confirmRead()
{
    // Only edits to settings read whole can be written, and so lost: before
    // the first Read, and after one that did not finish, the form is no
    // reader's; a Read that runs was allowed to replace the edits already.
    if (formSource != FormSource::Read || runningNow == Running::Read ||
        !window->isWindowModified())
        return true;
    return askToGoOn(window,
                     tr("The changed settings have not been written to the reader. Read anyway?"),
                     tr("&Read"));
}

void WriteGuard::beginSequence(Running what, const QString &label)
{
    window->setControlsEnabled(false);
    runningNow = what;
    qCDebug(lcUi).noquote() << "window:"
                            << (what == Running::Read    ? "read"
                                : what == Running::Write ? "write"
                                                         : "read-back")
                            << "begins";
    sequenceLabel->setText(label);
    lockForm(true);
}

void WriteGuard::endSequence()
{
    qCDebug(lcUi) << "window: the sequence has ended";
    runningNow = Running::Nothing;
    sequenceLabel->clear();
    lockForm(false);
}

void WriteGuard::lockForm(bool locked)
{
    // Each control keeps its own enabled state underneath: the pages and
    // their controls come back as they were.
    if (locked == !pages->isEnabled())
        return;
    if (locked) {
        QWidget *focus = QApplication::focusWidget();
        focusBeforeLock = focus && pages->isAncestorOf(focus) ? focus : nullptr;
    }
    pages->setEnabled(!locked);
    if (!locked && focusBeforeLock && focusBeforeLock->isEnabled() &&
        focusBeforeLock->isVisible() && window->isActiveWindow())
        focusBeforeLock->setFocus(Qt::OtherFocusReason);
    if (!locked)
        focusBeforeLock = nullptr;
}

bool WriteGuard::backUpBeforeWrite()
{
    const QVersionNumber version = session->firmwareVersion();
    const ReaderTransport transport = session->readerTransport();
    const FileFieldMask readable = readableFields(version, transport);
    const ReaderConfigStore last(&readerSettings);
    SettingsDocument backup = documentFromStore(last, readable, true);
    QString serial = session->serialNumber();
    if (serial.isEmpty())
        serial = session->reportedSerialNumber();
    backup.serial = serial;
    backup.firmware = session->firmwareVersionText();
    backup.transport = transportText(transport);
    QString error;
    const FileFieldMask lost = unheldFields(backup, readable);
    if (lost) {
        // Such a value is what the user may be writing over: the Write goes
        // on only when asked to, with the rest backed up.
        QStringList labels;
        const auto fields = fieldsOf(lost);
        for (const FileField field : fields)
            labels << form->label(fileFieldSetting(field));
        if (!askToGoOn(window,
                       tr("The backup cannot hold the reader's %1, which no settings file can "
                          "store. Write anyway, backing up the rest?")
                           .arg(labels.join(QStringLiteral(", "))),
                       tr("&Write")))
            return false;
    }
    if (saveBackup(backup, serial, session->place(), QDateTime::currentDateTimeUtc(), &lastBackup,
                   &error)) {
        // The reader's oldest backups go; the one of this Write stays.
        pruneBackups(lastBackup, keptBackups());
        return true;
    }
    lastBackup.clear();
    QMessageBox::warning(window, tr("TAVRIX Config"),
                         tr("Nothing was written: the reader's settings could not be backed up "
                            "first.") +
                             QStringLiteral("\n\n") + error);
    return false;
}

void WriteGuard::startVerify()
{
    runningNow = Running::Verify;
    sequenceLabel->setText(tr("Verifying…"));
    readBack = ReaderConfig();
    if (!session->startRead(&readBackStore))
        finishVerify(ReaderSession::Outcome::Stopped);
}

void WriteGuard::finishVerify(ReaderSession::Outcome outcome)
{
    endSequence();
    window->applyWriteLimits();
    const ReaderConfig &sent = session->writeValues();
    if (outcome != ReaderSession::Outcome::ReadDone) {
        // Written, as far as the reader said; what it kept is not known.
        updateModified();
        window->showStatus(tr("Written, not verified"), 0);
        window->explainToolBar(tr("The settings could not be read back after the Write. Read them "
                                  "again (Tools → Read)."));
        return;
    }
    // The settings the Write sent and the reader reports.
    const QVersionNumber version = session->firmwareVersion();
    const ReaderTransport transport = session->readerTransport();
    const SettingMask sentMask =
        sentSettings(version, transport, sent.flag(Setting::ClassicKeyType));
    FileFieldMask compared = 0;
    const auto checked =
        fieldsOf(readableFields(version, transport) & writableFields(version, transport));
    for (const FileField field : checked) {
        if (sentMask & settingBit(fileFieldSetting(field)))
            compared |= fileFieldBit(field);
    }
    const QList<FieldMismatch> mismatches = settingsMismatches(sent, readBack, compared);

    // The form keeps what was sent, the reference what the reader reports:
    // a value the reader did not keep stays marked as not written.
    ReaderConfig reader = formSettings();
    ReaderConfigStore readerStore(&reader);
    const auto fields = fieldsOf(compared);
    for (const FileField field : fields)
        putSetting(readBack, &readerStore, fileFieldSetting(field));
    QStringList labels;
    QStringList lines;
    for (const FieldMismatch &mismatch : mismatches) {
        const Setting setting = fileFieldSetting(mismatch.field);
        putSetting(sent, form, setting);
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
    window->explainToolBar(QString());
    window->setControlsEnabled(true);
    if (mismatches.isEmpty()) {
        window->showStatus(writtenOutcome, 0);
        return;
    }
    // Short, for the status bar; the box says what was sent and what is there.
    window->showStatus(tr("Not kept by the reader: %1").arg(labels.join(QStringLiteral(", "))), 0);
    QMessageBox::warning(window, tr("TAVRIX Config"),
                         tr("The reader was written, but reading it back shows that it did not "
                            "keep these settings:") +
                             QStringLiteral("\n\n• ") + lines.join(QStringLiteral("\n• ")));
}

void WriteGuard::offerToSaveEdits(const QString &text, const QString &informative)
{
    for (;;) {
        QMessageBox box(QMessageBox::Critical, tr("TAVRIX Config"), text, QMessageBox::NoButton,
                        window);
        box.setInformativeText(informative);
        QPushButton *ok = box.addButton(QMessageBox::Ok);
        QPushButton *save = box.addButton(tr("&Save Settings…"), QMessageBox::ActionRole);
        box.setDefaultButton(save);
        box.setEscapeButton(ok);
        box.exec();
        if (box.clickedButton() != save || transfer->exportWithDialog())
            return;
    }
}

ReaderConfig WriteGuard::formSettings() const
{
    return configFromStore(*form);
}

void WriteGuard::watchFormEdits()
{
    const auto buttons = pages->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons)
        connect(button, &QAbstractButton::toggled, this, &WriteGuard::updateModified);
    const auto spins = pages->findChildren<QSpinBox *>();
    for (QSpinBox *spin : spins)
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &WriteGuard::updateModified);
    const auto combos = pages->findChildren<QComboBox *>();
    for (QComboBox *combo : combos)
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &WriteGuard::updateModified);
    const auto edits = pages->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        // A spin box's own line edit is watched through the spin box.
        if (qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
            continue;
        connect(edit, &QLineEdit::textChanged, this, &WriteGuard::updateModified);
    }
}

void WriteGuard::keepReaderSettings()
{
    readerSettings = formSettings();
    window->setWindowModified(false);
}

void WriteGuard::updateModified()
{
    // The replies of a running sequence are not edits; its end decides.
    if (runningNow != Running::Nothing)
        return;
    const SettingMask all = (SettingMask(1) << settingCount) - 1;
    window->setWindowModified(!formSettings().sameSettings(readerSettings, all));
}
