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
