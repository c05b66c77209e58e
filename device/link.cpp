#include "ui/tavrixconfig.h"

QStringList TAVRIXConfig::enumerateDevices()
{
    return {};
}
bool TAVRIXConfig::connectDevice(const QString &)
{
    return false;
}
void TAVRIXConfig::timerEvent(QTimerEvent *) {}
void TAVRIXConfig::uart_nack() {}
void TAVRIXConfig::uart_error(QSerialPort::SerialPortError) {}
