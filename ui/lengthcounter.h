#pragma once

#include <QLabel>

class QLineEdit;

// How many of the characters a reader can store the line holds ("12 / 58"),
// shown at the right end inside the line edit, in a warning colour when the
// text is longer than that.
class LengthCounter : public QLabel
{
    Q_OBJECT

public:
    explicit LengthCounter(QLineEdit *edit);

    void setMaximum(int maximum);
    int maximum() const { return limit; }
    bool isOver() const;
    // The colour the count is drawn in: the warning colour when over.
    QColor color() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void place();

    QLineEdit *edit;
    int limit = 0;
    bool over = false;
};
