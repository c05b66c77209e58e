#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QVector>

class QAbstractButton;
class QAction;

// The process-wide icon-font service: registers the Material Icons font once,
// maps glyph names to code points and keeps the five colour roles that new
// icons take their colours from.
class QMaterialIcon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor base READ base WRITE setBase STORED true DESIGNABLE true SCRIPTABLE true)

public:
    enum Color { Base = 0, Checked = 1, Success = 2, Warning = 3, Error = 4 };
    Q_ENUM(Color)

    static QMaterialIcon *instance();
    ~QMaterialIcon() override;

    // Light or dark colour roles; start-up calls it once with the theme's darkness.
    void setupColors(bool dark);
    QColor color(Color role) const { return colors.value(role); }
    QColor base() const { return colors.value(Base); }
    void setBase(const QColor &color);

    // The code point of a glyph name; 0 and *ok false for an unknown name.
    quint32 codepoint(const QString &name, bool *ok = nullptr) const;
    int applicationFontId() const { return fontId; }
    QStringList fontFamilies() const { return families; }

    // An icon that paints glyph onName for state On and offName for state
    // Off. Without a valid colour it takes the Base role current now.
    static QIcon icon(const QString &onName, const QString &offName, const QColor &color = QColor(),
                      const QString &family = QString());
    static QIcon icon(const QString &name, const QColor &color = QColor(),
                      const QString &family = QString());
    static void setIcon(const QString &onName, const QString &offName, QAbstractButton *button,
                        const QColor &color = QColor(), const QString &family = QString());
    static void setIcon(const QString &onName, const QString &offName, QAction *action,
                        const QColor &color = QColor(), const QString &family = QString());
    static void setIcon(const QString &name, QAbstractButton *button,
                        const QColor &color = QColor(), const QString &family = QString());
    static void setIcon(const QString &name, QAction *action, const QColor &color = QColor(),
                        const QString &family = QString());

private:
    explicit QMaterialIcon(QObject *parent = nullptr);
    void loadFont();

    int fontId;
    QStringList families;
    QHash<QString, quint32> codepoints;
    QVector<QColor> colors;
};
