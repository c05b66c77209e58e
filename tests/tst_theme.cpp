/*
 * Checks which theme the program picks at start-up on different desktops, and the colours and
 * contrast of its dark palette. The test process plays the desktop: it owns a private session bus,
 * may serve a fake portal on it, and starts a child that applies the theme. The child's printed
 * report comes back as a hash, which the test functions compare with their data rows. The palette
 * and contrast rows share one cached dark run, while the decision rows start a child apiece.
 * main() picks between the test, child and portal roles before an application object exists.
 */
#include "app/theme.h"
#include "fixtures/dbussessionbus.h"
#include "fixtures/fakeportal.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPalette>
#include <QProcess>
#include <QStyle>
#include <QTextStream>
#include <QtTest>
#include <algorithm>
#include <cmath>

// The theme flags live for the whole process, so every run of the theme
// decision happens in a child process: this executable started again with
// "--theme-child". The child reports what it ended up with as key=value lines.

namespace
{
// Written by runChild() as the child's first argument and matched by main(), so it has to stay at
// index 1.
const char childSwitch[] = "--theme-child";
const char serveSwitch[] = "--serve-portal";
// Compared as a whole with the sheet the child reports. It has to stay on one line, because the
// report is split at line breaks.
const char toolTipSheet[] =
    "QToolTip { color: #ffffff; background-color: #1f6fbf; border: 1px solid white; }";

// Builds the key for one colour, such as "palette/0/1" for Active and Button. The child writes
// with it and the tests look up with it, so both sides agree on the numbering.
QString paletteKey(QPalette::ColorGroup group, QPalette::ColorRole role)
{
    return QStringLiteral("palette/%1/%2").arg(int(group)).arg(int(role));
}

int runThemeChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Marks the style and remembers the palette the platform gave us, to see
    // whether the theme replaced them.
    QApplication::style()->setProperty("platformStyle", true);
    // Taken before applyTheme() runs, since afterwards there would be nothing to compare
    // paletteChanged with.
    const QPalette platformPalette = QApplication::palette();

    // The parser takes the first entry as the program name, so one is supplied, and mid(2) drops
    // the real program path and the role switch. A child started with "--theme-child
    // --ignore-dark" thus parses "tavrixcfg --ignore-dark".
    QStringList arguments{QStringLiteral("tavrixcfg")};
    arguments += QCoreApplication::arguments().mid(2);
    QCommandLineParser parser;
    addThemeOption(parser);
    parser.process(arguments);
    const bool applied = applyTheme(parser);

    QTextStream out(stdout);
    out << "applied=" << int(applied) << '\n';
    out << "dark=" << int(isDarkTheme()) << '\n';
    // An application style sheet wraps the style; the wrapped one is its child.
    const QStyle *style = QApplication::style();
    // Without this step a run with a style sheet would report the class of the wrapper, and the
    // mark set on the platform style would not be found on it.
    if (const auto *wrapped = style->findChild<QStyle *>(QString(), Qt::FindDirectChildrenOnly))
        style = wrapped;
    out << "style=" << style->metaObject()->className() << '\n';
    // A style created by the theme lacks the property, so the lookup gives an invalid variant,
    // toBool() gives false and the line reads 1.
    out << "styleReplaced=" << int(!style->property("platformStyle").toBool()) << '\n';
    out << "paletteChanged=" << int(QApplication::palette() != platformPalette) << '\n';
    out << "styleSheet=" << qApp->styleSheet() << '\n';
    const QPalette palette = QApplication::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = QPalette::ColorRole(role);
            out << paletteKey(group, colorRole) << '='
                << palette.color(group, colorRole).name(QColor::HexRgb) << '\n';
        }
    }
    return 0;
}

// Serves a portal on the session bus of the environment until terminated;
// handy for looking at the program in dark mode.
int servePortal(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The optional argument after the switch is the colour scheme: 1 is dark, 2 light and 0 no
    // preference, as in the test rows. Text that is not a number also becomes 0.
    const uint scheme = QCoreApplication::arguments().value(2, QStringLiteral("1")).toUInt();
    FakePortal portal(scheme, FakePortal::Wrapping::VariantInVariant);
    if (!portal.serve(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")))
        return 1;
    // Qt::endl flushes, so a script waiting on a pipe sees the line before the event loop starts.
    QTextStream(stdout) << "serving" << Qt::endl;
    return QCoreApplication::exec();
}
} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void themeDecision_data();
    void themeDecision();
    void darkPalette_data();
    void darkPalette();
    void darkContrast_data();
    void darkContrast();

private:
    // The desktops a child can be started on. The values travel through the data table as int and
    // are cast back in themeDecision().
    enum Desktop {
        NoBus,
        NoPortal,
        PortalDark,
        PortalDarkOnce,
        PortalLight,
        PortalNoPreference,
        PortalError
    };
    // Returns the child's report by key, or an empty hash if the portal, the start or the run
    // failed. Callers check for empty first, because a missing key would otherwise read as an
    // empty string.
    QHash<QString, QString> runChild(Desktop desktop, bool ignoreDark);

    DBusSessionBus bus;
    // Report of one PortalDark run, filled by whichever palette or contrast row comes first. Empty
    // means not yet run, so after a failed run the next row tries again.
    QHash<QString, QString> darkRun;
};

void TestTheme::initTestCase()
{
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
}

// Runs one start-up theme decision in a child process against the desktop given.
QHash<QString, QString> TestTheme::runChild(Desktop desktop, bool ignoreDark)
{
    QHash<QString, QString> result;
    // Stays null for NoBus and NoPortal. Otherwise it lives until the function returns, and so
    // outlasts the child that queries it.
    std::unique_ptr<FakePortal> portal;
    switch (desktop) {
    case NoBus:
    case NoPortal:
        break;
    case PortalDark:
        portal = std::make_unique<FakePortal>(1, FakePortal::Wrapping::VariantInVariant);
        break;
    case PortalDarkOnce:
        // The same dark value as PortalDark with one variant layer less; both forms must lead to
        // the dark theme.
        portal = std::make_unique<FakePortal>(1, FakePortal::Wrapping::Variant);
        break;
    case PortalLight:
        portal = std::make_unique<FakePortal>(2, FakePortal::Wrapping::VariantInVariant);
        break;
    case PortalNoPreference:
        portal = std::make_unique<FakePortal>(0, FakePortal::Wrapping::VariantInVariant);
        break;
    case PortalError:
        portal = std::make_unique<FakePortal>(1, FakePortal::Wrapping::Error);
        break;
    }
    // The portal has to be on the bus before the child starts, because the child makes its
    // decision once, at start-up.
    if (portal && !portal->serve(bus.address())) {
        qWarning("the fake portal could not take its name on the test bus");
        return result;
    }

    // The child inherits the rest of the environment, such as the display settings. NoBus gets an
    // address that cannot be reached instead of no address, since a D-Bus library without one may
    // look for a bus by itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       desktop == NoBus ? QStringLiteral("unix:path=/nonexistent/bus")
                                        : bus.address());
    QProcess child;
    child.setProcessEnvironment(environment);
    // Warnings go to the test's own error output, which leaves standard output to the report.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QLatin1String(childSwitch)};
    if (ignoreDark)
        arguments << QStringLiteral("--ignore-dark");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForStarted(30000))
        return result;
    // The portal answers from this process's event loop while the child waits.
    QDeadlineTimer deadline(120000);
    // qWait() keeps events running in 10 ms slices. A blocking waitForFinished() would stop the
    // portal from answering, and the child would wait for a reply that cannot come.
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    // Covers both the two-minute timeout and a non-zero exit code. The kill matters for the
    // timeout; on a child that has ended it does nothing.
    if (child.state() != QProcess::NotRunning || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Splits at the first equals sign, so a value may contain more of them.
        // "palette/0/1=#404040" has it at index 11, giving the key "palette/0/1" and the value
        // "#404040". The empty piece after the last line break gives -1 and is dropped.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            result.insert(line.left(equals), line.mid(equals + 1));
    }
    // Added only where a portal was served and the dark setting was not ignored; themeDecision()
    // skips its read count check when the key is absent.
    if (portal && desktop != NoBus && !ignoreDark)
        result.insert(QStringLiteral("portalReads"), QString::number(portal->readCount()));
    return result;
}

void TestTheme::themeDecision_data()
{
    QTest::addColumn<int>("desktop");
    QTest::addColumn<bool>("ignoreDark");
    QTest::addColumn<bool>("dark");

    QTest::newRow("no session bus") << int(NoBus) << false << false;
    QTest::newRow("bus without a portal") << int(NoPortal) << false << false;
    QTest::newRow("portal prefers dark") << int(PortalDark) << false << true;
    QTest::newRow("portal prefers dark, single variant") << int(PortalDarkOnce) << false << true;
    QTest::newRow("portal prefers light") << int(PortalLight) << false << false;
    QTest::newRow("portal has no preference") << int(PortalNoPreference) << false << false;
    QTest::newRow("portal does not know the setting") << int(PortalError) << false << false;
    QTest::newRow("dark desktop, ignore-dark") << int(PortalDark) << true << false;
}

void TestTheme::themeDecision()
{
    QFETCH(int, desktop);
    QFETCH(bool, ignoreDark);
    QFETCH(bool, dark);

    const QHash<QString, QString> run = runChild(Desktop(desktop), ignoreDark);
    QVERIFY2(!run.isEmpty(), "the child process did not report");
    // Expected in the light rows too, so this value does not tell whether the dark theme was
    // chosen; the "dark" key does.
    QCOMPARE(run.value(QStringLiteral("applied")), QStringLiteral("1"));
    QCOMPARE(run.value(QStringLiteral("dark")), dark ? QStringLiteral("1") : QStringLiteral("0"));
    // The start-up decision must ask the portal exactly once, also when the answer is light or an
    // error.
    if (run.contains(QStringLiteral("portalReads")))
        QCOMPARE(run.value(QStringLiteral("portalReads")), QStringLiteral("1"));
    if (dark) {
        QCOMPARE(run.value(QStringLiteral("style")), QStringLiteral("QFusionStyle"));
        QCOMPARE(run.value(QStringLiteral("styleReplaced")), QStringLiteral("1"));
        QCOMPARE(run.value(QStringLiteral("styleSheet")), QLatin1String(toolTipSheet));
        QCOMPARE(run.value(paletteKey(QPalette::Active, QPalette::Button)),
                 QStringLiteral("#404040"));
    } else {
        // Light: the platform's style and palette stay as they were.
        QCOMPARE(run.value(QStringLiteral("styleReplaced")), QStringLiteral("0"));
        QCOMPARE(run.value(QStringLiteral("paletteChanged")), QStringLiteral("0"));
        QCOMPARE(run.value(QStringLiteral("styleSheet")), QString());
    }
}

void TestTheme::darkPalette_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("color");

    // The colours expected in all three groups unless the overrides below name a group and role.
    // Twelve roles in three groups make 36 rows, and the single Light row brings the total to 37.
    const struct {
        QPalette::ColorRole role;
        const char *name;
        const char *color;
    } forAllGroups[] = {
        {QPalette::Window, "Window", "#353535"},
        {QPalette::WindowText, "WindowText", "#ffffff"},
        {QPalette::Base, "Base", "#191919"},
        {QPalette::AlternateBase, "AlternateBase", "#353535"},
        {QPalette::ToolTipBase, "ToolTipBase", "#1f6fbf"},
        {QPalette::ToolTipText, "ToolTipText", "#ffffff"},
        {QPalette::Text, "Text", "#ffffff"},
        {QPalette::Button, "Button", "#353535"},
        {QPalette::ButtonText, "ButtonText", "#ffffff"},
        {QPalette::Link, "Link", "#6aaef0"},
        {QPalette::Highlight, "Highlight", "#2a82da"},
        {QPalette::HighlightedText, "HighlightedText", "#000000"},
    };
    const struct {
        QPalette::ColorGroup group;
        const char *name;
    } groups[] = {{QPalette::Active, "Active"},
                  {QPalette::Inactive, "Inactive"},
                  {QPalette::Disabled, "Disabled"}};
    // The group-specific settings made after the ones for all groups.
    const QHash<QPair<int, int>, QString> overrides{
        {{QPalette::Active, QPalette::Button}, QStringLiteral("#404040")},
        {{QPalette::Disabled, QPalette::ButtonText}, QStringLiteral("#a0a0a0")},
        {{QPalette::Disabled, QPalette::WindowText}, QStringLiteral("#a0a0a0")},
        {{QPalette::Disabled, QPalette::Text}, QStringLiteral("#a0a0a0")},
    };
    for (const auto &group : groups) {
        for (const auto &entry : forAllGroups) {
            // The table colour is the fallback: Active Button finds the override #404040, while
            // Inactive Button has none and stays #353535.
            const QString color =
                overrides.value({group.group, entry.role}, QLatin1String(entry.color));
            QTest::addRow("%s %s", group.name, entry.name)
                << int(group.group) << int(entry.role) << color;
        }
    }
    // Kept out of the table because Light is checked for the disabled group alone.
    QTest::newRow("Disabled Light")
        << int(QPalette::Disabled) << int(QPalette::Light) << QStringLiteral("#353535");
}

void TestTheme::darkPalette()
{
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QString, color);

    if (darkRun.isEmpty())
        darkRun = runChild(PortalDark, false);
    QVERIFY2(!darkRun.isEmpty(), "the child process did not report");
    // Makes a run that ended up light fail here, before its colours are compared.
    QCOMPARE(darkRun.value(QStringLiteral("dark")), QStringLiteral("1"));
    QCOMPARE(darkRun.value(paletteKey(QPalette::ColorGroup(group), QPalette::ColorRole(role))),
             color);
}

namespace
{
// WCAG 2 contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance, from 0 for black to 1 for white: each channel is made linear first, then
    // weighted, and the weights add up to 1.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter and the result runs
    // from 1 to 21. Disabled text #a0a0a0 on #353535 gives about 0.4015 / 0.0856 = 4.69, close
    // above the 4.5 limit.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

void TestTheme::darkContrast_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("background");

    const struct {
        const char *name;
        QPalette::ColorRole text;
        QPalette::ColorRole background;
    } pairs[] = {
        {"window text", QPalette::WindowText, QPalette::Window},
        {"field text", QPalette::Text, QPalette::Base},
        {"button text", QPalette::ButtonText, QPalette::Button},
        {"tool tip", QPalette::ToolTipText, QPalette::ToolTipBase},
        {"selection", QPalette::HighlightedText, QPalette::Highlight},
        {"link", QPalette::Link, QPalette::Window},
    };
    // Six pairs in three groups make 18 rows. The row name starts with the group's number, so "0
    // link" is the active group.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto &pair : pairs)
            QTest::addRow("%d %s", int(group), pair.name)
                << int(group) << int(pair.text) << int(pair.background);
    }
}

// Text and tool tips of the dark theme read at least 4.5:1 (WCAG AA),
// disabled texts included, and so does the tool-tip style sheet.
void TestTheme::darkContrast()
{
    QFETCH(int, group);
    QFETCH(int, text);
    QFETCH(int, background);

    if (darkRun.isEmpty())
        darkRun = runChild(PortalDark, false);
    QVERIFY2(!darkRun.isEmpty(), "the child process did not report");
    const QColor fore(
        darkRun.value(paletteKey(QPalette::ColorGroup(group), QPalette::ColorRole(text))));
    const QColor back(
        darkRun.value(paletteKey(QPalette::ColorGroup(group), QPalette::ColorRole(background))));
    // A key missing from the report gives an empty string and with it an invalid colour, which is
    // caught here before a ratio is computed from it.
    QVERIFY(fore.isValid() && back.isValid());
    QVERIFY2(contrast(fore, back) >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3")
                                                         .arg(fore.name(), back.name())
                                                         .arg(contrast(fore, back))));
    // These two checks use fixed colours and do not depend on the row. White on #1f6fbf comes to
    // about 5.14, and the next line ties that background to the sheet constant, which
    // themeDecision() compares with the child's real sheet.
    QVERIFY(contrast(QColor(QStringLiteral("#ffffff")), QColor(QStringLiteral("#1f6fbf"))) >= 4.5);
    QVERIFY(QString::fromLatin1(toolTipSheet).contains(QLatin1String("#1f6fbf")));
}

int main(int argc, char **argv)
{
    // Both roles create their own application object, and Qt allows one per process, so they have
    // to branch off before the QApplication below.
    if (argc > 1 && qstrcmp(argv[1], childSwitch) == 0)
        return runThemeChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], serveSwitch) == 0)
        return servePortal(argc, argv);
    QApplication app(argc, argv);
    TestTheme test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_theme.moc"
