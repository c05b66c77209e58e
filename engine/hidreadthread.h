#pragma once

#include <QObject>
#include <QtGlobal>
#include <memory>
#include <thread>

class HidAccess;
struct HidHandle;
struct HidUnattendedRead;

// Reads one open HID device in a thread of its own: it waits in the access's
// readTimeout and hands each input report over as it arrives, and a read
// error (the device is gone) at once, through the signals below, emitted in
// the thread the object lives in. Writes stay with the thread that opened the
// device; closing it is the reader's (closeDevice()).
//
// The hand-over costs the reader thread a copy into a queue and, when the
// queue was empty, one event posted to the object; the object's thread takes
// whatever has come by then in one go.
class HidReadThread : public QObject
{
    Q_OBJECT

public:
    // The device is closed by closeDevice(), at the latest when the object
    // goes.
    HidReadThread(HidAccess *access, HidHandle *handle, QObject *parent = nullptr);
    ~HidReadThread() override;

    void start();
    // Ends the reading and closes the device. Nothing is signalled after it
    // returns. Where the access can wake the waiting read, the thread has
    // ended and the device is closed when it returns. Where it cannot
    // (hidapi), the thread is left to its read and closes the device itself
    // when the read returns, with the access's unattended functions: closing
    // never waits for a read.
    void closeDevice();

signals:
    // One input report of `size` bytes (at most 64); valid during the call.
    void reportRead(const quint8 *report, int size);
    // The read failed; the thread has ended.
    void readFailed();

protected:
    bool event(QEvent *event) override;

private:
    // What the thread shares with this object: a thread left to its read
    // keeps it after the object has gone.
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);
    // Hands over what the reader thread has queued.
    void takeQueued();

    HidAccess *access;
    HidHandle *handle;
    std::shared_ptr<Shared> shared;
    std::thread thread;
    bool closed = false;
};
