#include "ui/tavrixconfig.h"

#include "device/hidapiaccess.h"
#include "ui_tavrixconfig.h"

#include <QCoreApplication>
#include <QMessageBox>

TAVRIXConfig::TAVRIXConfig(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TAVRIXConfig), hid(nullptr), serial(new QSerialPort(this)),
      transport(None), pollTimerId(-1), hidReplyCountdown(0), replyTimer(new QTimer(this)),
      writeFlag(0), opState(idle), legacyFormat(false), hfRetried(0),
      ownHidAccess(new HidapiAccess), ownPortProvider(new SystemSerialPortProvider),
      hidAccess(ownHidAccess.get()), portProvider(ownPortProvider.get())
{
    ui->setupUi(this);
    replyTimer->setSingleShot(true);
    replyTimer->setInterval(1000);
    connect(replyTimer, &QTimer::timeout, this, &TAVRIXConfig::uart_nack);
    connect(serial, &QSerialPort::readyRead, this, &TAVRIXConfig::uart_readyRead);
    connect(serial, &QSerialPort::errorOccurred, this, &TAVRIXConfig::uart_error);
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

void TAVRIXConfig::on_actionUpgrade_triggered() {}
void TAVRIXConfig::on_actionRead_triggered() {}
void TAVRIXConfig::on_actionWrite_triggered() {}
void TAVRIXConfig::showDeviceInfo() {}
void TAVRIXConfig::finishRead() {}
