/*
 * Loads an icon font with its list of glyph names and builds icons from them. The first instance()
 * call creates the one service object, whose constructor loads both resources. icon() then looks
 * the names up and hands family, glyphs and colours to a new QFontIconEngine, and the setIcon()
 * overloads pass its result to a button or an action. Colours are copied into the engine, so a
 * later setupColors() or setBase() leaves existing icons as they are.
 */
#include "icons/qmaterialicon.h"

#include "icons/codepointlist.h"
#include "icons/qfonticonengine.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QResource>

// The colours stand in the order of the Color enum, which is used as the index. fontId stays -1
// until a font has been registered.
QMaterialIcon::QMaterialIcon(QObject *parent)
    : QObject(parent), fontId(-1), colors{QColor(Qt::black), QColor(Qt::green), QColor(Qt::green),
                                          QColor(Qt::darkYellow), QColor(Qt::red)}
{
    loadFont();
}

QMaterialIcon::~QMaterialIcon()
{
    if (fontId >= 0)
        QFontDatabase::removeApplicationFont(fontId);
    fontId = -1;
}

// The object is built on the first call, which has to come after the application object exists
// because the constructor uses the font database.
QMaterialIcon *QMaterialIcon::instance()
{
    static QMaterialIcon service(nullptr);
    return &service;
}

void QMaterialIcon::loadFont()
{
    // The font is kept in the program uncompressed: registered from the
    // resource's own bytes, it is neither copied onto the heap nor, as a font
    // registered by its file name is, read once more when its glyphs are
    // first drawn.
    const QResource font(QStringLiteral(":/qtmf/src_v92/MaterialIcons-Regular.ttf"));
    if (!font.isValid())
        return;
    // fromRawData() does not copy: the array points into the resource, which must stay registered
    // while the font is in use. A compressed resource is unpacked into an array with its own
    // memory.
    const QByteArray data =
        font.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()), int(font.size()))
            : font.uncompressedData();
    fontId = QFontDatabase::addApplicationFontFromData(data);
    if (fontId < 0)
        return;
    families = QFontDatabase::applicationFontFamilies(fontId);

    QFile list(QStringLiteral(":/qtmf/src_v92/codepoints"));
    // The font stays registered without the list, but every name is then unknown and gives code
    // point 0.
    if (!list.open(QIODevice::ReadOnly))
        return;
    codepoints = readCodepointList(list);
}

// Replaces all five roles, including a base colour set earlier through setBase().
void QMaterialIcon::setupColors(bool dark)
{
    if (dark) {
        colors[Base] = QColor(Qt::white);
        colors[Checked] = QColor(QStringLiteral("#A5D6A7"));
        colors[Success] = QColor(QStringLiteral("#A5D6A7"));
        colors[Warning] = QColor(QStringLiteral("#FF9800"));
        colors[Error] = QColor(QStringLiteral("#F44336"));
    } else {
        colors[Base] = QColor(Qt::black);
        colors[Checked] = QColor(QStringLiteral("#4CAF50"));
        colors[Success] = QColor(QStringLiteral("#4CAF50"));
        colors[Warning] = QColor(QStringLiteral("#FFCC80"));
        colors[Error] = QColor(QStringLiteral("#EF9A9A"));
    }
}

void QMaterialIcon::setBase(const QColor &color)
{
    colors[Base] = color;
}

quint32 QMaterialIcon::codepoint(const QString &name, bool *ok) const
{
    const auto found = codepoints.constFind(name);
    const bool known = found != codepoints.constEnd();
    if (ok)
        *ok = known;
    return known ? found.value() : 0;
}

QIcon QMaterialIcon::icon(const QString &onName, const QString &offName, const QColor &color,
                          const QString &family)
{
    const QMaterialIcon *service = instance();
    // Without a registered font the caller gets a null icon.
    if (service->fontId < 0)
        return QIcon();

    // The raw pointer is used only to fill in the engine while result is its sole holder, before
    // any copy of the icon exists.
    auto *engine = new QFontIconEngine;
    QIcon result(engine); // owns the engine from here on
    engine->setFontFamily(family.isEmpty() ? service->families.value(0) : family);
    // Only the low 16 bits are kept, as the engine takes no more: 0xE88A passes unchanged, while
    // 0x1F600 would become 0xF600. An unknown name gives glyph 0.
    engine->setGlyph(quint16(service->codepoint(onName) & 0xFFFF), QIcon::On);
    engine->setGlyph(quint16(service->codepoint(offName) & 0xFFFF), QIcon::Off);
    engine->setColor(color.isValid() ? color : service->colors.at(Base));
    // This applies even when the caller passes a colour of its own: in state On the icon shows the
    // Checked role instead.
    engine->setCheckedColor(service->colors.at(Checked));
    return result;
}

// With the same glyph for both states, On and Off differ only by colour.
QIcon QMaterialIcon::icon(const QString &name, const QColor &color, const QString &family)
{
    return icon(name, name, color, family);
}

// The button is used without a null check, so it must exist.
void QMaterialIcon::setIcon(const QString &onName, const QString &offName, QAbstractButton *button,
                            const QColor &color, const QString &family)
{
    button->setIcon(icon(onName, offName, color, family));
}

void QMaterialIcon::setIcon(const QString &onName, const QString &offName, QAction *action,
                            const QColor &color, const QString &family)
{
    action->setIcon(icon(onName, offName, color, family));
}

void QMaterialIcon::setIcon(const QString &name, QAbstractButton *button, const QColor &color,
                            const QString &family)
{
    button->setIcon(icon(name, name, color, family));
}

void QMaterialIcon::setIcon(const QString &name, QAction *action, const QColor &color,
                            const QString &family)
{
    action->setIcon(icon(name, name, color, family));
}
