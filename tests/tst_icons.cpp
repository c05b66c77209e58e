/*
 * Tests the codepoint list parser, the process-wide icon service and the font icon engine, mostly
 * by rendering glyphs and inspecting the pixels. Colour checks look at the set of opaque pixel
 * colours, while glyph checks compare alpha alone, so the two can fail independently. The
 * application palette, set once in initTestCase(), and the colours of QMaterialIcon::instance()
 * are shared by the slots. A test that depends on the service's colours therefore sets them
 * itself, except colorsBeforeSetup(), which needs them untouched and so has to stay ahead of the
 * tests that call setupColors().
 */
#include "icons/codepointlist.h"
#include "icons/qfonticonengine.h"
#include "icons/qmaterialicon.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace
{
// Distinct colours for the palette roles the engine falls back on.
const QColor activeButtonText(0xff, 0x00, 0xff);
const QColor disabledButtonText(0x00, 0xff, 0xff);
// The two explicit colours differ from both palette colours, so the colour found in a picture
// tells which source the engine used.
const QColor ownColor(0x00, 0x00, 0xff);
const QColor checkedColor(0xff, 0x80, 0x00);

// Large enough for the glyph strokes to contain fully covered pixels, which solidColors() depends
// on.
const QSize iconSize(64, 64);

// The colours of the fully covered pixels of a glyph: an anti-aliased edge
// mixes with transparency, the inside is the pen colour itself.
QSet<QRgb> solidColors(const QImage &picture)
{
    // ARGB32 is not premultiplied and has a fixed layout, so pixel values can be compared directly
    // with QColor::rgb().
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Half-covered edge pixels are left out. A blank picture gives an empty set, so
            // comparing with a one-colour set also proves that something was drawn.
            if (qAlpha(pixel) == 255)
                colors.insert(pixel);
        }
    }
    return colors;
}

// Which pixels a glyph covers, whatever its colour.
QImage coverage(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_Alpha8);
}

// Turns the table into "name=hex" strings and sorts them, so that the comparison does not depend
// on the table's iteration order. The entry sync with 0xe627 becomes "sync=e627".
QStringList sortedEntries(const CodepointTable &table)
{
    QStringList entries;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        entries << QStringLiteral("%1=%2").arg(it.key()).arg(it.value(), 0, 16);
    entries.sort();
    return entries;
}
} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the service is process-wide and nothing has set its colours yet.
    void colorsBeforeSetup();
    // Qt Test calls this before the first test function wherever it is declared, so also before
    // colorsBeforeSetup(). It must therefore leave the service's colours alone.
    void initTestCase();
    void resourcesResolve();
    void codepoint_data();
    void codepoint();
    void codepointLines_data();
    void codepointLines();
    void setupColors_data();
    void setupColors();
    void iconKeepsColorOfItsBuildTime();
    void painting_data();
    void painting();
    void stateSelectsGlyph();
    void cloneRendersAlike_data();
    void cloneRendersAlike();
    void helpersSetIcons();
};

void TestIcons::colorsBeforeSetup()
{
    const QMaterialIcon *service = QMaterialIcon::instance();
    QCOMPARE(service->color(QMaterialIcon::Base), QColor(Qt::black));
    QCOMPARE(service->color(QMaterialIcon::Checked), QColor(Qt::green));
    QCOMPARE(service->color(QMaterialIcon::Success), QColor(Qt::green));
    QCOMPARE(service->color(QMaterialIcon::Warning), QColor(Qt::darkYellow));
    QCOMPARE(service->color(QMaterialIcon::Error), QColor(Qt::red));
    // Reads the same colour through the meta-object, which covers the property as well as the
    // getter.
    QCOMPARE(service->property("base").value<QColor>(), QColor(Qt::black));
}

void TestIcons::initTestCase()
{
    QPalette palette = QApplication::palette();
    // Active and Disabled get different colours so that painting() can tell which palette group
    // the engine picked.
    palette.setColor(QPalette::Active, QPalette::ButtonText, activeButtonText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledButtonText);
    QApplication::setPalette(palette);
    // Qt reports a font that failed to load with the id -1. A failure here makes Qt Test skip the
    // test functions, which matters because some of them take the first font family without
    // checking.
    QVERIFY(QMaterialIcon::instance()->applicationFontId() >= 0);
    QVERIFY(!QMaterialIcon::instance()->fontFamilies().isEmpty());
}

// Checks that the compiled-in paths exist and that the list parses from the resource itself,
// separately from the lookup through the service in codepoint().
void TestIcons::resourcesResolve()
{
    QFile list(QStringLiteral(":/qtmf/src_v92/codepoints"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const CodepointTable table = readCodepointList(list);
    QCOMPARE(table.value(QStringLiteral("sync")), 0xE627u);
    QVERIFY(QFile::exists(QStringLiteral(":/qtmf/src_v92/MaterialIcons-Regular.ttf")));
}

void TestIcons::codepoint_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<bool>("known");

    QTest::newRow("sync") << QStringLiteral("sync") << 0xE627u << true;
    QTest::newRow("logout") << QStringLiteral("logout") << 0xE9BAu << true;
    QTest::newRow("save") << QStringLiteral("save") << 0xE161u << true;
    QTest::newRow("system_update") << QStringLiteral("system_update") << 0xE62Au << true;
    QTest::newRow("unknown name") << QStringLiteral("no_such_glyph") << 0u << false;
    QTest::newRow("empty name") << QString() << 0u << false;
}

void TestIcons::codepoint()
{
    QFETCH(QString, name);
    QFETCH(quint32, code);
    QFETCH(bool, known);

    // Starts out as the opposite of the expected result, so the test fails if codepoint() does not
    // write the flag.
    bool ok = !known;
    QCOMPARE(QMaterialIcon::instance()->codepoint(name, &ok), code);
    QCOMPARE(ok, known);
    // The flag is optional: a null pointer must be accepted and give the same code, 0 for an
    // unknown name.
    QCOMPARE(QMaterialIcon::instance()->codepoint(name, nullptr), code);
}

// A line counts only if it splits at spaces into exactly two words; other lines are dropped
// without affecting their neighbours.
void TestIcons::codepointLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("name and value") << QByteArray("sync e627\n") << QStringList{"sync=e627"};
    QTest::newRow("three words") << QByteArray("a b 1\nok 2\n") << QStringList{"ok=2"};
    QTest::newRow("one word") << QByteArray("alone\nok 2\n") << QStringList{"ok=2"};
    // An unreadable value does not drop the line: the name stays in the table with code 0.
    QTest::newRow("not hexadecimal") << QByteArray("bad zz\n") << QStringList{"bad=0"};
    QTest::newRow("repeated name keeps the later value")
        << QByteArray("x 1\nx 2\n") << QStringList{"x=2"};
    // White space around the line is trimmed, tabs and the carriage return included, although a
    // tab between the words does not separate them.
    QTest::newRow("surrounding white space and CR LF")
        << QByteArray("  \ty   e8b5 \r\n") << QStringList{"y=e8b5"};
    QTest::newRow("runs of spaces between") << QByteArray("z    10\n") << QStringList{"z=10"};
    QTest::newRow("a tab does not split") << QByteArray("t\t10\n") << QStringList();
    QTest::newRow("blank lines in between")
        << QByteArray("\n\na 1\n\nb 2\n") << QStringList{"a=1", "b=2"};
    QTest::newRow("no final line feed") << QByteArray("last 5") << QStringList{"last=5"};
    QTest::newRow("Latin-1 name") << QByteArray("caf\xe9 10\n") << QStringList{"caf\u00e9=10"};
    // Nine hex digits need more than 32 bits, so the value becomes 0 rather than its lower part.
    QTest::newRow("value beyond 32 bits") << QByteArray("big 123456789\n") << QStringList{"big=0"};
    QTest::newRow("empty text") << QByteArray() << QStringList();
}

void TestIcons::codepointLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, entries);

    QCOMPARE(sortedEntries(parseCodepointList(text)), entries);
}

// The colours are listed in the order in which setupColors() queries the roles: Base, Checked,
// Success, Warning, Error.
void TestIcons::setupColors_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("colors");

    QTest::newRow("light") << false
                           << QStringList{"#000000", "#4caf50", "#4caf50", "#ffcc80", "#ef9a9a"};
    QTest::newRow("dark") << true
                          << QStringList{"#ffffff", "#a5d6a7", "#a5d6a7", "#ff9800", "#f44336"};
}

void TestIcons::setupColors()
{
    QFETCH(bool, dark);
    QFETCH(QStringList, colors);

    QMaterialIcon *service = QMaterialIcon::instance();
    // Switches to the opposite scheme first, so that a colour the second call failed to set would
    // still show the other scheme's value.
    service->setupColors(!dark);
    service->setupColors(dark);
    QStringList actual;
    for (const auto role : {QMaterialIcon::Base, QMaterialIcon::Checked, QMaterialIcon::Success,
                            QMaterialIcon::Warning, QMaterialIcon::Error})
        actual << service->color(role).name();
    QCOMPARE(actual, colors);
    QCOMPARE(service->base().name(), colors.first());
}

void TestIcons::iconKeepsColorOfItsBuildTime()
{
    QMaterialIcon *service = QMaterialIcon::instance();
    service->setupColors(false);
    const QIcon before = QMaterialIcon::icon(QStringLiteral("sync"));
    service->setProperty("base", QColor(0xff, 0, 0));
    const QIcon after = QMaterialIcon::icon(QStringLiteral("sync"));
    // Base is black again before anything is rendered. Red pixels from the second icon therefore
    // prove that it stored the colour when it was built instead of asking the service while
    // painting.
    service->setupColors(false);

    QCOMPARE(solidColors(before.pixmap(iconSize).toImage()), QSet<QRgb>{qRgb(0, 0, 0)});
    QCOMPARE(solidColors(after.pixmap(iconSize).toImage()), QSet<QRgb>{qRgb(0xff, 0, 0)});
}

// Normal and Active use the engine's own colours: the checked one for On if it was set, otherwise
// the plain one, and the palette if neither was given. Disabled and Selected ignore both and take
// button text from the palette.
void TestIcons::painting_data()
{
    QTest::addColumn<bool>("withColor");
    QTest::addColumn<bool>("withChecked");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("Normal, Off: own colour")
        << true << true << int(QIcon::Normal) << int(QIcon::Off) << ownColor;
    QTest::newRow("Active, Off: own colour")
        << true << true << int(QIcon::Active) << int(QIcon::Off) << ownColor;
    QTest::newRow("Normal, On: checked colour")
        << true << true << int(QIcon::Normal) << int(QIcon::On) << checkedColor;
    QTest::newRow("Active, On: checked colour")
        << true << true << int(QIcon::Active) << int(QIcon::On) << checkedColor;
    QTest::newRow("Normal, On without checked colour: own colour")
        << true << false << int(QIcon::Normal) << int(QIcon::On) << ownColor;
    QTest::newRow("no colour: palette button text")
        << false << false << int(QIcon::Normal) << int(QIcon::Off) << activeButtonText;
    QTest::newRow("Disabled, Off: disabled button text")
        << true << true << int(QIcon::Disabled) << int(QIcon::Off) << disabledButtonText;
    QTest::newRow("Disabled, On: disabled button text")
        << true << true << int(QIcon::Disabled) << int(QIcon::On) << disabledButtonText;
    QTest::newRow("Selected, Off: active button text")
        << true << true << int(QIcon::Selected) << int(QIcon::Off) << activeButtonText;
    QTest::newRow("Selected, On: active button text")
        << true << true << int(QIcon::Selected) << int(QIcon::On) << activeButtonText;
}

void TestIcons::painting()
{
    QFETCH(bool, withColor);
    QFETCH(bool, withChecked);
    QFETCH(int, mode);
    QFETCH(int, state);
    QFETCH(QColor, expected);

    const QMaterialIcon *service = QMaterialIcon::instance();
    // The engine is used directly, without a QIcon around it, so that each colour can be left
    // unset.
    QFontIconEngine engine;
    engine.setFontFamily(service->fontFamilies().constFirst());
    // The cast keeps 16 bits, which is enough for these glyphs: save is 0xE161 and sync is 0xE627.
    engine.setGlyph(quint16(service->codepoint(QStringLiteral("save"))), QIcon::On);
    engine.setGlyph(quint16(service->codepoint(QStringLiteral("sync"))), QIcon::Off);
    if (withColor)
        engine.setColor(ownColor);
    if (withChecked)
        engine.setCheckedColor(checkedColor);

    const QPixmap pixmap = engine.pixmap(iconSize, QIcon::Mode(mode), QIcon::State(state));
    QCOMPARE(pixmap.size(), iconSize);
    // Exactly one opaque colour is allowed, so a glyph painted partly in another colour fails too.
    QCOMPARE(solidColors(pixmap.toImage()), QSet<QRgb>{expected.rgb()});
}

void TestIcons::stateSelectsGlyph()
{
    QMaterialIcon::instance()->setupColors(false);
    // With two names, the first glyph is for On and the second for Off. The single-name icons
    // below serve as references for each.
    const QIcon both =
        QMaterialIcon::icon(QStringLiteral("save"), QStringLiteral("sync"), ownColor);
    const QIcon save = QMaterialIcon::icon(QStringLiteral("save"), ownColor);
    const QIcon sync = QMaterialIcon::icon(QStringLiteral("sync"), ownColor);

    const QImage on = coverage(both.pixmap(iconSize, QIcon::Normal, QIcon::On));
    const QImage off = coverage(both.pixmap(iconSize, QIcon::Normal, QIcon::Off));
    // Without this, two identical pictures, blank ones for example, could satisfy the comparisons
    // that follow.
    QVERIFY(on != off);
    QCOMPARE(on, coverage(save.pixmap(iconSize, QIcon::Normal, QIcon::On)));
    QCOMPARE(off, coverage(sync.pixmap(iconSize, QIcon::Normal, QIcon::Off)));
    // On in Normal mode takes the Checked role of the build time.
    QCOMPARE(solidColors(both.pixmap(iconSize, QIcon::Normal, QIcon::On).toImage()),
             QSet<QRgb>{QColor(QStringLiteral("#4CAF50")).rgb()});
}

// The rows cover the plain colour, the checked colour with the other glyph, and the palette
// fallback, so a setting lost in cloning changes at least one picture.
void TestIcons::cloneRendersAlike_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("state");

    QTest::newRow("Normal, Off") << int(QIcon::Normal) << int(QIcon::Off);
    QTest::newRow("Normal, On") << int(QIcon::Normal) << int(QIcon::On);
    QTest::newRow("Disabled, Off") << int(QIcon::Disabled) << int(QIcon::Off);
}

void TestIcons::cloneRendersAlike()
{
    QFETCH(int, mode);
    QFETCH(int, state);

    const QMaterialIcon *service = QMaterialIcon::instance();
    QFontIconEngine engine;
    engine.setFontFamily(service->fontFamilies().constFirst());
    engine.setGlyph(quint16(service->codepoint(QStringLiteral("logout"))), QIcon::On);
    engine.setGlyph(quint16(service->codepoint(QStringLiteral("system_update"))), QIcon::Off);
    engine.setColor(ownColor);
    engine.setCheckedColor(checkedColor);
    // clone() hands over a new engine that the caller owns; the unique_ptr deletes it when the
    // test ends.
    const std::unique_ptr<QIconEngine> copy(engine.clone());

    const QImage original =
        engine.pixmap(iconSize, QIcon::Mode(mode), QIcon::State(state)).toImage();
    // Two blank pictures would be equal, so the original has to contain opaque pixels first.
    QVERIFY(!solidColors(original).isEmpty());
    QCOMPARE(copy->pixmap(iconSize, QIcon::Mode(mode), QIcon::State(state)).toImage(), original);
}

void TestIcons::helpersSetIcons()
{
    QMaterialIcon::instance()->setupColors(false);
    QAction action;
    QMaterialIcon::setIcon(QStringLiteral("sync"), &action);
    QVERIFY(!action.icon().isNull());
    // pixmap() without a mode and state means Normal and Off.
    QCOMPARE(coverage(action.icon().pixmap(iconSize)),
             coverage(QMaterialIcon::icon(QStringLiteral("sync")).pixmap(iconSize)));

    QPushButton button;
    // The colour passed here applies to Off; the On state is checked by shape only.
    QMaterialIcon::setIcon(QStringLiteral("save"), QStringLiteral("sync"), &button, ownColor);
    QCOMPARE(solidColors(button.icon().pixmap(iconSize, QIcon::Normal, QIcon::Off).toImage()),
             QSet<QRgb>{ownColor.rgb()});
    // Compares alpha because the colours differ: the button's On glyph takes the checked colour,
    // while the reference is drawn for Off in the base colour.
    QCOMPARE(coverage(button.icon().pixmap(iconSize, QIcon::Normal, QIcon::On)),
             coverage(QMaterialIcon::icon(QStringLiteral("save")).pixmap(iconSize)));
}

// A full QApplication is required here, since the tests create a QPushButton and change the
// application palette.
QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
