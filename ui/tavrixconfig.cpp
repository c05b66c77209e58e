#include "ui/tavrixconfig.h"

#include "device/hidapiaccess.h"
#include "icons/qmaterialicon.h"
#include "protocol/firmwareversion.h"
#include "ui/repaintcoalescer.h"
#include "ui_tavrixconfig.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

namespace
{
// HID command codes sent by the actions themselves; every other command is
// sent by the reply handler.
const quint8 versionCommand = 0x01;
const quint8 upgradeCommand = 0x81;
} // namespace

TAVRIXConfig::TAVRIXConfig(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TAVRIXConfig), hid(nullptr), serial(new QSerialPort(this)),
      transport(None), pollTimerId(-1), hidReplyCountdown(0), replyTimer(new QTimer(this)),
      writeFlag(0), opState(idle), legacyFormat(false), hfRetried(0),
      ownHidAccess(new HidapiAccess), ownPortProvider(new SystemSerialPortProvider),
      hidAccess(ownHidAccess.get()), portProvider(ownPortProvider.get())
{
    ui->setupUi(this);
    new RepaintCoalescer(this);

    ui->keyEdit->setByteCount(6);
    ui->blockSpin->setEnabled(false);
    ui->ulevGroup->setEnabled(false);
    ui->ulevEdit->setByteCount(4);
    ui->plusBox->setEnabled(false);
    ui->ifaceCombo->setEnabled(false);
    ui->keyplusEdit->setByteCount(16);

    QMaterialIcon::setIcon(QStringLiteral("logout"), ui->actionExit);
    QMaterialIcon::setIcon(QStringLiteral("save"), ui->actionWrite);
    QMaterialIcon::setIcon(QStringLiteral("sync"), ui->actionRead);
    QMaterialIcon::setIcon(QStringLiteral("system_update"), ui->actionUpgrade);

    // Enabled once the first read has filled the form.
    ui->mainToolBar->setEnabled(false);

    setWindowTitle(tr("TAVRIX Configurator v%1").arg(QStringLiteral(TAVRIX_VERSION)));

    replyTimer->setSingleShot(true);
    replyTimer->setInterval(1000);
    connect(replyTimer, &QTimer::timeout, this, &TAVRIXConfig::uart_nack);
    connect(serial, &QSerialPort::readyRead, this, &TAVRIXConfig::uart_readyRead);
    connect(serial, &QSerialPort::errorOccurred, this, &TAVRIXConfig::uart_error);

    connect(ui->actionExit, &QAction::triggered, QCoreApplication::instance(),
            &QCoreApplication::quit);
    connect(ui->actionAbout_Qt, &QAction::triggered, this,
            [this] { QMessageBox::aboutQt(this, tr("About Qt")); });
    connect(ui->actionAbout, &QAction::triggered, this, &TAVRIXConfig::about);
}

TAVRIXConfig::~TAVRIXConfig()
{
    if (pollTimerId > 0)
        killTimer(pollTimerId);
    if (hid) {
        hidAccess->close(hid);
        hid = nullptr;
    }
    delete ui;
}

void TAVRIXConfig::setHidAccess(HidAccess *access)
{
    hidAccess = access;
}

void TAVRIXConfig::setSerialPortProvider(SerialPortProvider *provider)
{
    portProvider = provider;
}

bool TAVRIXConfig::isConnected() const
{
    return (transport == Hid && hid) || (transport == CdcAt && serial->isOpen());
}

void TAVRIXConfig::on_actionUpgrade_triggered()
{
    if (transport == CdcAt && serial->isOpen()) {
        uart_send(QStringLiteral("+X"));
    } else if (transport == Hid && hid) {
        sendReport(upgradeCommand, QByteArray());
    } else {
        ui->statusBar->showMessage(tr("No active connection"));
        return;
    }
    // The reader leaves for its boot loader and answers nothing more; end once
    // the command is on its way.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

void TAVRIXConfig::on_actionRead_triggered()
{
    if (!isConnected())
        return;
    // The version stays in force until the reply replaces it.
    versionText.clear();
    ui->ulevGroup->setEnabled(false);
    ui->ulevEdit->clear();
    ui->mainToolBar->setEnabled(false);
    writeFlag = 0;
    if (transport == CdcAt) {
        startAtRead();
    } else {
        replaceHidSequence();
        sendReport(versionCommand, QByteArray());
    }
}

void TAVRIXConfig::on_actionWrite_triggered()
{
    if (!isConnected())
        return;
    if (!legacyFormat) {
        // The reader stores one byte per character.
        const int limit = maxFormatLength(version);
        if (ui->fmtEdit->text().toLatin1().size() > limit) {
            QMessageBox::warning(
                this, tr("Output Format"),
                tr("The format line is too long. Maximum allowed length is %1 characters.")
                    .arg(limit));
            return;
        }
    }
    ui->mainToolBar->setEnabled(false);
    writeFlag = 1;
    if (transport == CdcAt) {
        startAtWrite();
    } else {
        replaceHidSequence();
        sendReport(versionCommand, QByteArray());
    }
}

void TAVRIXConfig::showDeviceInfo()
{
    ui->deviceInfoLabel->setText(tr("Connected to: TAVRIX version ") + versionText);
    ui->statusBar->showMessage(tr("Connected to TAVRIX v%1").arg(versionText));

    legacyFormat = usesLegacyFormat(version);
    ui->outputFormatSelector->setCurrentWidget(legacyFormat ? ui->legacyOutputWidget
                                                            : ui->formatEditorWidget);

    ui->ulevGroup->setEnabled(isVersion15OrLater(version));
    ui->ledCheck->setEnabled(hasCapability(version, IND_Led));

    QStringList interfaces;
    if (hasCapability(version, IF_Switch))
        interfaces << tr("HID") << tr("CDC");
    else if (hasCapability(version, IF_Combo))
        interfaces << tr("Keyboard Enabled") << tr("Keyboard Blocked");
    if (interfaces.isEmpty()) {
        ui->ifaceCombo->setEnabled(false);
    } else {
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
        ui->ifaceCombo->setEnabled(true);
    }

    if (!hasCapability(version, HF_Reader))
        ui->authTab->setEnabled(false);
}

void TAVRIXConfig::finishRead()
{
    ui->statusBar->showMessage(tr("Config read"));
    ui->mainToolBar->setEnabled(true);
    opState = idle;
}
