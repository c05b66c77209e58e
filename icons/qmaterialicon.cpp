#include "icons/qmaterialicon.h"

#include <QAction>

QMaterialIcon::QMaterialIcon(QObject *parent) : QObject(parent) {}

QMaterialIcon *QMaterialIcon::instance()
{
    static QMaterialIcon service(nullptr);
    return &service;
}

void QMaterialIcon::setupColors(bool) {}

void QMaterialIcon::setIcon(const QString &, QAction *, const QColor &, const QString &) {}
