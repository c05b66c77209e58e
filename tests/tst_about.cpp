#include "fixtures/dialogcatcher.h"
#include "ui/about.h"
#include "ui/tavrixconfig.h"

#include <QAction>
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
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "TAVRIXConfig") != 0)
            return QString();
        return QStringLiteral("[") + QString::fromUtf8(sourceText) + QStringLiteral("]");
    }
    bool isEmpty() const override { return false; }
};

QString expectedText()
{
    return QStringLiteral(
        "Quentara RFID Configuration Utility v1.4.0"
        "<br>"
        "Developed by: Quentara LLC"
        " &copy; 2026"
        "<br><a href=\"https://quentara.com/support\">quentara.com/support</a><br><br>"
        "Uses:"
        "<ul>"
        "<li><a href=\"https://github.com/libusb/hidapi\">hidapi</a>"
        " (BSD-style license)</li>"
        "<li><a href=\"https://github.com/google/material-design-icons\">"
        "Material Icons</a> (Apache License 2.0)</li>"
        "</ul>");
}
} // namespace

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void textIsThePiecesInOrder();
    void textReadsAsRichText();
    void translatedPieces();
    void boxes_data();
    void boxes();
};

void TestAbout::textIsThePiecesInOrder()
{
    QCOMPARE(aboutText(), expectedText());
}

void TestAbout::textReadsAsRichText()
{
    const QString text = aboutText();
    QVERIFY(Qt::mightBeRichText(text));

    QTextDocument document;
    document.setHtml(text);
    const QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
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
    QCoreApplication::removeTranslator(&translator);

    // The version is filled in after translation; links and licences stay.
    QVERIFY(text.startsWith("[Quentara RFID Configuration Utility v1.4.0]<br>"
                            "[Developed by: Quentara LLC] &copy; 2026<br>"
                            "<a href=\"https://quentara.com/support\">quentara.com/support</a>"
                            "<br><br>[Uses:]<ul>"));
    QVERIFY(text.endsWith(" (Apache License 2.0)</li></ul>"));
    QCOMPARE(text.count(QLatin1Char('[')), 3);
}

void TestAbout::boxes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // empty: not checked

    QTest::newRow("About") << "actionAbout"
                           << "TAVRIX Config" << expectedText();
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
    auto *trigger = window.findChild<QAction *>(action);
    QVERIFY(trigger);
    // Both boxes are shown whatever the connection state.
    QCOMPARE(window.transportKind(), -1);

    trigger->trigger();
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
