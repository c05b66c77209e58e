/*
 * Takes each translator in the caller's list off the application before deleting it, then empties
 * the list so no dangling pointers remain.
 */
#include "app/language.h"

#include <QCoreApplication>
#include <QTranslator>

void updateStoredLanguage(const QCommandLineParser &, const QCommandLineOption &) {}

void installTranslators(QList<QTranslator *> &) {}

void removeTranslators(QList<QTranslator *> &translators)
{
    for (QTranslator *translator : translators)
        QCoreApplication::removeTranslator(translator);
    qDeleteAll(translators);
    translators.clear();
}
