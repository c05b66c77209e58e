/*
 * Builds the About box's text as one HTML string: translated phrases are joined with untranslated
 * markup, library names and license notes, and the link helpers wrap each address in an anchor.
 */
#include "ui/about.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace
{
QString link(const char *address, const QString &text)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the address is not
    // taken for a placeholder.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(address), text);
}

// The support link shows its own address, without the scheme.
QString selfLink(const char *address)
{
    const QString text = QLatin1String(address);
    const int separator = text.indexOf(QLatin1String("://"));
    // Without a scheme indexOf() gives -1 and the whole address is shown; otherwise the 3 skips
    // "://" itself.
    return link(address, separator < 0 ? text : text.mid(separator + 3));
}
} // namespace

QString aboutText()
{
    return QCoreApplication::translate("TAVRIXConfig", "Quentara RFID Configuration Utility v%1")
               .arg(QStringLiteral(TAVRIX_VERSION)) +
           QStringLiteral("<br>") +
           QCoreApplication::translate("TAVRIXConfig", "Developed by: Quentara LLC") +
           QStringLiteral(" &copy; 2026") + QStringLiteral("<br>") +
           selfLink(AboutLinks::supportPage) + QStringLiteral("<br><br>") +
           QCoreApplication::translate("TAVRIXConfig", "Uses:") + QStringLiteral("<ul><li>") +
           link(AboutLinks::hidapiRepository, QStringLiteral("hidapi")) +
           QStringLiteral(" (BSD-style license)</li><li>") +
           link(AboutLinks::iconFontRepository, QStringLiteral("Material Icons")) +
           QStringLiteral(" (Apache License 2.0)</li></ul>");
}
