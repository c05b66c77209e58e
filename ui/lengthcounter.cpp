#include "ui/lengthcounter.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace
{
// Readable on the light and the dark palette alike.
const QColor warningColor(0xef, 0x53, 0x50);
} // namespace

LengthCounter::LengthCounter(QLineEdit *edit) : QLabel(edit), edit(edit)
{
    setObjectName(QStringLiteral("fmtLengthLabel"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Clicks reach the line edit under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, &LengthCounter::refresh);
    refresh();
    place();
}

void LengthCounter::setMaximum(int maximum)
{
    if (maximum == limit)
        return;
    limit = maximum;
    refresh();
}

bool LengthCounter::isOver() const
{
    return edit->text().size() > limit;
}

void LengthCounter::refresh()
{
    // Called for every change of the line: only what differs is set.
    const QString count = QStringLiteral("%1 / %2").arg(edit->text().size()).arg(limit);
    if (count != text())
        setText(count);
    else if (over != isOver())
        QWidget::update();
    over = isOver();
}

QColor LengthCounter::color() const
{
    if (isOver())
        return warningColor;
    // The line's own text colour, dimmed, in whatever palette and colour
    // group the window has now.
    QColor dimmed = edit->palette().color(QPalette::Text);
    dimmed.setAlphaF(0.5);
    return dimmed;
}

void LengthCounter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(color());
    painter.drawText(contentsRect(), int(alignment()), text());
}

void LengthCounter::place()
{
    // Room for the widest count the line can reach, so the text never runs
    // under the counter and the field does not jump while typing.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("000 / 000 "));
    const QMargins margins = edit->textMargins();
    if (margins.right() != width)
        edit->setTextMargins(margins.left(), margins.top(), width, margins.bottom());
    setGeometry(edit->width() - width - 4, 0, width, edit->height());
}

bool LengthCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
