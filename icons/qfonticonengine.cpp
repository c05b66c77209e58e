/*
 * Draws a single font character as an icon and keeps the finished pixmaps. The setters only store
 * the family, the two glyphs and the two colours; paint() reads them at drawing time and gets its
 * pen from glyphColor(). pixmap() calls paint() on a transparent pixmap and stores the result in
 * the application-wide QPixmapCache. Its key holds the values the drawing depends on, so the
 * setters have no cached pixmaps to discard.
 */
#include "icons/qfonticonengine.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>

namespace
{
// The engine's own colours count only in the Normal and Active modes, where a valid checked colour
// wins in state On. Disabled and Selected take the palette's button text colour instead, even if a
// colour was set.
QColor glyphColor(const QColor &color, const QColor &checkedColor, QIcon::Mode mode,
                  QIcon::State state)
{
    const QPalette widgetPalette = QApplication::palette("QWidget");
    QColor penColor =
        color.isValid() ? color : widgetPalette.color(QPalette::Active, QPalette::ButtonText);
    switch (mode) {
    case QIcon::Normal:
    case QIcon::Active:
        if (state == QIcon::On && checkedColor.isValid())
            penColor = checkedColor;
        break;
    case QIcon::Disabled:
        penColor = widgetPalette.color(QPalette::Disabled, QPalette::ButtonText);
        break;
    case QIcon::Selected:
        penColor = widgetPalette.color(QPalette::Active, QPalette::ButtonText);
        break;
    }
    return penColor;
}
} // namespace

void QFontIconEngine::setFontFamily(const QString &fontFamily)
{
    family = fontFamily;
}

// A glyph is one 16-bit QChar, so a code point above 0xFFFF does not fit.
void QFontIconEngine::setGlyph(quint16 code, QIcon::State state)
{
    if (state == QIcon::On)
        onGlyph = code;
    else
        offGlyph = code;
}

void QFontIconEngine::setColor(const QColor &glyphColor)
{
    color = glyphColor;
}

void QFontIconEngine::setCheckedColor(const QColor &glyphColor)
{
    checkedColor = glyphColor;
}

void QFontIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                            QIcon::State state)
{
    QFont font(family);
    // The size follows the height alone: a rectangle 24 pixels high gives 19.2, rounded to a 19
    // pixel font.
    font.setPixelSize(qRound(0.8 * rect.height()));

    // The painter belongs to the caller, so its pen and font are put back after drawing.
    painter->save();
    painter->setPen(glyphColor(color, checkedColor, mode, state));
    painter->setFont(font);
    painter->drawText(rect, Qt::AlignCenter,
                      QString(QChar(state == QIcon::On ? onGlyph : offGlyph)));
    painter->restore();
}

// Glyph 59530 of family "F" at 24 by 24 in opaque black has the key
// "qfonticon:F:59530:24x24:ff000000".
QPixmap QFontIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    // Tool buttons ask again at every repaint (each time the tool bar is
    // enabled or disabled); drawing the glyph is what costs. The colour is in
    // the key, so a palette change draws afresh.
    const QString key = QLatin1String("qfonticon:") + family + QLatin1Char(':') +
                        QString::number(state == QIcon::On ? onGlyph : offGlyph) +
                        QLatin1Char(':') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height()) + QLatin1Char(':') +
                        QString::number(glyphColor(color, checkedColor, mode, state).rgba(), 16);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;
    result = QPixmap(size);
    // A new QPixmap has undefined contents, so it must be cleared before the glyph goes on top.
    result.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is cached and returned.
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    }
    QPixmapCache::insert(key, result);
    return result;
}

// QIcon calls this when a shared icon has to be detached. The caller owns the new engine, and a
// field added to the class must be copied here too.
QIconEngine *QFontIconEngine::clone() const
{
    auto *engine = new QFontIconEngine;
    engine->family = family;
    engine->onGlyph = onGlyph;
    engine->offGlyph = offGlyph;
    engine->color = color;
    engine->checkedColor = checkedColor;
    return engine;
}
