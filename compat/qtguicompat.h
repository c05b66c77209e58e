#pragma once

// The GUI side of compat/qtcompat.h.

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QPoint>
#include <QtGlobal>

// QIconEngine::availableSizes() is const in Qt 5 and not in Qt 6; an engine
// declares it with this in place of the const.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#define QTCOMPAT_ICONENGINE_CONST
#else
#define QTCOMPAT_ICONENGINE_CONST const
#endif

namespace QtCompat
{
// Call before the application object exists. Qt 6 always scales by the
// screen's device pixel ratio; Qt 5 does when asked. Both round the ratio to
// a whole number (Qt 5's default, not Qt 6's), so widgets are laid out on
// the same pixel grid whichever Qt runs them.
inline void enableHighDpiScaling()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

// Where a drop lands, in the widget's coordinates.
inline QPoint dropPosition(const QDropEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position().toPoint();
#else
    return event->pos();
#endif
}
} // namespace QtCompat
