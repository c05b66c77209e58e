#pragma once

// The HID Read and Write of a reader as plans: the commands a reader of one
// firmware version is sent, in order, each with the settings it carries, how
// its payload is built from the settings and how its reply is put back. The
// plans are cut from one table of steps in the order of the chain; the
// session walks them one reply at a time. Plain code, no device.

#include "core/readerconfig.h"
#include "protocol/hidreport.h"

#include <QByteArray>
#include <QVector>
#include <QVersionNumber>

class SettingsStore;

// One command of a plan.
struct HidStep {
    HidCommand command = HidCommand::Version;
    // Keys: the sub-command; '?' in a Read, 'A' or 'B', 'U' and 'X' in a
    // Write. 0 for every other command.
    quint8 letter = 0;
    // A Write's step sends the setting's value, a Read's step asks for it.
    bool write = false;
    // The settings the payload or the reply carries.
    SettingMask settings = 0;
};
using HidPlan = QVector<HidStep>;

// A Read: Version, [EmEnable, HfEnable], [Led], [Buzzer], [Gain],
// ScanInterval, [Keys "?"], ScanMode, Capitalize, then the legacy output
// options (AppendReturn, AppendSak, OutputSource, BlockNumber) or FormatLine.
HidPlan hidReadPlan(const QVersionNumber &version);
// A Write whose reader takes the keys as they are sent: Version, [EmEnable,
// HfEnable], [Led], Buzzer, [Gain], ScanInterval, [Keys "A"/"B", [Keys "U",
// [Keys "X"]]], ScanMode, Capitalize, the legacy output options or
// FormatLine, [Interface], Save. The reader's answer to each key decides the
// key that follows it (hidKeyAfter()); HfEnable may be sent once more.
HidPlan hidWritePlan(const QVersionNumber &version, bool classicKeyB);
// The Keys write of a sub-command letter ('A', 'B', 'U' or 'X').
HidStep hidKeyStep(quint8 letter);
// A step of the table outside any plan: how a reply nobody asked for is taken.
HidStep hidTableStep(HidCommand command, bool write);

// The payload of a step: its query, or in a Write the value in `values`.
// False, with the setting in *refused, for a key text that is not a whole
// key: a shortened or padded key would lock the user's cards out.
[[nodiscard]] bool hidStepPayload(const HidStep &step, const SettingsStore &values,
                                  const QVersionNumber &version, QByteArray *payload,
                                  Setting *refused);

// What a reply told about the sequence.
enum class HidReplyVerdict {
    Taken,
    // Keys: the reader takes the keys no further.
    KeysPending,
    // Keys: the letter is none the step can answer with.
    Invalid,
};
// Puts the reply to a step into the store (and, for the Version step of a
// Read, what the version tells of the front ends). A Write's keys are taken
// as the reader echoes them, whichever key was sent; a Write leaves the
// 13.56 MHz switch as it was sent.
HidReplyVerdict applyHidReply(const HidStep &step, const quint8 *data, quint32 status,
                              const QVersionNumber &version, SettingsStore *store);

// The key a Write sends after the reader has echoed this letter: 'U' after
// "A" (firmware 1.5 or later) or "B" (with the Ultralight key), 'X' after
// "U" (with the Plus key); 0 when the keys are done.
quint8 hidKeyAfter(quint8 echoed, const QVersionNumber &version);
