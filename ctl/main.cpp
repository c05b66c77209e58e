#include "compat/qtcompat.h"
#include "ctl/ctl.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The handler only writes the signal's number into a pipe; the event loop
// reads it and asks the run to stop: the first time once the writes that have
// begun are over, the second time at once, each reader's result still told.
// A third signal ends the program in the handler, for a run whose event loop
// no longer turns (a standard output that blocks).
int stopPipe[2] = {-1, -1};
volatile sig_atomic_t stopsSeen = 0;

extern "C" void onStopSignal(int number)
{
    if (++stopsSeen > 2) {
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (::write(stopPipe[1], &byte, 1) < 0) {
        // Nothing more can be done inside a handler.
    }
    errno = saved;
}

bool catchStopSignals()
{
    if (::pipe(stopPipe) != 0)
        return false;
    for (const int end : stopPipe) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onStopSignal;
    // One handler at a time counts the signals.
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    // A closed pipe on standard output is a write error the run tells of
    // (with the readers it has written), not a silent end by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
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
    CtlInterruption interruption;
    if (catchStopSignals()) {
        system.interruption = &interruption;
        auto *notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &interruption);
        QObject::connect(notifier, &QSocketNotifier::activated, &interruption, [&interruption] {
            unsigned char byte = 0;
            while (::read(stopPipe[0], &byte, 1) == 1)
                emit interruption.requested(byte);
        });
    }
    int code = runCtl(QCoreApplication::arguments().mid(1), out, err, system);
    out.flush();
    // What the C library still holds for standard output must reach it too;
    // the run has told of a failure it saw itself.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && out.status() == QTextStream::Ok) {
        err << "tavrixctl: Cannot write to standard output: "
            << QString::fromLocal8Bit(std::strerror(errno)) << '\n';
        if (code == 0)
            code = 1;
    }
    err.flush();
    return code;
}
