#pragma once

#include <QList>
#include <QString>

class QCommandLineOption;
class QCommandLineParser;
class QTranslator;

// Stores the lang option's value under "UI/Language", or the system locale's
// name when the option is absent and nothing is stored yet.
void updateStoredLanguage(const QCommandLineParser &parser, const QCommandLineOption &langOption);
// The interface language of this run: the stored one, else the system locale's name.
QString runLanguage();
// Whether a language value may name translation files: a plain locale name of
// letters, digits, "_" and "-" only.
[[nodiscard]] bool isPlainLocaleName(const QString &language);
// The locale name that picks translation files: the value without its
// codeset and modifier ("ru_RU.UTF-8" -> "ru_RU", "sr@latin" -> "sr"); empty
// when the value holds anything else than a locale name (path separators,
// wildcards).
QString translationLocaleName(const QString &value);
// Installs Qt's own translation and the application catalogue for the stored
// language; each translator that loads is installed and appended to translators.
void installTranslators(QList<QTranslator *> &translators);
// Removes every translator from the application and deletes it.
void removeTranslators(QList<QTranslator *> &translators);
