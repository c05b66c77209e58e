#pragma once

#include "sim/firmwaremodel.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Misbehaviour on demand. Every field's default means "behave". A "command"
// counts every frame (AT, including the "ATH" sent right after opening) or
// every output report with id 2 (HID) that reaches the reader.
struct SimFaults {
    // Both transports.
    int silentAfter = -1; // answer the first N commands, then nothing (-1: off)
    int unplugAfter = -1; // answer the first N commands, unplug on the next (-1: off)
    // Counted from when the reader is set up (-1: off). Before plugMs the
    // reader is not there: not listed, cannot be opened. At unplugMs it goes
    // as with unplugAfter.
    int plugMs = -1;
    int unplugMs = -1;

    // Both: each answer is held back this many ms (HID: only lateHidCommand's
    // reply when that is set; CDC-AT: only lateAtCommand's when set).
    int lateMs = 0;

    // HID (command codes; -1: off).
    int silentHidCommand = -1; // no reply to this command code
    int errorHidCommand = -1;  // reads fail from this command on, the reader still attached
    int forgetHidCommand = -1; // this code is answered as taken, the setting kept as it was
    int keysReplyLetter = -1;  // data[0] of every Keys reply becomes this byte
    quint32 saveStatus = 0;    // status of the Save reply; non-zero: nothing saved
    int foreignReports = 0;    // reports with id 0x01 queued before each reply
    int lateTicks = 0;         // each reply waits this many reads (poll ticks)
    int lateHidCommand = -1;   // only this code's reply is late (-1: every reply)

    // CDC-AT (command texts without "AT" and CR, e.g. "+K?"; empty: off).
    QString silentAtCommand;      // no answer to this command
    QString errorAtCommand;       // "ERROR" instead of the answer
    QString forgetAtCommand;      // commands starting so get "OK", the setting kept as it was
    QString lateAtCommand;        // only this command's answer is late (empty: every one)
    QList<QByteArray> noiseLines; // lines (e.g. card numbers) sent before each answer
    QString noiseAtCommand;       // only before this command's answer (empty: every one)
    QString endlessAtCommand;     // instead of the answer, bytes that never end in CR LF
    QByteArray endlessBytes = "0012345678";

    // Not a fault: the reader keeps its settings in this file across
    // processes (loaded when it starts, written at each save; empty: off).
    QString stateFile;

    // Parses one fault form as tavrix-sim --fault takes it and applies it.
    // Forms (CMD is an AT command text, or 0xNN for an HID command code):
    //   silent-after=N  unplug-after=N  plug-ms=N  unplug-ms=N
    //   silent-on=CMD  error-on=CMD  forget-on=CMD
    //   late-ms=K[:CMD|0xNN]  late-ticks=K[:0xNN]  noise=LINE[:CMD]  endless-on=CMD
    //   keys-letter=C  save-status=N  foreign-reports=N  state=FILE
    // Returns false with a message in *error for a malformed form or one that
    // does not exist for the transport.
    [[nodiscard]] bool apply(const QString &form, ReaderTransport transport, QString *error);

    // One line per form, for --help texts.
    static QStringList formHelp(ReaderTransport transport);
};
