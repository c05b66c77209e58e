// The station's sound player, in a module of its own: Qt Multimedia and the
// sound libraries under it are loaded when the first sound is played
// (ResultSound), not with every window of the program.
#include <QObject>
#include <QSoundEffect>

extern "C" Q_DECL_EXPORT QObject *tavrixNewSoundEffect(QObject *parent)
{
    return new QSoundEffect(parent);
}
