#include "ui/tavrixconfig.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

// The main window's form as built by the window's constructor: every object
// by its name, its class, its place, its settings and its texts.
class TestForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void objects_data();
    void objects();
    void layouts_data();
    void layouts();
    void formRows();
    void gridCells();
    void spacer();
    void texts_data();
    void texts();
    void actions_data();
    void actions();
    void tabs();
    void pages();
    void spinBoxes_data();
    void spinBoxes();
    void comboBoxes_data();
    void comboBoxes();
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
    template <typename T> T *find(const QString &name) const
    {
        T *object = window_->findChild<T *>(name);
        if (!object)
            qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
        return object;
    }
    TAVRIXConfig *window_ = nullptr;
};

void TestForm::init()
{
    window_ = new TAVRIXConfig;
}

void TestForm::cleanup()
{
    delete window_;
    window_ = nullptr;
}

void TestForm::objects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");

    const QList<QStringList> rows = {
        {"actionExit", "QAction", "TAVRIXConfig"},
        {"actionExport", "QAction", "TAVRIXConfig"},
        {"actionImport", "QAction", "TAVRIXConfig"},
        {"actionAbout", "QAction", "TAVRIXConfig"},
        {"actionAbout_Qt", "QAction", "TAVRIXConfig"},
        {"actionRead", "QAction", "TAVRIXConfig"},
        {"actionWrite", "QAction", "TAVRIXConfig"},
        {"actionUpgrade", "QAction", "TAVRIXConfig"},
        {"actionEnglish", "QAction", "TAVRIXConfig"},
        {"actionRussian", "QAction", "TAVRIXConfig"},
        {"centralWidget", "QWidget", "TAVRIXConfig"},
        {"verticalLayout_2", "QVBoxLayout", "centralWidget"},
        {"horizontalLayout_7", "QHBoxLayout", "verticalLayout_2"},
        {"deviceInfoLabel", "QLabel", "centralWidget"},
        {"tabWidget", "QTabWidget", "centralWidget"},
        {"formLayout", "QFormLayout", "generalTab"},
        {"label_7", "QLabel", "generalTab"},
        {"horizontalLayout_4", "QHBoxLayout", "formLayout"},
        {"ledCheck", "QCheckBox", "generalTab"},
        {"buzzCheck", "QCheckBox", "generalTab"},
        {"label_5", "QLabel", "generalTab"},
        {"horizontalLayout_5", "QHBoxLayout", "formLayout"},
        {"emCheck", "QCheckBox", "generalTab"},
        {"hfCheck", "QCheckBox", "generalTab"},
        {"gainSpin", "QSpinBox", "generalTab"},
        {"scanCombo", "QComboBox", "generalTab"},
        {"intervalSpin", "QSpinBox", "generalTab"},
        {"ifaceCombo", "QComboBox", "generalTab"},
        {"label_2", "QLabel", "generalTab"},
        {"label_8", "QLabel", "generalTab"},
        {"label", "QLabel", "generalTab"},
        {"label_6", "QLabel", "generalTab"},
        {"verticalLayout_3", "QVBoxLayout", "authTab"},
        {"keyGroup", "QGroupBox", "authTab"},
        {"horizontalLayout_6", "QHBoxLayout", "keyGroup"},
        {"keyARadio", "QRadioButton", "keyGroup"},
        {"keyBRadio", "QRadioButton", "keyGroup"},
        {"keyEdit", "QHexLineEdit", "keyGroup"},
        {"ulevGroup", "QGroupBox", "authTab"},
        {"horizontalLayout", "QHBoxLayout", "ulevGroup"},
        {"ulevEdit", "QHexLineEdit", "ulevGroup"},
        {"plusBox", "QGroupBox", "authTab"},
        {"horizontalLayout_2", "QHBoxLayout", "plusBox"},
        {"keyplusEdit", "QHexLineEdit", "plusBox"},
        {"verticalLayout_4", "QVBoxLayout", "formatTab"},
        {"capsCheck", "QCheckBox", "formatTab"},
        {"outputFormatSelector", "QStackedWidget", "formatTab"},
        {"stubPage", "QWidget", "outputFormatSelector"},
        {"legacyOutputWidget", "QWidget", "outputFormatSelector"},
        {"gridLayout", "QGridLayout", "legacyOutputWidget"},
        {"label_3", "QLabel", "legacyOutputWidget"},
        {"uidRadio", "QRadioButton", "legacyOutputWidget"},
        {"blockRadio", "QRadioButton", "legacyOutputWidget"},
        {"blockSpin", "QSpinBox", "legacyOutputWidget"},
        {"crnlCheck", "QCheckBox", "legacyOutputWidget"},
        {"uidsakCheck", "QCheckBox", "legacyOutputWidget"},
        {"formatEditorWidget", "QWidget", "outputFormatSelector"},
        {"verticalLayout", "QVBoxLayout", "formatEditorWidget"},
        {"label_4", "QLabel", "formatEditorWidget"},
        {"fmtEdit", "QLineEdit", "formatEditorWidget"},
        {"menuBar", "QMenuBar", "TAVRIXConfig"},
        {"menuFile", "QMenu", "menuBar"},
        {"menuHelp", "QMenu", "menuBar"},
        {"menuTools", "QMenu", "menuBar"},
        {"menuLanguage", "QMenu", "menuTools"},
        {"mainToolBar", "QToolBar", "TAVRIXConfig"},
        {"statusBar", "QStatusBar", "TAVRIXConfig"},
    };
    for (const QStringList &row : rows)
        QTest::newRow(qPrintable(row[0])) << row[0] << row[1] << row[2];
}

void TestForm::objects()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);

    const QList<QObject *> matches = window_->findChildren<QObject *>(name);
    QCOMPARE(matches.size(), 1);
    QObject *object = matches.first();
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    QVERIFY(object->parent());
    QCOMPARE(object->parent()->objectName(), parentName);
}

void TestForm::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("topLevel"); // installed on a widget: margins 11

    QTest::newRow("verticalLayout_2")
        << "verticalLayout_2" << QStringList{"horizontalLayout_7", "tabWidget"} << true;
    QTest::newRow("horizontalLayout_7")
        << "horizontalLayout_7" << QStringList{"deviceInfoLabel"} << false;
    QTest::newRow("horizontalLayout_4")
        << "horizontalLayout_4" << QStringList{"ledCheck", "buzzCheck"} << false;
    QTest::newRow("horizontalLayout_5")
        << "horizontalLayout_5" << QStringList{"emCheck", "hfCheck"} << false;
    QTest::newRow("verticalLayout_3")
        << "verticalLayout_3" << QStringList{"keyGroup", "ulevGroup", "plusBox"} << true;
    QTest::newRow("horizontalLayout_6")
        << "horizontalLayout_6" << QStringList{"keyARadio", "keyBRadio", "keyEdit"} << true;
    QTest::newRow("horizontalLayout") << "horizontalLayout" << QStringList{"ulevEdit"} << true;
    QTest::newRow("horizontalLayout_2")
        << "horizontalLayout_2" << QStringList{"keyplusEdit"} << true;
    QTest::newRow("verticalLayout_4")
        << "verticalLayout_4" << QStringList{"capsCheck", "outputFormatSelector"} << true;
}

void TestForm::layouts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(bool, topLevel);

    auto *layout = find<QBoxLayout>(name);
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 6);
    if (topLevel)
        QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    else
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QStringList found;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        found << (item->widget() ? item->widget()->objectName() : item->layout()->objectName());
    }
    QCOMPARE(found, items);
}

void TestForm::formRows()
{
    auto *form = find<QFormLayout>("formLayout");
    QVERIFY(form);
    QCOMPARE(form->spacing(), 6);
    QCOMPARE(form->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(form->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);

    struct Row {
        int row;
        const char *label;
        const char *field;
    };
    const Row rows[] = {{0, "label_7", "horizontalLayout_4"}, {3, "label_5", "horizontalLayout_5"},
                        {7, "label_2", "gainSpin"},           {10, "label_8", "scanCombo"},
                        {12, "label", "intervalSpin"},        {14, "label_6", "ifaceCombo"}};
    int filled = 0;
    for (const Row &row : rows) {
        QLayoutItem *label = form->itemAt(row.row, QFormLayout::LabelRole);
        QLayoutItem *field = form->itemAt(row.row, QFormLayout::FieldRole);
        QVERIFY2(label && field, row.label);
        QCOMPARE(label->widget()->objectName(), QString::fromLatin1(row.label));
        QObject *fieldObject =
            field->widget() ? static_cast<QObject *>(field->widget()) : field->layout();
        QCOMPARE(fieldObject->objectName(), QString::fromLatin1(row.field));
        ++filled;
    }
    // The rows in between hold nothing.
    int occupied = 0;
    for (int row = 0; row < form->rowCount(); ++row) {
        if (form->itemAt(row, QFormLayout::LabelRole) || form->itemAt(row, QFormLayout::FieldRole))
            ++occupied;
    }
    QCOMPARE(occupied, filled);
}

void TestForm::gridCells()
{
    auto *grid = find<QGridLayout>("gridLayout");
    auto *box = find<QVBoxLayout>("verticalLayout");
    QVERIFY(grid && box);

    // Top and bottom margins are the style's default for a page's layout.
    QWidget probePage;
    QWidget probeChild(&probePage);
    QVBoxLayout probe(&probeChild);
    const QMargins styleMargins = probe.contentsMargins();
    for (QLayout *layout : {static_cast<QLayout *>(grid), static_cast<QLayout *>(box)}) {
        QCOMPARE(layout->spacing(), 6);
        const QMargins margins = layout->contentsMargins();
        QCOMPARE(margins.left(), 0);
        QCOMPARE(margins.right(), 0);
        QCOMPARE(margins.top(), styleMargins.top());
        QCOMPARE(margins.bottom(), styleMargins.bottom());
    }

    struct Cell {
        const char *name;
        int row, column, columnSpan;
    };
    const Cell cells[] = {{"label_3", 0, 0, 1},   {"uidRadio", 0, 1, 1},    {"blockRadio", 0, 2, 1},
                          {"blockSpin", 0, 3, 1}, {"uidsakCheck", 1, 0, 2}, {"crnlCheck", 1, 2, 2}};
    QCOMPARE(grid->count(), int(std::size(cells)));
    for (const Cell &cell : cells) {
        const int index = grid->indexOf(find<QWidget>(cell.name));
        QVERIFY2(index >= 0, cell.name);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, cell.row);
        QCOMPARE(column, cell.column);
        QCOMPARE(rowSpan, 1);
        QCOMPARE(columnSpan, cell.columnSpan);
    }
    QCOMPARE(find<QLabel>("label_3")->alignment(), Qt::AlignLeft | Qt::AlignVCenter);

    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemAt(0)->widget(), find<QWidget>("label_4"));
    QCOMPARE(box->itemAt(1)->widget(), find<QWidget>("fmtEdit"));
}

void TestForm::spacer()
{
    auto *box = find<QVBoxLayout>("verticalLayout");
    QVERIFY(box);
    QSpacerItem *spacer = box->itemAt(2)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 40));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

void TestForm::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");

    const QList<QStringList> rows = {
        {"deviceInfoLabel", "text", "Device: not connected"},
        {"label_7", "text", "In&dicators:"},
        {"ledCheck", "text", "LED"},
        {"buzzCheck", "text", "Buzzer"},
        {"label_5", "text", "RFID Fre&quencies:"},
        {"emCheck", "text", "125kHz"},
        {"hfCheck", "text", "13.56MHz"},
        {"label_2", "text", "&Gain:"},
        {"label_8", "text", "Scanning &Mode:"},
        {"label", "text", "Scan &Interval:"},
        {"label_6", "text", "Inte&rface:"},
        {"keyGroup", "title", "Mifare Classic Key"},
        {"keyARadio", "text", "A"},
        {"keyBRadio", "text", "B"},
        {"ulevGroup", "title", "Mifare Ultralight / NTAG Key"},
        {"plusBox", "title", "Mifare Plus Key"},
        {"capsCheck", "text", "Capitalize"},
        {"label_3", "text", "&Output:"},
        {"uidRadio", "text", "UID"},
        {"blockRadio", "text", "Block:"},
        {"uidsakCheck", "text", "SAK"},
        {"crnlCheck", "text", "Append 'Return'"},
        {"label_4", "text", "F&ormat:"},
        {"fmtEdit", "text", ""},
        {"menuFile", "title", "&File"},
        {"menuHelp", "title", "&Help"},
        {"menuTools", "title", "&Tools"},
        {"menuLanguage", "title", "&Language"},
        {"mainToolBar", "windowTitle", "Tools"},
        {"statusBar", "currentMessage", ""},
    };
    for (const QStringList &row : rows)
        QTest::newRow(qPrintable(row[0])) << row[0] << row[1].toLatin1() << row[2];
}

void TestForm::texts()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);

    QObject *object = window_->findChild<QObject *>(name);
    QVERIFY(object);
    if (property == "currentMessage") {
        QCOMPARE(qobject_cast<QStatusBar *>(object)->currentMessage(), text);
        return;
    }
    const QVariant value = object->property(property.constData());
    QVERIFY(value.isValid());
    QCOMPARE(value.toString(), text);
}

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
    QCOMPARE(action->shortcuts(), keys.value(name));
    QVERIFY(action->statusTip().isEmpty());
    QVERIFY(action->isEnabled());
}

void TestForm::tabs()
{
    auto *tabs = find<QTabWidget>("tabWidget");
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    const char *pages[] = {"generalTab", "authTab", "formatTab"};
    const char *titles[] = {"General", "Authentication", "Output Format"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(pages[i]));
        QCOMPARE(tabs->tabText(i), QString::fromLatin1(titles[i]));
        QVERIFY(tabs->widget(i)->isEnabled());
    }
    QCOMPARE(tabs->currentIndex(), 0);
}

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
    QVERIFY(selector->widget(0)->children().isEmpty());
}

void TestForm::spinBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("value");

    QTest::newRow("gainSpin") << "gainSpin" << 18 << 48 << QString() << 18;
    QTest::newRow("intervalSpin") << "intervalSpin" << 0 << 65535 << "ms" << 0;
    QTest::newRow("blockSpin") << "blockSpin" << 0 << 255 << QString() << 0;
}

void TestForm::spinBoxes()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, suffix);
    QFETCH(int, value);

    auto *spin = find<QSpinBox>(name);
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    QCOMPARE(spin->singleStep(), 1);
    QCOMPARE(spin->suffix(), suffix);
    QCOMPARE(spin->value(), value);

    spin->setValue(maximum + 1);
    QCOMPARE(spin->value(), maximum);
    spin->setValue(minimum - 1);
    QCOMPARE(spin->value(), minimum);
    if (!suffix.isEmpty()) {
        spin->setValue(250);
        QCOMPARE(spin->text(), QString("250ms"));
    }
}

void TestForm::comboBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("scanCombo") << "scanCombo" << QStringList{"Automatic", "Manual"};
    QTest::newRow("ifaceCombo") << "ifaceCombo" << QStringList{"HID", "CDC"};
}

void TestForm::comboBoxes()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);

    auto *combo = find<QComboBox>(name);
    QVERIFY(combo);
    QStringList found;
    for (int i = 0; i < combo->count(); ++i) {
        found << combo->itemText(i);
        QVERIFY(!combo->itemData(i).isValid());
        QVERIFY(combo->itemIcon(i).isNull());
    }
    QCOMPARE(found, items);
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(!combo->isEditable());
}

void TestForm::menusAndToolBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries"); // object names; "-" is a separator

    QTest::newRow("menuBar") << "menuBar" << QStringList{"menuFile", "menuTools", "menuHelp"};
    QTest::newRow("menuFile") << "menuFile"
                              << QStringList{"actionExport", "actionImport", "-", "actionExit"};
    QTest::newRow("menuHelp") << "menuHelp"
                              << QStringList{"actionOpenBackupsFolder", "-", "actionAbout",
                                             "actionAbout_Qt"};
    QTest::newRow("menuTools") << "menuTools"
                               << QStringList{"actionRead",    "actionWrite", "-",
                                              "actionUpgrade", "-",           "menuLanguage"};
    QTest::newRow("menuLanguage") << "menuLanguage"
                                  << QStringList{"actionEnglish", "actionRussian"};
    QTest::newRow("mainToolBar") << "mainToolBar"
                                 << QStringList{"actionRead",    "actionWrite", "-",
                                                "actionUpgrade", "-",           "actionExit"};
}

void TestForm::menusAndToolBar()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);

    auto *widget = find<QWidget>(name);
    QVERIFY(widget);
    QStringList found;
    const QList<QAction *> actions = widget->actions();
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
    QCOMPARE(widget->isEnabled(), enabled);
    if (checked >= 0) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        QVERIFY(button);
        QCOMPARE(button->isChecked(), checked == 1);
    }
    const QList<QGroupBox *> groups = window_->findChildren<QGroupBox *>();
    for (QGroupBox *group : groups)
        QVERIFY(!group->isCheckable());
}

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
    QCOMPARE(editor->text(), QString(2 * bytes, QLatin1Char('F')));
}

void TestForm::windowFrame()
{
    QCOMPARE(window_->objectName(), QString("TAVRIXConfig"));
    QCOMPARE(window_->size(), QSize(482, 462));
    // "[*]" is the place of the mark for unwritten settings; it is not shown.
    QCOMPARE(window_->windowTitle(), QString("TAVRIX Configurator v1.4.0[*]"));
    QCOMPARE(window_->centralWidget(), find<QWidget>("centralWidget"));
    QCOMPARE(window_->menuBar(), find<QMenuBar>("menuBar"));
    QCOMPARE(window_->statusBar(), find<QStatusBar>("statusBar"));
    QCOMPARE(window_->toolBarArea(find<QToolBar>("mainToolBar")), Qt::TopToolBarArea);
    QCOMPARE(window_->findChildren<QToolBar *>().size(), 1);
}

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

    b->click();
    QVERIFY(b->isChecked());
    QVERIFY(!a->isChecked());
    QVERIFY(other->isChecked());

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
        const QByteArray where = widget->objectName().toUtf8();
        if (qobject_cast<QComboBox *>(widget))
            QVERIFY2(!accessible->relations(QAccessible::Label).isEmpty(), where.constData());
        QVERIFY2(!name.trimmed().isEmpty(), where.constData());
        QVERIFY2(!name.contains(QLatin1Char('&')), where.constData());
        QVERIFY2(value.isEmpty() || name != value, where.constData());
    }
    // Check boxes, radio buttons, spin and combo boxes, the key editors and
    // the format line.
    QVERIFY(inputs >= 20);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(find<QWidget>("gainSpin"))->text(QAccessible::Name),
        QStringLiteral("Gain"));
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
        if (!label->text().endsWith(QLatin1Char(':')))
            continue;
        QVERIFY2(label->text().contains(QLatin1Char('&')), qPrintable(label->objectName()));
        QVERIFY2(label->buddy(), qPrintable(label->objectName()));
    }
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
