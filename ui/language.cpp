#include "ui/language.h"
#include "compat/qtcompat.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <memory>

namespace
{
const QLatin1String languageKey("UI/Language");

// Installs the translator if it loaded; otherwise it is dropped.
void keepIfLoaded(std::unique_ptr<QTranslator> translator, bool loaded,
                  QList<QTranslator *> &translators)
{
    if (!loaded)
        return;
    QCoreApplication::installTranslator(translator.get());
    translators.append(translator.release());
}
} // namespace

void updateStoredLanguage(const QCommandLineParser &parser, const QCommandLineOption &langOption)
{
    QSettings settings;
    if (parser.isSet(langOption)) {
        settings.setValue(languageKey, parser.value(langOption));
        return;
    }
    if (settings.value(languageKey).toString().isEmpty())
        settings.setValue(languageKey, QLocale::system().name());
}

QString runLanguage()
{
    const QSettings settings(QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    const QString language = settings.value(languageKey, QLocale::system().name()).toString();
    return language.isEmpty() ? QLocale::system().name() : language;
}

bool isPlainLocaleName(const QString &language)
{
    if (language.isEmpty())
        return false;
    for (const QChar c : language) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!plain)
            return false;
    }
    return true;
}

QString translationLocaleName(const QString &value)
{
    // "ru_RU.UTF-8" and "sr@latin" are what $LANG holds: the codeset and the
    // modifier name no translation file of their own.
    int cut = value.indexOf(QLatin1Char('.'));
    const int at = value.indexOf(QLatin1Char('@'));
    if (cut < 0 || (at >= 0 && at < cut))
        cut = at;
    const QString base = cut < 0 ? value : value.left(cut);
    if (!isPlainLocaleName(base))
        return QString();
    for (int i = base.size(); i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!isPlainLocaleName(QString(c)) && c != QLatin1Char('.') && c != QLatin1Char('@'))
            return QString();
    }
    return base;
}

void installTranslators(QList<QTranslator *> &translators)
{
    // The value comes from the command line or the settings store and ends
    // up in file names and a name filter: anything but a locale name finds
    // no translation.
    const QString language = translationLocaleName(runLanguage());
    if (language.isEmpty())
        return;
    // Number formats and Qt's own dialogs follow the interface language too.
    const QLocale locale(language);
    if (locale.language() != QLocale::C)
        QLocale::setDefault(locale);

    auto qtTranslator = std::make_unique<QTranslator>();
    const bool qtLoaded =
        qtTranslator->load(QStringLiteral("qt_") + language, QtCompat::translationsPath());
    keepIfLoaded(std::move(qtTranslator), qtLoaded, translators);

    // Only the language code picks the catalogue: ru_RU and ru both find *_ru*.qm.
    const QString code = language.split(QLatin1Char('_')).constFirst();
    const QStringList catalogues =
        QDir(QStringLiteral(":/%1/").arg(QStringLiteral("lang")))
            .entryList({QStringLiteral("*_%1*.qm").arg(code)}, QDir::NoFilter, QDir::NoSort);
    if (catalogues.isEmpty())
        return;
    auto appTranslator = std::make_unique<QTranslator>();
    const bool appLoaded = appTranslator->load(
        QStringLiteral(":/%1/%2").arg(QStringLiteral("lang"), catalogues.constFirst()));
    keepIfLoaded(std::move(appTranslator), appLoaded, translators);
}

void removeTranslators(QList<QTranslator *> &translators)
{
    for (QTranslator *translator : translators)
        QCoreApplication::removeTranslator(translator);
    qDeleteAll(translators);
    translators.clear();
}
