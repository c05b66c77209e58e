/*
 * Drives the configurator's settings window against simulated readers and checks how settings
 * travel between a file, the form and the reader. A test builds a WindowRig for one connection
 * type and firmware version, adjusts the simulated reader, connects and reads, then acts through
 * the window's actions or its export and import calls. Where a dialog may open, a DialogCatcher is
 * put in place first, because it supplies the answers and records titles, texts and icons for the
 * checks afterwards. Reader traffic runs on after an action is triggered, so a test waits for the
 * closing status text before it looks at saved values. The tests share nothing but a temporary
 * folder, in which each uses its own file names.
 */
#include "fixtures/dialogcatcher.h"
#include "fixtures/filemode.h"
#include "fixtures/windowrig.h"
#include "ui/formstore.h"
#include "ui/qhexlineedit.h"
#include "ui/statusfields.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace
{
// Limit in milliseconds given to each runUntilQuit call, long enough for a reader sequence and the
// closing of the program to finish inside it.
constexpr int sequenceTimeoutMs = 30000;

// Where the status bar's message must end: before its first visible field.
int messageRoom(const QStatusBar *bar)
{
    // Starting from the full width means that a bar without visible fields gives all its width to
    // the message.
    int room = bar->width();
    // Direct children only: x() counts from a widget's own parent, so the position of a deeper
    // widget could not be compared with the bar's width.
    const auto fields = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *field : fields) {
        // Hidden fields take no room, and a child that is a window of its own has its position in
        // screen coordinates. In a window that was never shown no field is visible, so the result
        // is then the full width.
        if (field->isVisible() && !field->isWindow())
            room = std::min(room, field->x());
    }
    // With a bar 482 wide and visible fields at 300 and 400, the smaller position wins and the
    // message may use 300 pixels.
    return room;
}

// Tells whether the message now in the bar fits in front of the fields. It measures the text the
// bar holds at the moment of the call, so it must be asked again after the layout has changed.
bool messageWhole(const QStatusBar *bar)
{
    // The 4 pixels are kept free beyond the text: a message 296 wide just fits a room of 300, and
    // one of 297 does not.
    return bar->fontMetrics().horizontalAdvance(bar->currentMessage()) + 4 <= messageRoom(bar);
}

// Settings that differ from every default of the simulated reader.
void presetSource(ReaderSettings &s)
{
    // Must be called before connectAndRead, since the values get into the form through that first
    // Read. They have to differ from the defaults, or a comparison after a clone could pass
    // without anything having been copied.
    s.led = false;
    s.buzzer = false;
    // An unusual number, so that a test can also find it as text in the exported file.
    s.scanInterval = 777;
    s.automaticScan = false;
    s.gain = 41;
    s.classicKeyType = 'B';
    s.classicKey = QByteArray::fromHex("A0A1A2A3A4A5");
    s.formatLine = "%U-X";
}
} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test itself: it fills the table for the slot of the same name, which then runs
// once for each row and picks up the values with QFETCH.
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
    void importListsWhatWriteWouldNotSend_data();
    void importListsWhatWriteWouldNotSend();
    void exportRefusesInvalidField_data();
    void exportRefusesInvalidField();
    void exportAddsSuffixAndKeepsFolder();
    void exportShortcutWithoutSaveAs();
    void outcomeNotCutAtDefaultWidth();
    void connectedReaderShown_data();
    void connectedReaderShown();
    void readerFieldGivesWayToMessage_data();
    void readerFieldGivesWayToMessage();
    void exportSaysWhenItHoldsUnwrittenEdits_data();
    void exportSaysWhenItHoldsUnwrittenEdits();
    void fileKeysDuringSequenceSayWhy_data();
    void fileKeysDuringSequenceSayWhy();
    void keysMaskedUntilShown_data();
    void keysMaskedUntilShown();

private:
    // Removed with its contents when the test object is destroyed. Tests with several rows write
    // the same file again for each row, so a row must not count on what an earlier one left there.
    QTemporaryDir dir;
};

// Takes settings the whole way: from a HID reader into its form, out to a file, into the form of a
// reader with another connection and version, and by a Write into that reader. The two rigs meet
// only in the file.
void TestSettingsUi::cloneOntoAnotherReader()
{
    const QString path = dir.filePath(QStringLiteral("clone.json"));
    {
        // The block ends the first window and its reader before the second rig is built, so
        // nothing but the file can carry the values over.
        WindowRig source(true, QStringLiteral("2.9m"));
        presetSource(source.settings());
        QVERIFY(source.connectAndRead());
        DialogCatcher catcher;
        catcher.setFileChoice(path);
        // The button is named with its mnemonic ampersand, as its text stands in the message box.
        // Yes puts the keys into the file.
        catcher.setButtonChoice(QStringLiteral("&Yes"));
        source.trigger("actionExport");
        QCOMPARE(catcher.fileDialogs, QStringList{QStringLiteral("Export Settings")});
        QCOMPARE(catcher.boxes.size(), 1);
        QCOMPARE(catcher.boxes.first().icon, QMessageBox::Question);
        QCOMPARE(source.status(), QStringLiteral("Settings exported to clone.json"));
        // Octal mode: read and write for the owner and nothing for anybody else, since the file
        // now holds a key.
        QCOMPARE(modeOf(path), 0600);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("A0A1A2A3A4A5"));
    }

    WindowRig target(false, QStringLiteral("3.0e"));
    // Checked ahead of the connection so that a simulated reader that failed to start is reported
    // with its own error text and not as a failed Read.
    QVERIFY2(target.atReader->isServing(), qPrintable(target.atReader->errorString()));
    QVERIFY(target.connectAndRead());
    // The form is unmodified after the Read, so the mark checked further down can only come from
    // the import.
    QVERIFY(!target.window->isWindowModified());
    DialogCatcher catcher;
    catcher.setFileChoice(path);
    target.trigger("actionImport");
    QCOMPARE(catcher.fileDialogs, QStringList{QStringLiteral("Import Settings")});
    // The reader has one front end, a switchable interface and no keys.
    QCOMPARE(catcher.boxes.size(), 1);
    // The source used a Classic key, and this reader has no place for it. The import goes on
    // without it and names it in the one box.
    QVERIFY2(catcher.boxes.first().text.contains(
                 QStringLiteral("Mifare Classic Key: This reader does not have this setting")),
             qPrintable(catcher.boxes.first().text));
    QVERIFY(target.status().startsWith(QStringLiteral("Imported ")));
    QVERIFY(target.window->isWindowModified());
    // Nothing has reached the reader yet.
    QCOMPARE(target.saved().scanInterval, 250);

    // Only this step passes the imported values to the reader. The status text has to be awaited
    // before saved() is looked at, as the Write is still running when trigger returns.
    target.trigger("actionWrite");
    QVERIFY(target.waitFor(QStringLiteral("Configuration has been written")));
    QVERIFY(!target.window->isWindowModified());
    const ReaderSettings &saved = target.saved();
    QCOMPARE(saved.led, false);
    QCOMPARE(saved.buzzer, false);
    QCOMPARE(saved.scanInterval, 777);
    QCOMPARE(saved.automaticScan, false);
    QCOMPARE(saved.formatLine, QByteArray("%U-X"));

    // Reads the values back, so 777 and the format line have now gone through the file, the form
    // and the reader and returned to the form.
    target.trigger("actionRead");
    QVERIFY(target.waitFor(QStringLiteral("Config read")));
    QCOMPARE(target.w<QSpinBox>("intervalSpin")->value(), 777);
    QCOMPARE(target.w<QLineEdit>("fmtEdit")->text(), QStringLiteral("%U-X"));
    QVERIFY(!target.window->isWindowModified());
}

// The same export as in the clone test, but with the keys question left unanswered, so that the
// default decides.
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
    // Shows that the file was written with the source's settings, so that the two missing-key
    // checks below do not pass on an empty file.
    QVERIFY(text.contains("\"scanIntervalMs\": 777"));
    // The closing quote belongs to the pattern: it matches the name classicKey but not
    // classicKeyType, which may be in the file without giving a key away.
    QVERIFY(!text.contains("classicKey\""));
    // Looks for the key's digits as well, so that the key would be found under any other name too.
    QVERIFY(!text.contains("A0A1A2A3A4A5"));
}

// The opposite direction to the clone test: the file comes from a newer reader and goes to one
// with firmware 1.0F, which lacks several of the settings.
void TestSettingsUi::importSkipsWhatTheReaderLacks()
{
    const QString path = dir.filePath(QStringLiteral("full.json"));
    {
        WindowRig source(true, QStringLiteral("2.9m"));
        presetSource(source.settings());
        QVERIFY(source.connectAndRead());
        DialogCatcher catcher;
        // Called directly, the export takes the path and the choice about keys as arguments, where
        // the menu action asks for both. True includes the keys, which the import below needs.
        QVERIFY(source.window->exportSettings(path, true));
    }
    WindowRig legacy(true, QStringLiteral("1.0F"));
    QVERIFY(legacy.connectAndRead());
    DialogCatcher catcher;
    QVERIFY(legacy.window->importSettings(path));
    QCOMPARE(catcher.boxes.size(), 1);
    const QString text = catcher.boxes.first().text;
    // Named by the form's labels; the HID commands report no interface, so
    // the file holds none.
    for (const char *label :
         {"Format:", "Mifare Ultralight / NTAG Key:", "Mifare Plus Key:", "125kHz:"})
        QVERIFY2(text.contains(QLatin1String(label)), qPrintable(text));
    // The Classic key is one this reader does take, so naming it among the skipped ones would be
    // wrong. The checks that follow find it and the gain in the form.
    QVERIFY2(!text.contains(QLatin1String("Mifare Classic Key:")), qPrintable(text));
    QCOMPARE(legacy.w<QSpinBox>("gainSpin")->value(), 41);
    QCOMPARE(legacy.w<QLineEdit>("keyEdit")->text(), QStringLiteral("A0A1A2A3A4A5"));
    QVERIFY(legacy.status().contains(QStringLiteral("skipped")));
}

void TestSettingsUi::badFileLeavesForm()
{
    const QString path = dir.filePath(QStringLiteral("bad.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The gain of 99 is what the import refuses. The valid led comes before it, so an import that
    // applied values as it met them would already have changed the form.
    file.write(R"({"format": "tavrix-reader-settings", "formatVersion": 1,
                  "settings": {"led": false, "gain": 99}})");
    // Closing writes out what QFile still buffers. Without it the import could open an incomplete
    // file and fail for another reason than the gain.
    file.close();
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    // The simulated reader's default is on and the file says off, so a partly applied file would
    // show as a difference from this value.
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
        // The export itself leaves the file to its owner alone, so the wider permissions have to
        // be set after it.
        DialogCatcher catcher;
        QVERIFY(rig.window->exportSettings(path, true));
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther));
    DialogCatcher catcher;
    // The warning does not stop the import: it still returns true and reports its outcome in the
    // status bar.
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
    // Before a reader is connected and read, neither action is available.
    QVERIFY(!exportAction->isEnabled());
    QVERIFY(!importAction->isEnabled());
    QVERIFY(rig.connectAndRead());
    QVERIFY(exportAction->isEnabled());
    QVERIFY(importAction->isEnabled());
    // The platform's Save As keys, or Control+Shift+S where it has none.
    const QList<QKeySequence> saveAs = QKeySequence::keyBindings(QKeySequence::SaveAs);
    // Compares the whole list, since a platform may bind more than one key sequence to Save As.
    QCOMPARE(exportAction->shortcuts(),
             saveAs.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}
                              : saveAs);
    QCOMPARE(importAction->shortcut(), QKeySequence(QKeySequence::Open));
    // The Write is still in progress when trigger returns, and the checks up to waitFor depend on
    // that.
    rig.trigger("actionWrite");
    // Off in the menu while the Write runs, and their shortcuts do nothing.
    emit rig.w<QMenu>("menuFile")->aboutToShow();
    QVERIFY(!exportAction->isEnabled());
    QVERIFY(!importAction->isEnabled());
    {
        DialogCatcher catcher;
        // A disabled QAction ignores trigger(). Enabling it by force lets the call reach the code
        // behind the action, which must then refuse by itself to open a file dialog during a
        // Write.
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
    // Qt puts its modified mark where the title has this placeholder.
    QVERIFY(rig.window->windowTitle().endsWith(QStringLiteral("[*]")));
    QVERIFY(!rig.window->isWindowModified());

    // An edit marks the window; undoing it by hand clears the mark again.
    QCheckBox *led = rig.w<QCheckBox>("ledCheck");
    // The mark follows the values and not the fact that something was touched: switching the box
    // twice gives back what was read, and the window counts as unmodified again.
    led->toggle();
    QVERIFY(rig.window->isWindowModified());
    led->toggle();
    QVERIFY(!rig.window->isWindowModified());
    // This edit stays in the form through both Exit attempts below, until the Write takes it to
    // the reader.
    rig.w<QSpinBox>("intervalSpin")->setValue(300);
    QVERIFY(rig.window->isWindowModified());

    // Exit while marked asks; closing the question keeps the program running.
    {
        DialogCatcher catcher;
        const bool quit = runUntilQuit(sequenceTimeoutMs, [&rig] {
            rig.trigger("actionExit");
            // Queued after Exit has been triggered, this ends the event loop with code 5. As the
            // program did not quit by itself, runUntilQuit returns false, without the test having
            // to sit out the timeout.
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
        // The end of the event loop does not destroy the rig, so the same window can go on to the
        // Write below.
        QVERIFY(runUntilQuit(sequenceTimeoutMs, [&rig] { rig.trigger("actionExit"); }));
        QCOMPARE(catcher.boxes.size(), 1);
    }

    // A Write that the reader accepts clears the mark; Exit then asks nothing.
    rig.trigger("actionWrite");
    QVERIFY(rig.waitFor(QStringLiteral("Configuration has been written")));
    QVERIFY(!rig.window->isWindowModified());
    // No button is chosen here: a box that did open would be recorded and make the emptiness check
    // fail.
    DialogCatcher catcher;
    QVERIFY(runUntilQuit(sequenceTimeoutMs, [&rig] { rig.trigger("actionExit"); }));
    QVERIFY(catcher.boxes.isEmpty());
}

void TestSettingsUi::shownWindowQuitsOnce_data()
{
    // The first column selects the way out, the second names the button to press, and the third is
    // the full text of the one box expected.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("box");

    QTest::newRow("Exit, answered Quit")
        << QStringLiteral("exit") << QStringLiteral("Quit")
        << QStringLiteral("The changed settings have not been written to the reader. Quit anyway?");
    QTest::newRow("Upgrade")
        << QStringLiteral("upgrade") << QStringLiteral("Upgrade")
        << QStringLiteral("Put the reader into firmware-upgrade mode? The program will close.");
    // The box of a lost reader offers to save the edits; OK declines.
    QTest::newRow("reader lost") << QStringLiteral("lost") << QStringLiteral("OK")
                                 << QStringLiteral("The device has been disconnected");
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
    // The window is really shown, unlike in the test before, because leaving through a visible
    // window can also involve its close handling, where a second question could appear.
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    // The unwritten edit is what could bring up an additional question in the Upgrade and
    // lost-reader rows.
    rig.w<QSpinBox>("intervalSpin")->setValue(300);
    QVERIFY(rig.window->isWindowModified());

    DialogCatcher catcher;
    if (!answer.isEmpty())
        catcher.setButtonChoice(answer);
    // The way out is started inside the event loop, since a quit requested before the loop runs
    // would have nothing to end.
    const bool quit = runUntilQuit(sequenceTimeoutMs, [&rig, how] {
        if (how == QLatin1String("exit")) {
            rig.trigger("actionExit");
        } else if (how == QLatin1String("upgrade")) {
            rig.trigger("actionUpgrade");
        } else {
            rig.hidReader->unplug();
        }
    });
    QVERIFY(quit);
    // Comparing the whole list checks number and wording together: a second box would fail here
    // even if the first were right.
    QCOMPARE(catcher.texts(), QStringList{box});
}

namespace
{
// Every field a file can hold, each differing from the simulated readers'
// defaults.
const char everyField[] = R"({"format": "tavrix-reader-settings", "formatVersion": 1,
    "settings": {"led": true, "buzzer": false, "rf125kHz": false, "rf13MHz": true, "gain": 33,
                 "scanMode": "manual", "scanIntervalMs": 123, "keyboard": "blocked",
                 "classicKeyType": "A", "classicKey": "A0A1A2A3A4A5", "ultralightKey": "0A0B0C0D",
                 "plusKey": "00112233445566778899AABBCCDDEEFF", "capitalize": true,
                 "outputSource": "block", "outputBlock": 7, "appendReturn": true,
                 "appendSak": true, "formatLine": "%U-Y"}})";

bool writeFile(const QString &path, const QByteArray &data)
{
    // Readable by its owner alone: it holds keys.
    QFile file(path);
    // The steps depend on their order: the permissions are set only after the open and a complete
    // write, and a short write returns false. Without the narrow permissions the import would also
    // warn that other users can read the keys.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}
} // namespace

void TestSettingsUi::importListsWhatWriteWouldNotSend_data()
{
    QTest::addColumn<bool>("hid");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("taken");

    // The three reasons an import can give in these rows. They are joined to the form's labels
    // below to make the complete lines expected in the box.
    const QString keyB = QStringLiteral("The reader receives this key only when the Mifare "
                                        "Classic key is used as key B");
    const QString hidOnly =
        QStringLiteral("This setting can be changed over the USB HID connection only");
    const QString none = QStringLiteral("This reader does not have this setting");
    // With key type A in both the reader and the file, the Ultralight and Plus keys would not be
    // sent, so they are listed although the reader has them.
    QTest::newRow("HID 1.4n, key type A")
        << true << "1.4n"
        << QStringList{"Mifare Ultralight / NTAG Key: " + keyB, "Mifare Plus Key: " + keyB,
                       "Output: " + none, "SAK: " + none}
        << QStringList{"keyEdit", "fmtEdit", "capsCheck", "gainSpin"};
    // Over this connection one setting is listed for a different reason: Capitalize exists but
    // needs USB HID, while the others are missing from the reader.
    QTest::newRow("CDC-AT 3.0e") << false << "3.0e"
                                 << QStringList{"Capitalize: " + hidOnly,
                                                "Mifare Classic Key: " + none, "Output: " + none,
                                                "Interface: " + none}
                                 << QStringList{"fmtEdit", "intervalSpin"};
    // The rows need not name every skipped setting. The test looks for each listed line and takes
    // the total from the box itself.
    QTest::newRow("HID 1.0F") << true << "1.0F"
                              << QStringList{"Format: " + none,
                                             "Mifare Ultralight / NTAG Key: " + none,
                                             "Mifare Plus Key: " + none}
                              << QStringList{"keyEdit", "capsCheck", "blockSpin", "crnlCheck"};
}

// Import puts into the form only what a Write over this connection sends,
// and names the rest by the form's labels, with the reason.
void TestSettingsUi::importListsWhatWriteWouldNotSend()
{
    QFETCH(bool, hid);
    QFETCH(QString, version);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, taken);

    const QString path = dir.filePath(QStringLiteral("every.json"));
    QVERIFY(writeFile(path, everyField));
    WindowRig rig(hid, version);
    // Set before the Read so that the form starts with key type A, on which the reason given for
    // the other two keys depends.
    rig.settings().classicKeyType = 'A';
    QVERIFY(rig.connectAndRead());
    // Taken between the Read and the import, these are the values that a skipped setting must
    // still show afterwards.
    const QString ulevBefore = rig.w<QLineEdit>("ulevEdit")->text();
    const QString plusBefore = rig.w<QLineEdit>("keyplusEdit")->text();
    const bool capsBefore = rig.w<QCheckBox>("capsCheck")->isChecked();
    const QString formatBefore = rig.w<QLineEdit>("fmtEdit")->text();

    DialogCatcher catcher;
    QVERIFY(rig.window->importSettings(path));
    QCOMPARE(catcher.boxes.size(), 1);
    const QString text = catcher.boxes.constFirst().text;
    // A line must be followed by a line break or end the text. That way a reason matches only in
    // full, and not as the beginning of a longer one.
    for (const QString &line : listed)
        QVERIFY2(text.contains(QStringLiteral("• ") + line + QLatin1Char('\n')) ||
                     text.endsWith(QStringLiteral("• ") + line),
                 qPrintable(line + QStringLiteral("\n---\n") + text));
    // No file names, and what is listed stays out of the form.
    QVERIFY2(!text.contains(QStringLiteral("ultralightKey")), qPrintable(text));
    // Each skipped setting has one bullet, so four bullets in the box require a status text ending
    // in ", skipped 4".
    const int listedCount = text.count(QStringLiteral("• "));
    QVERIFY(rig.status().endsWith(QStringLiteral(", skipped %1").arg(listedCount)));
    // Which settings are skipped differs from row to row, so each comparison applies only when the
    // box names that field.
    if (text.contains(QStringLiteral("Mifare Ultralight / NTAG Key:")))
        QCOMPARE(rig.w<QLineEdit>("ulevEdit")->text(), ulevBefore);
    if (text.contains(QStringLiteral("Mifare Plus Key:")))
        QCOMPARE(rig.w<QLineEdit>("keyplusEdit")->text(), plusBefore);
    if (text.contains(QStringLiteral("Capitalize:")))
        QCOMPARE(rig.w<QCheckBox>("capsCheck")->isChecked(), capsBefore);
    if (text.contains(QStringLiteral("Format:")))
        QCOMPARE(rig.w<QLineEdit>("fmtEdit")->text(), formatBefore);
    // What is not listed is in the form.
    for (const QString &name : taken) {
        // Looked up as a plain QWidget, since the names stand for line edits, check boxes and spin
        // boxes. The casts below pick the check that fits.
        QWidget *widget = rig.window->findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        // One loop serves all rows, so it accepts any value the file has for that kind of widget:
        // the key or the format line, a ticked box, or 33, 123 and 7 for gain, interval and block.
        // These differ from the defaults, so an untouched field would fail.
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            QVERIFY2(edit->text() == QLatin1String("A0A1A2A3A4A5") ||
                         edit->text() == QLatin1String("%U-Y"),
                     qPrintable(name));
        else if (auto *check = qobject_cast<QCheckBox *>(widget))
            QVERIFY2(check->isChecked(), qPrintable(name));
        else if (auto *spin = qobject_cast<QSpinBox *>(widget))
            QVERIFY2(spin->value() == 33 || spin->value() == 123 || spin->value() == 7,
                     qPrintable(name));
    }

    // A Write sends what was taken, and nothing reported as left out
    // was meant to go.
    rig.trigger("actionWrite");
    QVERIFY(rig.waitFor(QStringLiteral("Configuration has been written")));
    // The mark goes away only if the Write covers what the import changed in the form.
    QVERIFY(!rig.window->isWindowModified());
}

void TestSettingsUi::exportRefusesInvalidField_data()
{
    // An empty classicKey leaves the key as it was read, so such a row tests the format alone. The
    // last column is a part of the warning's text.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("classicKey");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Cyrillic") << QStringLiteral("%U \u0416") << QString()
                              << QStringLiteral("“Format” cannot be written");
    // One character more than the 58 allowed, which tests the limit at its edge.
    QTest::newRow("too long") << QString(59, QLatin1Char('x')) << QString()
                              << QStringLiteral("Maximum allowed length is 58 characters");
    QTest::newRow("control character")
        << QStringLiteral("%U\x1b") << QString() << QStringLiteral("control characters");
    // Four digits where the Classic key has twelve. The format is valid here, so the warning has
    // to name the key.
    QTest::newRow("short key") << QStringLiteral("%U") << QStringLiteral("A0A1")
                               << QStringLiteral("“Mifare Classic Key” cannot be written");
}

void TestSettingsUi::exportRefusesInvalidField()
{
    QFETCH(QString, format);
    QFETCH(QString, classicKey);
    QFETCH(QString, expected);

    const QString path = dir.filePath(QStringLiteral("refused.json"));
    // Removes a file that a failed earlier row may have left, so that its absence at the end
    // speaks for this export.
    QFile::remove(path);
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    // Text set by code is not held back by a validator, so the form can be given values that could
    // not be typed.
    rig.w<QLineEdit>("fmtEdit")->setText(format);
    if (!classicKey.isEmpty())
        rig.w<QLineEdit>("keyEdit")->setText(classicKey);
    // Kept to show later that a refused export leaves the status bar as it was: the warning box is
    // the only report.
    const QString status = rig.status();
    DialogCatcher catcher;
    QVERIFY(!rig.window->exportSettings(path, true));
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.constFirst().icon, QMessageBox::Warning);
    QCOMPARE(catcher.boxes.constFirst().title, QStringLiteral("Export Settings"));
    QVERIFY2(catcher.boxes.constFirst().text.contains(expected),
             qPrintable(catcher.boxes.constFirst().text));
    // The fields are checked before the file is created, so a refusal leaves no empty or partial
    // file behind.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(rig.status(), status);
}

void TestSettingsUi::exportAddsSuffixAndKeepsFolder()
{
    const QString folder = dir.filePath(QStringLiteral("clones"));
    QVERIFY(QDir().mkpath(folder));
    {
        WindowRig rig(true, QStringLiteral("2.9m"));
        QVERIFY(rig.connectAndRead());
        DialogCatcher catcher;
        // A name without a suffix: the export has to add .json, and the status text must show the
        // name really used.
        catcher.setFileChoice(folder + QStringLiteral("/front-door"));
        rig.trigger("actionExport");
        QCOMPARE(catcher.fileDialogs, QStringList{QStringLiteral("Export Settings")});
        QTRY_COMPARE(catcher.boxes.size(), 1); // the keys question
        QVERIFY(QFile::exists(folder + QStringLiteral("/front-door.json")));
        // The plain name must not exist either, or the export would have left two files.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/front-door")));
        QCOMPARE(rig.status(), QStringLiteral("Settings exported to front-door.json"));
    }
    // The next window, as after a restart, starts both dialogs there.
    WindowRig rig(false, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    // No file is chosen this time, as only the titles and the folders in which the dialogs start
    // are of interest.
    DialogCatcher catcher;
    rig.trigger("actionImport");
    rig.trigger("actionExport");
    QCOMPARE(catcher.fileDialogs,
             (QStringList{QStringLiteral("Import Settings"), QStringLiteral("Export Settings")}));
    // The folder was last used by another window and for an export only, yet both dialogs begin
    // there. It is therefore kept outside the window and shared by import and export.
    QCOMPARE(catcher.fileDialogFolders, (QStringList{folder, folder}));
}

void TestSettingsUi::exportShortcutWithoutSaveAs()
{
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.window->show();
    // Waits for the window to be active and not just exposed, because Qt delivers shortcuts to the
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    DialogCatcher catcher;
    // Sends real key events to the window, so the shortcut itself is tested and not only the
    // action behind it.
    QTest::keyClick(rig.window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(catcher.fileDialogs, QStringList{QStringLiteral("Export Settings")});
}

// The status bar at the window's first size: a long file name is shortened,
// the counts are not, and the hidden sequence field takes no room.
void TestSettingsUi::outcomeNotCutAtDefaultWidth()
{
    const QString name =
        QStringLiteral("golden-keys-for-the-front-door-readers-of-building-7.json");
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, everyField));
    // Version 1.4n with key type A is a combination known to skip settings, so the outcome has
    // both counts to show.
    WindowRig rig(true, QStringLiteral("1.4n"));
    rig.settings().classicKeyType = 'A';
    QVERIFY(rig.connectAndRead());
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    // The check makes sense only at the first size: a wider window could have room for the whole
    // name and hide a cut message.
    QCOMPARE(rig.window->width(), 482);
    DialogCatcher catcher;
    QVERIFY(rig.window->importSettings(path));
    const QString message = rig.status();
    QVERIFY2(message.startsWith(QStringLiteral("Imported ")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral(", skipped ")), qPrintable(message));
    // The full name must be missing, which shows that the message was made to fit by shortening
    // the name and not by dropping the counts checked above.
    QVERIFY2(!message.contains(name), qPrintable(message));
    auto *bar = rig.w<QStatusBar>("statusBar");
    QVERIFY(rig.w("sequenceLabel")->isHidden());
    // The message ends where the first permanent field starts.
    int room = bar->width();
    // Measured as messageRoom does it, but kept in a variable so that a failure can print both
    // widths.
    const auto fields = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *field : fields) {
        if (field->isVisible() && !field->isWindow())
            room = std::min(room, field->x());
    }
    QVERIFY2(bar->fontMetrics().horizontalAdvance(message) + 4 <= room,
             qPrintable(QStringLiteral("%1 > %2: %3")
                            .arg(bar->fontMetrics().horizontalAdvance(message))
                            .arg(room)
                            .arg(message)));
}

void TestSettingsUi::connectedReaderShown_data()
{
    QTest::addColumn<bool>("hid");
    QTest::addColumn<QString>("text");
    QTest::newRow("HID") << true << QStringLiteral("A1B2C3 · HID");
    QTest::newRow("CDC-AT") << false << QStringLiteral("C0FFEE · CDC-AT");
}

void TestSettingsUi::connectedReaderShown()
{
    QFETCH(bool, hid);
    QFETCH(QString, text);
    WindowRig rig(hid, QStringLiteral("2.9m"));
    auto *field = rig.w<QLabel>("readerLabel");
    QVERIFY(field);
    // isHidden is asked and not isVisible, because this window is never shown and isVisible would
    // be false for every field. isHidden tells whether the field itself has been hidden.
    QVERIFY(field->isHidden());
    QVERIFY(rig.connectAndRead());
    QCOMPARE(field->text(), text);
    QVERIFY(!field->isHidden());
    // The specified texts stay.
    QVERIFY(rig.w<QLabel>("deviceInfoLabel")->text().startsWith(QStringLiteral("Connected to: ")));
    QVERIFY(rig.window->windowTitle().startsWith(QStringLiteral("TAVRIX Configurator v")));
}

void TestSettingsUi::readerFieldGivesWayToMessage_data()
{
    // Together the columns cover a short message, a long one, and a long one that must also share
    // the bar with the label of a running sequence.
    QTest::addColumn<bool>("longer");  // than the room the whole field leaves
    QTest::addColumn<bool>("reading"); // beside "Reading settings…"
    QTest::newRow("short") << false << false;
    QTest::newRow("long") << true << false;
    QTest::newRow("long, beside a running Read") << true << true;
}

// At the window's first size a message longer than the room beside the
// reader's field narrows the field, whose tool tip keeps the whole text; a
// short one leaves it whole.
void TestSettingsUi::readerFieldGivesWayToMessage()
{
    QFETCH(bool, longer);
    QFETCH(bool, reading);
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    auto *bar = rig.w<QStatusBar>("statusBar");
    auto *field = rig.w<QLabel>("readerLabel");
    if (reading) {
        // Makes the simulated reader answer late, so the Read is still running and its label still
        // takes room while the message is shown.
        rig.faults().lateMs = 200;
        rig.trigger("actionRead");
        QVERIFY(rig.w("sequenceLabel")->isVisible());
    }
    // The layout settles in the event loop. The field must have its full width before the room
    // beside it is measured, or the target below would be wrong.
    QTRY_COMPARE(field->width(), field->sizeHint().width());
    // Past the room the whole field leaves, within the room of half of it.
    const int room = messageRoom(bar);
    QString message = QStringLiteral("Not kept by the reader:");
    const QString label = QStringLiteral(" Mifare Classic Key,");
    // A long message has to pass the room and still fit once the field gives way. With a room of
    // 300 and a field 100 wide the target is 300 + 50 - 8 = 342, while a short message aims at
    // 150.
    const int target = longer ? room + field->width() / 2 - 8 : room / 2;
    // Adds labels while the result stays within the target, so the length adapts to the font in
    // use.
    while (bar->fontMetrics().horizontalAdvance(message + label) + 4 <= target)
        message += label;
    // Whatever the font: one character at a time past the room, when the
    // labels stopped short of it.
    while (longer && bar->fontMetrics().horizontalAdvance(message) + 4 <= room)
        message += QLatin1Char('x');
    // Guards the test's own message: it must be too long for the room beside the full field, yet
    // need no more than half of that field. Otherwise the checks below would prove nothing.
    QVERIFY(!longer || bar->fontMetrics().horizontalAdvance(message) + 4 > room);
    QVERIFY(!longer || bar->fontMetrics().horizontalAdvance(message) + 4 <= target + 8);
    rig.window->showStatus(message, 0);
    // Retried, since the field is narrowed only when the layout runs again. On failure the message
    // prints the text's width and the room.
    QTRY_VERIFY2(messageWhole(bar),
                 qPrintable(QStringLiteral("%1 + 4 > %2")
                                .arg(bar->fontMetrics().horizontalAdvance(bar->currentMessage()))
                                .arg(messageRoom(bar))));
    // The field is narrower than it asks to be only for a long message. For a short one both sides
    // are false, so giving way without need fails too.
    QCOMPARE(field->width() < field->sizeHint().width(), longer);
    // The label's text remains complete while it is narrow, so only what is painted gets shorter.
    QCOMPARE(field->text(), QStringLiteral("A1B2C3 · HID"));
    QCOMPARE(field->toolTip(),
             QStringLiteral("The reader this window is connected to: A1B2C3 · HID"));
    // Whole again beside a short message.
    rig.window->showStatus(QStringLiteral("Config read"), 0);
    QTRY_COMPARE(field->width(), field->sizeHint().width());
    rig.faults().lateMs = 0;
    if (reading)
        QVERIFY(rig.waitFor(QStringLiteral("Config read")));
}

void TestSettingsUi::exportSaysWhenItHoldsUnwrittenEdits_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("as read") << false;
    QTest::newRow("with an edit not written") << true;
}

// The file is named after the reader; when it holds edits the reader does not
// have, the outcome says so.
void TestSettingsUi::exportSaysWhenItHoldsUnwrittenEdits()
{
    QFETCH(bool, edited);
    const QString path = dir.filePath(QStringLiteral("edits.json"));
    WindowRig rig(true, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    // Gives the bar room for the longest outcome, since in a narrow window the text is shortened
    // and could not be compared as a whole.
    rig.window->resize(1200, 500);
    if (edited)
        rig.w<QSpinBox>("intervalSpin")->setValue(4321);
    DialogCatcher catcher;
    // False leaves the keys out, and no question is asked. The closing check that no box appeared
    // relies on this.
    QVERIFY(rig.window->exportSettings(path, false));
    QCOMPARE(rig.status(),
             edited ? QStringLiteral("Settings exported to edits.json, with changes not written to "
                                     "the reader")
                    : QStringLiteral("Settings exported to edits.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The export takes its values from the form: 4321 is in the file exactly when it was typed,
    // although the reader never received it.
    QCOMPARE(file.readAll().contains("4321"), edited);
    QVERIFY(catcher.boxes.isEmpty());
}

void TestSettingsUi::fileKeysDuringSequenceSayWhy_data()
{
    QTest::addColumn<bool>("firstRead"); // the Read of opening rather than a Write
    // Key and modifiers travel through the table as plain integers and are turned back into Qt's
    // types where the key is pressed.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("status");
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Import, first Read")
        << true << int(Qt::Key_O) << ctrl << QStringLiteral("Not imported during a Read");
    QTest::newRow("Export, first Read")
        << true << int(Qt::Key_S) << ctrlShift << QStringLiteral("Not exported during a Read");
    QTest::newRow("Import, Write")
        << false << int(Qt::Key_O) << ctrl << QStringLiteral("Not imported during a Write");
}

// Control+O or Control+Shift+S while a sequence runs opens nothing and says
// why, whole beside the sequence's label.
void TestSettingsUi::fileKeysDuringSequenceSayWhy()
{
    QFETCH(bool, firstRead);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, status);
    const QList<QKeySequence> saveAs = QKeySequence::keyBindings(QKeySequence::SaveAs);
    // The row for Control+Shift+S applies where the platform has no Save As keys of its own or has
    // this one among them. Elsewhere the key would not reach Export, so the row is skipped.
    if (key == Qt::Key_S && !saveAs.isEmpty() &&
        !saveAs.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)))
        QSKIP("the platform's Save As keys are others");
    WindowRig rig(true, QStringLiteral("2.9m"));
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    // For the Write row the first Read is finished at normal speed, before the answers are slowed
    // down. For the other rows the delay must be set before connecting, so that the first Read is
    // still running when the key arrives.
    if (!firstRead)
        QVERIFY(rig.connectAndRead());
    rig.faults().lateMs = 200;
    if (firstRead)
        QVERIFY(rig.connect());
    else
        rig.trigger("actionWrite");
    DialogCatcher catcher;
    QTest::keyClick(rig.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Compared at once, without waiting, because later messages of the running sequence would
    // replace this one.
    QCOMPARE(rig.status(), status);
    auto *bar = rig.w<QStatusBar>("statusBar");
    QVERIFY(rig.w("sequenceLabel")->isVisible());
    QVERIFY(bar->fontMetrics().horizontalAdvance(status) <=
            statusMessageRoom(bar, rig.window->width()));
    QVERIFY(catcher.fileDialogs.isEmpty());
    // Lets the rest of the sequence run at full speed. Reaching its usual closing text shows that
    // the refused key did not disturb it.
    rig.faults().lateMs = 0;
    QVERIFY(rig.waitFor(firstRead ? QStringLiteral("Config read")
                                  : QStringLiteral("Configuration has been written")));
    QVERIFY(catcher.boxes.isEmpty());
}

void TestSettingsUi::keysMaskedUntilShown_data()
{
    // The editor's object name selects which of the three keys the row tests. The pasted keys have
    // 12, 8 and 32 digits, for 6, 4 and 16 bytes.
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("typed");  // the first digits typed
    QTest::addColumn<QString>("pasted"); // a whole key pasted
    QTest::newRow("Classic") << "keyEdit"
                             << "12"
                             << "A0A1A2A3A4A5";
    QTest::newRow("Ultralight") << "ulevEdit"
                                << "34"
                                << "0A0B0C0D";
    QTest::newRow("Plus") << "keyplusEdit"
                          << "56"
                          << "00112233445566778899AABBCCDDEEFF";
}

// A key shows as a password does until its toggle shows it: typing and pasting
// work while masked and the form's value is the key; it is copied only when
// shown, and a Write sends it as it is.
void TestSettingsUi::keysMaskedUntilShown()
{
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    WindowRig rig(false, QStringLiteral("2.9m"));
    QVERIFY(rig.connectAndRead());
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
    auto *tabs = rig.w<QTabWidget>("tabWidget");
    // The key fields are on this tab. On a tab that is not current they would be hidden and could
    // not take the keyboard focus.
    tabs->setCurrentWidget(rig.w("authTab"));
    auto *edit = rig.w<QHexLineEdit>(editor.toLatin1().constData());
    auto *toggle = edit->findChild<QAction *>(QStringLiteral("showKey"));
    QVERIFY(toggle);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->toolTip(), QStringLiteral("Show the key"));
    // Finds the form's setting for the edit under test, which is used to read the form's value
    // and, at the end, to choose the reader's key.
    const Setting setting = editor == QLatin1String("keyEdit")    ? Setting::ClassicKey
                            : editor == QLatin1String("ulevEdit") ? Setting::UltralightKey
                                                                  : Setting::PlusKey;
    const QString before = edit->text();

    edit->setFocus();
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, typed);
    // Typing at the start replaces digits and does not push them along: if the key were
    // FFFFFFFFFFFF, typing 12 would give 12FFFFFFFFFF.
    QCOMPARE(edit->text(), typed + before.mid(typed.size()));
    QVERIFY(rig.window->isWindowModified());
    QGuiApplication::clipboard()->setText(pasted);
    // Nothing is selected and the cursor stands behind the typed digits, yet pasting a whole key
    // replaces the complete text.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), pasted);
    // The form's value is the key itself, even though the edit shows only password characters.
    QCOMPARE(rig.window->formStore()->text(setting), pasted);

    // Copied only when shown.
    QGuiApplication::clipboard()->setText(QStringLiteral("left alone"));
    // The clipboard was given a known text first, so a copy from the masked field would be noticed
    // as a change.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("left alone"));
    toggle->trigger();
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QCOMPARE(toggle->toolTip(), QStringLiteral("Hide the key"));
    // The same selection and key press as before, now with the key visible. The only difference is
    // the toggle, so the copied text proves that it decides.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), pasted);
    toggle->trigger();
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->text(), pasted);

    // The key is masked again at this point, so the Write also shows that masking does not change
    // what is sent.
    QVERIFY(rig.run("actionWrite", QStringLiteral("Configuration has been written")));
    const ReaderSettings &saved = rig.saved();
    const QByteArray key = setting == Setting::ClassicKey      ? saved.classicKey
                           : setting == Setting::UltralightKey ? saved.ulevKey
                                                               : saved.plusKey;
    // The reader holds raw bytes and the form holds digits, so the bytes are turned into
    // upper-case hex before they are compared.
    QCOMPARE(QString::fromLatin1(key.toHex().toUpper()), pasted);
}

// Creates the application object that widgets need and runs the tests. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsUi)
#include "tst_settingsui.moc"
