#include "engine/hidreadthread.h"

#include "device/hidaccess.h"

#include <mutex>
#ifdef __linux__
#include <pthread.h>
#endif

struct HidReadThread::Shared {
    // Signals go out through the owner while it is not stopping.
    HidReadThread *owner;
    HidAccess *access;
    HidHandle *handle;
    const HidUnattendedRead *unattended;
    std::mutex lock;
    bool stopping = false;
    // The thread closes the handle when its read returns.
    bool handedOver = false;
    // The read failed and the thread has ended.
    bool failed = false;
};

HidReadThread::HidReadThread(HidAccess *access, HidHandle *handle, QObject *parent)
    : QObject(parent), access(access), handle(handle), shared(std::make_shared<Shared>())
{
    shared->owner = this;
    shared->access = access;
    shared->handle = handle;
    shared->unattended = access->unattendedRead();
}

HidReadThread::~HidReadThread()
{
    closeDevice();
}

void HidReadThread::start()
{
    thread = std::thread(&HidReadThread::run, shared);
}

void HidReadThread::closeDevice()
{
    if (closed)
        return;
    closed = true;
    if (!thread.joinable()) {
        access->close(handle);
        return;
    }
    bool handedOver = false;
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->stopping = true;
        // A thread whose read failed has ended: there is nobody to hand to.
        handedOver = shared->unattended && !shared->failed;
        shared->handedOver = handedOver;
        // Still under the lock: a thread handed the handle closes it as soon
        // as the lock is free.
        access->cancelRead(handle);
    }
    if (handedOver) {
        thread.detach();
        return;
    }
    thread.join();
    access->close(handle);
}

void HidReadThread::run(const std::shared_ptr<Shared> &shared)
{
#ifdef __linux__
    pthread_setname_np(pthread_self(), "HID reader");
#endif
    const HidUnattendedRead *unattended = shared->unattended;
    unsigned char report[64];
    while (true) {
        // Waits without end: a report, an error or the cancel ends it. A read
        // with the unattended functions uses neither the access nor the owner,
        // which may be gone when it returns.
        const int count =
            unattended ? unattended->readTimeout(shared->handle, report, sizeof report, -1)
                       : shared->access->readTimeout(shared->handle, report, sizeof report, -1);
        std::unique_lock<std::mutex> guard(shared->lock);
        if (shared->stopping) {
            const bool closing = shared->handedOver;
            guard.unlock();
            if (closing)
                unattended->close(shared->handle);
            return;
        }
        if (count < 0) {
            shared->failed = true;
            emit shared->owner->readFailed();
            return;
        }
        if (count > 0)
            emit shared->owner->reportRead(
                QByteArray(reinterpret_cast<const char *>(report), count));
    }
}
