#include "ui/language.h"
#include "ui/tavrixconfig.h"
#include "ui_tavrixconfig.h"

#include <QActionGroup>
#include <QMessageBox>
#include <QSettings>

namespace
{
// The language takes effect at the next start, when the translators are
// installed before the window is built; nothing is retranslated now.
void storeLanguage(const QString &language)
{
    QSettings().setValue(QStringLiteral("UI/Language"), language);
}
} // namespace

void TAVRIXConfig::setUpLanguageMenu()
{
    // One of the two is marked: the language of this run, and after a choice
    // the one the next start will use.
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    for (QAction *action : {ui->actionEnglish, ui->actionRussian}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    const QString language = translationLocaleName(runLanguage());
    const bool russian = language.split(QLatin1Char('_')).constFirst() == QLatin1String("ru");
    (russian ? ui->actionRussian : ui->actionEnglish)->setChecked(true);
}

void TAVRIXConfig::on_actionEnglish_triggered()
{
    storeLanguage(QStringLiteral("en"));
    QMessageBox::information(this, tr("TAVRIX Config"),
                             tr("Please restart the application to apply the selected language"));
}

void TAVRIXConfig::on_actionRussian_triggered()
{
    storeLanguage(QStringLiteral("ru"));
    QMessageBox::information(this, tr("TAVRIX Config"),
                             tr("Please restart the application to apply the selected language"));
}
