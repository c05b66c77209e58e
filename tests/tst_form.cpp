/*
 * Builds a fresh TAVRIXConfig for each run of a test and compares its widgets and actions with
 * expected values written out in the code. A slot ending in _data fills a table of rows; the slot
 * of the same name without the suffix then runs once per row and fetches the columns by name.
 * Objects are looked up by object name through find(), so renaming one in the form breaks its test
 * even when nothing visible changes. The tests share only window_, which is replaced between runs,
 * so they can click and switch controls without putting them back.
 */
#include "ui/tavrixconfig.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

// The main window's form as the window's constructor leaves it: its menus and
// actions, initial states, key editors, exclusive choices and what keyboard
// and screen-reader users reach. Each setting's control, label, range and
// value are checked against the table of settings in tst_settingtable.
class TestForm : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and around each data row
    // separately, so a table of eight rows builds eight windows.
    void init();
    void cleanup();

    void actions_data();
    void actions();
    void tabs();
    void pages();
    void menusAndToolBar_data();
    void menusAndToolBar();
    void initialStates_data();
    void initialStates();
    void keyEditorLengths_data();
    void keyEditorLengths();
    void windowFrame();
    void exclusivePairs_data();
    void exclusivePairs();
    void blockSpinFollowsBlockRadio();
    void inputsHaveAccessibleNames();
    void mnemonics();

private:
    // Searches the whole tree below the window, matching both the name and the type: asking for
    // QWidget accepts any widget class, asking for QSpinBox only spin boxes. A miss returns null
    // after a warning that names the class and the object. QVERIFY cannot be used here because it
    // leaves the function with a plain return, so the callers check the pointer.
    template <typename T> T *find(const QString &name) const
    {
        T *object = window_->findChild<T *>(name);
        if (!object)
            qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
        return object;
    }
    // Owned by the test object; null except between init() and cleanup().
    TAVRIXConfig *window_ = nullptr;
};

// The window gets no parent, so nothing else deletes it and cleanup() has to.
void TestForm::init()
{
    window_ = new TAVRIXConfig;
}

// Runs after a failed check as well, when the test has returned early, so the window is freed here
// and not at the end of each test.
void TestForm::cleanup()
{
    delete window_;
    window_ = nullptr;
}

// An empty toolTip means the action has none of its own, not that the tip shown is empty;
// actions() works out the expected text for those rows. The texts keep their "&", so a moved
// mnemonic fails too.
void TestForm::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("actionExit") << "actionExit"
                                << "E&xit"
                                << "Close the application";
    QTest::newRow("actionAbout") << "actionAbout"
                                 << "&About" << QString();
    QTest::newRow("actionAbout_Qt") << "actionAbout_Qt"
                                    << "About &Qt" << QString();
    QTest::newRow("actionRead")
        << "actionRead"
        << "&Read"
        << "Read the configuration from the device.\nAll the current changes will be lost!";
    QTest::newRow("actionWrite") << "actionWrite"
                                 << "&Write"
                                 << "Write the configuration to the device";
    QTest::newRow("actionUpgrade") << "actionUpgrade"
                                   << "&Upgrade"
                                   << "Put the device into the firmware upgrade mode";
    QTest::newRow("actionEnglish") << "actionEnglish"
                                   << "&English" << QString();
    QTest::newRow("actionRussian") << "actionRussian"
                                   << "&Russian" << QString();
}

void TestForm::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    auto *action = find<QAction>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    // Without a tool tip of its own an action shows its text, without the
    // mnemonic.
    QCOMPARE(action->toolTip(),
             toolTip.isEmpty() ? QString(text).remove(QLatin1Char('&')) : toolTip);
    // The language entries mark the language in use.
    QCOMPARE(action->isCheckable(), name == "actionEnglish" || name == "actionRussian");
    // The standard keys of the main actions; none for the others.
    const QMap<QString, QList<QKeySequence>> keys = {
        {"actionRead", {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}},
        {"actionWrite", {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {"actionExit", {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
    };
    // For a name missing from the map value() returns an empty list, so a shortcut added to, say,
    // actionAbout fails here. The order counts as well: F5 comes before Ctrl+R, and Qt shows the
    // first key as the action's main shortcut.
    QCOMPARE(action->shortcuts(), keys.value(name));
    QVERIFY(action->statusTip().isEmpty());
    // Holds for actionRead and actionWrite too, although the tool bar showing them starts
    // disabled: disabling the bar as a widget leaves its actions alone, and they stay usable from
    // the menu.
    QVERIFY(action->isEnabled());
}

// Every page can be opened before a reader is known; the first is shown.
void TestForm::tabs()
{
    auto *tabs = find<QTabWidget>("tabWidget");
    QVERIFY(tabs);
    for (int i = 0; i < tabs->count(); ++i)
        QVERIFY(tabs->widget(i)->isEnabled());
    // A tab widget without pages would pass the loop unchecked, but its current index would be -1
    // and fail here.
    QCOMPARE(tabs->currentIndex(), 0);
}

// Fixes both the set of pages and their index in the stack, so a page inserted in between or moved
// fails even if the names stay the same.
void TestForm::pages()
{
    auto *selector = find<QStackedWidget>("outputFormatSelector");
    QVERIFY(selector);
    QCOMPARE(selector->count(), 3);
    QCOMPARE(selector->widget(0)->objectName(), QString("stubPage"));
    QCOMPARE(selector->widget(1)->objectName(), QString("legacyOutputWidget"));
    QCOMPARE(selector->widget(2)->objectName(), QString("formatEditorWidget"));
    QCOMPARE(selector->currentIndex(), 0);
    // Nothing is shown below "Capitalize" until the reader's version is known.
    QVERIFY(!selector->widget(0)->layout());
    // children() lists plain objects as well as widgets, so the stub page may not hold even an
    // invisible helper.
    QVERIFY(selector->widget(0)->children().isEmpty());
}

void TestForm::menusAndToolBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries"); // object names; "-" is a separator

    QTest::newRow("menuBar") << "menuBar" << QStringList{"menuFile", "menuTools", "menuHelp"};
    QTest::newRow("menuFile") << "menuFile"
                              << QStringList{
                                     "actionExport", "actionImport", "-", "actionProvision", "-",
                                     "actionExit"};
    QTest::newRow("menuHelp") << "menuHelp"
                              << QStringList{"actionOpenBackupsFolder", "actionKeepBackups", "-",
                                             "actionAbout", "actionAbout_Qt"};
    QTest::newRow("menuTools") << "menuTools"
                               << QStringList{"actionRead",    "actionWrite", "-",
                                              "actionUpgrade", "-",           "menuLanguage"};
    QTest::newRow("menuLanguage") << "menuLanguage"
                                  << QStringList{"actionEnglish", "actionRussian"};
    QTest::newRow("mainToolBar") << "mainToolBar"
                                 << QStringList{"actionRead",    "actionWrite", "-",
                                                "actionUpgrade", "-",           "actionExit"};
}

// Menu bar, menus and tool bar all keep their entries as QWidget actions, so one test reads them
// all. The lists are compared whole: a missing, extra, repeated or reordered entry fails, and so
// does a lost separator.
void TestForm::menusAndToolBar()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);

    auto *widget = find<QWidget>(name);
    QVERIFY(widget);
    QStringList found;
    const QList<QAction *> actions = widget->actions();
    // A submenu appears in its parent as an action that stands for the menu, so the menu's own
    // name is recorded. menuTools thus ends in "menuLanguage", and the entries of that menu are
    // checked in a row of their own.
    for (QAction *action : actions) {
        if (action->isSeparator())
            found << "-";
        else if (action->menu())
            found << action->menu()->objectName();
        else
            found << action->objectName();
    }
    QCOMPARE(found, entries);
}

void TestForm::initialStates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    // 0 and 1 are the expected states of a button.
    QTest::addColumn<int>("checked"); // -1: not a check box or radio button

    // Disabled by the window until the reader's capabilities are known.
    QTest::newRow("mainToolBar") << "mainToolBar" << false << -1;
    QTest::newRow("ulevGroup") << "ulevGroup" << false << -1;
    QTest::newRow("plusBox") << "plusBox" << false << -1;
    QTest::newRow("ifaceCombo") << "ifaceCombo" << false << -1;
    QTest::newRow("blockSpin") << "blockSpin" << false << -1;
    QTest::newRow("emCheck") << "emCheck" << false << 0;
    QTest::newRow("hfCheck") << "hfCheck" << false << 0;
    // As the form builds them.
    QTest::newRow("ledCheck") << "ledCheck" << true << 0;
    QTest::newRow("buzzCheck") << "buzzCheck" << true << 0;
    QTest::newRow("gainSpin") << "gainSpin" << true << -1;
    QTest::newRow("scanCombo") << "scanCombo" << true << -1;
    QTest::newRow("intervalSpin") << "intervalSpin" << true << -1;
    QTest::newRow("authTab") << "authTab" << true << -1;
    QTest::newRow("keyGroup") << "keyGroup" << true << -1;
    QTest::newRow("keyARadio") << "keyARadio" << true << 1;
    QTest::newRow("keyBRadio") << "keyBRadio" << true << 0;
    QTest::newRow("capsCheck") << "capsCheck" << true << 0;
    QTest::newRow("uidRadio") << "uidRadio" << true << 1;
    QTest::newRow("blockRadio") << "blockRadio" << true << 0;
    QTest::newRow("uidsakCheck") << "uidsakCheck" << true << 0;
    QTest::newRow("crnlCheck") << "crnlCheck" << true << 0;
    QTest::newRow("fmtEdit") << "fmtEdit" << true << -1;
}

void TestForm::initialStates()
{
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    QFETCH(int, checked);

    auto *widget = find<QWidget>(name);
    QVERIFY(widget);
    // isEnabled() is also false when a parent is disabled, so a row expecting true checks the
    // containers around the control as well.
    QCOMPARE(widget->isEnabled(), enabled);
    // The cast gives null for anything but a button, so a row with 0 or 1 for another kind of
    // widget fails instead of being skipped.
    if (checked >= 0) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        QVERIFY(button);
        QCOMPARE(button->isChecked(), checked == 1);
    }
    // Does not depend on the row. A checkable group box would carry a check box of its own that
    // disables its contents, a second switch beside the states in the table.
    const QList<QGroupBox *> groups = window_->findChildren<QGroupBox *>();
    for (QGroupBox *group : groups)
        QVERIFY(!group->isCheckable());
}

// Lengths are in bytes of the key; the editor shows two hexadecimal digits for each.
void TestForm::keyEditorLengths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bytes");

    QTest::newRow("keyEdit") << "keyEdit" << 6;
    QTest::newRow("ulevEdit") << "ulevEdit" << 4;
    QTest::newRow("keyplusEdit") << "keyplusEdit" << 16;
}

void TestForm::keyEditorLengths()
{
    QFETCH(QString, name);
    QFETCH(int, bytes);

    auto *editor = find<QLineEdit>(name);
    QVERIFY(editor);
    // One comparison covers the length and the starting value: 6 bytes must read as twelve "F", 16
    // bytes as thirty-two.
    QCOMPARE(editor->text(), QString(2 * bytes, QLatin1Char('F')));
}

void TestForm::windowFrame()
{
    // "[*]" is the place of the mark for unwritten settings; it is not shown.
    QCOMPARE(window_->windowTitle(), QString("TAVRIX Configurator v1.4.0[*]"));
    // Filling the controls during construction must not count as a change by the user.
    QVERIFY(!window_->isWindowModified());
}

// otherFirst is the button of the other pair that is checked at the start; it shows whether the
// two pairs disturb each other.
void TestForm::exclusivePairs_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("otherFirst");

    QTest::newRow("key A/B") << "keyARadio"
                             << "keyBRadio"
                             << "uidRadio";
    QTest::newRow("UID/block") << "uidRadio"
                               << "blockRadio"
                               << "keyARadio";
}

void TestForm::exclusivePairs()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, otherFirst);

    auto *a = find<QAbstractButton>(first);
    auto *b = find<QAbstractButton>(second);
    auto *other = find<QAbstractButton>(otherFirst);
    QVERIFY(a && b && other);

    // Radio buttons in one group switch each other off. If both pairs fell into the same group,
    // this click would also clear the other pair's button.
    b->click();
    QVERIFY(b->isChecked());
    QVERIFY(!a->isChecked());
    QVERIFY(other->isChecked());

    // Clicking a checked radio button does not clear it, so the second button can go off only
    // because the first takes over.
    a->click();
    QVERIFY(a->isChecked());
    QVERIFY(!b->isChecked());
    QVERIFY(other->isChecked());
}

void TestForm::blockSpinFollowsBlockRadio()
{
    auto *uid = find<QAbstractButton>("uidRadio");
    auto *block = find<QAbstractButton>("blockRadio");
    auto *spin = find<QSpinBox>("blockSpin");
    QVERIFY(uid && block && spin);

    QVERIFY(!spin->isEnabled());
    block->click();
    QVERIFY(spin->isEnabled());
    uid->click();
    QVERIFY(!spin->isEnabled());
    // setChecked() emits toggled() but not clicked(), so the spin box has to follow the button's
    // state and not just the user's clicks.
    block->setChecked(true);
    QVERIFY(spin->isEnabled());
}

// A screen reader names every input control by what it is, not by its
// value: a control added without a name fails here.
void TestForm::inputsHaveAccessibleNames()
{
    QWidget *central = find<QWidget>("centralWidget");
    QVERIFY(central);
    int inputs = 0;
    const auto widgets = central->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // The tab bar's own scroll buttons and the editors inside spin and
        // combo boxes are parts of other controls.
        if (qobject_cast<QTabBar *>(widget->parentWidget()) ||
            qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) ||
            qobject_cast<QComboBox *>(widget->parentWidget()))
            continue;
        // Stays empty for check boxes and radio buttons, which have no value apart from their
        // text; the comparison of name and value below then passes.
        QString value;
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            value = combo->currentText();
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
            value = spin->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            value = edit->text();
        else if (!qobject_cast<QAbstractButton *>(widget))
            continue;
        ++inputs;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        // Qt's combo box announces its value as its name on Linux and names
        // itself through the label it is the buddy of; the name set on it
        // serves the other platforms.
        const QString name = widget->accessibleName().isEmpty()
                                 ? accessible->text(QAccessible::Name)
                                 : widget->accessibleName();
        // Kept in a variable because the messages below point into its buffer.
        const QByteArray where = widget->objectName().toUtf8();
        if (qobject_cast<QComboBox *>(widget))
            QVERIFY2(!accessible->relations(QAccessible::Label).isEmpty(), where.constData());
        QVERIFY2(!name.trimmed().isEmpty(), where.constData());
        // The mark of a mnemonic belongs to the label's text and must not be read out as part of
        // the name.
        QVERIFY2(!name.contains(QLatin1Char('&')), where.constData());
        // A spin box showing 5 and announced just as "5" fails: the user would hear the value but
        // not which setting it belongs to.
        QVERIFY2(value.isEmpty() || name != value, where.constData());
    }
    // Check boxes, radio buttons, spin and combo boxes, the key editors and
    // the format line.
    QVERIFY(inputs >= 20);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(find<QWidget>("gainSpin"))->text(QAccessible::Name),
        QStringLiteral("Gain"));
    // Read from the widget and not through the interface, where a combo box may answer with its
    // current value.
    QCOMPARE(find<QWidget>("scanCombo")->accessibleName(), QStringLiteral("Scanning Mode"));
    QCOMPARE(
        QAccessible::queryAccessibleInterface(find<QWidget>("fmtEdit"))->text(QAccessible::Name),
        QStringLiteral("Format"));
}

// Menus, their entries and the form's labels are reached with Alt and a
// letter; a label's letter moves to its field.
void TestForm::mnemonics()
{
    const auto menus = window_->findChildren<QMenu *>();
    QVERIFY(!menus.isEmpty());
    for (QMenu *menu : menus) {
        QVERIFY2(menu->title().contains(QLatin1Char('&')), qPrintable(menu->objectName()));
        const auto actions = menu->actions();
        for (QAction *action : actions) {
            if (!action->isSeparator())
                QVERIFY2(action->text().contains(QLatin1Char('&')),
                         qPrintable(action->objectName()));
        }
    }
    const auto labels = find<QWidget>("centralWidget")->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        // Only texts ending in a colon are taken as labels of a field; others need neither a
        // letter nor a buddy.
        if (!label->text().endsWith(QLatin1Char(':')))
            continue;
        QVERIFY2(label->text().contains(QLatin1Char('&')), qPrintable(label->objectName()));
        // QLabel turns "&" into a shortcut only when it has a buddy, the widget that then receives
        // the focus.
        QVERIFY2(label->buddy(), qPrintable(label->objectName()));
    }

    // No two share a letter where they are reached together: the entries of
    // one menu; the menu bar with the labels of the page shown.
    const auto letter = [](const QString &text) {
        // Gives the character after the first "&" in lower case, as Alt ignores case: "E&xit"
        // gives x, "About &Qt" gives q. Without a mark, or with one at the very end, it gives a
        // null character.
        const int at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    // A set drops repeats, so r, w, r leaves two letters out of three and fails. Null characters
    // count as equal, so two texts without a letter fail as well.
    const auto unique = [](const QList<QChar> &letters) {
        return QSet<QChar>(letters.begin(), letters.end()).size() == letters.size();
    };
    // Each menu is checked alone, since the letters of its entries work only while it is open; the
    // same letter may serve in another menu.
    for (QMenu *menu : menus) {
        QList<QChar> letters;
        const auto actions = menu->actions();
        for (QAction *action : actions) {
            if (!action->isSeparator())
                letters << letter(action->text());
        }
        QVERIFY2(unique(letters), qPrintable(menu->objectName()));
    }
    QList<QChar> bar;
    const auto barActions = window_->menuBar()->actions();
    for (QAction *action : barActions)
        bar << letter(action->text());
    QVERIFY(unique(bar));
    // A page of the tabs, or of the output options that replace each other.
    QHash<QWidget *, QList<QChar>> pages;
    // The two containers whose pages are told apart. A QTabWidget keeps its pages in an inner
    // QStackedWidget, so its pages sit one level deeper than those of outputFormatSelector.
    const QWidget *stacks[] = {find<QTabWidget>("tabWidget"),
                               find<QStackedWidget>("outputFormatSelector")};
    for (QLabel *label : labels) {
        if (!label->text().contains(QLatin1Char('&')))
            continue;
        // Climbs from the label to the nearest page. The parent of a page must be a stacked widget
        // that either belongs to the tab widget or is outputFormatSelector itself; other stacked
        // widgets are passed over.
        QWidget *page = label->parentWidget();
        while (page &&
               !(page->parentWidget() && (qobject_cast<QStackedWidget *>(page->parentWidget())) &&
                 (page->parentWidget()->parentWidget() == stacks[0] ||
                  page->parentWidget() == stacks[1])))
            page = page->parentWidget();
        // Null means the climb ran past the top: a label with a letter has to be on one of these
        // pages.
        QVERIFY2(page, qPrintable(label->objectName()));
        pages[page] << letter(label->text());
    }
    // Keeps the loop below from passing because too few labels were found.
    QVERIFY(pages.size() >= 3);
    // The menu bar is reachable from any page, so its letters join those of each page in turn. Qt
    // treats a letter used twice as ambiguous and activates neither target directly.
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        QVERIFY2(unique(bar + it.value()), qPrintable(it.key()->objectName()));
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
