#include "compat/qtcompat.h"
#include "ctl/ctl.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrixctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The same bytes whichever Qt runs the tool and whatever the locale.
    QtCompat::useUtf8(out);
    QtCompat::useUtf8(err);
    CtlSystem system;
    system.progress = ::isatty(STDERR_FILENO) != 0;
    const int code = runCtl(QCoreApplication::arguments().mid(1), out, err, system);
    out.flush();
    err.flush();
    return code;
}
