#include "ui/repaintcoalescer.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QtTest>

namespace
{
class PaintCounter : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkGray);
    }
};

// A shown top-level window with one child that counts its paints.
struct Window {
    explicit Window(int delayMs)
    {
        top.resize(120, 80);
        child = new PaintCounter(&top);
        child->setGeometry(10, 10, 50, 30);
        new RepaintCoalescer(&top, delayMs);
        top.show();
    }
    // The first picture, which comes from the expose.
    bool waitForFirstPaint()
    {
        return QTest::qWaitForWindowExposed(&top) &&
               QTest::qWaitFor([this] { return child->paints > 0; });
    }
    QWidget top;
    PaintCounter *child;
};

// Long enough that no test step can outlast it; short enough to wait for.
const int testDelayMs = 1500;
} // namespace

class TestRepaintCoalescer : public QObject
{
    Q_OBJECT
private slots:
    void exposeIsPaintedAtOnce();
    void burstOfUpdatesIsOnePaint();
    void immediateRepaintIsHeldToo();
    void updateAfterPaintStartsAnotherDelay();
};

void TestRepaintCoalescer::exposeIsPaintedAtOnce()
{
    // The delay never runs out here: the first picture must come from the
    // expose, not from the held request.
    Window w(3600 * 1000);
    QVERIFY(w.waitForFirstPaint());
}

void TestRepaintCoalescer::burstOfUpdatesIsOnePaint()
{
    Window w(testDelayMs);
    QVERIFY(w.waitForFirstPaint());
    w.child->paints = 0;

    // Several changes over several event-loop passes, as a reader's answers
    // arrive one by one.
    for (int i = 0; i < 5; ++i) {
        w.child->update();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    QCOMPARE(w.child->paints, 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.child->paints, 1, 10000);
}

void TestRepaintCoalescer::immediateRepaintIsHeldToo()
{
    Window w(testDelayMs);
    QVERIFY(w.waitForFirstPaint());
    w.child->paints = 0;

    w.child->update();
    w.child->repaint();
    QCOMPARE(w.child->paints, 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.child->paints, 1, 10000);
}

void TestRepaintCoalescer::updateAfterPaintStartsAnotherDelay()
{
    Window w(RepaintCoalescer::defaultDelayMs);
    QVERIFY(w.waitForFirstPaint());
    for (int round = 1; round <= 3; ++round) {
        const int before = w.child->paints;
        w.child->update();
        QTRY_COMPARE(w.child->paints, before + 1);
    }
}

QTEST_MAIN(TestRepaintCoalescer)
#include "tst_repaintcoalescer.moc"
