#include "ui/lengthcounter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace
{
// Each at least 4.5:1 against the field's background: a darker red on a
// light palette, a lighter one on a dark palette.
const QColor warningOnLight(0xc6, 0x28, 0x28);
const QColor warningOnDark(0xef, 0x53, 0x50);
// The marker before the count of a line that cannot be stored.
const QString problemSign = QStringLiteral("! ");
} // namespace

QString formatLineProblemText(const QString &text, int maxLength)
{
    const FormatLineProblem problem = formatLineProblem(text, maxLength);
    switch (problem) {
    case FormatLineProblem::None:
        break;
    case FormatLineProblem::TooLong:
        return QCoreApplication::translate("TAVRIXConfig", "The format line is too long. Maximum "
                                                           "allowed length is %1 characters.")
            .arg(maxLength);
    case FormatLineProblem::LineBreak:
        return QCoreApplication::translate(
            "TAVRIXConfig", "The setting contains a line break and cannot be sent to the device.");
    case FormatLineProblem::NotLatin1:
        return QCoreApplication::translate("TAVRIXConfig", "The format line contains characters "
                                                           "that the device cannot store: %1")
            .arg(formatLineOffenders(text, problem));
    case FormatLineProblem::ControlCharacter:
        return QCoreApplication::translate("TAVRIXConfig",
                                           "The format line contains control characters that "
                                           "the device cannot store: %1")
            .arg(formatLineOffenders(text, problem));
    }
    return QString();
}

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

FormatLineProblem LengthCounter::problem() const
{
    return formatLineProblem(edit->text(), limit);
}

void LengthCounter::refresh()
{
    // Called for every change of the line: only what differs is set.
    const FormatLineProblem now = problem();
    const QString count = (now == FormatLineProblem::None ? QString() : problemSign) +
                          QStringLiteral("%1 / %2").arg(edit->text().size()).arg(limit);
    if (count != text())
        setText(count);
    else if (now != shownProblem)
        QWidget::update();
    // The reason is worked out again only when there is one, or one has gone.
    if (now != FormatLineProblem::None || shownProblem != FormatLineProblem::None) {
        const QString reason = formatLineProblemText(edit->text(), limit);
        if (edit->accessibleDescription() != reason)
            edit->setAccessibleDescription(reason);
        if (toolTip() != reason)
            setToolTip(reason);
    }
    shownProblem = now;
}

QColor LengthCounter::color() const
{
    const QPalette palette = edit->palette();
    if (problem() != FormatLineProblem::None)
        return palette.color(QPalette::Base).lightnessF() < 0.5 ? warningOnDark : warningOnLight;
    // The line's own text colour, dimmed but readable, in whatever palette
    // and colour group the window has now.
    QColor dimmed = palette.color(QPalette::Text);
    dimmed.setAlphaF(0.65);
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
    const int width = fontMetrics().horizontalAdvance(problemSign + QStringLiteral("000 / 000 "));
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
