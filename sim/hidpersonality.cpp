/*
 * Works out the 64-byte reply to one HID output report, keeping all lasting state in the firmware
 * model. A report is screened and padded, then a switch on its code reads or changes the live
 * settings and fills a Reply, which the end of answer() lays out as bytes. Changes act on the live
 * settings at once; only the Save command asks the model to keep them. Most replies show the
 * setting as it stands after the command, so a query and a change share one path.
 */
#include "sim/hidpersonality.h"

#include <algorithm>

namespace
{
// Command codes of the reader's HID firmware.
enum Code : quint8 {
    Version = 0x01,
    Led = 0x30,
    Buzzer = 0x31,
    Gain = 0x32,
    ScanInterval = 0x33,
    Keys = 0x34,
    Capitalize = 0x35,
    AppendReturn = 0x36,
    AppendSak = 0x37,
    OutputSource = 0x38,
    BlockNumber = 0x39,
    FormatLine = 0x3A,
    Save = 0x3F,
    ScanMode = 0x41,
    HfEnable = 0x42,
    EmEnable = 0x43,
    Interface = 0x44,
    Upgrade = 0x81,
};

constexpr int DataSize = HidPersonality::ReportSize - 6;

// Reply under construction: code, status, data.
struct Reply {
    quint32 status = HidPersonality::StatusOk;
    // Full length and zeroed from the start, so cases can write by index and untouched bytes go
    // out as 0. Replacements must keep the length at 58, or the report built from it changes size.
    QByteArray data = QByteArray(DataSize, '\0');
};

// A one-byte setting: 0 queries, 1 switches on (first choice), 2 off.
quint32 applyValueByte(quint8 value, bool *setting)
{
    // 0 leaves the setting alone and still returns StatusOk; 3 and above change nothing and return
    // StatusInvalid.
    if (value == 1)
        *setting = true;
    else if (value == 2)
        *setting = false;
    else if (value != 0)
        return HidPersonality::StatusInvalid;
    return HidPersonality::StatusOk;
}

// Key length in bytes for a Keys letter. 0 means the letter is unknown, which answer() uses as its
// validity test.
int keyLength(char letter)
{
    switch (letter) {
    case 'A':
    case 'B':
        return 6;
    case 'U':
        return 4;
    case 'X':
        return 16;
    default:
        return 0;
    }
}
} // namespace

QByteArray HidPersonality::answer(const QByteArray &report, const SimFaults &faults)
{
    // The size test comes first, as the two at() calls need both bytes. A bare id and code is
    // enough.
    if (report.size() < 2 || quint8(report.at(0)) != ReportId || firmware->inUpgradeMode())
        return QByteArray();
    const quint8 code = quint8(report.at(1));
    // Payload: whatever follows the code, padded as the fixed-size report is.
    QByteArray payload = report.mid(2);
    // After this, byteAt(0) to byteAt(61) are valid, and a value left out of a short report reads
    // as 0, which most commands take as a query.
    if (payload.size() < ReportSize - 2)
        payload.append(QByteArray(ReportSize - 2 - payload.size(), '\0'));
    const auto byteAt = [&payload](int i) { return quint8(payload.at(i)); };

    ReaderSettings &s = firmware->settings();
    Reply reply;
    // Sets only the status; the case carries on and may still fill in data.
    const auto refuse = [&reply](quint32 status) { reply.status = status; };
    const auto putState = [&reply](bool on) { reply.data[0] = on ? 1 : 0; };
    // Requests and replies use different values: 2 switches off and is answered with 0. An invalid
    // value is answered with the unchanged state, an unsupported command with zeroed data.
    const auto oneByte = [&](bool allowed, bool *setting) {
        if (!allowed) {
            refuse(StatusUnsupported);
            return;
        }
        reply.status = applyValueByte(byteAt(0), setting);
        putState(*setting);
    };

    switch (code) {
    case Version: {
        // Cut to 57 bytes, because data[0] holds the length.
        const QByteArray text = firmware->versionText().toLatin1().left(DataSize - 1);
        reply.data[0] = char(text.size());
        reply.data.replace(1, text.size(), text);
        break;
    }
    case Led:
        oneByte(firmware->has(IND_Led), &s.led);
        break;
    case Buzzer:
        oneByte(firmware->has(IND_Buzz), &s.buzzer);
        break;
    case Capitalize:
        oneByte(true, &s.capitalize);
        break;
    case AppendReturn:
        oneByte(firmware->usesLegacyFormat(), &s.appendReturn);
        break;
    case AppendSak:
        oneByte(firmware->usesLegacyFormat(), &s.appendSak);
        break;
    case OutputSource:
        oneByte(firmware->usesLegacyFormat(), &s.outputUid);
        break;
    case ScanMode:
        oneByte(true, &s.automaticScan);
        break;
    case HfEnable:
        oneByte(firmware->hasBothFrontEnds(), &s.hfEnabled);
        break;
    case EmEnable:
        oneByte(firmware->hasBothFrontEnds(), &s.emEnabled);
        break;
    case Gain:
        if (!firmware->has(HF_Reader)) {
            refuse(StatusUnsupported);
            break;
        }
        // 0 is the query. A value of 50 gets StatusInvalid, and data[0] still shows the old gain.
        if (byteAt(0) != 0) {
            if (byteAt(0) < 18 || byteAt(0) > 48)
                refuse(StatusInvalid);
            else
                s.gain = byteAt(0);
        }
        reply.data[0] = char(s.gain);
        break;
    case ScanInterval: {
        // Two zero bytes are the query; an interval of 0 cannot be set here.
        const int value = byteAt(0) | (byteAt(1) << 8);
        if (value != 0)
            s.scanInterval = value;
        // Low byte first: 1000 is 0x03E8 and goes out as E8 03.
        reply.data[0] = char(s.scanInterval & 0xFF);
        reply.data[1] = char(s.scanInterval >> 8);
        break;
    }
    case Keys: {
        if (!firmware->has(HF_Reader)) {
            refuse(StatusUnsupported);
            break;
        }
        const char letter = char(byteAt(0));
        if (letter == '?') {
            // Fixed places: letter at 0, Classic key at 1 to 6, Ultralight at 7 to 10, Plus at 11
            // to 26. A key the model lacks leaves zeros, so later ones do not move. This relies on
            // stored keys having their exact lengths.
            reply.data[0] = s.classicKeyType;
            reply.data.replace(1, 6, s.classicKey);
            if (firmware->has(MF_Ulev))
                reply.data.replace(7, 4, s.ulevKey);
            if (firmware->has(MF_Plus))
                reply.data.replace(11, 16, s.plusKey);
        } else if (keyLength(letter) == 0) {
            refuse(StatusInvalid);
            reply.data[0] = letter;
        } else if ((letter == 'U' && !firmware->has(MF_Ulev)) ||
                   (letter == 'X' && !firmware->has(MF_Plus))) {
            refuse(StatusUnsupported);
            reply.data[0] = letter;
        } else {
            // The padded payload always holds the full length, so a key cut short in the report is
            // completed with zeros and stored at its proper size.
            const QByteArray key = payload.mid(1, keyLength(letter));
            // 'A' and 'B' share this one slot: setting a B key replaces the A key and changes the
            // stored type. 'U' and 'X' leave the type alone.
            QByteArray *stored = &s.classicKey;
            if (letter == 'U')
                stored = &s.ulevKey;
            else if (letter == 'X')
                stored = &s.plusKey;
            else
                s.classicKeyType = letter;
            *stored = key;
            reply.data[0] = letter;
            reply.data.replace(1, key.size(), key);
        }
        // Comes last so that it overrides the letter of queries, changes and refusals alike; the
        // stored key is not affected.
        if (faults.keysReplyLetter >= 0)
            reply.data[0] = char(faults.keysReplyLetter);
        break;
    }
    case BlockNumber:
        if (!firmware->usesLegacyFormat()) {
            refuse(StatusUnsupported);
            break;
        }
        // A separate marker byte lets block 0 be set: 31 00 sets it, while 00 is the query.
        if (byteAt(0) == 0x31)
            s.blockNumber = byteAt(1);
        else if (byteAt(0) != 0)
            refuse(StatusInvalid);
        reply.data[0] = char(s.blockNumber);
        break;
    case FormatLine: {
        if (byteAt(0) == 0x01) {
            // The text ends at the first 0x00; a text of the full length has
            // no terminator and the rest of the report is left over.
            QByteArray text = payload.mid(1, firmware->maxFormatLength());
            // Payload 01 41 42 00 43 stores "AB"; 01 00 stores an empty text.
            const int end = text.indexOf('\0');
            if (end >= 0)
                text.truncate(end);
            s.formatLine = text;
        } else if (byteAt(0) != 0) {
            refuse(StatusInvalid);
        }
        // Only the reply is cut to 58 bytes; the stored line stays whole.
        const QByteArray text = s.formatLine.left(DataSize);
        reply.data.replace(0, text.size(), text);
        break;
    }
    case Save:
        // With the fault on, the model neither saves nor counts, but the live settings keep their
        // changes.
        if (faults.saveStatus != 0) {
            refuse(faults.saveStatus);
        } else {
            firmware->save();
            firmware->countSave();
        }
        break;
    case Interface:
        if (!firmware->has(IF_Switch)) {
            refuse(StatusUnsupported);
            break;
        }
        if (byteAt(0) == 1 || byteAt(0) == 2)
            s.interfaceCdc = byteAt(0) == 2;
        else if (byteAt(0) != 0)
            refuse(StatusInvalid);
        // Answers with the request's own values, 1 or 2, unlike the 1 or 0 of the on/off commands.
        reply.data[0] = s.interfaceCdc ? 2 : 1;
        break;
    case Upgrade:
        firmware->enterUpgradeMode();
        return QByteArray();
    default:
        // An unknown code still gets a full reply, with its code echoed.
        refuse(StatusUnsupported);
        break;
    }

    QByteArray out(ReportSize, '\0');
    out[0] = char(ReportId);
    out[1] = char(code);
    // Lowest byte first: a status of 258 goes out as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[2 + i] = char((reply.status >> (8 * i)) & 0xFF);
    out.replace(6, DataSize, reply.data);
    return out;
}
