#pragma once

#include "core/readerconfig.h"

#include <QLabel>

class QLineEdit;

// The sentence that says why a reader cannot store the format line, in the
// window's language (the text a refused Write shows), or an empty string.
QString formatLineProblemText(const QString &text, int maxLength);

// How many of the characters a reader can store the line holds ("12 / 58"),
// shown at the right end inside the line edit. A line the reader cannot store
// (too long, a line break, characters outside Latin-1 or control characters)
// is marked by more than colour: a "!" before the count, in a warning colour,
// and the reason in the counter's tool tip and the line's accessible
// description.
class LengthCounter : public QLabel
{
    Q_OBJECT

public:
    explicit LengthCounter(QLineEdit *edit);

    void setMaximum(int maximum);
    int maximum() const { return limit; }
    bool isOver() const;
    // Why the reader cannot store the line, or None.
    FormatLineProblem problem() const;
    // The colour the count is drawn in: the warning colour when the line
    // cannot be stored.
    QColor color() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void place();

    QLineEdit *edit;
    int limit = 0;
    FormatLineProblem shownProblem = FormatLineProblem::None;
};
