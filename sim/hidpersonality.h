#pragma once

#include "sim/firmwaremodel.h"
#include "sim/simfaults.h"

#include <QByteArray>

// The reader's HID side: 64-byte output reports in, 64-byte input reports out.
// Report layout: byte 0 report id 0x02, byte 1 command code, payload from
// byte 2; a reply carries the code in byte 1, a little-endian status in bytes
// 2..5 (0 success) and 58 data bytes from byte 6.
class HidPersonality
{
public:
    static constexpr int ReportSize = 64;
    static constexpr quint8 ReportId = 0x02;
    // Reply status values of the simulated firmware.
    static constexpr quint32 StatusOk = 0;
    static constexpr quint32 StatusUnsupported = 1; // the model lacks the command
    static constexpr quint32 StatusInvalid = 2;     // malformed or out-of-range value

    explicit HidPersonality(FirmwareModel *model) : firmware(model) {}

    // The reply to one output report, or an empty array when the reader
    // answers nothing (report id other than 0x02, upgrade mode, Upgrade).
    // Only keysReplyLetter and saveStatus of the faults apply here.
    QByteArray answer(const QByteArray &report, const SimFaults &faults);

private:
    FirmwareModel *firmware;
};
