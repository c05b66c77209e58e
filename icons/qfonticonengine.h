#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

// Paints one glyph of an icon font, centred and scaled to the requested
// rectangle, in a colour that follows the icon's mode and state.
class QFontIconEngine : public QIconEngine
{
public:
    QFontIconEngine() = default;
    ~QFontIconEngine() override = default;

    void setFontFamily(const QString &fontFamily);
    void setGlyph(quint16 code, QIcon::State state);
    void setColor(const QColor &glyphColor);
    void setCheckedColor(const QColor &glyphColor);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;

private:
    QString family;
    quint16 onGlyph = 0;
    quint16 offGlyph = 0;
    QColor color;
    QColor checkedColor;
};
