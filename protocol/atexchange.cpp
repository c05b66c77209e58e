#include "ui/tavrixconfig.h"

bool TAVRIXConfig::uart_send(const QString &)
{
    return false;
}
void TAVRIXConfig::uart_readyRead() {}
void TAVRIXConfig::uart_processLine(const QByteArray &) {}
void TAVRIXConfig::startAtRead() {}
bool TAVRIXConfig::startAtWrite()
{
    return false;
}
void TAVRIXConfig::handleAtAcknowledge() {}
void TAVRIXConfig::interpretIdentifying(const QByteArray &) {}
void TAVRIXConfig::interpretReading(const QString &) {}
void TAVRIXConfig::interpretVerifying(const QString &) {}
