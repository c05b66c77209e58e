#include "ui/resultsound.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSoundEffect>
#include <QUrl>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

namespace
{
Q_LOGGING_CATEGORY(lcSound, "tavrix.sound")
} // namespace

ResultSound::ResultSound(QObject *parent) : QObject(parent) {}

ResultSound::~ResultSound() = default;

void ResultSound::setEnabled(bool on)
{
    enabled = on;
}

QString ResultSound::resourcePath(const QString &name)
{
    return QStringLiteral(":/sounds/%1.wav").arg(name);
}

bool ResultSound::serverReachable()
{
#if defined(Q_OS_LINUX)
    // Qt Multimedia plays through PulseAudio here; without its server each
    // attempt only prints warnings, so the program does not try.
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    QStringList sockets;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        sockets << QDir(runtime).filePath(QStringLiteral("pulse/native"));
    sockets << QStringLiteral("/run/user/%1/pulse/native").arg(getuid())
            << QStringLiteral("/var/run/pulse/native");
    for (const QString &socket : qAsConst(sockets)) {
        if (QFileInfo::exists(socket))
            return true;
    }
    return false;
#else
    return true;
#endif
}

void ResultSound::play(const QString &name)
{
    if (!enabled)
        return;
    emit played(name);
    if (reachable < 0) {
        reachable = serverReachable() ? 1 : 0;
        if (!reachable)
            qCDebug(lcSound, "No sound server: the station's results are not sounded.");
    }
    if (!reachable)
        return;
    if (QSoundEffect *sound = effect(name))
        sound->play();
}

QSoundEffect *ResultSound::effect(const QString &name)
{
    QSoundEffect *&sound = effects[name];
    if (!sound) {
        sound = new QSoundEffect(this);
        sound->setSource(QUrl(QStringLiteral("qrc") + resourcePath(name)));
        sound->setVolume(0.8);
    }
    return sound;
}
