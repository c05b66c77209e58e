#ifndef REPAINTCOALESCER_H
#define REPAINTCOALESCER_H

#include <QBasicTimer>
#include <QObject>

class QWidget;

// Holds back the repaints of one top-level window for a few milliseconds and
// does them together. A burst of answers from the reader changes the form
// many times within a millisecond; painting after each would put every
// intermediate state on screen for no one to see, and the exchange would wait
// for each paint. Expose and resize paints are not affected.
class RepaintCoalescer : public QObject
{
public:
    // Installs itself on window and is owned by it.
    explicit RepaintCoalescer(QWidget *window, int delayMs = defaultDelayMs);

    // Well under a display frame: typing and clicks still feel immediate.
    static constexpr int defaultDelayMs = 5;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QWidget *window;
    QBasicTimer timer;
    int delayMs;
    bool delivering = false;
};

#endif // REPAINTCOALESCER_H
