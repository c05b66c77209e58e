#include "fixtures/dialogcatcher.h"
#include "fixtures/windowrig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace
{
constexpr int sequenceTimeoutMs = 30000;

// Settings that differ from every default of the simulated reader.
void presetSource(ReaderSettings &s)
{
    s.led = false;
    s.buzzer = false;
    s.scanInterval = 777;
    s.automaticScan = false;
    s.gain = 41;
    s.classicKeyType = 'B';
    s.classicKey = QByteArray::fromHex("A0A1A2A3A4A5");
    s.formatLine = "%U-X";
}

int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}
} // namespace

class TestSettingsUi : public QObject
{
    Q_OBJECT

private slots:
    void cloneOntoAnotherReader();
    void exportWithoutKeys();
    void importSkipsWhatTheReaderLacks();
    void badFileLeavesForm();
    void exposedKeysWarned();
    void actionsFollowTheToolBar();
    void modifiedMarkAndQuit();
    void shownWindowQuitsOnce_data();
    void shownWindowQuitsOnce();

private:
    QTemporaryDir dir;
};

void TestSettingsUi::cloneOntoAnotherReader()
{
    const QString path = dir.filePath(QStringLiteral("clone.json"));
    {
        WindowRig source(true, QStringLiteral("2.9m"));
        presetSource(source.settings());
        QVERIFY(source.connectAndRead());
        DialogCatcher catcher;
        catcher.setFileChoice(path);
        catcher.setButtonChoice(QStringLiteral("&Yes"));
        source.trigger("actionExport");
        QCOMPARE(catcher.fileDialogs, QStringList{QStringLiteral("Export Settings")});
        QCOMPARE(catcher.boxes.size(), 1);
        QCOMPARE(catcher.boxes.first().icon, QMessageBox::Question);
        QCOMPARE(source.status(), QStringLiteral("Settings exported to clone.json"));
        QCOMPARE(modeOf(path), 0600);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("A0A1A2A3A4A5"));
    }

    WindowRig target(false, QStringLiteral("3.0e"));
    QVERIFY2(target.atReader->isServing(), qPrintable(target.atReader->errorString()));
    QVERIFY(target.connectAndRead());
    QVERIFY(!target.window->isWindowModified());
    DialogCatcher catcher;
    catcher.setFileChoice(path);
    target.trigger("actionImport");
    QCOMPARE(catcher.fileDialogs, QStringList{QStringLiteral("Import Settings")});
    // The reader has one front end, a switchable interface and no keys.
    QCOMPARE(catcher.boxes.size(), 1);
    QVERIFY2(catcher.boxes.first().text.contains(QStringLiteral("classicKey")),
             qPrintable(catcher.boxes.first().text));
    QVERIFY(target.status().startsWith(QStringLiteral("Imported ")));
    QVERIFY(target.window->isWindowModified());
    // Nothing has reached the reader yet.
    QCOMPARE(target.saved().scanInterval, 250);

    target.trigger("actionWrite");
    QVERIFY(target.waitFor(QStringLiteral("Configuration has been written")));
    QVERIFY(!target.window->isWindowModified());
    const ReaderSettings &saved = target.saved();
    QCOMPARE(saved.led, false);
    QCOMPARE(saved.buzzer, false);
    QCOMPARE(saved.scanInterval, 777);
    QCOMPARE(saved.automaticScan, false);
    QCOMPARE(saved.formatLine, QByteArray("%U-X"));

    target.trigger("actionRead");
    QVERIFY(target.waitFor(QStringLiteral("Config read")));
    QCOMPARE(target.w<QSpinBox>("intervalSpin")->value(), 777);
    QCOMPARE(target.w<QLineEdit>("fmtEdit")->text(), QStringLiteral("%U-X"));
    QVERIFY(!target.window->isWindowModified());
}

void TestSettingsUi::exportWithoutKeys()
{
    const QString path = dir.filePath(QStringLiteral("nokeys.json"));
    WindowRig rig(true, QStringLiteral("2.9m"));
    presetSource(rig.settings());
    QVERIFY(rig.connectAndRead());
    DialogCatcher catcher;
    catcher.setFileChoice(path);
    // The question is closed without an answer: No is the default.
    rig.trigger("actionExport");
    QCOMPARE(catcher.boxes.size(), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("\"scanIntervalMs\": 777"));
    QVERIFY(!text.contains("classicKey\""));
    QVERIFY(!text.contains("A0A1A2A3A4A5"));
}

void TestSettingsUi::importSkipsWhatTheReaderLacks()
{
    const QString path = dir.filePath(QStringLiteral("full.json"));
    {
        WindowRig source(true, QStringLiteral("2.9m"));
        presetSource(source.settings());
        QVERIFY(source.connectAndRead());
        DialogCatcher catcher;
        QVERIFY(source.window->exportSettings(path, true));
    }
    WindowRig legacy(true, QStringLiteral("1.0F"));
    QVERIFY(legacy.connectAndRead());
    DialogCatcher catcher;
    QVERIFY(legacy.window->importSettings(path));
    QCOMPARE(catcher.boxes.size(), 1);
    const QString text = catcher.boxes.first().text;
    // The HID commands report no interface, so the file holds none.
    for (const char *field : {"formatLine", "ultralightKey", "plusKey", "rf125kHz"})
        QVERIFY2(text.contains(QLatin1String(field)), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("classicKey,")), qPrintable(text));
    QCOMPARE(legacy.w<QSpinBox>("gainSpin")->value(), 41);
    QCOMPARE(legacy.w<QLineEdit>("keyEdit")->text(), QStringLiteral("A0A1A2A3A4A5"));
    QVERIFY(legacy.status().contains(QStringLiteral("skipped")));
}

void TestSettingsUi::badFileLeavesForm()
{
    const QString path = dir.filePath(QStringLiteral("bad.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": "tavrix-reader-settings", "formatVersion": 1,
                  "settings": {"led": false, "gain": 99}})");
    file.close();
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    const bool ledBefore = rig.w<QCheckBox>("ledCheck")->isChecked();
    DialogCatcher catcher;
    QVERIFY(!rig.window->importSettings(path));
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Warning);
    QVERIFY2(catcher.boxes.first().text.contains(QStringLiteral("gain")),
             qPrintable(catcher.boxes.first().text));
    // All or nothing: the valid "led" did not reach the form either.
    QCOMPARE(rig.w<QCheckBox>("ledCheck")->isChecked(), ledBefore);
    QVERIFY(!rig.window->isWindowModified());
}

void TestSettingsUi::exposedKeysWarned()
{
    const QString path = dir.filePath(QStringLiteral("exposed.json"));
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    {
        DialogCatcher catcher;
        QVERIFY(rig.window->exportSettings(path, true));
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther));
    DialogCatcher catcher;
    QVERIFY(rig.window->importSettings(path));
    QCOMPARE(catcher.boxes.size(), 1);
    QVERIFY(catcher.boxes.first().text.contains(QStringLiteral("other users")));
    QVERIFY(rig.status().startsWith(QStringLiteral("Imported ")));
}

void TestSettingsUi::actionsFollowTheToolBar()
{
    WindowRig rig(true, QStringLiteral("2.9m"));
    QAction *exportAction = rig.w<QAction>("actionExport");
    QAction *importAction = rig.w<QAction>("actionImport");
    QVERIFY(!exportAction->isEnabled());
    QVERIFY(!importAction->isEnabled());
    QVERIFY(rig.connectAndRead());
    QVERIFY(exportAction->isEnabled());
    QVERIFY(importAction->isEnabled());
    QCOMPARE(exportAction->shortcut(), QKeySequence(QKeySequence::SaveAs));
    QCOMPARE(importAction->shortcut(), QKeySequence(QKeySequence::Open));
    rig.trigger("actionWrite");
    // Off in the menu while the Write runs, and their shortcuts do nothing.
    emit rig.w<QMenu>("menuFile")->aboutToShow();
    QVERIFY(!exportAction->isEnabled());
    QVERIFY(!importAction->isEnabled());
    {
        DialogCatcher catcher;
        exportAction->setEnabled(true);
        exportAction->trigger();
        QVERIFY(catcher.fileDialogs.isEmpty());
    }
    QVERIFY(rig.waitFor(QStringLiteral("Configuration has been written")));
    QVERIFY(exportAction->isEnabled());
    QVERIFY(importAction->isEnabled());
}

void TestSettingsUi::modifiedMarkAndQuit()
{
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    QVERIFY(rig.window->windowTitle().endsWith(QStringLiteral("[*]")));
    QVERIFY(!rig.window->isWindowModified());

    // An edit marks the window; undoing it by hand clears the mark again.
    QCheckBox *led = rig.w<QCheckBox>("ledCheck");
    led->toggle();
    QVERIFY(rig.window->isWindowModified());
    led->toggle();
    QVERIFY(!rig.window->isWindowModified());
    rig.w<QSpinBox>("intervalSpin")->setValue(300);
    QVERIFY(rig.window->isWindowModified());

    // Exit while marked asks; closing the question keeps the program running.
    {
        DialogCatcher catcher;
        const bool quit = runUntilQuit(sequenceTimeoutMs, [&rig] {
            rig.trigger("actionExit");
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(5); },
                Qt::QueuedConnection);
        });
        QVERIFY(!quit);
        QCOMPARE(catcher.boxes.size(), 1);
        QCOMPARE(catcher.boxes.first().text,
                 QStringLiteral("The changed settings have not been written to the reader. Quit "
                                "anyway?"));
    }
    {
        DialogCatcher catcher;
        catcher.setButtonChoice(QStringLiteral("Quit"));
        QVERIFY(runUntilQuit(sequenceTimeoutMs, [&rig] { rig.trigger("actionExit"); }));
        QCOMPARE(catcher.boxes.size(), 1);
    }

    // A Write that the reader accepts clears the mark; Exit then asks nothing.
    rig.trigger("actionWrite");
    QVERIFY(rig.waitFor(QStringLiteral("Configuration has been written")));
    QVERIFY(!rig.window->isWindowModified());
    DialogCatcher catcher;
    QVERIFY(runUntilQuit(sequenceTimeoutMs, [&rig] { rig.trigger("actionExit"); }));
    QVERIFY(catcher.boxes.isEmpty());
}

void TestSettingsUi::shownWindowQuitsOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("box");

    QTest::newRow("Exit, answered Quit")
        << QStringLiteral("exit") << QStringLiteral("Quit")
        << QStringLiteral("The changed settings have not been written to the reader. Quit anyway?");
    QTest::newRow("Upgrade")
        << QStringLiteral("upgrade") << QStringLiteral("Upgrade")
        << QStringLiteral("Put the reader into firmware-upgrade mode? The program will close.");
    QTest::newRow("reader lost") << QStringLiteral("lost") << QString()
                                 << QStringLiteral("Device communication error");
}

// A shown window with unwritten edits: each way out asks one question at
// most, and the program ends. The question about unwritten settings belongs
// to Exit and closing the window, not to the ends the program decides on.
void TestSettingsUi::shownWindowQuitsOnce()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(QString, box);

    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.w<QSpinBox>("intervalSpin")->setValue(300);
    QVERIFY(rig.window->isWindowModified());

    DialogCatcher catcher;
    if (!answer.isEmpty())
        catcher.setButtonChoice(answer);
    const bool quit = runUntilQuit(sequenceTimeoutMs, [&rig, how] {
        if (how == QLatin1String("exit")) {
            rig.trigger("actionExit");
        } else if (how == QLatin1String("upgrade")) {
            rig.trigger("actionUpgrade");
        } else {
            rig.hidReader->unplug();
            rig.trigger("actionRead");
        }
    });
    QVERIFY(quit);
    QCOMPARE(catcher.texts(), QStringList{box});
}

QTEST_MAIN(TestSettingsUi)
#include "tst_settingsui.moc"
