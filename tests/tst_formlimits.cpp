// The form as the connected reader allows it: controls of settings a Write
// would not send are disabled and say why, the format line shows its length,
// the status bar says while a sequence runs, and the fields keep their size.
#include "fixtures/dialogcatcher.h"
#include "fixtures/windowrig.h"
#include "ui/lengthcounter.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace
{
const QString cdcOnly = QStringLiteral("This setting can be changed over the serial (CDC) "
                                       "connection only");
const QString hidOnly = QStringLiteral("This setting can be changed over the USB HID connection "
                                       "only");
const QString notOnReader = QStringLiteral("This reader does not have this setting");

} // namespace

class TestFormLimits : public QObject
{
    Q_OBJECT

private slots:
    void unsentSettingsDisabled_data();
    void unsentSettingsDisabled();
    void keyTypeDecidesTheKeysSent();
    void pageSaysWhatIsNotSent();
    void sequenceShownInStatusBar();
    void formatLineLength();
    void counterReadableInBothThemes_data();
    void counterReadableInBothThemes();
    void fieldsKeepTheirSize();
};

void TestFormLimits::unsentSettingsDisabled_data()
{
    QTest::addColumn<bool>("hid");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("toolTip");

    const QString keyB = QStringLiteral("The reader receives this key only when the Mifare "
                                        "Classic key is used as key B");
    QTest::newRow("HID 2.9m keyboard") << true << "2.9m"
                                       << "ifaceCombo" << false << cdcOnly;
    QTest::newRow("CDC 2.9m keyboard") << false << "2.9m"
                                       << "ifaceCombo" << true << QString();
    QTest::newRow("HID 3.0e interface") << true << "3.0e"
                                        << "ifaceCombo" << true << QString();
    QTest::newRow("CDC 2.9m capitals") << false << "2.9m"
                                       << "capsCheck" << false << hidOnly;
    QTest::newRow("HID 2.9m capitals") << true << "2.9m"
                                       << "capsCheck" << true << QString();
    QTest::newRow("CDC 1.0F legacy output") << false << "1.0F"
                                            << "legacyOutputWidget" << false << hidOnly;
    QTest::newRow("CDC 1.1F legacy output") << false << "1.1F"
                                            << "legacyOutputWidget" << false << hidOnly;
    QTest::newRow("HID 1.0F legacy output") << true << "1.0F"
                                            << "legacyOutputWidget" << true << QString();
    QTest::newRow("HID 1.4n key A: Ultralight") << true << "1.4n"
                                                << "ulevGroup" << false << keyB;
    QTest::newRow("HID 1.4n key A: Plus") << true << "1.4n"
                                          << "plusBox" << false << keyB;
    QTest::newRow("HID 1.4m key A: Ultralight") << true << "1.4m"
                                                << "ulevGroup" << false << keyB;
    QTest::newRow("CDC 1.4n key A: Ultralight") << false << "1.4n"
                                                << "ulevGroup" << true << QString();
    QTest::newRow("HID 1.6F key A: Plus") << true << "1.6F"
                                          << "plusBox" << true << QString();
    QTest::newRow("HID 2.8e gain") << true << "2.8e"
                                   << "gainSpin" << false << notOnReader;
    QTest::newRow("HID 1.2F LED") << true << "1.2F"
                                  << "ledCheck" << true << QString();
}

void TestFormLimits::unsentSettingsDisabled()
{
    QFETCH(bool, hid);
    QFETCH(QString, version);
    QFETCH(QString, control);
    QFETCH(bool, enabled);
    QFETCH(QString, toolTip);

    DialogCatcher catcher;
    WindowRig rig(hid, version);
    rig.settings().classicKeyType = 'A';
    QVERIFY(rig.connectAndRead());
    QWidget *widget = rig.w(qPrintable(control));
    QVERIFY(widget);
    QCOMPARE(widget->isEnabled(), enabled);
    QCOMPARE(widget->toolTip(), toolTip);
    // The reason reaches a screen reader as well.
    QCOMPARE(widget->accessibleDescription(), toolTip);
    // A second Read leaves the same.
    QVERIFY(rig.run("actionRead", QStringLiteral("Config read")));
    QCOMPARE(widget->isEnabled(), enabled);
    QVERIFY(catcher.boxes.isEmpty());
}

void TestFormLimits::keyTypeDecidesTheKeysSent()
{
    // Over HID a 1.4n reader takes the Ultralight and Plus keys only after a
    // Classic key B: switching the key type gives them back to the user, and
    // the Write then sends them.
    DialogCatcher catcher;
    WindowRig rig(true, QStringLiteral("1.4n"));
    rig.settings().classicKeyType = 'A';
    QVERIFY(rig.connectAndRead());
    auto *ulev = rig.w<QGroupBox>("ulevGroup");
    QVERIFY(!ulev->isEnabled());

    rig.w<QRadioButton>("keyBRadio")->click();
    QVERIFY(ulev->isEnabled());
    QVERIFY(rig.w<QGroupBox>("plusBox")->isEnabled());
    QCOMPARE(ulev->toolTip(), QString());
    rig.w<QLineEdit>("ulevEdit")->setText(QStringLiteral("0A0B0C0D"));
    QVERIFY(rig.run("actionWrite", QStringLiteral("Configuration has been written")));
    QCOMPARE(rig.saved().ulevKey.toHex().toUpper(), QByteArray("0A0B0C0D"));
    QVERIFY(ulev->isEnabled());

    rig.w<QRadioButton>("keyARadio")->click();
    QVERIFY(!ulev->isEnabled());
    QVERIFY(!rig.w<QGroupBox>("plusBox")->isEnabled());
    QVERIFY(catcher.boxes.isEmpty());
}

// Disabled controls take no focus: bringing up their page says which of
// its settings a Write leaves alone, and why; the outcome comes back after.
void TestFormLimits::pageSaysWhatIsNotSent()
{
    DialogCatcher catcher;
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    auto *tabs = rig.w<QTabWidget>("tabWidget");
    tabs->setCurrentWidget(rig.w("formatTab"));
    QCOMPARE(rig.status(), QStringLiteral("Config read"));
    // At the window's first size the labels alone fit.
    tabs->setCurrentWidget(rig.w("generalTab"));
    QCOMPARE(rig.status(), QStringLiteral("Not sent by a Write: Interface"));
    // With room, the reasons too.
    rig.window->resize(1600, 462);
    tabs->setCurrentWidget(rig.w("formatTab"));
    tabs->setCurrentWidget(rig.w("generalTab"));
    QCOMPARE(rig.status(),
             QStringLiteral("Not sent by a Write over this connection: Interface: ") + cdcOnly);
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Config read"), 15000);
    QVERIFY(catcher.boxes.isEmpty());
}

void TestFormLimits::sequenceShownInStatusBar()
{
    DialogCatcher catcher;
    for (const bool hid : {true, false}) {
        WindowRig rig(hid, QStringLiteral("2.9m"));
        // Each answer takes a moment, so the running sequence can be seen.
        rig.faults().lateMs = 20;
        auto *label = rig.w<QLabel>("sequenceLabel");
        QVERIFY(label);
        QVERIFY(rig.connect());
        QCOMPARE(label->text(), QString("Reading settings…"));
        QVERIFY(rig.waitFor(QStringLiteral("Config read")));
        QCOMPARE(label->text(), QString());
        // Without a text it takes no room from the messages.
        QVERIFY(label->isHidden());

        rig.w<QAction>("actionWrite")->trigger();
        QCOMPARE(label->text(), QString("Writing settings…"));
        QVERIFY(rig.waitFor(QStringLiteral("Configuration has been written")));
        QCOMPARE(label->text(), QString());
    }
    QVERIFY(catcher.boxes.isEmpty());
}

void TestFormLimits::formatLineLength()
{
    DialogCatcher catcher;
    WindowRig rig(true, QStringLiteral("2.9m"));
    rig.settings().formatLine = "%U";
    QVERIFY(rig.connectAndRead());
    auto *edit = rig.w<QLineEdit>("fmtEdit");
    auto *counter = rig.w<LengthCounter>("fmtLengthLabel");
    QVERIFY(counter);
    QCOMPARE(counter->text(), QString("2 / 58"));
    const QColor normal = counter->color();

    edit->setText(QString(58, QLatin1Char('x')));
    QCOMPARE(counter->text(), QString("58 / 58"));
    QCOMPARE(counter->color(), normal);
    QCOMPARE(edit->accessibleDescription(), QString());
    // A line the reader cannot store is marked by a sign and says why, not
    // by colour alone.
    edit->setText(QString(59, QLatin1Char('x')));
    QCOMPARE(counter->text(), QString("! 59 / 58"));
    QVERIFY(counter->color() != normal);
    QCOMPARE(counter->toolTip(),
             QString("The format line is too long. Maximum allowed length is 58 characters."));
    QCOMPARE(edit->accessibleDescription(), counter->toolTip());
    edit->setText(QStringLiteral("%U \u0416"));
    QCOMPARE(counter->text(), QString("! 4 / 58"));
    QVERIFY(counter->toolTip().contains(QStringLiteral("\u0416")));
    edit->setText(QStringLiteral("%U\t"));
    QCOMPARE(counter->text(), QString("! 3 / 58"));
    QVERIFY(counter->toolTip().contains(QStringLiteral("control characters")));
    edit->setText(QStringLiteral("%U \u00e9"));
    QCOMPARE(counter->text(), QString("4 / 58"));
    QCOMPARE(counter->color(), normal);
    QCOMPARE(edit->accessibleDescription(), QString());
    edit->setText(QString(59, QLatin1Char('x')));

    // The counter sits inside the field's right end, and typed text stops
    // before it.
    rig.w<QTabWidget>("tabWidget")->setCurrentWidget(rig.w("formatTab"));
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QVERIFY(counter->isVisible());
    QVERIFY(edit->rect().contains(counter->geometry()));
    QVERIFY(edit->textMargins().right() >= counter->fontMetrics().horizontalAdvance("! 59 / 58"));
    // And it is drawn: the window is not active here, as on a desktop
    // where another window has the focus.
    const QImage image = edit->grab().toImage();
    // Inside the field, clear of its frame.
    const QRect area = counter->geometry().adjusted(0, 5, 0, -5).intersected(image.rect());
    const QRgb background = image.pixel(area.left() - 2, area.center().y());
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            inked += image.pixel(x, y) != background;
    }
    QVERIFY2(inked > 20, qPrintable(QString::number(inked)));

    // A 1.2F reader stores 32 characters.
    WindowRig older(true, QStringLiteral("1.2F"));
    QVERIFY(older.connectAndRead());
    QVERIFY(older.w<QLabel>("fmtLengthLabel")->text().endsWith(QLatin1String(" / 32")));
}

void TestFormLimits::counterReadableInBothThemes_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark") << QColor(0x19, 0x19, 0x19) << QColor(Qt::white);
}

// The count and the warning read at least 4.5:1 against the field.
void TestFormLimits::counterReadableInBothThemes()
{
    QFETCH(QColor, base);
    QFETCH(QColor, text);

    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    // The colour as drawn over the field.
    const auto over = [&base](const QColor &c) {
        const double a = c.alphaF();
        return QColor::fromRgbF(c.redF() * a + base.redF() * (1 - a),
                                c.greenF() * a + base.greenF() * (1 - a),
                                c.blueF() * a + base.blueF() * (1 - a));
    };
    const auto contrast = [&](const QColor &c) {
        const double l1 = luminance(over(c));
        const double l2 = luminance(base);
        return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
    };

    QLineEdit edit;
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    edit.setPalette(palette);
    LengthCounter counter(&edit);
    counter.setMaximum(4);
    edit.setText(QStringLiteral("%U"));
    QVERIFY2(contrast(counter.color()) >= 4.5,
             qPrintable(QString::number(contrast(counter.color()))));
    edit.setText(QStringLiteral("%U-%U"));
    QVERIFY(counter.problem() != FormatLineProblem::None);
    QVERIFY2(contrast(counter.color()) >= 4.5,
             qPrintable(QString::number(contrast(counter.color()))));
}

void TestFormLimits::fieldsKeepTheirSize()
{
    DialogCatcher catcher;
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    auto *tabs = rig.w<QTabWidget>("tabWidget");
    tabs->setCurrentWidget(rig.w("authTab"));
    const int keyGroupTop = rig.w("keyGroup")->y();
    const int ulevTop = rig.w("ulevGroup")->y();

    rig.window->resize(2400, 1600);
    QTRY_VERIFY(rig.window->width() >= 2000);
    QTRY_VERIFY(rig.w("tabWidget")->width() > 2000);
    for (const char *name : {"gainSpin", "scanCombo", "intervalSpin", "ifaceCombo"})
        QVERIFY2(rig.w(name)->width() < 600, name);
    QVERIFY(rig.w("keyEdit")->width() < 600);
    QVERIFY(rig.w("keyplusEdit")->width() < 1000);
    // The key groups stay in their rows at the top of the page.
    QCOMPARE(rig.w("keyGroup")->y(), keyGroupTop);
    QCOMPARE(rig.w("ulevGroup")->y(), ulevTop);
    QVERIFY(catcher.boxes.isEmpty());
}

QTEST_MAIN(TestFormLimits)
#include "tst_formlimits.moc"
