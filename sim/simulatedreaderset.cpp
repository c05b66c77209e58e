/*
 * Builds simulated readers from text specs and reports their coming and going through one
 * discovery object. A spec must pass parseSpec() first, because addReader() applies the faults
 * again without looking at the outcome. addReader() then registers the reader with the HID access
 * or the port list and arms timers for delayed plugging and unplugging. Removal cancels those
 * timers before the reader goes. Changes close together are folded into one signal, so the number
 * of signals does not tell the number of changes.
 */
#include "sim/simulatedreaderset.h"
#include "sim/simlog.h"

#include "device/diagnostics.h"
#include "device/readerdiscovery.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedportprovider.h"

#include <QTimer>
#include <functional>

// Signals once for every change of one turn of the event loop.
class SimulatedDiscovery : public ReaderDiscovery
{
public:
    using ReaderDiscovery::ReaderDiscovery;
    void announce()
    {
        // Three readers added in a row arm one timer and give one readersChanged().
        if (pending)
            return;
        pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the signal, so a change made by a slot during the emit arms a new
            // timer instead of being lost.
            pending = false;
            emit readersChanged();
        });
    }

private:
    bool pending = false;
};

namespace
{
// The version reply carries at most 57 characters of text.
constexpr int MaxVersionLength = 57;

// Accepts 0x20 to 0x7E and 0x80 to 0xFF. An empty text passes, so parseSpec() tests for that
// itself.
bool isPrintableLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0xFF || c.unicode() == 0x7F)
            return false;
    }
    return true;
}
} // namespace

SimulatedReaderSet::SimulatedReaderSet(QObject *parent)
    : QObject(parent), hid(std::make_unique<SimulatedHidAccess>()),
      ports(std::make_unique<SimulatedPortProvider>()), changes(new SimulatedDiscovery(this))
{
}

// Defaulted here because the types held by the unique_ptr members are complete only in this file.
SimulatedReaderSet::~SimulatedReaderSet() = default;

bool SimulatedReaderSet::parseSpec(const QString &text, SimReaderSpec *spec, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("\"%1\": %2").arg(text, why);
        return false;
    };
    // Faults follow the reader after commas: "hid:2.9m,late-ms=2".
    QStringList faults = text.split(QLatin1Char(','));
    // For "hid:2.9m:A1,late-ms=2" the parts are hid, 2.9m and A1, and late-ms=2 stays in faults.
    // Commas are split off first, so a colon inside a fault does not count as a part.
    const QStringList parts = faults.takeFirst().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return fail(QStringLiteral(
            "expected hid:VERSION[:SERIAL][,FAULT...] or cdc:VERSION[:SERIAL][,FAULT...]"));
    SimReaderSpec result;
    if (parts.at(0) == QLatin1String("hid"))
        result.transport = ReaderTransport::Hid;
    else if (parts.at(0) == QLatin1String("cdc"))
        result.transport = ReaderTransport::CdcAt;
    else
        return fail(QStringLiteral("the transport must be hid or cdc"));
    result.versionText = parts.at(1);
    if (result.versionText.isEmpty())
        return fail(QStringLiteral("the version is empty"));
    if (result.versionText.size() > MaxVersionLength || !isPrintableLatin1(result.versionText))
        return fail(QStringLiteral("the version must be at most %1 printable Latin-1 characters")
                        .arg(MaxVersionLength));
    // A trailing colon, as in "hid:2.9m:", gives three parts too and is refused, not taken as a
    // wish for the default serial number.
    if (parts.size() == 3) {
        result.serialNumber = parts.at(2);
        if (result.serialNumber.isEmpty())
            return fail(QStringLiteral("the serial number is empty"));
        if (!isPrintableLatin1(result.serialNumber))
            return fail(QStringLiteral("the serial number must be printable Latin-1 text"));
    }
    // Used only to find a bad form; the spec keeps the faults as text, and this object is dropped.
    SimFaults check;
    for (const QString &fault : qAsConst(faults)) {
        QString why;
        if (!check.apply(fault, result.transport, &why))
            return fail(why);
    }
    result.faults = faults;
    // Written only once the whole text is accepted, so a failure leaves the caller's spec as it
    // was.
    if (spec)
        *spec = result;
    return true;
}

QString SimulatedReaderSet::defaultSerial(int index)
{
    // The width is a minimum: index 0 gives SIM00001, index 99999 gives SIM100000.
    return QStringLiteral("SIM%1").arg(index + 1, 5, 10, QLatin1Char('0'));
}

bool SimulatedReaderSet::addReader(const SimReaderSpec &spec, QString *error)
{
    // readerCount includes removed readers, so a removal does not free a default number for reuse.
    const QString serial =
        spec.serialNumber.isEmpty() ? defaultSerial(readerCount) : spec.serialNumber;
    SimFaults faults;
    // Checked by parseSpec.
    for (const QString &fault : spec.faults)
        (void)faults.apply(fault, spec.transport, nullptr);
    // A state file that cannot be read refuses the reader before it is added.
    if (!faults.stateFile.isEmpty() && !FirmwareModel(spec.versionText, serial, spec.transport)
                                            .keepStateIn(faults.stateFile, error))
        return false;
    // A plugMs of 0 counts as later too: the reader starts unplugged and the timer plugs it in
    // from the event loop.
    const bool later = faults.plugMs >= 0;
    const bool hidReader = spec.transport == ReaderTransport::Hid;
    // These two hide the reader's type from the timers below; plugIn tells whether it worked.
    std::function<bool()> plugIn;
    std::function<void()> unplug;
    const void *readerKey = nullptr;
    // Each reader in a port of its own, numbered in the order added, as a
    // USB port path is.
    const QString place = QStringLiteral("sim-1.%1").arg(readerCount + 1);
    if (hidReader) {
        SimulatedHidReader *reader = hid->addReader(spec.versionText, serial);
        reader->setPlace(place);
        readerKey = reader;
        reader->faults() = faults;
        if (!faults.stateFile.isEmpty())
            (void)reader->model().keepStateIn(faults.stateFile, nullptr); // read above
        if (later)
            reader->unplug();
        plugIn = [reader] {
            reader->plugIn();
            return true;
        };
        unplug = [reader] { reader->unplug(); };
        // unplug-after: the reader goes while a command is written.
        reader->setUnplugNotifier([changes = changes] {
            // Queued, so that the discovery does not run inside the reader's write.
            QMetaObject::invokeMethod(changes, &SimulatedDiscovery::announce, Qt::QueuedConnection);
        });
    } else {
        auto *reader = new SimulatedAtReader(spec.versionText, serial, this, !later);
        // The reader is not registered anywhere yet, so deleting it is enough, and its number goes
        // to the next one.
        if (!later && !reader->isServing()) {
            if (error)
                *error = reader->errorString();
            delete reader;
            return false;
        }
        readerKey = reader;
        cdcReaders.append(reader);
        ports->addReader(reader, place);
        reader->faults() = faults;
        if (!faults.stateFile.isEmpty())
            (void)reader->model().keepStateIn(faults.stateFile, nullptr); // read above
        // unplug-after too: the terminal closes while a command is handled.
        connect(reader, &SimulatedAtReader::unplugged, changes, &SimulatedDiscovery::announce);
        plugIn = [reader] {
            if (reader->plugIn())
                return true;
            qCDebug(lcSim).noquote() << "simulated reader" << reader->serialNumber()
                                     << "not plugged in:" << reader->errorString();
            return false;
        };
        unplug = [reader] { reader->unplug(); };
    }
    const QString name = QStringLiteral("simulated reader %1 (%2)")
                             .arg(serial, transportDisplayText(spec.transport));
    // The plug-ms and unplug-ms timers go with the reader when it is removed.
    QObject *timers = this;
    if (later || faults.unplugMs >= 0) {
        timers = new QObject(this);
        // removeReader() deletes this object, which cancels the timers; their lambdas hold a bare
        // reader pointer that would otherwise dangle.
        timerOwners.insert(readerKey, timers);
    }
    if (later) {
        QTimer::singleShot(faults.plugMs, Qt::PreciseTimer, timers, [this, plugIn, name] {
            if (!plugIn())
                return;
            qCDebug(lcSim).noquote() << name << "plugged in";
            changes->announce();
        });
    } else {
        changes->announce();
    }
    if (faults.unplugMs >= 0) {
        // Both delays count from now: plug-ms=500 with unplug-ms=2000 leaves the reader plugged in
        // for about 1500 ms.
        QTimer::singleShot(faults.unplugMs, Qt::PreciseTimer, timers, [this, unplug, name] {
            unplug();
            qCDebug(lcSim).noquote() << name << "unplugged";
            changes->announce();
        });
    }
    qCDebug(lcSim).noquote() << name << spec.versionText << "added"
                             << (later ? "(plugged in later)" : "");
    ++readerCount;
    return true;
}

void SimulatedReaderSet::removeReader(SimulatedHidReader *reader)
{
    // Compares the pointer without following it, so a reader already removed is ignored.
    if (!hid->readers().contains(reader))
        return;
    delete timerOwners.take(reader);
    // Logged before the removal, which may free the reader.
    qCDebug(lcSim).noquote() << "simulated reader" << reader->serialNumber() << "(HID) removed";
    hid->removeReader(reader);
    changes->announce();
}

void SimulatedReaderSet::removeReader(SimulatedAtReader *reader)
{
    // removeOne() both tests and takes out, so a second call for the same reader ends here.
    if (!cdcReaders.removeOne(reader))
        return;
    delete timerOwners.take(reader);
    qCDebug(lcSim).noquote() << "simulated reader" << reader->serialNumber() << "(CDC-AT) removed";
    reader->unplug();
    // It may be handling a command of its own right now: it goes on the next
    // turn of the event loop, whichever loop runs then.
    QTimer::singleShot(0, reader, [reader] { delete reader; });
    changes->announce();
}

HidAccess *SimulatedReaderSet::hidAccess() const
{
    return hid.get();
}

SerialPortProvider *SimulatedReaderSet::serialPortProvider() const
{
    return ports.get();
}

ReaderDiscovery *SimulatedReaderSet::discovery() const
{
    return changes;
}

QList<SimulatedHidReader *> SimulatedReaderSet::hidReaders() const
{
    return hid->readers();
}
