#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>
#include <thread>

class HidAccess;
struct HidHandle;
struct HidUnattendedRead;

// Reads one open HID device in a thread of its own: it waits in the access's
// readTimeout and hands each input report over as it arrives, and a read
// error (the device is gone) at once, through the signals below (queued to
// the receiver's thread). Writes stay with the thread that opened the device;
// closing it is the reader's (closeDevice()).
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
    // returns (what was signalled before may still be on its way). Where the
    // access can wake the waiting read, the thread has ended and the device
    // is closed when it returns. Where it cannot (hidapi), the thread is left
    // to its read and closes the device itself when the read returns, with
    // the access's unattended functions: closing never waits for a read.
    void closeDevice();

signals:
    void reportRead(const QByteArray &report);
    // The read failed; the thread has ended.
    void readFailed();

private:
    // What the thread shares with this object: a thread left to its read
    // keeps it after the object has gone.
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);

    HidAccess *access;
    HidHandle *handle;
    std::shared_ptr<Shared> shared;
    std::thread thread;
    bool closed = false;
};
