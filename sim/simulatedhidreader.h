#pragma once

#include "sim/firmwaremodel.h"
#include "sim/hidpersonality.h"
#include "sim/simfaults.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// One simulated HID reader as SimulatedHidAccess presents it: its
// enumeration entry, its firmware, its faults, its traffic and the replies it
// has not delivered yet. A reply is delivered on the first read after the
// write that caused it, unless lateTicks (that many reads), lateMs (that
// many milliseconds, a real reader's latency) or foreignReports hold it back.
// One thread may read (and wait for a report) while another writes, queues,
// unplugs or looks at the log: a waiting read wakes as soon as a report is
// due or the reader is unplugged. The settings model and the faults belong
// to the writing thread.
class SimulatedHidReader
{
public:
    static constexpr unsigned short VendorId = 0x0483;
    static constexpr unsigned short ProductId = 0xA26A;

    SimulatedHidReader(const QString &versionText, const QString &serialNumber,
                       const QByteArray &path);

    // Enumeration entry. Defaults: the reader's USB identity, manufacturer
    // "Quentara", product "USB HID RFID".
    QByteArray path() const { return devicePath; }
    void setPath(const QByteArray &path) { devicePath = path; }
    // Where it is plugged in, as a USB port path is ("sim-1.2"); empty: the
    // listing takes its path.
    QString place() const { return usbPlace; }
    void setPlace(const QString &place) { usbPlace = place; }
    QString manufacturer() const { return manufacturerName; }
    void setManufacturer(const QString &text) { manufacturerName = text; }
    QString product() const { return productName; }
    void setProduct(const QString &text) { productName = text; }
    unsigned short vendorId() const { return usbVendorId; }
    unsigned short productId() const { return usbProductId; }
    void setUsbIds(unsigned short vendorId, unsigned short productId);

    FirmwareModel &model() { return firmware; }
    const FirmwareModel &model() const { return firmware; }
    QString serialNumber() const { return firmware.serialNumber(); }
    SimFaults &faults() { return misbehaviour; }

    // From now on every read and write fails and the reader is not listed.
    void unplug();
    // Called (on the writing thread, nothing locked) when the reader unplugs
    // itself on a command (unplug-after), as a system tells of a device gone.
    void setUnplugNotifier(std::function<void()> notifier) { unplugNotifier = std::move(notifier); }
    // Listed again and can be opened (a reader that was not there at first).
    void plugIn();
    bool isUnplugged() const;

    // Traffic log: every output report written to the reader, byte-exact and
    // in order (also those it does not answer), and the reports it delivered.
    QList<QByteArray> receivedReports() const;
    QList<quint8> receivedCommands() const; // byte 1 of each report with id 2
    QList<QByteArray> sentReports() const;
    void clearLog();

    // Queues an input report for the next read, as if the reader sent it on
    // its own (for odd reports in tests).
    void queueReport(const QByteArray &report, int delayTicks = 0, int delayMs = 0);
    int pendingReports() const;
    // Holds every reply back until released, whatever time passes: a test
    // looks at what happens before a reply comes without a race against the
    // clock. Released, the replies held are delivered as they are due.
    void holdReplies(bool hold);
    // Holds the replies back from the command with this code on (-1: none),
    // until holdReplies(false).
    void holdRepliesFrom(int code);

    // The seam's view (SimulatedHidAccess forwards to these). A read waits
    // up to timeoutMs (-1: without end) for a report that is due, and gives
    // up (0) as soon as *cancelled is set; a report held back by lateTicks
    // counts one read down and returns 0 at once.
    int write(const unsigned char *data, size_t length);
    int read(unsigned char *data, size_t length, int timeoutMs = 0,
             const std::atomic<bool> *cancelled = nullptr);
    // Wakes the reads that wait, to look at their cancel flags again.
    void wakeReads();

private:
    struct Outgoing {
        QByteArray report;
        int delayTicks;
        QDeadlineTimer due; // not delivered before this
    };
    FirmwareModel firmware;
    HidPersonality personality;
    SimFaults misbehaviour;
    QByteArray devicePath;
    QString usbPlace;
    QString manufacturerName;
    QString productName;
    unsigned short usbVendorId = VendorId;
    unsigned short usbProductId = ProductId;
    bool unplugged = false;
    bool held = false;
    int holdFromCode = -1;
    std::function<void()> unplugNotifier;
    // error-on: reads fail while the reader stays attached.
    bool readsFail = false;
    int commandCount = 0;
    QList<QByteArray> received;
    QList<QByteArray> sent;
    QList<Outgoing> outgoing;
    // Guards the queue, the log and the plug; reads wait on `changed`.
    mutable std::mutex lock;
    std::condition_variable changed;
    void queueLocked(const QByteArray &report, int delayTicks, int delayMs);
};
