#pragma once

#include "core/readerconfig.h"
#include "engine/engineevent.h"

#include <QByteArray>
#include <QString>
#include <QVersionNumber>

class SettingsStore;

// What the HID and CDC-AT exchanges need from the session they run in: the
// link to send on and its reply timer, the store and the reader's version of
// the running sequence, and the outcomes they report. ReaderSession is the
// one implementation.
class ExchangeHost
{
public:
    // The store the running sequence takes values from and puts replies into.
    virtual SettingsStore *sequenceStore() = 0;
    // The values the running Write started with.
    virtual const ReaderConfig &writeSnapshot() const = 0;
    virtual const QVersionNumber &readerVersion() const = 0;
    // A version reply: the session takes it and tells its receivers.
    virtual void takeVersion(const QVersionNumber &number, const QString &text) = 0;
    // Nonzero while a Write's commands go out (the session's writeMode()).
    virtual int writeFlag() const = 0;
    virtual void setWriteFlag(int flag) = 0;

    // HID: one 64-byte report; false without a reader or when the write
    // failed. The reply time runs from now on.
    virtual bool sendHidReport(const quint8 *report) = 0;
    // The time the reader has to answer an HID command.
    virtual int hidReplyMs() const = 0;

    // CDC-AT: one command frame; false when it did not go out whole.
    virtual bool sendAtFrame(const QByteArray &frame) = 0;
    // The CDC-AT reply timer: started (with the reply time) unless it runs,
    // stopped, and whether it runs.
    virtual void armReplyTimer() = 0;
    virtual void stopReplyTimer() = 0;
    virtual bool replyTimerActive() const = 0;

    // Outcomes. report() tells the session's receivers; the others also end
    // the sequence.
    virtual void report(const EngineEvent &event) = 0;
    // The reader has acknowledged a command of a Write that carries these
    // settings.
    virtual void commandAcknowledged(SettingMask settings) = 0;
    virtual void readDone() = 0;
    // The reader's answer to Save (0: written), reported and ending the Write.
    virtual void writeSaved(quint32 status) = 0;
    // A key that is not whole stopped the Write before Save.
    virtual void writeStopped(Setting key) = 0;
    // The reader's data stopped the sequence (reported before, where it can be).
    virtual void sequenceStopped() = 0;

protected:
    ~ExchangeHost() = default;
};
