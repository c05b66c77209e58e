#pragma once

#include "sim/firmwaremodel.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The reader's CDC-AT side, without the port: one command text (the frame
// without "AT" and CR) in, the answer lines (without CR LF) out, the last one
// "OK" or "ERROR". An empty answer means silence ("+X", upgrade mode).
class AtPersonality
{
public:
    explicit AtPersonality(FirmwareModel *model) : firmware(model) {}

    QList<QByteArray> answer(const QString &command);

    // The identification lines of "I".
    QByteArray versionLine() const;
    QByteArray serialLine() const;

private:
    QList<QByteArray> query(const QString &command);
    [[nodiscard]] bool set(const QString &command);
    [[nodiscard]] bool setFormat(const QString &text);
    FirmwareModel *firmware;
};
