/*
 * Checks the text of the about box and the two boxes that the window's actions open. shown() lays
 * the HTML out in a QTextDocument and returns the visible lines and link targets, so the text
 * tests compare what is seen and not the markup. The translation test builds the text with
 * MarkingTranslator installed and looks for its brackets. boxes() runs once for each row of
 * boxes_data(), triggers the action and examines the box that DialogCatcher has recorded.
 */
#include "fixtures/dialogcatcher.h"
#include "ui/about.h"
#include "ui/tavrixconfig.h"

#include <QAction>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

namespace
{
// Marks every text of the window's context, so that a test sees which pieces
// went through the translator.
class MarkingTranslator : public QTranslator
{
public:
    // Texts of another context get a null string, which Qt takes as no translation found, so it
    // falls back to the source text.
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "TAVRIXConfig") != 0)
            return QString();
        return QStringLiteral("[") + QString::fromUtf8(sourceText) + QStringLiteral("]");
    }
    // With no file loaded the base class counts as empty, and installTranslator() reports failure
    // for an empty translator.
    bool isEmpty() const override { return false; }
};

// The text as a reader of the box sees it: its lines, and the targets of its
// links in order.
struct ShownText {
    QStringList lines;
    QStringList links;
};

ShownText shown(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    ShownText result;
    result.lines = document.toPlainText().split(QLatin1Char('\n'));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // A link whose text changes format is split into several fragments with the same
            // target; it is listed once, at its first place.
            if (format.isAnchor() && !result.links.contains(format.anchorHref()))
                result.links << format.anchorHref();
        }
    }
    return result;
}
} // namespace

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void linksGoWhereTheyShould();
    void textReadsAsRichText();
    void translatedPieces();
    void boxes_data();
    void boxes();
};

void TestAbout::linksGoWhereTheyShould()
{
    QCOMPARE(shown(aboutText()).links,
             QStringList({"https://quentara.com/support", "https://github.com/libusb/hidapi",
                          "https://github.com/google/material-design-icons"}));
}

void TestAbout::textReadsAsRichText()
{
    const QString text = aboutText();
    QVERIFY(Qt::mightBeRichText(text));

    const QStringList lines = shown(text).lines;
    // value() gives an empty string for a line that is not there, so a text that is too short
    // fails the comparison instead of reading past the list.
    QCOMPARE(lines.value(0), QString("Quentara RFID Configuration Utility v1.4.0"));
    QCOMPARE(lines.value(1), QString("Developed by: Quentara LLC \u00a9 2026"));
    QCOMPARE(lines.value(2), QString("quentara.com/support"));
    QCOMPARE(lines.value(3), QString());
    QCOMPARE(lines.value(4), QString("Uses:"));
    QVERIFY(lines.value(5).endsWith("hidapi (BSD-style license)"));
    // The icons are the embedded font's glyphs; no icon theme is used.
    QVERIFY(lines.value(6).endsWith("Material Icons (Apache License 2.0)"));
}

void TestAbout::translatedPieces()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString text = aboutText();
    // The text is built by now and keeps its brackets; the tests that follow get unmarked text
    // again.
    QCoreApplication::removeTranslator(&translator);

    // The version is filled in after translation; the year, links and
    // licences are not translated.
    const QStringList lines = shown(text).lines;
    QCOMPARE(lines.value(0), QString("[Quentara RFID Configuration Utility v1.4.0]"));
    // The bracket closes before the year, which shows that the year is joined on after the
    // translation.
    QCOMPARE(lines.value(1), QString("[Developed by: Quentara LLC] \u00a9 2026"));
    QCOMPARE(lines.value(2), QString("quentara.com/support"));
    QCOMPARE(lines.value(4), QString("[Uses:]"));
    QVERIFY(lines.value(6).endsWith("Material Icons (Apache License 2.0)"));
    QCOMPARE(text.count(QLatin1Char('[')), 3);
}

void TestAbout::boxes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // empty: not checked

    QTest::newRow("About") << "actionAbout"
                           << "TAVRIX Config" << aboutText();
    // The text of this box is Qt's own, so boxes() only looks for the word Qt in it.
    QTest::newRow("About Qt") << "actionAbout_Qt"
                              << "About Qt" << QString();
}

void TestAbout::boxes()
{
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QString, text);

    TAVRIXConfig window;
    DialogCatcher catcher;
    // The action is found by its object name; a renamed action gives null and fails the next
    // check.
    auto *trigger = window.findChild<QAction *>(action);
    QVERIFY(trigger);
    // Both boxes are shown whatever the connection state.
    QCOMPARE(window.transportKind(), -1);

    trigger->trigger();
    // The event loop runs during this wait, so the box may also arrive after trigger() has
    // returned.
    QTRY_COMPARE(catcher.boxes.size(), 1);
    const DialogCatcher::Box &box = catcher.boxes.first();
    QCOMPARE(box.title, title);
    QCOMPARE(box.parent, &window);
    if (!text.isEmpty())
        QCOMPARE(box.text, text);
    else
        QVERIFY(box.text.contains("Qt"));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
