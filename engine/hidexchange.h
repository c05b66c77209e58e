#pragma once

#include "protocol/hidplan.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QVersionNumber>

class ExchangeHost;

// The HID side of a reader session: sending reports and walking the Read and
// Write plans (protocol/hidplan.h), one reply at a time. The session reads
// the device and hands each report in; a reply that comes while another is
// awaited, or that belongs to a replaced sequence, does not move the
// sequence on.
class HidExchange
{
public:
    explicit HidExchange(ExchangeHost *host) : host(host) {}

    // Start a sequence, replacing a running one.
    void startRead();
    void startWrite();
    // Sends the upgrade command; no reply is awaited.
    void sendUpgrade();

    // One report read from the device: true when it was the awaited reply
    // (or one nobody waited for) and has been handled.
    bool takeReport(const quint8 *report);
    // Forgets the replies still due to replaced sequences whose time is over.
    void ageStaleReplies();

    // The command whose reply is awaited, and how long ago it went out.
    bool awaiting() const { return replyAwaited; }
    quint8 awaitedCode() const { return outReport[1]; }
    qint64 waitedMs() const { return sentClock.elapsed(); }
    // The reply will not come (the reader is gone or silent).
    void stopAwaiting() { replyAwaited = false; }

private:
    void sendReport(quint8 command, const QByteArray &payload);
    void processReport(quint8 code, quint32 status, const quint8 *data);
    // The step of the running plan a reply answers: the current one, else
    // the first with its command; -1 when the plan has none.
    int stepOfReply(quint8 code) const;
    // Sends a step of the plan, its payload built from the store now; refuses
    // (with a warning, ending the Write) a key text that is not a whole key.
    void sendStep(int index);
    // After a Write's key: the key the reader's answer leads on to, else the
    // first step after the keys.
    void sendStepAfterKey(int index, quint8 echoed);
    // A Read or Write started while a reply is still awaited replaces the
    // running sequence: that reply, when it comes, is dropped instead of
    // carrying the old sequence on beside the new one.
    void replaceSequence();
    // True when a reply can only belong to a replaced sequence: it is dropped.
    bool takeStaleReply(const quint8 *report);

    ExchangeHost *host;
    // The command whose reply is awaited, and since when.
    bool replyAwaited = false;
    QElapsedTimer sentClock;
    // The sequence's plan and the step whose reply is due (or came last).
    // Before any Read, the plan of a Read from a reader of unknown version.
    HidPlan plan = hidReadPlan(QVersionNumber());
    int step = 0;
    // The 13.56 MHz front end of a 2.x reader has been asked about again.
    int hfRetried = 0;
    quint8 outReport[64] = {};
    // Replies still due to replaced sequences, oldest first, with the time
    // each may still take to come.
    struct StaleReply {
        quint8 code;
        QDeadlineTimer deadline;
    };
    QList<StaleReply> staleReplies;
};
