// The program's own start-up (runApplication, exactly what tavrixcfg runs)
// with the start-up probe hooked in as soon as the application object exists.
#include "app/startup.h"
#include "bench/probe.h"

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
    return runApplication(argc, argv);
}
