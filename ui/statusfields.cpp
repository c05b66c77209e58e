#include "ui/statusfields.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

SequenceLabel::SequenceLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("sequenceLabel"));
    hide();
}

void SequenceLabel::reserveFor(const QStringList &texts)
{
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    for (const QString &text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    setFixedSize(width + metrics.averageCharWidth(), metrics.height());
}

void SequenceLabel::setText(const QString &text)
{
    if (text != QLabel::text())
        QLabel::setText(text);
    // Shown and hidden once per sequence: the status bar is laid out again
    // at its start and its end only.
    if (isHidden() == !text.isEmpty())
        setVisible(!text.isEmpty());
}

void SequenceLabel::clear()
{
    setText(QString());
}

ReaderField::ReaderField(QStatusBar *bar) : QLabel(bar), bar(bar)
{
    setObjectName(QStringLiteral("readerLabel"));
    bar->installEventFilter(this);
    connect(bar, &QStatusBar::messageChanged, this, &ReaderField::giveWay);
}

void ReaderField::setReader(const QString &text)
{
    setText(text);
    setToolTip(
        QCoreApplication::translate("TAVRIXConfig", "The reader this window is connected to: %1")
            .arg(text));
    giveWay();
}

QSize ReaderField::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

bool ReaderField::eventFilter(QObject *watched, QEvent *event)
{
    // The bar's width, and the fields beside this one shown or hidden.
    if (watched == bar && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                           event->type() == QEvent::LayoutRequest))
        giveWay();
    return QLabel::eventFilter(watched, event);
}

void ReaderField::giveWay()
{
    if (isHidden())
        return;
    // The message is drawn from 6 pixels in to 2 before the first field; the
    // fields stand 6 apart, the size grip included.
    const QString message = bar->currentMessage();
    int room = bar->width() - 12;
    if (!message.isEmpty())
        room -= bar->fontMetrics().horizontalAdvance(message) + 8;
    const auto fields = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget *field : fields) {
        if (field != this && !field->isHidden() && !field->isWindow())
            room -= field->width() + 6;
    }
    setMaximumWidth(std::clamp(room, 0, sizeHint().width()));
}

void ReaderField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

int statusMessageRoom(const QStatusBar *bar, int windowWidth)
{
    // Before the window is first shown the status bar has no width of its own.
    const int width = bar->isVisible() ? bar->width() : windowWidth;
    int taken = 0;
    const auto fields = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget *field : fields) {
        if (field->isHidden() || field->isWindow())
            continue;
        // The size grip and the permanent fields, each with the bar's spacing.
        taken += (bar->isVisible() ? field->width() : field->sizeHint().width()) + 6;
    }
    // The message's own margins.
    return std::max(0, width - taken - 12);
}

QString fitName(const QString &text, const QString &name, const QString &withoutName,
                const QFontMetrics &metrics, int room)
{
    QString whole = text;
    whole.replace(namePlace, name);
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    QString rest = text;
    rest.remove(namePlace);
    const int nameRoom = room - metrics.horizontalAdvance(rest);
    // Too little room for a recognisable part of the name: the counts alone.
    const QString ellipsis(QChar(0x2026));
    if (nameRoom < metrics.horizontalAdvance(ellipsis + QStringLiteral("json")) * 2)
        return withoutName;
    QString fitted = text;
    fitted.replace(namePlace, metrics.elidedText(name, Qt::ElideMiddle, nameRoom));
    return fitted;
}
