#pragma once

#include <QLabel>

class QStatusBar;

// The status bar's field for a running sequence ("Reading settings…"): of
// fixed size while it shows a text, so that the replies of a sequence do not
// lay out the status bar again, and hidden without one, so that it takes no
// room from the outcome messages. setText() and clear() hide the QLabel
// functions of the same names.
class SequenceLabel : public QLabel
{
    Q_OBJECT

public:
    explicit SequenceLabel(QWidget *parent = nullptr);

    // The widest of the texts the field will show.
    void reserveFor(const QStringList &texts);
    void setText(const QString &text);
    void clear();
};

// The status bar's field of the connected reader ("A1B2C3 · HID"). It gives
// way to the message beside it: narrowed as far as the message needs, to
// nothing at all, its text elided; the tool tip holds the whole text, and
// text() stays whole.
class ReaderField : public QLabel
{
    Q_OBJECT

public:
    explicit ReaderField(QStatusBar *bar);

    // Shows the reader's text and puts it into the tool tip.
    void setReader(const QString &text);
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Leaves the status bar's message the room it needs.
    void giveWay();

    QStatusBar *bar;
};

// The room the status bar leaves for a message beside its visible permanent
// fields, at the window's present width.
int statusMessageRoom(const QStatusBar *bar, int windowWidth);

// Stands for the file name in a message until fitName() puts it in.
constexpr QChar namePlace(0xFFFC);

// text with name in place of namePlace, the name elided in the middle as far
// as needed for the whole to fit into room pixels; where too little of the
// name would be left, withoutName (the message without the name). The rest of
// the text (the counts) is never cut.
QString fitName(const QString &text, const QString &name, const QString &withoutName,
                const QFontMetrics &metrics, int room);
