#include "app/theme.h"

#include <QApplication>
#include <QColor>
#include <QCommandLineParser>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#if defined(Q_OS_WIN)
#include <QSettings>
#elif defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace
{
// The theme decision of this run; the desktop is asked at most once.
bool probed = false;
bool dark = false;

#if defined(Q_OS_LINUX)
// The portal answers Read with the value wrapped in one variant, or, like the
// older portal versions still do, in a variant inside a variant.
QVariant unwrapDBusVariant(QVariant value)
{
    for (int depth = 0; depth < 2 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}
#endif

// Whether the desktop prefers dark windows. Anything that cannot be read
// means light.
bool probeDesktop()
{
    probed = true;
#if defined(Q_OS_WIN)
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    return personalize.value(QStringLiteral("AppsUseLightTheme")) == QVariant(0);
#elif defined(Q_OS_LINUX)
    // The XDG desktop portal's colour scheme: 0 no preference, 1 prefer dark,
    // 2 prefer light. A desktop without a portal keeps the start-up short.
    const int portalTimeoutMs = 250;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant scheme = unwrapDBusVariant(reply.arguments().constFirst());
    bool ok = false;
    const uint value = scheme.toUInt(&ok);
    return ok && value == 1;
#else
    return false;
#endif
}
} // namespace

bool addThemeOption(QCommandLineParser &parser)
{
    return parser.addOption(
        QCommandLineOption(QStringLiteral("ignore-dark"),
                           QStringLiteral("Ignore the system-wide dark theme setting.")));
}

bool isDarkTheme()
{
    if (!probed)
        dark = probeDesktop();
    return dark;
}

bool applyTheme(const QCommandLineParser &parser)
{
    if (!probed)
        dark = probeDesktop();
    if (parser.isSet(QStringLiteral("ignore-dark"))) {
        dark = false;
        return true;
    }
    if (dark)
        applyDarkPalette();
    return true;
}

void applyDarkPalette()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QColor window(53, 53, 53);
    const QColor base(25, 25, 25);
    const QColor accent(42, 130, 218);
    // Text and tool tips stand out at least 4.5:1 against what is behind
    // them: the tool tips a darker blue, links a lighter one, and disabled
    // texts lighter than the plain grey, which read 3.1:1.
    const QColor toolTip(0x1f, 0x6f, 0xbf);
    const QColor link(0x6a, 0xae, 0xf0);
    const QColor disabledText(0xa0, 0xa0, 0xa0);

    // Starts from the Fusion standard palette; the group-specific settings
    // at the end override the ones for all groups.
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, toolTip);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Active, QPalette::Button, QColor(128, 128, 128).darker(200));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Light, window);
    QApplication::setPalette(palette);

    qApp->setStyleSheet(QStringLiteral(
        "QToolTip { color: #ffffff; background-color: #1f6fbf; border: 1px solid white; }"));
}
