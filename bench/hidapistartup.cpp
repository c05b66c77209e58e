// The program's own start-up (runApplication, exactly what tavrixcfg runs)
// under the start-up probe, on one reader that answers at a real reader's
// pace behind the stand-in for libhidapi this driver is linked with: the
// window lists and opens it through its own HidapiAccess, as it would a USB
// reader, and waits in hidapi's reads as it would there.
#include "app/startup.h"
#include "bench/probe.h"
#include "sim/hidapistandin.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedhidreader.h"

#include <QCoreApplication>

namespace
{
void installProbe()
{
    BenchProbe::install(true);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char **argv)
{
    // Kept to the end of the process: a read that nobody waits for may still
    // run as it ends.
    static SimulatedHidAccess *const readers = new SimulatedHidAccess;
    SimulatedHidReader *reader =
        readers->addReader(QStringLiteral("2.9m"), QStringLiteral("BENCH1"));
    reader->faults().lateMs = 2;
    HidapiStandIn::setAccess(readers);
    return runApplication(argc, argv);
}
