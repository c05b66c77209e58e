#pragma once

// The CDC-AT line protocol of a reader behind a virtual serial port: command
// framing, cutting the byte stream into CR LF lines, classifying reply lines
// and the command lists of a read and a write. Plain code, no widgets.

#include "core/readerconfig.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

class SettingsStore;

// The reader answers every command within this many milliseconds.
constexpr int atReplyTimeoutMs = 1000;

// True when the text can be framed as one command: it holds no CR and no LF,
// so it cannot end the frame early and smuggle a second command in.
[[nodiscard]] bool isSendableAtCommand(const QString &text);

// "AT" + the text in Latin-1 (characters outside become '?') + CR. Empty for a
// text that is not sendable.
QByteArray atCommandFrame(const QString &text);

// Cuts received bytes into lines ended by CR LF (a lone CR or LF is part of
// the line). Works on a buffer owned by the caller, which keeps the bytes of
// an unfinished line between calls. Empty lines are skipped.
//
// A reader that never ends its line must not grow the buffer without limit:
// once an unfinished line holds more than maxPendingBytes, its bytes are
// dropped, and so is everything up to the next CR LF; lines are delivered
// again after that. A complete line longer than that is dropped as well, so
// the outcome does not depend on how the bytes were chunked.
class AtLineSplitter
{
public:
    static constexpr int maxPendingBytes = 4096;

    explicit AtLineSplitter(QByteArray *buffer) : buffer(buffer) {}

    // Appends data and returns the complete non-empty lines, in order,
    // without their terminators.
    QList<QByteArray> feed(const QByteArray &data);
    // True while the rest of an overlong line is being dropped.
    bool isResynchronising() const { return resynchronising; }

private:
    QByteArray *buffer;
    bool resynchronising = false;
};

// The "OK" and "ERROR" lines count only as exactly these bytes.
bool isAtOk(const QByteArray &line);
bool isAtError(const QByteArray &line);
// Serial-number line of the answer to "I", tested on the raw bytes.
bool isAtSerialNumberLine(const QByteArray &line);
// The serial number a serial-number line holds: what follows "S/N", without
// the colon and the spaces around it (Latin-1).
QString atSerialNumber(const QByteArray &line);

// A settings reply, recognised by the first matching row in this order.
struct AtReply {
    enum Kind {
        Led,        // "+L" + v
        Buzzer,     // "+Z" + v
        EmFrontEnd, // "+m" + v
        HfFrontEnd, // "+h" + v
        Gain,       // "+G=" + n
        ClassicKey, // "+A" / "+B" + 12 hex digits
        UlevKey,    // "+U" + 8 hex digits
        PlusKey,    // "+X" + 32 hex digits
        Interval,   // "+T" + n
        ScanMode,   // "+SCAN=" + v
        Keyboard,   // "+H" + v
        Interface,  // "+IF=" + v
        Format,     // "+F=" + text
        OtherPlus,  // any other line beginning with "+": ignored
        Scanned,    // a line not beginning with "+": a card number
    };
    Kind kind = Scanned;
    // The rest of the line after the prefix (the whole line for Scanned).
    QString value;
    // Led, Buzzer, EmFrontEnd, HfFrontEnd, Keyboard: the value is "1".
    // ScanMode: automatic (the value is not "0"). Interface: CDC ("C" or "c").
    // ClassicKey: the key is used as key B.
    bool flag = false;
    // Gain, Interval: the value as a decimal integer, 0 when it is not one.
    int number = 0;
};

// Classifies a reply line decoded from UTF-8. Key lines count only with
// exactly their length and hexadecimal digits; otherwise they fall through
// to the later rows.
AtReply classifyAtReply(const QString &line);

// One set command of a write and the settings it sends (none for "+P").
struct AtCommand {
    QString text;
    SettingMask settings = 0;
};

// The queries sent after "I", in order, for a reader of this version.
QStringList atReadQueue(const QVersionNumber &version);
// The set commands of a write, in order, ending with "+P", with the values
// of `values` as they are (texts exactly as typed).
QList<AtCommand> atWritePlan(const QVersionNumber &version, const ReaderConfig &values);
// The texts of atWritePlan().
QStringList atWriteQueue(const QVersionNumber &version, const ReaderConfig &values);

// Puts a settings reply into the store through the table of reply prefixes;
// false for a line that reports no setting (OtherPlus, Scanned).
bool applyAtReply(const AtReply &reply, SettingsStore *store);
