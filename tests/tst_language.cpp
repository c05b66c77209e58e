/*
 * Checks how the interface language is chosen, stored and applied, and whether the Russian
 * catalogue covers the program's texts. The executable plays two parts: main either runs the test
 * class or, when called by runChild, acts as one program start whose printed results the parent
 * compares with the expected ones. Tests that need a window run in the parent instead, on the
 * process's own settings and translators, which init and cleanup reset around them. The catalogue
 * tests parse the .ts source with readCatalogue and hold it against a list of texts and against
 * the compiled resource.
 */
#include "compat/qtcompat.h"
#include "fixtures/dialogcatcher.h"
#include "ui/language.h"
#include "ui/tavrixconfig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

// The system locale is read from the environment when a process starts and the
// settings location is fixed per process, so every start-up scenario runs in a
// child process: this executable again with "--language-child", a locale in
// LC_ALL/LANG and a configuration directory of its own. The child does what
// start-up does with the language and reports the result as key=value lines.

namespace
{
// main looks for this in argv[1] only, so runChild has to put it before the arguments under test.
const char childSwitch[] = "--language-child";
// Organization and application name decide where QSettings keeps its file. storeInChildConfig
// builds the same path from them by hand, so parent and child meet at one file only while both use
// these constants.
const char organization[] = "quentara.com";
const char application[] = "TAVRIXCfg";
const char languageKey[] = "UI/Language";

// Plays one program start. The names are set before anything touches QSettings, and the option is
// written to the settings before the translators are installed, because installTranslators works
// from the stored language.
int runLanguageChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(organization));
    QCoreApplication::setApplicationName(QLatin1String(application));

    QCommandLineParser parser;
    const QCommandLineOption langOption({QStringLiteral("l"), QStringLiteral("lang")},
                                        QStringLiteral("Set UI language to <lang>."),
                                        QStringLiteral("lang"));
    parser.addOption(langOption);
    // The parser takes the first entry for the program name. mid(2) drops the executable and the
    // child switch, so "exe --language-child --lang ru" is parsed as "tavrixcfg --lang ru". An
    // option the parser does not know ends the child with a non-zero exit code, which runChild
    // treats as a failed run.
    parser.process(QStringList{QStringLiteral("tavrixcfg")} + QCoreApplication::arguments().mid(2));

    updateStoredLanguage(parser, langOption);
    QList<QTranslator *> translators;
    installTranslators(translators);

    QTextStream out(stdout);
    // The parent decodes the output as UTF-8, so the Cyrillic texts must leave in that encoding
    // whatever locale the child was given.
    QtCompat::useUtf8(out);
    out << "system=" << QLocale::system().name() << '\n';
    out << "stored=" << QSettings().value(QLatin1String(languageKey)).toString() << '\n';
    out << "translators=" << translators.size() << '\n';
    // translate() returns the source text when no installed translator knows it, so "&Read" in the
    // output means that no catalogue of the program's was in effect.
    out << "window=" << QCoreApplication::translate("TAVRIXConfig", "&Read") << '\n';
    out << "startup=" << QCoreApplication::translate("Application", "No connected devices") << '\n';
    // This text belongs to Qt, not to the program, and so shows whether Qt's own catalogue was
    // loaded as well.
    out << "qt=" << QCoreApplication::translate("QPlatformTheme", "Cancel") << '\n';
    // Probing the same text again after the removal shows that the translators are really out of
    // the application and not merely gone from the list.
    removeTranslators(translators);
    out << "afterRemoval=" << translators.size() << ' '
        << QCoreApplication::translate("TAVRIXConfig", "&Read") << '\n';
    return 0;
}

// What a child reported. The defaults stand for a failed run: -1 can never be a number of
// translators, so a child that crashed is not mistaken for one that installed none.
struct Run {
    QString stored;
    int translators = -1;
    QString window;
    QString startup;
    QString qt;
    QString afterRemoval;
};

// An empty path comes back when the file is not found. readCatalogue then returns no messages,
// which its callers check for or fail on.
QString tsPath()
{
    return QFINDTESTDATA("../resources/lang/tavrixcfg_ru.ts");
}

// One entry of the .ts file. The type is the attribute of the translation element and is empty for
// a finished translation.
struct Message {
    QString context;
    QString source;
    QString translation;
    QString type;
};

// Reads the .ts file in one pass, carrying the current context along to the messages that follow
// it. A file that cannot be opened and one that cannot be parsed both give an empty list, so a
// caller that loops over the result must first check that it is not empty.
QVector<Message> readCatalogue(const QString &path)
{
    QVector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starting from a fresh entry keeps the source or translation of the previous message
            // from leaking into this one.
            message = Message{context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes must be read first: readElementText() moves the reader on to the end
            // tag, where they are no longer available.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            // The translation completes the entry, so the source has to come before it in the
            // file. A message without a translation element is not listed at all.
            messages.append(message);
        }
    }
    // Messages read before the error are dropped too, otherwise a truncated file could pass for a
    // complete, shorter catalogue. Child elements inside a text that is read, such as plural
    // forms, also count as an error for readElementText().
    if (xml.hasError())
        messages.clear();
    return messages;
}
} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void languageOfTheRun_data();
    void languageOfTheRun();
    void optionValueStaysForTheNextStart();
    void menuChoiceStoresAndAsksForRestart_data();
    void menuChoiceStoresAndAsksForRestart();
    void windowBuiltUnderRussianTranslators();
    void catalogueIsComplete();
    void catalogueHoldsTheProgramTexts_data();
    void catalogueHoldsTheProgramTexts();
    void compiledCatalogueMatchesSource();

private:
    Run runChild(const QString &configDir, const QString &locale, const QStringList &arguments);
    void storeInChildConfig(const QString &configDir, const QVariant &value);

    // Held as a member so that cleanup can remove the translators even when a failed check leaves
    // the test function early.
    QList<QTranslator *> translators;
};

// A default-constructed QSettings takes its location from these names, so they have to be set
// before init uses one.
void TestLanguage::initTestCase()
{
    QCoreApplication::setOrganizationName(QLatin1String(organization));
    QCoreApplication::setApplicationName(QLatin1String(application));
}

// Runs before every test function and every data row, so each starts with no language stored.
void TestLanguage::init()
{
    QSettings().clear();
}

// Runs after failed tests as well. The default locale is put back because installing the
// translators changes it for the whole process, and later tests would format numbers by it.
void TestLanguage::cleanup()
{
    removeTranslators(translators);
    QSettings().clear();
    QLocale::setDefault(QLocale::system());
}

// Starts this executable as a child and collects its lines into a Run. A child that does not
// start, takes longer than two minutes, crashes or exits with an error yields the default Run,
// which then fails the caller's comparisons.
Run TestLanguage::runChild(const QString &configDir, const QString &locale,
                           const QStringList &arguments)
{
    Run run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt on Unix looks for the user's settings below this directory, so the child sees only what
    // the test put there.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    // LC_ALL overrides LANG and the other LC_ variables, so whatever the machine sets for those
    // has no say.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    environment.insert(QStringLiteral("LANG"), locale);
    // LANGUAGE is a list of preferred message languages of its own and could bring the machine's
    // languages back in.
    environment.remove(QStringLiteral("LANGUAGE"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // The child's error output goes straight to the test log, while standard output stays readable
    // for the result lines.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QLatin1String(childSwitch)} + arguments);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return run;
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first "=", so a value containing that character stays whole.
        // The empty piece after the last line break has an empty key and is ignored.
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("stored"))
            run.stored = value;
        else if (key == QLatin1String("translators"))
            run.translators = value.toInt();
        else if (key == QLatin1String("window"))
            run.window = value;
        else if (key == QLatin1String("startup"))
            run.startup = value;
        else if (key == QLatin1String("qt"))
            run.qt = value;
        else if (key == QLatin1String("afterRemoval"))
            run.afterRemoval = value;
    }
    return run;
}

// Prepares the file the child will open as its own settings, at
// <configDir>/<organization>/<application>.conf. The settings object is destroyed on return, which
// writes the file out before the child is started.
void TestLanguage::storeInChildConfig(const QString &configDir, const QVariant &value)
{
    QSettings settings(QStringLiteral("%1/%2/%3.conf")
                           .arg(configDir, QLatin1String(organization), QLatin1String(application)),
                       QSettings::IniFormat);
    settings.setValue(QLatin1String(languageKey), value);
}

// Each row combines what is stored, the system locale and the command line, then gives the value
// stored afterwards, the number of translators and whether the texts are Russian.
void TestLanguage::languageOfTheRun_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expectedStored");
    QTest::addColumn<int>("expectedTranslators");
    QTest::addColumn<bool>("russian");

    const QString english = QStringLiteral("en_US.UTF-8");
    const QString russian = QStringLiteral("ru_RU.UTF-8");
    // An invalid QVariant means that no file is written. QVariant(QString()) is valid, so the row
    // using it does write an empty value.
    const QVariant nothing;

    // Qt ships an English catalogue of its own, so an English run installs one translator.
    QTest::newRow("first start, English system")
        << nothing << english << QStringList() << "en_US" << 1 << false;
    // A Russian run counts two: the program's catalogue and Qt's own.
    QTest::newRow("first start, Russian system")
        << nothing << russian << QStringList() << "ru_RU" << 2 << true;
    QTest::newRow("empty stored value counts as nothing stored")
        << QVariant(QString()) << russian << QStringList() << "ru_RU" << 2 << true;
    // The option is stored as typed, hence "ru" here and not the "ru_RU" of a first start on a
    // Russian system.
    QTest::newRow("--lang ru on an English system")
        << nothing << english << QStringList{"--lang", "ru"} << "ru" << 2 << true;
    QTest::newRow("-l ru replaces a stored en")
        << QVariant("en") << english << QStringList{"-l", "ru"} << "ru" << 2 << true;
    QTest::newRow("stored en wins over a Russian system")
        << QVariant("en") << russian << QStringList() << "en" << 1 << false;
    QTest::newRow("stored ru wins over an English system")
        << QVariant("ru") << english << QStringList() << "ru" << 2 << true;
    QTest::newRow("ru_RU selects the ru catalogue")
        << nothing << english << QStringList{"--lang", "ru_RU"} << "ru_RU" << 2 << true;
    QTest::newRow("a $LANG value with codeset selects the ru catalogue")
        << nothing << english << QStringList{"--lang", "ru_RU.UTF-8"} << "ru_RU.UTF-8" << 2 << true;
    QTest::newRow("a modifier is no path")
        << nothing << english << QStringList{"--lang", "ru@cyrillic"} << "ru@cyrillic" << 2 << true;
    // Cutting the value at the dot alone would leave "ru" and load the catalogue; the expected 0
    // rules that out. The value is stored all the same.
    QTest::newRow("path after the codeset finds nothing")
        << nothing << russian << QStringList{"--lang", "ru.UTF-8/../ru"} << "ru.UTF-8/../ru" << 0
        << false;
    // This row and the other rows that find nothing run on a Russian system on purpose: falling
    // back to the system language would show up as Russian texts, whereas the source texts are
    // expected.
    QTest::newRow("unknown language finds nothing")
        << nothing << russian << QStringList{"--lang", "xx"} << "xx" << 0 << false;
    QTest::newRow("path separator finds nothing")
        << nothing << russian << QStringList{"--lang", "ru/../ru"} << "ru/../ru" << 0 << false;
    QTest::newRow("wildcard finds nothing")
        << nothing << russian << QStringList{"--lang", "*"} << "*" << 0 << false;
    // As a file pattern "r?" would match "ru", so a catalogue found here would mean the value had
    // been used as one.
    QTest::newRow("wildcard after the code finds nothing")
        << nothing << russian << QStringList{"--lang", "r?"} << "r?" << 0 << false;
    // The value comes from the settings file this time, so the path is refused there as it is on
    // the command line.
    QTest::newRow("stored value with a path finds nothing")
        << QVariant("../lang/ru") << russian << QStringList() << "../lang/ru" << 0 << false;
}

void TestLanguage::languageOfTheRun()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, locale);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expectedStored);
    QFETCH(int, expectedTranslators);
    QFETCH(bool, russian);

    // A new directory for each row keeps the language stored by one child away from the next.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    if (stored.isValid())
        storeInChildConfig(config.path(), stored);

    const Run run = runChild(config.path(), locale, arguments);
    QCOMPARE(run.stored, expectedStored);
    QCOMPARE(run.translators, expectedTranslators);
    QCOMPARE(run.window, russian ? QStringLiteral("&Прочитать") : QStringLiteral("&Read"));
    QCOMPARE(run.startup, russian ? QStringLiteral("Нет подключённых устройств")
                                  : QStringLiteral("No connected devices"));
    // Qt's own texts follow the same language.
    QCOMPARE(run.qt, russian ? QStringLiteral("Отмена") : QStringLiteral("Cancel"));
    // The list is empty and the source text is back, also for the Russian rows.
    QCOMPARE(run.afterRemoval, QStringLiteral("0 &Read"));
}

// The second start has no option and an English system, so its Russian can only come from the file
// the first start left in the shared directory.
void TestLanguage::optionValueStaysForTheNextStart()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString english = QStringLiteral("en_US.UTF-8");

    const Run first = runChild(config.path(), english, {QStringLiteral("--lang"), "ru"});
    QCOMPARE(first.stored, QStringLiteral("ru"));
    QCOMPARE(first.window, QStringLiteral("&Прочитать"));

    const Run second = runChild(config.path(), english, {});
    QCOMPARE(second.stored, QStringLiteral("ru"));
    QCOMPARE(second.translators, 2);
    QCOMPARE(second.window, QStringLiteral("&Прочитать"));
}

void TestLanguage::menuChoiceStoresAndAsksForRestart_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("stored");

    QTest::newRow("English") << "actionEnglish"
                             << "en";
    QTest::newRow("Russian") << "actionRussian"
                             << "ru";
}

// Triggers a language action in a live window and checks that the choice is stored and announced,
// but not applied to the running window.
void TestLanguage::menuChoiceStoresAndAsksForRestart()
{
    QFETCH(QString, action);
    QFETCH(QString, stored);

    // Neither row chooses this language, so the stored value has to change for either of them to
    // pass.
    QSettings().setValue(QLatin1String(languageKey), QStringLiteral("de"));
    TAVRIXConfig window;
    auto *readAction = window.findChild<QAction *>(QStringLiteral("actionRead"));
    QVERIFY(readAction);
    // Taken before the choice, to be compared with the texts after it.
    const QString readText = readAction->text();
    const QString title = window.windowTitle();

    DialogCatcher catcher;
    auto *choice = window.findChild<QAction *>(action);
    QVERIFY(choice);
    choice->trigger();
    // Keeps processing events until the box turns up or the time runs out, so the box need not be
    // there when trigger() returns.
    QTRY_COMPARE(catcher.boxes.size(), 1);

    QCOMPARE(QSettings().value(QLatin1String(languageKey)).toString(), stored);
    const DialogCatcher::Box box = catcher.boxes.constFirst();
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.title, QStringLiteral("TAVRIX Config"));
    QCOMPARE(box.text,
             QStringLiteral("Please restart the application to apply the selected language"));
    QCOMPARE(box.parent, &window);
    // Nothing is retranslated while the program runs.
    QCOMPARE(readAction->text(), readText);
    QCOMPARE(window.windowTitle(), title);
    // The menu marks one language: English for a language without a
    // catalogue, then the one chosen for the next start.
    auto *english = window.findChild<QAction *>(QStringLiteral("actionEnglish"));
    auto *russian = window.findChild<QAction *>(QStringLiteral("actionRussian"));
    // An action that is not checkable counts as unchecked, which would let one of the two
    // comparisons below pass for the wrong reason.
    QVERIFY(english->isCheckable() && russian->isCheckable());
    // choice is one of these two pointers, so exactly one mark is expected: in the Russian row
    // this line expects false and the next one true.
    QCOMPARE(english->isChecked(), choice == english);
    QCOMPARE(russian->isChecked(), choice == russian);
}

// The order matters: the language is stored, the translators are installed from it, and only then
// is the window built, because it takes its texts at construction and does not change them later.
void TestLanguage::windowBuiltUnderRussianTranslators()
{
    QSettings().setValue(QLatin1String(languageKey), QStringLiteral("ru"));
    installTranslators(translators);
    QCOMPARE(translators.size(), 2);

    // Numbers and Qt's own dialogs follow the interface language.
    QCOMPARE(QLocale().language(), QLocale::Russian);
    QCOMPARE(QLocale().toString(1.5), QStringLiteral("1,5"));

    TAVRIXConfig window;
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionRead"))->text(),
             QStringLiteral("&Прочитать"));
    QVERIFY(window.findChild<QAction *>(QStringLiteral("actionRussian"))->isChecked());
    QVERIFY(!window.findChild<QAction *>(QStringLiteral("actionEnglish"))->isChecked());
    // The Russian texts carry mnemonics of their own.
    for (const char *name : {"menuFile", "menuTools", "menuHelp", "menuLanguage"})
        QVERIFY2(window.findChild<QMenu *>(QLatin1String(name))->title().contains(QLatin1Char('&')),
                 name);
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionRead"))->toolTip(),
             QStringLiteral("Прочитать конфигурацию из устройства.\n"
                            "Все текущие изменения будут потеряны!"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("deviceInfoLabel"))->text(),
             QStringLiteral("Устройство: не подключено"));
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Общие"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Формат вывода"));
    auto *scan = window.findChild<QComboBox *>(QStringLiteral("scanCombo"));
    QVERIFY(scan);
    // The second entry, "Manual" in the source texts.
    QCOMPARE(scan->itemText(1), QStringLiteral("Ручной"));

    // A choice made now shows its message in the running language and
    // leaves the window as it is.
    DialogCatcher catcher;
    window.findChild<QAction *>(QStringLiteral("actionEnglish"))->trigger();
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.constFirst().text,
             QStringLiteral("Перезапустите приложение, чтобы применить выбранный язык"));
    QCOMPARE(QSettings().value(QLatin1String(languageKey)).toString(), QStringLiteral("en"));
    // The stored language is English by now, yet the tab keeps its Russian text until a restart.
    QCOMPARE(tabs->tabText(0), QStringLiteral("Общие"));
}

void TestLanguage::catalogueIsComplete()
{
    const QVector<Message> messages = readCatalogue(tsPath());
    // Without this check an unreadable file would pass, since the loop below would have nothing to
    // look at.
    QVERIFY(!messages.isEmpty());
    for (const Message &message : messages) {
        // Names the offending message when a check fails. It is kept in a variable because the
        // checks only take a pointer into it.
        const QByteArray where = (message.context + QLatin1String(": ") + message.source).toUtf8();
        // The window's texts, the station window's, the start-up's, the
        // catalogue's words for the engine's events and the reader jobs'
        // reasons, and the settings file's messages.
        QVERIFY2(message.context == QLatin1String("Application") ||
                     message.context == QLatin1String("TAVRIXConfig") ||
                     message.context == QLatin1String("StationWindow") ||
                     message.context == QLatin1String("EngineEvent") ||
                     message.context == QLatin1String("JobReason") ||
                     message.context == QLatin1String("SettingsFile"),
                 where.constData());
        QVERIFY2(message.type.isEmpty(), where.constData()); // not unfinished, vanished, obsolete
        // A translation made of blanks alone counts as missing.
        QVERIFY2(!message.translation.trimmed().isEmpty(), where.constData());
        // Placeholders, line breaks and the trailing blank survive the translation.
        for (const QString &marker :
             {QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("\n")})
            QVERIFY2(message.source.count(marker) == message.translation.count(marker),
                     where.constData());
        // Both sides must agree: a source that ends in a blank, ready for a value to be appended,
        // needs a translation that does too, and one without must not gain any.
        QVERIFY2(message.source.endsWith(QLatin1Char(' ')) ==
                     message.translation.endsWith(QLatin1Char(' ')),
                 where.constData());
    }
}

// Lists texts by the context they are looked up under. A source text is the lookup key, so
// mnemonics, line breaks and trailing blanks must be spelled exactly as in the program.
void TestLanguage::catalogueHoldsTheProgramTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");

    for (const char *text :
         {"TAVRIX Config", "Select device", "No connected devices", "Connection failed"})
        QTest::addRow("Application: %s", text) << "Application" << QString::fromUtf8(text);

    const char *const windowTexts[] = {
        "TAVRIX Config",
        "E&xit",
        "Close the application",
        "&About",
        "About &Qt",
        "&Read",
        "Read the configuration from the device.\nAll the current changes will be lost!",
        "&Write",
        "Write the configuration to the device",
        "&Upgrade",
        "Put the device into the firmware upgrade mode",
        "&English",
        "&Russian",
        "Device: not connected",
        "General",
        "In&dicators:",
        "LED",
        "Buzzer",
        "RFID Fre&quencies:",
        "125kHz",
        "13.56MHz",
        "&Gain:",
        "Scanning &Mode:",
        "Automatic",
        "Manual",
        "Scan &Interval:",
        "ms",
        "Inte&rface:",
        "HID",
        "CDC",
        "Authentication",
        "Mifare Classic Key",
        "A",
        "B",
        "Mifare Ultralight / NTAG Key",
        "Mifare Plus Key",
        "Output Format",
        "Capitalize",
        "&Output:",
        "UID",
        "Block:",
        "SAK",
        "Append 'Return'",
        "F&ormat:",
        "&File",
        "&Help",
        "&Tools",
        "&Language",
        "TAVRIX Configurator v%1",
        "Connected to: TAVRIX version ",
        "Connected to TAVRIX v%1",
        "No active connection",
        "The format line is too long. Maximum allowed length is %1 characters.",
        "Keyboard Enabled",
        "Keyboard Blocked",
        "Quentara RFID Configuration Utility v%1",
        "Developed by: Quentara LLC",
        "Uses:",
        "Please restart the application to apply the selected language"};
    // The text is passed as an argument and not as the format, so a "%1" inside it reaches the row
    // name unchanged.
    for (const char *text : windowTexts)
        QTest::addRow("TAVRIXConfig: %s", text) << "TAVRIXConfig" << QString::fromUtf8(text);

    // The catalogue's words for the engine's events, the window's and
    // tavrixctl's alike.
    for (const char *text :
         {"Config read", "Configuration has been written", "Config write error %1", "Scanned: %1",
          "Device communication error", "The device is not responding",
          "The device has been disconnected", "The key must consist of %1 hexadecimal digits.",
          "The format line is too long. Maximum allowed length is %1 characters.",
          "The data reported by the device is invalid", "Output Format", "Mifare Classic Key"})
        QTest::addRow("EngineEvent: %s", text) << "EngineEvent" << QString::fromUtf8(text);
    // And for the reader jobs' reasons.
    for (const char *text : {"The reader cannot be opened.", "Config write error %1.",
                             "— may be partly written", "; restore with: ", "Nothing was written.",
                             "The reader does not have %1; nothing was written."})
        QTest::addRow("JobReason: %s", text) << "JobReason" << QString::fromUtf8(text);
}

void TestLanguage::catalogueHoldsTheProgramTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);

    const QVector<Message> messages = readCatalogue(tsPath());
    // Context and source are matched together because the same source occurs under more than one
    // context: "Output Format" is listed for both TAVRIXConfig and EngineEvent, and each needs an
    // entry of its own.
    const auto found = std::find_if(messages.cbegin(), messages.cend(), [&](const Message &m) {
        return m.context == context && m.source == source;
    });
    // Must come before the next check, which dereferences the iterator.
    QVERIFY(found != messages.cend());
    QVERIFY(!found->translation.isEmpty());
}

// Looks up every message of the .ts file in the compiled catalogue built into the executable, so a
// .qm that lags behind its source is noticed.
void TestLanguage::compiledCatalogueMatchesSource()
{
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral(":/lang/tavrixcfg_ru.qm")));
    QCOMPARE(catalogue.language(), QStringLiteral("ru_RU"));
    const QVector<Message> messages = readCatalogue(tsPath());
    QVERIFY(!messages.isEmpty());
    for (const Message &message : messages) {
        const QByteArray context = message.context.toUtf8();
        const QByteArray source = message.source.toUtf8();
        // Asks the catalogue directly, without installing it. A message it does not know comes
        // back empty and so differs from the translation in the source.
        QCOMPARE(catalogue.translate(context.constData(), source.constData()), message.translation);
    }
}

int main(int argc, char **argv)
{
    // Decided before QApplication is created: a process may have only one application object, and
    // the child creates a QCoreApplication of its own, which needs no display.
    if (argc > 1 && qstrcmp(argv[1], childSwitch) == 0)
        return runLanguageChild(argc, argv);
    QApplication app(argc, argv);
    TestLanguage test;
    // Records where the sources are, which helps QFINDTESTDATA in tsPath to find the .ts file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_language.moc"
