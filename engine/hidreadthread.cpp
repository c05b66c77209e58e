#include "engine/hidreadthread.h"

#include "device/hidaccess.h"

HidReadThread::HidReadThread(HidAccess *access, HidHandle *handle, QObject *parent)
    : QThread(parent), access(access), handle(handle)
{
    setObjectName(QStringLiteral("HID reader"));
}

HidReadThread::~HidReadThread()
{
    stop();
}

void HidReadThread::stop()
{
    if (stopped)
        return;
    stopped = true;
    stopping.store(true);
    access->cancelRead(handle);
    wait();
}

void HidReadThread::run()
{
    unsigned char report[64];
    while (!stopping.load()) {
        // Waits without end: a report, an error or the cancel ends it.
        const int count = access->readTimeout(handle, report, sizeof report, -1);
        if (stopping.load())
            return;
        if (count < 0) {
            emit readFailed();
            return;
        }
        if (count > 0)
            emit reportRead(QByteArray(reinterpret_cast<const char *>(report), count));
    }
}
