/*
 * Turns a result's name into a sound after two checks made on first need and then remembered:
 * whether a sound server is there, and whether the module with the players loads. If either fails,
 * later calls on this object stay silent without trying again. Players are kept by name for reuse
 * and driven through Qt's meta-object system, so this code needs no Qt Multimedia header.
 */
#include "ui/resultsound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QUrl>
#include <QVariant>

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
    // An existing socket file is enough; no connection is tried.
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
    if (QObject *sound = effect(name))
        QMetaObject::invokeMethod(sound, "play");
}

QObject *ResultSound::effect(const QString &name)
{
    if (moduleLoaded < 0) {
        // Beside the program (the build tree), else where it is installed,
        // found from the program's folder.
        const QDir programDir(QCoreApplication::applicationDirPath());
        // Destroying a QLibrary does not unload the library, so newEffect stays valid after this
        // local is gone.
        QLibrary module;
        for (const QString &dir :
             {programDir.path(),
              programDir.filePath(QStringLiteral(TAVRIX_SOUND_MODULE_FROM_BIN))}) {
            module.setFileName(QDir(dir).filePath(QStringLiteral("libtavrixsound")));
            if (module.load())
                break;
        }
        // A module that loads but lacks the symbol also leaves newEffect null, and so counts as
        // missing.
        newEffect = reinterpret_cast<QObject *(*)(QObject *)>(
            module.isLoaded() ? module.resolve("tavrixNewSoundEffect") : nullptr);
        moduleLoaded = newEffect ? 1 : 0;
        if (!newEffect)
            qCDebug(lcSound).noquote() << "No sound module:" << module.errorString()
                                       << "- the station's results are not sounded.";
    }
    if (!newEffect)
        return nullptr;
    // A reference into the hash: an unknown name inserts a null entry, which the assignment below
    // fills for later calls.
    QObject *&sound = effects[name];
    if (!sound) {
        sound = newEffect(this);
        // "pass" becomes ":/sounds/pass.wav", then "qrc:/sounds/pass.wav", the URL form of the
        // same resource.
        sound->setProperty("source", QUrl(QStringLiteral("qrc") + resourcePath(name)));
        sound->setProperty("volume", 0.8);
    }
    return sound;
}
