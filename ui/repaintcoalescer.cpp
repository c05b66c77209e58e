#include "ui/repaintcoalescer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

RepaintCoalescer::RepaintCoalescer(QWidget *window, int delayMs)
    : QObject(window), window(window), delayMs(delayMs)
{
    window->installEventFilter(this);
}

bool RepaintCoalescer::eventFilter(QObject *watched, QEvent *event)
{
    // Qt asks a top-level window to bring its dirty regions to the screen
    // with one UpdateRequest, and asks again only after that one has been
    // handled; the held request is handed on when the timer fires.
    if (watched != window || event->type() != QEvent::UpdateRequest || delivering)
        return false;
    if (!timer.isActive())
        timer.start(delayMs, this);
    return true;
}

void RepaintCoalescer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer.stop();
    QEvent request(QEvent::UpdateRequest);
    delivering = true;
    QCoreApplication::sendEvent(window, &request);
    delivering = false;
}
