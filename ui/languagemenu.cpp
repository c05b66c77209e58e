#include "ui/tavrixconfig.h"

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
