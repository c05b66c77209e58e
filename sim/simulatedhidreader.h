#pragma once

#include "sim/firmwaremodel.h"
#include "sim/hidpersonality.h"
#include "sim/simfaults.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

// One simulated HID reader as SimulatedHidAccess presents it: its
// enumeration entry, its firmware, its faults, its traffic and the replies it
// has not delivered yet. A reply is delivered on the first read after the
// write that caused it, unless lateTicks (that many reads), lateMs (that
// many milliseconds, a real reader's latency) or foreignReports hold it back.
class SimulatedHidReader
{
public:
    static constexpr unsigned short VendorId = 0x0483;
    static constexpr unsigned short ProductId = 0xA26A;

    SimulatedHidReader(const QString &versionText, const QString &serialNumber,
                       const QByteArray &path);

    // Enumeration entry. Defaults: the reader's USB identity, manufacturer
    // "Quentara", product "USB HID RFID".
    QByteArray path() const { return m_path; }
    void setPath(const QByteArray &path) { m_path = path; }
    QString manufacturer() const { return m_manufacturer; }
    void setManufacturer(const QString &text) { m_manufacturer = text; }
    QString product() const { return m_product; }
    void setProduct(const QString &text) { m_product = text; }
    unsigned short vendorId() const { return m_vendorId; }
    unsigned short productId() const { return m_productId; }
    void setUsbIds(unsigned short vendorId, unsigned short productId);

    FirmwareModel &model() { return m_model; }
    const FirmwareModel &model() const { return m_model; }
    QString serialNumber() const { return m_model.serialNumber(); }
    SimFaults &faults() { return m_faults; }

    // From now on every read and write fails and the reader is not listed.
    void unplug() { m_unplugged = true; }
    bool isUnplugged() const { return m_unplugged; }

    // Traffic log: every output report written to the reader, byte-exact and
    // in order (also those it does not answer), and the reports it delivered.
    const QList<QByteArray> &receivedReports() const { return m_received; }
    QList<quint8> receivedCommands() const; // byte 1 of each report with id 2
    const QList<QByteArray> &sentReports() const { return m_sent; }
    void clearLog();

    // Queues an input report for the next read, as if the reader sent it on
    // its own (for odd reports in tests).
    void queueReport(const QByteArray &report, int delayTicks = 0, int delayMs = 0);
    int pendingReports() const { return m_outgoing.size(); }

    // The seam's view (SimulatedHidAccess forwards to these).
    int write(const unsigned char *data, size_t length);
    int read(unsigned char *data, size_t length);

private:
    struct Outgoing {
        QByteArray report;
        int delayTicks;
        QDeadlineTimer due; // not delivered before this
    };
    FirmwareModel m_model;
    HidPersonality m_personality;
    SimFaults m_faults;
    QByteArray m_path;
    QString m_manufacturer;
    QString m_product;
    unsigned short m_vendorId = VendorId;
    unsigned short m_productId = ProductId;
    bool m_unplugged = false;
    int m_commands = 0;
    QList<QByteArray> m_received;
    QList<QByteArray> m_sent;
    QList<Outgoing> m_outgoing;
};
