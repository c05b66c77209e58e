#pragma once

#include "device/hidaccess.h"
#include "device/serialportprovider.h"
#include "sim/firmwaremodel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class ReaderDiscovery;
class SimulatedAtReader;
class SimulatedDiscovery;
class SimulatedHidAccess;
class SimulatedHidReader;
class SimulatedPortProvider;

// One simulated reader as the command line names it.
struct SimReaderSpec {
    ReaderTransport transport = ReaderTransport::Hid;
    QString versionText;
    QString serialNumber; // empty: a default derived from the reader's index
    QStringList faults;   // SimFaults forms, e.g. "late-ms=2" (a real reader's latency)
};

// The readers of the demo mode (and of start-up tests): builds them from
// specs and exposes the two seams to install on the window with
// setHidAccess() / setSerialPortProvider(), and the discovery that tells of
// its readers coming and going. The set must outlive the window.
class SimulatedReaderSet : public QObject
{
    Q_OBJECT
public:
    explicit SimulatedReaderSet(QObject *parent = nullptr);
    ~SimulatedReaderSet() override;

    // Parses "hid:VERSION[:SERIAL]" or "cdc:VERSION[:SERIAL]", optionally
    // followed by fault forms after commas ("hid:2.9m,late-ms=2"). On a
    // malformed text returns false and puts a one-line reason into *error.
    [[nodiscard]] static bool parseSpec(const QString &text, SimReaderSpec *spec, QString *error);
    // The serial number given to the reader at index (0-based) when its spec
    // has none: "SIM00001", "SIM00002", ...
    static QString defaultSerial(int index);

    // Adds one reader (a CDC-AT reader gets its pseudo-terminal now). False
    // with *error when the terminal cannot be opened. A reader with the fault
    // plug-ms=N is added unplugged and plugged in N ms from now (a CDC-AT
    // reader gets its terminal then); one with unplug-ms=N is unplugged N ms
    // from now. The reader's place is "sim-1.N", N its number in the order
    // added (from 1), as a USB port path tells readers apart.
    [[nodiscard]] bool addReader(const SimReaderSpec &spec, QString *error = nullptr);

    // Takes a reader away for good, as one pulled out and put aside: it is
    // unplugged now (the discovery tells) and no longer in hidReaders() or
    // atReaders(). It is freed, with its firmware and traffic log, once the
    // program no longer has it open: an HID reader when its last handle is
    // closed, a CDC-AT reader (whose terminal closes now) on the next turn of
    // the event loop.
    void removeReader(SimulatedHidReader *reader);
    void removeReader(SimulatedAtReader *reader);

    HidAccess *hidAccess() const;
    SerialPortProvider *serialPortProvider() const;
    // Signals each reader added, plugged in or unplugged (unplug-ms, and a
    // CDC-AT reader's unplug-after too), once per turn of the event loop.
    ReaderDiscovery *discovery() const;
    SimulatedHidAccess *simulatedHidAccess() const { return hid.get(); }
    SimulatedPortProvider *simulatedPortProvider() const { return ports.get(); }
    QList<SimulatedHidReader *> hidReaders() const;
    QList<SimulatedAtReader *> atReaders() const { return cdcReaders; }
    // The readers added, removed ones too.
    int count() const { return readerCount; }

private:
    std::unique_ptr<SimulatedHidAccess> hid;
    std::unique_ptr<SimulatedPortProvider> ports;
    SimulatedDiscovery *changes;           // a child of the set
    QList<SimulatedAtReader *> cdcReaders; // children of the set
    // The parent of a reader's plug-ms and unplug-ms timers, by reader.
    QHash<const void *, QObject *> timerOwners;
    int readerCount = 0;
};
