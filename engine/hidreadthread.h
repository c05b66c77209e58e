#pragma once

#include <QByteArray>
#include <QThread>
#include <atomic>

class HidAccess;
struct HidHandle;

// Reads one open HID device in a thread of its own: it waits in the access's
// readTimeout and hands each input report over as it arrives, and a read
// error (the device is gone) at once, through the signals below (queued to
// the receiver's thread). Writes stay with the thread that opened the device.
class HidReadThread : public QThread
{
    Q_OBJECT

public:
    HidReadThread(HidAccess *access, HidHandle *handle, QObject *parent = nullptr);
    // Stops the thread first.
    ~HidReadThread() override;

    // Cancels the waiting read and returns once the thread has ended; the
    // device may be closed then. Nothing is signalled after it returns (what
    // was signalled before may still be on its way).
    void stop();

signals:
    void reportRead(const QByteArray &report);
    // The read failed; the thread has ended.
    void readFailed();

protected:
    void run() override;

private:
    HidAccess *access;
    HidHandle *handle;
    std::atomic<bool> stopping{false};
    bool stopped = false;
};
