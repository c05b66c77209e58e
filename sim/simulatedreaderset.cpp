#include "sim/simulatedreaderset.h"

#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedportprovider.h"

namespace
{
// The version reply carries at most 57 characters of text.
constexpr int MaxVersionLength = 57;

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
      ports(std::make_unique<SimulatedPortProvider>())
{
}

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
    if (parts.size() == 3) {
        result.serialNumber = parts.at(2);
        if (result.serialNumber.isEmpty())
            return fail(QStringLiteral("the serial number is empty"));
        if (!isPrintableLatin1(result.serialNumber))
            return fail(QStringLiteral("the serial number must be printable Latin-1 text"));
    }
    SimFaults check;
    for (const QString &fault : qAsConst(faults)) {
        QString why;
        if (!check.apply(fault, result.transport, &why))
            return fail(why);
    }
    result.faults = faults;
    if (spec)
        *spec = result;
    return true;
}

QString SimulatedReaderSet::defaultSerial(int index)
{
    return QStringLiteral("SIM%1").arg(index + 1, 5, 10, QLatin1Char('0'));
}

bool SimulatedReaderSet::addReader(const SimReaderSpec &spec, QString *error)
{
    const QString serial =
        spec.serialNumber.isEmpty() ? defaultSerial(readerCount) : spec.serialNumber;
    // Checked by parseSpec.
    SimFaults given;
    for (const QString &fault : spec.faults)
        given.apply(fault, spec.transport, nullptr);
    // A state file that cannot be read refuses the reader before it is added.
    if (!given.stateFile.isEmpty() && !FirmwareModel(spec.versionText, serial, spec.transport)
                                           .keepStateIn(given.stateFile, error))
        return false;
    FirmwareModel *model = nullptr;
    SimFaults *faults = nullptr;
    if (spec.transport == ReaderTransport::Hid) {
        SimulatedHidReader *reader = hid->addReader(spec.versionText, serial);
        model = &reader->model();
        faults = &reader->faults();
    } else {
        auto *reader = new SimulatedAtReader(spec.versionText, serial, this);
        if (!reader->isServing()) {
            if (error)
                *error = reader->errorString();
            delete reader;
            return false;
        }
        cdcReaders.append(reader);
        ports->addReader(reader);
        model = &reader->model();
        faults = &reader->faults();
    }
    *faults = given;
    if (!given.stateFile.isEmpty())
        model->keepStateIn(given.stateFile, nullptr);
    ++readerCount;
    return true;
}

HidAccess *SimulatedReaderSet::hidAccess() const
{
    return hid.get();
}

SerialPortProvider *SimulatedReaderSet::serialPortProvider() const
{
    return ports.get();
}

QList<SimulatedHidReader *> SimulatedReaderSet::hidReaders() const
{
    return hid->readers();
}
