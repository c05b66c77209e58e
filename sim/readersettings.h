#pragma once

#include <QByteArray>

// Everything a reader keeps in its configuration memory. Plain data: the
// simulated reader holds one live copy and one saved copy of it.
struct ReaderSettings {
    bool led = true;
    bool buzzer = true;
    bool emEnabled = false;    // 125 kHz front end
    bool hfEnabled = true;     // 13.56 MHz front end
    int gain = 30;             // 18..48
    int scanInterval = 250;    // milliseconds, 0..65535
    bool automaticScan = true; // false: manual scanning
    char classicKeyType = 'A'; // 'A' or 'B': how the Classic key is used
    QByteArray classicKey;     // 6 bytes
    QByteArray ulevKey;        // 4 bytes, Ultralight / NTAG
    QByteArray plusKey;        // 16 bytes, Mifare Plus
    bool capitalize = false;
    bool appendReturn = true; // legacy output options (firmware 1.0 / 1.1) ...
    bool appendSak = false;
    bool outputUid = true;       // false: a data block is output
    int blockNumber = 4;         // ... 0..255
    QByteArray formatLine;       // Latin-1 bytes, at most maxFormatLength()
    bool interfaceCdc = false;   // switchable interface: false HID, true CDC
    bool keyboardEnabled = true; // combined interface

    bool operator==(const ReaderSettings &other) const;
    bool operator!=(const ReaderSettings &other) const { return !(*this == other); }
};
