#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// A short sound for each result of the provisioning station ("pass",
// "unchanged", "fail"), from the program's resources, so the operator hears
// it across the room. Without a sound server there is no sound: a debug
// message says so once, and nothing else is tried. Qt Multimedia comes in a
// module of its own (libtavrixsound), loaded with the first sound played.
class ResultSound : public QObject
{
    Q_OBJECT
public:
    explicit ResultSound(QObject *parent = nullptr);
    ~ResultSound() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }
    // Plays the named sound when enabled; played() tells it either way.
    void play(const QString &name);

    // The resource of a sound by its name.
    static QString resourcePath(const QString &name);
    // Whether a sound server answers where the program would play to: a
    // PulseAudio (or PipeWire) socket on Linux, which Qt Multimedia plays
    // through; elsewhere the system's own output.
    static bool serverReachable();

signals:
    // A sound was asked for while enabled (also when nothing can be heard).
    void played(const QString &name);

private:
    // The player of a sound (a QSoundEffect of the module); null without the
    // module.
    QObject *effect(const QString &name);

    bool enabled = false;
    // Looked at once, when the first sound is asked for.
    int reachable = -1;
    QHash<QString, QObject *> effects;
    // The module's factory of players, resolved with the first sound; -1
    // before, 0 when the module cannot be loaded.
    int moduleLoaded = -1;
    QObject *(*newEffect)(QObject *parent) = nullptr;
};
