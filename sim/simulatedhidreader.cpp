/*
 * Emulates a HID reader as a queue of input reports shared by a writing and a reading thread. A
 * write logs the report, applies the faults, lets the personality make the reply and appends it to
 * the queue; a read takes the front report once it is due and logs it as sent. Reads sleep on a
 * condition variable, so a change that should end or shorten a wait must be followed by a notify.
 * The one mutex is not recursive: public methods take it themselves, and queueLocked() expects it
 * held.
 */
#include "sim/simulatedhidreader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

SimulatedHidReader::SimulatedHidReader(const QString &versionText, const QString &serialNumber,
                                       const QByteArray &path)
    : firmware(versionText, serialNumber, ReaderTransport::Hid), personality(&firmware),
      devicePath(path), manufacturerName(QStringLiteral("Quentara")),
      productName(QStringLiteral("USB HID RFID"))
{
}

void SimulatedHidReader::setUsbIds(unsigned short vendorId, unsigned short productId)
{
    usbVendorId = vendorId;
    usbProductId = productId;
}

// Undelivered reports stay queued and can be read after plugIn(). The notifier is not called here,
// only when a command makes the reader unplug itself.
void SimulatedHidReader::unplug()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        unplugged = true;
    }
    changed.notify_all();
}

void SimulatedHidReader::plugIn()
{
    const std::lock_guard<std::mutex> guard(lock);
    unplugged = false;
}

bool SimulatedHidReader::isUnplugged() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return unplugged;
}

QList<QByteArray> SimulatedHidReader::receivedReports() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return received;
}

QList<QByteArray> SimulatedHidReader::sentReports() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return sent;
}

int SimulatedHidReader::pendingReports() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return outgoing.size();
}

QList<quint8> SimulatedHidReader::receivedCommands() const
{
    QList<quint8> codes;
    // Works on a copy, as receivedReports() takes the lock itself; holding it here as well would
    // deadlock.
    const auto reports = receivedReports();
    for (const QByteArray &report : reports) {
        if (report.size() >= 2 && quint8(report.at(0)) == HidPersonality::ReportId)
            codes.append(quint8(report.at(1)));
    }
    return codes;
}

void SimulatedHidReader::clearLog()
{
    const std::lock_guard<std::mutex> guard(lock);
    // Queued reports and the command count stay, so faults that strike after a number of commands
    // keep counting.
    received.clear();
    sent.clear();
}

void SimulatedHidReader::queueReport(const QByteArray &report, int delayTicks, int delayMs)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        queueLocked(report, delayTicks, delayMs);
    }
    changed.notify_all();
}

void SimulatedHidReader::queueLocked(const QByteArray &report, int delayTicks, int delayMs)
{
    // The delay runs from now, not from when the report reaches the front. Negative values are
    // raised to 0 because -1 would mean forever to QDeadlineTimer.
    outgoing.append({report, delayTicks, QDeadlineTimer(std::max(0, delayMs))});
}

void SimulatedHidReader::wakeReads()
{
    {
        // Taken so that a read between its look at the flag and its wait
        // cannot miss the wake-up.
        const std::lock_guard<std::mutex> guard(lock);
    }
    changed.notify_all();
}

int SimulatedHidReader::write(const unsigned char *data, size_t length)
{
    std::unique_lock<std::mutex> guard(lock);
    if (unplugged)
        return -1;
    const QByteArray report(reinterpret_cast<const char *>(data), int(length));
    received.append(report);
    // Too short a report, or one with another id, is accepted and logged but does not count as a
    // command and gets no reply.
    if (report.size() < 2 || quint8(report.at(0)) != HidPersonality::ReportId)
        return int(length);

    const quint8 code = quint8(report.at(1));
    ++commandCount;
    // Set before the reply is queued, so the reply to this command is held as well.
    if (holdFromCode == code)
        held = true;
    if (misbehaviour.unplugAfter >= 0 && commandCount > misbehaviour.unplugAfter) {
        unplugged = true;
        // The notifier runs unlocked, so it may call methods of this reader that take the lock.
        guard.unlock();
        changed.notify_all();
        if (unplugNotifier)
            unplugNotifier();
        return -1;
    }
    if (misbehaviour.silentAfter >= 0 && commandCount > misbehaviour.silentAfter)
        return int(length);
    if (misbehaviour.silentHidCommand == code)
        return int(length);
    if (misbehaviour.errorHidCommand == code) {
        // The write itself succeeds and only reads fail from now on. The flag is never cleared,
        // not even by plugIn().
        readsFail = true;
        guard.unlock();
        changed.notify_all();
        return int(length);
    }

    // A forgetful reader answers as if it had taken the value.
    const ReaderSettings before = firmware.settings();
    const QByteArray reply = personality.answer(report, misbehaviour);
    if (misbehaviour.forgetHidCommand == code)
        firmware.setSettings(before);
    if (reply.isEmpty())
        return int(length);
    const bool late = misbehaviour.lateHidCommand < 0 || misbehaviour.lateHidCommand == code;
    int delay = late ? std::max(0, misbehaviour.lateTicks) : 0;
    int delayMs = late ? misbehaviour.lateMs : 0;
    for (int i = 0; i < misbehaviour.foreignReports; ++i) {
        QByteArray foreign(HidPersonality::ReportSize, '\0');
        foreign[0] = 0x01;
        foreign[1] = char(code);
        queueLocked(foreign, delay, delayMs);
        // Only the first report carries the ticks. With lateTicks 3 and foreignReports 2, three
        // reads return 0, the fourth and fifth give the foreign reports and the sixth the reply.
        delay = 0;
    }
    queueLocked(reply, delay, delayMs);
    guard.unlock();
    changed.notify_all();
    return int(length);
}

void SimulatedHidReader::holdReplies(bool hold)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        // A hold stops the whole queue, reports from queueReport() included. The notify below lets
        // a waiting read see the release.
        held = hold;
    }
    changed.notify_all();
}

void SimulatedHidReader::holdRepliesFrom(int code)
{
    const std::lock_guard<std::mutex> guard(lock);
    holdFromCode = code;
}

int SimulatedHidReader::read(unsigned char *data, size_t length, int timeoutMs,
                             const std::atomic<bool> *cancelled)
{
    // Fixed once, so wake-ups that bring no report do not lengthen the wait.
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(timeoutMs));
    std::unique_lock<std::mutex> guard(lock);
    while (true) {
        // Tested before the queue, so nothing is delivered once the reader is unplugged or
        // failing.
        if (unplugged || readsFail)
            return -1;
        if (cancelled && cancelled->load())
            return 0;
        // The time to look again: the deadline, or sooner the first report's.
        QDeadlineTimer wake = deadline;
        if (!outgoing.isEmpty() && !held) {
            Outgoing &next = outgoing.first();
            if (next.due.hasExpired()) {
                // Ticks count only after the due time: with lateMs 50 and lateTicks 1, the read
                // that waits out the 50 ms returns 0 and the next one delivers.
                if (next.delayTicks > 0) {
                    --next.delayTicks;
                    return 0;
                }
                const QByteArray report = outgoing.takeFirst().report;
                sent.append(report);
                // The whole report has left the queue, so what does not fit in the caller's buffer
                // is lost, though the log keeps it.
                const size_t count = std::min(length, size_t(report.size()));
                std::memcpy(data, report.constData(), count);
                return int(count);
            }
            // With a timeout of 100 ms and a report due in 30, the wait ends after 30 and the loop
            // looks again.
            if (next.due.deadlineNSecs() < wake.deadlineNSecs())
                wake = next.due;
        }
        // Comes after the look at the queue, so a read with timeout 0 still gets a report that is
        // due.
        if (deadline.hasExpired())
            return 0;
        // A deadline without end reports -1 ns remaining, which would make wait_for return at once
        // and the loop spin.
        if (wake.isForever())
            changed.wait(guard);
        else
            changed.wait_for(guard, std::chrono::nanoseconds(wake.remainingTimeNSecs()));
    }
}
