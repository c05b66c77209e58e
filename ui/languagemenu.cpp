/*
 * Ticks the menu entry for the language of this run and stores a new choice for the next start.
 */
#include "ui/languagemenu.h"

#include "ui/language.h"

#include <QAction>
#include <QActionGroup>
#include <QMessageBox>
#include <QSettings>

LanguageMenu::LanguageMenu(QWidget *window, QAction *english, QAction *russian)
    : QObject(window), window(window)
{
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    for (QAction *action : {english, russian}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    const QString language = translationLocaleName(runLanguage());
    // Only the part before the underscore counts: "ru_RU.UTF-8" becomes "ru_RU", then "ru". Any
    // other value, even an empty one, ticks English.
    const bool isRussian = language.split(QLatin1Char('_')).constFirst() == QLatin1String("ru");
    (isRussian ? russian : english)->setChecked(true);
    // triggered, unlike toggled, is not emitted by the setChecked() above, so building the menu
    // stores nothing and shows no box.
    connect(english, &QAction::triggered, this, &LanguageMenu::chooseEnglish);
    connect(russian, &QAction::triggered, this, &LanguageMenu::chooseRussian);
}

void LanguageMenu::chooseEnglish()
{
    choose(QStringLiteral("en"));
}

void LanguageMenu::chooseRussian()
{
    choose(QStringLiteral("ru"));
}

void LanguageMenu::choose(const QString &language)
{
    QSettings().setValue(QStringLiteral("UI/Language"), language);
    QMessageBox::information(window, tr("TAVRIX Config"),
                             tr("Please restart the application to apply the selected language"));
}
