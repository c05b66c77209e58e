#include "engine/hidreadthread.h"

#include "device/hidaccess.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#ifdef __linux__
#include <pthread.h>
#endif

namespace
{
// Posted to the owner when the queue was empty: there is something to take.
QEvent::Type handOverEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}
} // namespace

struct HidReadThread::Shared {
    struct Report {
        int size;
        unsigned char data[64];
    };

    // Events go to the owner while it is not stopping.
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
    // Reports read and not yet taken, and whether an event is on its way to
    // take them.
    std::vector<Report> queued;
    bool posted = false;
    QEvent::Type eventType;
    // The reports being handed over, in the owner's thread only, and the
    // next of them to hand; queued and taking trade places, so a steady
    // exchange allocates nothing.
    std::vector<Report> taking;
    std::size_t next = 0;
    // The failure has been told.
    bool failureTold = false;
    // Tells the owner, under the lock, that there is something to take.
    void postLocked()
    {
        if (posted)
            return;
        posted = true;
        QCoreApplication::postEvent(owner, new QEvent(eventType));
    }
};

HidReadThread::HidReadThread(HidAccess *access, HidHandle *handle, QObject *parent)
    : QObject(parent), access(access), handle(handle), shared(std::make_shared<Shared>())
{
    shared->owner = this;
    shared->access = access;
    shared->handle = handle;
    shared->unattended = access->unattendedRead();
    shared->eventType = handOverEvent();
    shared->queued.reserve(4);
    shared->taking.reserve(4);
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
            shared->postLocked();
            return;
        }
        if (count > 0) {
            shared->queued.emplace_back();
            Shared::Report &queued = shared->queued.back();
            queued.size = std::min(count, int(sizeof queued.data));
            std::memcpy(queued.data, report, size_t(queued.size));
            shared->postLocked();
        }
    }
}

bool HidReadThread::event(QEvent *event)
{
    if (event->type() != shared->eventType)
        return QObject::event(event);
    takeQueued();
    return true;
}

void HidReadThread::takeQueued()
{
    // A receiver may close the device, or delete this object: what is left is
    // then not told, and only the shared part is touched after a signal. One
    // that runs an event loop of its own (a dialog) may come back here: the
    // reports go on in their order from the next one.
    // Reports read while these are handed over wait for the event the
    // thread posts for them, so that other events (the user's among them)
    // come in between when a reader answers at once.
    const std::shared_ptr<Shared> keep = shared;
    bool tookBatch = false;
    while (!keep->stopping) {
        if (keep->next == keep->taking.size()) {
            if (tookBatch) {
                // The failure that ended the thread still has to be told.
                const std::lock_guard<std::mutex> guard(keep->lock);
                if (!keep->queued.empty() || (keep->failed && !keep->failureTold))
                    keep->postLocked();
                return;
            }
            tookBatch = true;
            keep->taking.clear();
            keep->next = 0;
            bool failed = false;
            {
                const std::lock_guard<std::mutex> guard(keep->lock);
                keep->taking.swap(keep->queued);
                keep->posted = false;
                failed = keep->failed;
            }
            if (keep->taking.empty()) {
                // The thread has ended: nothing follows the failure.
                if (failed && !keep->failureTold) {
                    keep->failureTold = true;
                    emit readFailed();
                }
                return;
            }
        }
        // A copy: a call coming back here may refill the buffer.
        const Shared::Report report = keep->taking[keep->next++];
        emit reportRead(report.data, report.size);
    }
}
