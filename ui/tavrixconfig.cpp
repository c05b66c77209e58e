#include "ui/tavrixconfig.h"

#include "compat/qtcompat.h"
#include "core/backup.h"
#include "core/firmwareversion.h"
#include "device/readerlisting.h"
#include "icons/qmaterialicon.h"
#include "ui/about.h"
#include "ui/eventtext.h"
#include "ui/formstore.h"
#include "ui/languagemenu.h"
#include "ui/lengthcounter.h"
#include "ui/questionbox.h"
#include "ui/repaintcoalescer.h"
#include "ui/settingstransfer.h"
#include "ui/statusfields.h"
#include "ui/writeguard.h"
#include "ui_tavrixconfig.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QUrl>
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
    // Card keys are masked, as passwords are, until shown.
    for (QHexLineEdit *key : {ui->keyEdit, ui->ulevEdit, ui->keyplusEdit})
        key->addShowToggle();
    formatCounter = new LengthCounter(ui->fmtEdit);
    formatCounter->setMaximum(maxFormatLength(QVersionNumber()));
    limitFieldWidths();
    setUpStatusBar();
    new LanguageMenu(this, ui->actionEnglish, ui->actionRussian);
    transfer = std::make_unique<SettingsTransfer>(this, engine, form.get());
    guard = std::make_unique<WriteGuard>(this, engine, form.get(), ui->tabWidget, sequenceLabel,
                                         transfer.get());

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
    connect(ui->menuFile, &QMenu::aboutToHide, this, &TAVRIXConfig::armFileShortcuts);

    // "[*]" shows while the form holds settings the reader does not have.
    setWindowTitle(tr("TAVRIX Configurator v%1").arg(QStringLiteral(TAVRIX_VERSION)) +
                   QStringLiteral("[*]"));

    connect(ui->statusBar, &QStatusBar::messageChanged, this, &TAVRIXConfig::restoreOutcome,
            Qt::QueuedConnection);
    connect(engine, &ReaderSession::versionChanged, this, &TAVRIXConfig::showDeviceInfo);
    connect(engine, &ReaderSession::reported, this, &TAVRIXConfig::showOutcome);
    // Over HID the key type decides which of the other keys a Write sends.
    connect(ui->keyBRadio, &QRadioButton::toggled, this, &TAVRIXConfig::applyWriteLimits);

    connect(ui->actionRead, &QAction::triggered, guard.get(), &WriteGuard::readSettings);
    connect(ui->actionWrite, &QAction::triggered, guard.get(), &WriteGuard::writeSettings);
    connect(ui->actionUpgrade, &QAction::triggered, this, &TAVRIXConfig::upgradeFirmware);
    connect(ui->actionExport, &QAction::triggered, this, &TAVRIXConfig::exportToFile);
    connect(ui->actionImport, &QAction::triggered, this, &TAVRIXConfig::importFromFile);
    connect(ui->actionExit, &QAction::triggered, this, [this] {
        if (confirmQuit())
            QtCompat::quitWithoutClosingWindows();
    });
    connect(ui->actionAbout_Qt, &QAction::triggered, this,
            [this] { QMessageBox::aboutQt(this, tr("About Qt")); });
    connect(ui->actionAbout, &QAction::triggered, this, &TAVRIXConfig::showAbout);

    // Every Write first saves the reader's settings here.
    auto *backups = new QAction(tr("Open &Backups Folder"), this);
    backups->setObjectName(QStringLiteral("actionOpenBackupsFolder"));
    backups->setStatusTip(tr("Show the copies of the readers' settings taken before each Write"));
    ui->menuHelp->insertAction(ui->actionAbout, backups);
    QAction *const aboutSeparator = ui->menuHelp->insertSeparator(ui->actionAbout);
    connect(backups, &QAction::triggered, this, &TAVRIXConfig::openBackupsFolder);
    // Each reader's oldest backups go once it has more.
    auto *keep = new QAction(tr("Backups to &Keep…"), this);
    keep->setObjectName(QStringLiteral("actionKeepBackups"));
    keep->setStatusTip(tr("Choose how many backups of each reader are kept"));
    ui->menuHelp->insertAction(aboutSeparator, keep);
    connect(keep, &QAction::triggered, this, &TAVRIXConfig::chooseKeptBackups);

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
            !askToGoOn(this,
                       tr("The changed settings have not been written to the reader. Close the "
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

bool TAVRIXConfig::exportSettings(const QString &path, bool withKeys)
{
    return transfer->exportSettings(path, withKeys);
}

bool TAVRIXConfig::importSettings(const QString &path)
{
    return transfer->importSettings(path);
}

QString TAVRIXConfig::lastBackupPath() const
{
    return guard->lastBackupPath();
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
    armFileShortcuts();
    guard->readerOpened();
    showReader();
    guard->readSettings();
    return true;
}

void TAVRIXConfig::upgradeFirmware()
{
    // One click would otherwise take the reader away and end the program.
    if (engine->isConnected()) {
        if (!askToGoOn(this,
                       tr("Put the reader into firmware-upgrade mode? The program will close."),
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

void TAVRIXConfig::exportToFile()
{
    if (!controlsEnabled) {
        showStatus(fileActionRefusal(false), 10000);
        return;
    }
    transfer->exportWithDialog();
}

void TAVRIXConfig::importFromFile()
{
    if (!controlsEnabled) {
        showStatus(fileActionRefusal(true), 10000);
        return;
    }
    transfer->importWithDialog();
}

QString TAVRIXConfig::fileActionRefusal(bool import) const
{
    // A running sequence has the form; after a failed one the form is not
    // known to be the reader's until a Read. Short enough for the status bar
    // beside the sequence's label.
    switch (guard->running()) {
    case WriteGuard::Running::Read:
        return import ? tr("Not imported during a Read") : tr("Not exported during a Read");
    case WriteGuard::Running::Write:
    case WriteGuard::Running::Verify:
        return import ? tr("Not imported during a Write") : tr("Not exported during a Write");
    case WriteGuard::Running::Nothing:
        break;
    }
    return import ? tr("Not imported: read the settings first")
                  : tr("Not exported: read the settings first");
}

void TAVRIXConfig::showAbout()
{
    QMessageBox::about(this, tr("TAVRIX Config"), aboutText());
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

void TAVRIXConfig::chooseKeptBackups()
{
    bool ok = false;
    const int count = QInputDialog::getInt(
        this, tr("Backups to Keep"),
        tr("Backups kept of each reader, the newest (the backup of a Write never goes while "
           "the Write runs):"),
        keptBackups(), 1, 100000, 1, &ok);
    if (ok)
        setKeptBackups(count);
}

void TAVRIXConfig::showDeviceInfo()
{
    // The read-back after a Write leaves the form and the status bar alone.
    if (guard->running() == WriteGuard::Running::Verify)
        return;
    const QString versionText = engine->firmwareVersionText();
    const QVersionNumber version = engine->firmwareVersion();
    const bool writeFlag = engine->writeMode() != 0;

    ui->deviceInfoLabel->setText(tr("Connected to: TAVRIX version ") + versionText);
    showStatus(tr("Connected to TAVRIX v%1").arg(versionText), 0);

    ui->outputFormatSelector->setCurrentWidget(engine->isLegacyFormat() ? ui->legacyOutputWidget
                                                                        : ui->formatEditorWidget);

    form->setReaderVersion(version, engine->readerTransport());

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
        if (guard->passesStatus(shown.text, timeoutMs))
            showStatus(shown.text, timeoutMs);
        break;
    }
    case EngineEvent::Face::Warning:
        QMessageBox::warning(this, shown.title, shown.text);
        break;
    case EngineEvent::Face::LinkLost:
        guard->showLinkLost(shown.text);
        break;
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

void TAVRIXConfig::armFileShortcuts()
{
    if (!engine->isConnected())
        return;
    ui->actionExport->setEnabled(true);
    ui->actionImport->setEnabled(true);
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

bool TAVRIXConfig::confirmQuit()
{
    if (!isWindowModified())
        return true;
    return askToGoOn(this,
                     tr("The changed settings have not been written to the reader. Quit anyway?"),
                     tr("&Quit"));
}

void TAVRIXConfig::closeEvent(QCloseEvent *event)
{
    if (confirmQuit())
        event->accept();
    else
        event->ignore();
}

void TAVRIXConfig::setUpStatusBar()
{
    sequenceLabel = new SequenceLabel(ui->statusBar);
    // The language is chosen before the window is built.
    sequenceLabel->reserveFor({tr("Reading settings…"), tr("Writing settings…")});
    ui->statusBar->addPermanentWidget(sequenceLabel);

    readerLabel = new ReaderField(ui->statusBar);
    readerLabel->setAccessibleName(tr("Connected reader"));
    readerLabel->hide();
    ui->statusBar->addPermanentWidget(readerLabel);

    // A disabled control takes no focus and shows its tool tip only to the
    // mouse: the page says which of its settings a Write would not send, and
    // why, when it is brought up (Control+Tab reaches every page).
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, [this] {
        QWidget *page = ui->tabWidget->currentWidget();
        const QString unsent = form->unsentOn(page, true);
        if (unsent.isEmpty())
            return;
        // With the reasons when they fit, else the labels alone (the reasons
        // are the controls' tool tips and accessible descriptions).
        const QFontMetrics metrics = ui->statusBar->fontMetrics();
        const int room = statusMessageRoom(ui->statusBar, width());
        QString text = tr("Not sent by a Write over this connection: %1").arg(unsent);
        if (metrics.horizontalAdvance(text) > room)
            text =
                metrics.elidedText(tr("Not sent by a Write: %1").arg(form->unsentOn(page, false)),
                                   Qt::ElideRight, room);
        showStatus(text, 10000);
    });
}

void TAVRIXConfig::showReader()
{
    const QString transport = transportDisplayText(engine->readerTransport());
    const QString serial = engine->serialNumber();
    // Two windows on two readers are told apart by it.
    readerLabel->show();
    readerLabel->setReader(serial.isEmpty() ? transport
                                            : serial + QStringLiteral(" · ") + transport);
}

void TAVRIXConfig::showStatusWithName(const QString &text, const QString &name,
                                      const QString &withoutName)
{
    showStatus(fitName(text, name, withoutName, ui->statusBar->fontMetrics(),
                       statusMessageRoom(ui->statusBar, width())),
               0);
}

// What the window adds around the settings form: controls of settings that a
// Write would not send are disabled and say why, and the fields keep a
// sensible width when the window grows.
void TAVRIXConfig::applyWriteLimits()
{
    if (!engine->isConnected() || engine->firmwareVersion().isNull())
        return;
    const QVersionNumber version = engine->firmwareVersion();
    const ReaderTransport transport = engine->readerTransport();
    const bool keyB = form->flag(Setting::ClassicKeyType);
    const UnsentReasons why = unsentReasons(version, transport, keyB);
    QString reasons[settingCount];
    for (int i = 0; i < settingCount; ++i)
        reasons[i] = unsentReasonText(why.reason[i], transport, keyB);
    form->limitUnsent(reasons);
    formatCounter->setMaximum(maxFormatLength(version));
}

void TAVRIXConfig::limitFieldWidths()
{
    // A field as wide as about forty characters (its width at the window's
    // first size); a key as wide as its digits.
    const QFontMetrics metrics = fontMetrics();
    const int field = metrics.horizontalAdvance(QLatin1Char('0')) * 44;
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->gainSpin), static_cast<QWidget *>(ui->scanCombo),
          static_cast<QWidget *>(ui->intervalSpin), static_cast<QWidget *>(ui->ifaceCombo)})
        widget->setMaximumWidth(field);
    // The two check boxes of a row keep about the columns they have at the
    // window's first size.
    for (QWidget *box :
         {static_cast<QWidget *>(ui->ledCheck), static_cast<QWidget *>(ui->buzzCheck),
          static_cast<QWidget *>(ui->emCheck), static_cast<QWidget *>(ui->hfCheck)})
        box->setMaximumWidth(field / 2);

    // A key as wide as its digits, and its show toggle.
    const int digit = metrics.horizontalAdvance(QStringLiteral("DDDD")) / 4;
    const int toggle = style()->pixelMetric(QStyle::PM_SmallIconSize) + 10;
    const auto keyWidth = [digit, toggle](int digits) {
        return digit * (digits + 4) + 16 + toggle;
    };
    ui->keyEdit->setMaximumWidth(keyWidth(12));
    ui->ulevEdit->setMaximumWidth(keyWidth(8));
    ui->keyplusEdit->setMaximumWidth(keyWidth(32));
    // The key type buttons keep about the share of the row they have at the
    // window's first size, so the Classic key stays next to them.
    ui->keyARadio->setMaximumWidth(field * 3 / 8);
    ui->keyBRadio->setMaximumWidth(field * 3 / 8);
    ui->horizontalLayout_6->setAlignment(Qt::AlignLeft);
    ui->horizontalLayout->setAlignment(Qt::AlignLeft);
    ui->horizontalLayout_2->setAlignment(Qt::AlignLeft);
    ui->fmtEdit->setMaximumWidth(metrics.horizontalAdvance(QLatin1Char('W')) * 60);

    // The pages keep their rows at the top.
    ui->verticalLayout_3->setAlignment(Qt::AlignTop);
    ui->gridLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}
