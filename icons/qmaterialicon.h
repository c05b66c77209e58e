#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>

class QAction;

// Process-wide icon-font service (placeholder interface; filled in by its owner).
class QMaterialIcon : public QObject
{
    Q_OBJECT
public:
    static QMaterialIcon *instance();
    void setupColors(bool dark);
    static void setIcon(const QString &name, QAction *action, const QColor &color = QColor(),
                        const QString &family = QString());

private:
    explicit QMaterialIcon(QObject *parent = nullptr);
};
