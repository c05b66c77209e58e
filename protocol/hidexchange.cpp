#include "ui/tavrixconfig.h"

bool TAVRIXConfig::sendReport(quint8, const QByteArray &)
{
    return false;
}
void TAVRIXConfig::sendByte(quint8, quint8) {}
void TAVRIXConfig::processReport(quint8, quint32, const quint8 *) {}
void TAVRIXConfig::queryIndicators() {}
void TAVRIXConfig::queryGainOrInterval() {}
