#include "app/theme.h"

#include <QCommandLineParser>

bool addThemeOption(QCommandLineParser &parser)
{
    return parser.addOption(
        QCommandLineOption(QStringLiteral("ignore-dark"),
                           QStringLiteral("Ignore the system-wide dark theme setting.")));
}

bool isDarkTheme()
{
    return false;
}

bool applyTheme(const QCommandLineParser &)
{
    return true;
}

void applyDarkPalette() {}
