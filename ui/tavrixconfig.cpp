#include "ui/tavrixconfig.h"

#include "compat/qtcompat.h"
#include "core/firmwareversion.h"
#include "device/readerlisting.h"
#include "icons/qmaterialicon.h"
#include "ui/eventtext.h"
#include "ui/formstore.h"
#include "ui/lengthcounter.h"
#include "ui/repaintcoalescer.h"
#include "ui/statusfields.h"
#include "ui_tavrixconfig.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QStatusTipEvent>
#include <optional>

TAVRIXConfig::TAVRIXConfig(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TAVRIXConfig), form(new FormSettingsStore(ui)),
      engine(new ReaderSession(form.get(), this)), ownPortProvider(new SystemSerialPortProvider),
      portProvider(ownPortProvider.get())
{
    ui->setupUi(this);
    new RepaintCoalescer(this);

    form->bind();
    ui->keyEdit->setByteCount(keyDigits(Setting::ClassicKey) / 2);
    ui->blockSpin->setEnabled(false);
    ui->ulevEdit->setByteCount(keyDigits(Setting::UltralightKey) / 2);
    ui->keyplusEdit->setByteCount(keyDigits(Setting::PlusKey) / 2);
    formatCounter = new LengthCounter(ui->fmtEdit);
    formatCounter->setMaximum(maxFormatLength(QVersionNumber()));
    limitFieldWidths();
    setUpStatusBar();
    setUpLanguageMenu();

    QMaterialIcon::setIcon(QStringLiteral("logout"), ui->actionExit);
    QMaterialIcon::setIcon(QStringLiteral("save"), ui->actionWrite);
    QMaterialIcon::setIcon(QStringLiteral("sync"), ui->actionRead);
    QMaterialIcon::setIcon(QStringLiteral("system_update"), ui->actionUpgrade);
    QMaterialIcon::setIcon(QStringLiteral("file_download"), ui->actionExport);
    QMaterialIcon::setIcon(QStringLiteral("file_upload"), ui->actionImport);
    // Standard keys; the action texts stay as they are.
    ui->actionRead->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    ui->actionWrite->setShortcut(QKeySequence::Save);
    QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quit.isEmpty())
        quit << QKeySequence(Qt::CTRL | Qt::Key_Q);
    ui->actionExit->setShortcuts(quit);
    // Outside GNOME the platform has no Save As sequence.
    QList<QKeySequence> saveAs = QKeySequence::keyBindings(QKeySequence::SaveAs);
    if (saveAs.isEmpty())
        saveAs << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    ui->actionExport->setShortcuts(saveAs);
    ui->actionImport->setShortcut(QKeySequence::Open);

    // Enabled once the first read has filled the form.
    setControlsEnabled(false);
    updateFileActions();
    connect(ui->menuFile, &QMenu::aboutToShow, this, &TAVRIXConfig::updateFileActions);

    // "[*]" shows while the form holds settings the reader does not have.
    setWindowTitle(tr("TAVRIX Configurator v%1").arg(QStringLiteral(TAVRIX_VERSION)) +
                   QStringLiteral("[*]"));
    watchFormEdits();

    connect(ui->statusBar, &QStatusBar::messageChanged, this, &TAVRIXConfig::restoreOutcome,
            Qt::QueuedConnection);
    connect(engine, &ReaderSession::versionChanged, this, &TAVRIXConfig::showDeviceInfo);
    connect(engine, &ReaderSession::reported, this, &TAVRIXConfig::showOutcome);
    connect(engine, &ReaderSession::sequenceFinished, this, &TAVRIXConfig::sequenceFinished);
    // Over HID the key type decides which of the other keys a Write sends.
    connect(ui->keyBRadio, &QRadioButton::toggled, this, &TAVRIXConfig::applyWriteLimits);

    connect(ui->actionExit, &QAction::triggered, this, [this] {
        if (confirmQuit())
            QtCompat::quitWithoutClosingWindows();
    });
    connect(ui->actionAbout_Qt, &QAction::triggered, this,
            [this] { QMessageBox::aboutQt(this, tr("About Qt")); });
    connect(ui->actionAbout, &QAction::triggered, this, &TAVRIXConfig::about);

    // Every Write first saves the reader's settings here.
    auto *backups = new QAction(tr("Open &Backups Folder"), this);
    backups->setObjectName(QStringLiteral("actionOpenBackupsFolder"));
    backups->setStatusTip(tr("Show the copies of the readers' settings taken before each Write"));
    ui->menuHelp->insertAction(ui->actionAbout, backups);
    ui->menuHelp->insertSeparator(ui->actionAbout);
    connect(backups, &QAction::triggered, this, &TAVRIXConfig::openBackupsFolder);

    // The station takes every reader: this one's session ends first.
    auto *provision = new QAction(tr("&Provision Readers…"), this);
    provision->setObjectName(QStringLiteral("actionProvision"));
    provision->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    provision->setStatusTip(tr("Put one settings file on every reader plugged in"));
    QMaterialIcon::setIcon(QStringLiteral("fact_check"), provision);
    ui->menuFile->insertAction(ui->actionExit, provision);
    ui->menuFile->insertSeparator(ui->actionExit);
    connect(provision, &QAction::triggered, this, [this] {
        if (isWindowModified() &&
            !askToGoOn(tr("The changed settings have not been written to the reader. Close the "
                          "reader anyway?"),
                       tr("&Close Reader")))
            return;
        emit provisionRequested();
    });
}

TAVRIXConfig::~TAVRIXConfig()
{
    // Closes the link while the form it reports into still exists.
    delete engine;
    delete ui;
}

void TAVRIXConfig::setHidAccess(HidAccess *access)
{
    engine->setHidAccess(access);
}

void TAVRIXConfig::setSerialPortProvider(SerialPortProvider *provider)
{
    portProvider = provider;
}

QStringList TAVRIXConfig::enumerateDevices()
{
    listedReaders = readersToChoose(listReaderInterfaces(engine->hidAccessInUse(), portProvider));
    QStringList names;
    for (const ReaderId &id : qAsConst(listedReaders))
        names.append(readerDisplayName(id));
    return names;
}

std::optional<ReaderId> TAVRIXConfig::listedReader(const QString &name) const
{
    return readerShowing(listedReaders, name);
}

bool TAVRIXConfig::connectDevice(const QString &name)
{
    const std::optional<ReaderId> chosen = listedReader(name);
    return chosen && connectReader(*chosen);
}

int TAVRIXConfig::transportKind() const
{
    const std::optional<ReaderTransport> transport = engine->transport();
    if (!transport)
        return -1;
    return *transport == ReaderTransport::Hid ? 0 : 1;
}

bool TAVRIXConfig::connectReader(const ReaderId &id)
{
    if (!engine->open(id))
        return false;
    formSource = FormSource::NotRead;
    showReader();
    on_actionRead_triggered();
    return true;
}

void TAVRIXConfig::on_actionUpgrade_triggered()
{
    // One click would otherwise take the reader away and end the program.
    if (engine->isConnected()) {
        if (!askToGoOn(tr("Put the reader into firmware-upgrade mode? The program will close."),
                       tr("&Upgrade")))
            return;
    }
    if (!engine->startUpgrade()) {
        showStatus(tr("No active connection"), 0);
        return;
    }
    // The reader leaves for its boot loader and answers nothing more; end once
    // the command is on its way.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QtCompat::quitWithoutClosingWindows,
                              Qt::QueuedConnection);
}

void TAVRIXConfig::on_actionRead_triggered()
{
    if (!engine->isConnected())
        return;
    // A Read replaces the form: edits not yet written would be lost.
    if (!confirmRead())
        return;
    beginSequence(Running::Read, tr("Reading settings…"));
    formSource = FormSource::Reading;
    engine->startRead();
}

void TAVRIXConfig::on_actionWrite_triggered()
{
    if (!engine->isConnected())
        return;
    writtenOutcome.clear();
    // Blank or half-read values must never reach the reader.
    const QString refusal = writeRefusal();
    if (!refusal.isEmpty()) {
        showStatus(refusal, 10000);
        return;
    }
    // A refused value (its warning already shown) leaves everything as it
    // was; the backup comes before the first command.
    if (!engine->checkWrite() || !backUpBeforeWrite())
        return;
    if (engine->startWrite())
        beginSequence(Running::Write, tr("Writing settings…"));
}

void TAVRIXConfig::showDeviceInfo()
{
    // The read-back after a Write leaves the form and the status bar alone.
    if (running == Running::Verify)
        return;
    const QString versionText = engine->firmwareVersionText();
    const QVersionNumber version = engine->firmwareVersion();
    const bool writeFlag = engine->writeMode() != 0;

    ui->deviceInfoLabel->setText(tr("Connected to: TAVRIX version ") + versionText);
    showStatus(tr("Connected to TAVRIX v%1").arg(versionText), 0);

    ui->outputFormatSelector->setCurrentWidget(engine->isLegacyFormat() ? ui->legacyOutputWidget
                                                                        : ui->formatEditorWidget);

    form->setReaderVersion(version);

    QStringList interfaces;
    if (hasCapability(version, IF_Switch))
        interfaces << tr("HID") << tr("CDC");
    else if (hasCapability(version, IF_Combo))
        interfaces << tr("Keyboard Enabled") << tr("Keyboard Blocked");
    if (!interfaces.isEmpty()) {
        // A Write also starts with the version query; keep the interface the
        // user chose, or the Interface step would always write the first item.
        const int chosen = ui->ifaceCombo->currentIndex();
        QStringList shown;
        for (int i = 0; i < ui->ifaceCombo->count(); ++i)
            shown << ui->ifaceCombo->itemText(i);
        // Rebuilt only when the list differs: clearing and refilling repaints
        // and re-lays out the form at every Read.
        if (shown != interfaces) {
            ui->ifaceCombo->clear();
            ui->ifaceCombo->addItems(interfaces);
        } else if (!writeFlag) {
            ui->ifaceCombo->setCurrentIndex(0);
        }
        if (writeFlag && chosen >= 0 && chosen < ui->ifaceCombo->count())
            ui->ifaceCombo->setCurrentIndex(chosen);
    }
}

void TAVRIXConfig::showStatus(const QString &text, int timeoutMs)
{
    // An outcome stays until the next one; a message with a time-out (a
    // scanned card) gives way to it again when its time is up.
    if (timeoutMs == 0)
        lastOutcome = text;
    temporaryShown = timeoutMs != 0;
    ui->statusBar->showMessage(text, timeoutMs);
}

void TAVRIXConfig::restoreOutcome(const QString &message)
{
    if (!message.isEmpty() || !temporaryShown)
        return;
    temporaryShown = false;
    if (!lastOutcome.isEmpty())
        ui->statusBar->showMessage(lastOutcome);
}

bool TAVRIXConfig::event(QEvent *event)
{
    // Hovering a menu item without a status tip of its own would clear the
    // status bar, and with it the only explanation of a failed Write.
    if (event->type() == QEvent::StatusTip &&
        static_cast<QStatusTipEvent *>(event)->tip().isEmpty())
        return true;
    return QMainWindow::event(event);
}

void TAVRIXConfig::showOutcome(const EngineEvent &event)
{
    const WindowEventText shown = windowEventText(event);
    switch (event.face()) {
    case EngineEvent::Face::Status: {
        const int timeoutMs = event.statusTimeoutMs();
        // A Write's outcome waits for the read-back that checks it, and
        // "Config read" of that read-back is not an outcome of its own.
        if (timeoutMs == 0 && running == Running::Write)
            writtenOutcome = shown.text;
        else if (running != Running::Verify || timeoutMs != 0)
            showStatus(shown.text, timeoutMs);
        break;
    }
    case EngineEvent::Face::Warning:
        QMessageBox::warning(this, shown.title, shown.text);
        break;
    case EngineEvent::Face::LinkLost:
        showLinkLost(shown.text);
        break;
    }
}

void TAVRIXConfig::showLinkLost(const QString &text)
{
    const bool reading = running == Running::Read || running == Running::Verify;
    running = Running::Nothing;
    sequenceLabel->clear();
    if (fatalShown)
        return;
    fatalShown = true;
    // The program ends; edits that never reached the reader can be kept in
    // a file first. A Read that was running had already been allowed to
    // replace them.
    if (isWindowModified() && !reading)
        offerToSaveEdits(text);
    else
        QMessageBox::critical(this, tr("TAVRIX Config"), text);
    QtCompat::quitWithoutClosingWindows();
}

void TAVRIXConfig::sequenceFinished(ReaderSession::Outcome outcome)
{
    const Running was = running;
    if (was == Running::Verify) {
        finishVerify(outcome);
        return;
    }
    // The Write's own outcome, unless it was the reader's "written": that
    // waits for the read-back.
    if (was == Running::Write && !writtenOutcome.isEmpty() &&
        outcome != ReaderSession::Outcome::WriteDone)
        showStatus(writtenOutcome, 0);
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
    applyWriteLimits();
    // The form now shows what the reader holds.
    if (outcome == ReaderSession::Outcome::ReadDone || outcome == ReaderSession::Outcome::WriteDone)
        keepReaderSettings();
    else
        updateModified();
    // After a failed Save, or a sequence stopped by the reader's data, the
    // tool bar stays off until a Read from the menu succeeds; the status bar
    // and the buttons say what it means.
    if (outcome == ReaderSession::Outcome::WriteFailed) {
        showStatus(tr("%1 — read, then write again").arg(lastOutcome), 0);
        explainToolBar(tr(
            "The reader did not keep the settings. Read them (Tools → Read), then write again."));
    } else if (outcome == ReaderSession::Outcome::Stopped) {
        explainToolBar(tr("The reader's data stopped the last sequence. Read the settings again "
                          "(Tools → Read)."));
    } else {
        explainToolBar(QString());
        setControlsEnabled(true);
    }
}

void TAVRIXConfig::setControlsEnabled(bool enabled)
{
    ui->mainToolBar->setEnabled(enabled);
    controlsEnabled = enabled;
    // Changing a menu action's state costs the menu and the shortcut map a
    // noticeable share of a CDC-AT Write, so the file actions are turned off
    // when their menu opens (and refuse to run from a shortcut meanwhile),
    // and on again at once.
    if (enabled || ui->menuFile->isVisible())
        updateFileActions();
}

void TAVRIXConfig::updateFileActions()
{
    ui->actionExport->setEnabled(controlsEnabled);
    ui->actionImport->setEnabled(controlsEnabled);
}
