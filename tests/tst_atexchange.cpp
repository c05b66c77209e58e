// The CDC-AT exchange of the reader engine, without the window: the read,
// write and verification sequences against a simulated reader served on a
// real pseudo-terminal, the lines the session takes and those it leaves, and
// how errors and silence end a sequence.
#include "core/firmwareversion.h"
#include "fixtures/enginebench.h"

#include <QSerialPort>
#include <QtTest>

namespace
{
// The suite's keys are strings built before main(), in this one file only.
// clazy:excludeall=non-pod-global-static
const QString classicKey = "0A1B2C3D4E5F";
const QString ulevKey = "DEADBEEF";
const QString plusKey = "00112233445566778899AABBCCDDEEFF";

// What run() returns when a Read ends as it should. Other endings come back as text too, such as
// "link lost: NotResponding", so a failed comparison names the cause.
const QString readDone = QStringLiteral("ReadDone");
const QString writeDone = QStringLiteral("WriteDone");
const EngineEvent written = EngineEvent::of(EngineEvent::Kind::ConfigWritten);

// The engine bench on one CDC-AT reader.
struct AtBench : EngineBench {
    // The base class is constructed before the member, so atReader can already be dereferenced
    // here.
    explicit AtBench(const QString &versionText)
        : EngineBench(ReaderTransport::CdcAt, versionText), reader(*atReader)
    {
    }

    // Starts a Read or a Write and waits for what ends it (ending()), or
    // "not started" (with the warning, if one was given).
    QString run(bool write)
    {
        // Leftovers of an earlier sequence would be taken for the end of this one. The statuses
        // are not cleared here, so a test that needs a fresh list of card numbers clears them
        // itself.
        finished.clear();
        warnings.clear();
        linkLost.clear();
        if (!start(write))
            return warnings.isEmpty() ? QStringLiteral("not started")
                                      : QStringLiteral("not started, ") + ending();
        return waitForEnd();
    }
    QString read() { return run(false); }
    QString write() { return run(true); }
    // The list must not be empty, so call this only after the session has reported a status.
    EngineEvent lastStatus() const { return statuses.last(); }
    // The card numbers the session has reported.
    QStringList scanned() const
    {
        // Card numbers stay in the order they were reported, repeats included, so a comparison
        // with the whole list also finds a card reported twice.
        QStringList result;
        for (const EngineEvent &event : statuses) {
            if (event.kind == EngineEvent::Kind::Scanned)
                result << event.text;
        }
        return result;
    }

    SimulatedAtReader &reader;
};

QVersionNumber atVersion(const QString &text)
{
    QVersionNumber version;
    QString shown;
    // QVERIFY cannot be used in a function that returns a value, so a text that is no version
    // stops the whole program here.
    if (!parseAtVersionLine(text, &version, &shown))
        qFatal("not a version: %s", qPrintable(text));
    return version;
}
} // namespace

// Lets a Setting be a column of refusesLineBreaks_data(). The macro has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Setting)

class TestAtExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsByCapability_data();
    void readsByCapability();
    void writesAndReadsBack_data();
    void writesAndReadsBack();
    void resendsFrontEndThatDiffers();
    void ignoresCardLinesOutsideReading_data();
    void ignoresCardLinesOutsideReading();
    void showsUnexpectedLinesWhileReading();
    void acceptsOnlyWholeHexKeys();
    void acceptsUltralightAndPlusKeysAnyTime();
    void readsLowerCaseInterface();
    void secondVersionLineWins();
    void cutsLinesWhileIdle_data();
    void cutsLinesWhileIdle();
    void errorWhileReadingIsFatal();
    void silenceIsFatal_data();
    void silenceIsFatal();
    void identificationWithoutSerialNumberWaits_data();
    void identificationWithoutSerialNumberWaits();
    void refusesLineBreaks_data();
    void refusesLineBreaks();
    void upgradeSendsCommand();
};

void TestAtExchange::initTestCase()
{
    // Signal spies and queued connections can carry a type of our own only once it is known to the
    // meta-object system; this runs before the first test.
    qRegisterMetaType<ReaderSession::Outcome>();
}

// The queries are those that follow H and I. +Z?, +T?, +SCAN? and +F? are in every row, +G? and
// +K? only where there is a 13.56 MHz front end, and +m? and +h? only where there are both. +F?
// ends each row, which other tests rely on when they add lines at that command.
void TestAtExchange::readsByCapability_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QStringList>("queries");
    QTest::newRow("HF only, 1.0F")
        << "1.0F" << QStringList{"+L?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+F?"};
    QTest::newRow("HF only, 2.9F")
        << "2.9F" << QStringList{"+L?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+F?"};
    QTest::newRow("EM only, 2.8e") << "2.8e" << QStringList{"+Z?", "+T?", "+SCAN?", "+F?"};
    QTest::newRow("both, 2.8m") << "2.8m" << QStringList{"+m?", "+h?", "+Z?",    "+G?",
                                                         "+T?", "+K?", "+SCAN?", "+F?"};
    QTest::newRow("combined interface, 2.9m")
        << "2.9m"
        << QStringList{"+m?", "+h?", "+L?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+H?", "+F?"};
    QTest::newRow("switchable interface, 3.0e")
        << "3.0e" << QStringList{"+L?", "+Z?", "+T?", "+SCAN?", "+IF?", "+F?"};
}

void TestAtExchange::readsByCapability()
{
    QFETCH(QString, versionText);
    QFETCH(QStringList, queries);
    AtBench b(versionText);
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    const QVersionNumber version = atVersion(versionText);
    const bool hf = hasCapability(version, HF_Reader);
    const bool em = hasCapability(version, EM_Reader);
    // A reader with one front end is not asked about it: the settings have
    // it as the active one. One with both reports 125 kHz on, 13.56 MHz off.
    b.reader.model().settings().emEnabled = hf && em;
    b.reader.model().settings().hfEnabled = false;
    // Both start as off, so a front end found on after the Read was set by it; capitalize starts
    // as true because the Read has to clear it.
    b.config.rf125kHz = false;
    b.config.rf13MHz = false;
    b.config.capitalize = true;

    QVERIFY(b.open());
    QVERIFY(b.start(false));
    // The sequence has only begun when start() returns; the answers are handled while waitForEnd()
    // waits.
    QCOMPARE(b.session.operationState(), int(ReaderSession::identifying));
    QCOMPARE(b.waitForEnd(), readDone);
    QCOMPARE(b.lastStatus(), EngineEvent::of(EngineEvent::Kind::ConfigRead));
    QCOMPARE(b.session.operationState(), int(ReaderSession::idle));

    QCOMPARE(b.heard(), QStringList({"H", "I"}) + queries);
    QCOMPARE(b.session.firmwareVersion(), version);
    QCOMPARE(b.session.firmwareVersionText(), versionText);
    // The AT command set has no capitalisation.
    QVERIFY(!b.config.capitalize);
    QVERIFY(b.warnings.isEmpty());

    // With both front ends the flags follow the reader's report. With a single one its flag has to
    // be on although no query asked for it.
    if (hf && em) {
        QVERIFY(b.config.rf125kHz);
        QVERIFY(!b.config.rf13MHz);
    } else if (em) {
        QVERIFY(b.config.rf125kHz);
    } else {
        QVERIFY(b.config.rf13MHz);
    }
}

void TestAtExchange::writesAndReadsBack_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QStringList>("writes");
    // The letter after +K tells the keys apart: A for a classic key of type A, U for the
    // Ultralight key and X for the Plus key.
    const QString key = "+KA" + classicKey;
    const QString ulev = "+KU" + ulevKey;
    const QString plus = "+KX" + plusKey;
    QTest::newRow("HF only, 1.0F")
        << "1.0F" << QStringList{"+L1", "+Z1", "+G=42", key, "+T1234", "+SCAN2", "+F=%U-x", "+P"};
    // Compared with 2.9m below, this reader gets no +L, no Plus key and no +H.
    QTest::newRow("both, 1.x, 1.5m")
        << "1.5m" << QStringList{"+m1", "+h0",    "+Z1",    "+G=42",   key,
                                 ulev,  "+T1234", "+SCAN2", "+F=%U-x", "+P"};
    // The +h? after +P asks for the 13.56 MHz state once the settings are saved. The 3.0m row has
    // the same writes but ends on +P.
    QTest::newRow("both, 2.x, verified, 2.9m")
        << "2.9m" << QStringList{"+m1", "+h0",    "+L1",    "+Z1",     "+G=42", key,  ulev,
                                 plus,  "+T1234", "+SCAN2", "+F=%U-x", "+H1",   "+P", "+h?"};
    QTest::newRow("both, 3.x, 3.0m")
        << "3.0m" << QStringList{"+m1", "+h0",    "+L1",    "+Z1",     "+G=42", key, ulev,
                                 plus,  "+T1234", "+SCAN2", "+F=%U-x", "+H1",   "+P"};
    // Without a 13.56 MHz front end there is no gain and no key to write, and with a single front
    // end no +m or +h.
    QTest::newRow("EM only, 2.8e")
        << "2.8e" << QStringList{"+Z1", "+T1234", "+SCAN2", "+F=%U-x", "+P"};
    // Interface index 0 is written as +IF=H here, but as +H1 on the combined interface of the next
    // row.
    QTest::newRow("switchable interface, 3.0e")
        << "3.0e" << QStringList{"+L1", "+Z1", "+T1234", "+SCAN2", "+F=%U-x", "+IF=H", "+P"};
    QTest::newRow("combined interface, 3.1e")
        << "3.1e" << QStringList{"+L1", "+Z1", "+T1234", "+SCAN2", "+F=%U-x", "+H1", "+P"};
}

// Read a reader whose every setting differs from the factory, change every
// setting, write, and read again: the reader keeps every change and the
// Read brings it.
void TestAtExchange::writesAndReadsBack()
{
    QFETCH(QString, versionText);
    QFETCH(QStringList, writes);
    AtBench b(versionText);
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    const QVersionNumber version = atVersion(versionText);
    const bool hf = hasCapability(version, HF_Reader);
    const bool both = hasCapabilities(version, HF_Reader | EM_Reader);
    // The two keys count only together with a 13.56 MHz front end, so an EM-only row such as 3.0e
    // expects neither +KU nor +KX.
    const bool ulev = hf && hasCapability(version, MF_Ulev);
    const bool plus = hf && hasCapability(version, MF_Plus);
    const bool led = hasCapability(version, IND_Led);
    const bool ifSwitch = hasCapability(version, IF_Switch);
    const bool ifCombo = hasCapability(version, IF_Combo);

    // The reader's state before the first Read. Each value set here differs from the one written
    // later, such as a scan interval of 777 against 1234, so a setting that is not sent shows up
    // in the saved settings.
    ReaderSettings preset = b.reader.model().settings();
    preset.led = false;
    preset.buzzer = false;
    // On a reader with one front end these flags keep the model's own values, since nothing reads
    // or writes them.
    if (both) {
        preset.emEnabled = false;
        preset.hfEnabled = true;
    }
    preset.gain = 22;
    preset.scanInterval = 777;
    preset.automaticScan = false;
    preset.classicKeyType = 'B';
    preset.classicKey = QByteArray::fromHex("112233445566");
    preset.ulevKey = QByteArray::fromHex("0A0B0C0D");
    preset.plusKey = QByteArray::fromHex("FFEEDDCCBBAA99887766554433221100");
    preset.formatLine = "%U";
    // CDC on and keyboard off is what the config shows as interface index 1, for the switchable
    // and the combined interface alike.
    preset.interfaceCdc = true;
    preset.keyboardEnabled = false;
    b.reader.model().setSettings(preset);

    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);

    // What the first read brought.
    ReaderConfig &c = b.config;
    // A setting is compared only where the version has it; for the others the Read brings nothing
    // to compare. Buzzer, scan interval, automatic scan and format line are checked on every
    // version.
    if (led)
        QVERIFY(!c.led);
    QVERIFY(!c.buzzer);
    if (both) {
        QVERIFY(!c.rf125kHz);
        QVERIFY(c.rf13MHz);
    }
    if (hf) {
        QCOMPARE(c.gain, 22);
        QVERIFY(c.classicKeyB);
        QCOMPARE(c.classicKey, QString("112233445566"));
    }
    if (ulev)
        QCOMPARE(c.ultralightKey, QString("0A0B0C0D"));
    if (plus)
        QCOMPARE(c.plusKey, QString("FFEEDDCCBBAA99887766554433221100"));
    QCOMPARE(c.scanInterval, 777);
    QVERIFY(!c.automaticScan);
    QCOMPARE(c.formatLine, QString("%U"));
    if (ifSwitch || ifCombo)
        QCOMPARE(c.interfaceIndex, 1);

    // Every setting changed.
    c.led = true;
    c.buzzer = true;
    c.rf125kHz = true;
    c.rf13MHz = false;
    c.gain = 42;
    c.classicKeyB = false;
    c.classicKey = classicKey;
    c.ultralightKey = ulevKey;
    c.plusKey = plusKey;
    c.scanInterval = 1234;
    c.automaticScan = true;
    c.formatLine = "%U-x";
    c.interfaceIndex = 0;

    // Without this heard() would also list the queries of the Read before, and the old ending in
    // finished could be taken for that of the Write.
    b.reader.clearLog();
    b.finished.clear();
    QVERIFY(b.start(true));
    // The mode can be checked only while the Write is under way, which is why start() and
    // waitForEnd() are called here instead of write().
    QCOMPARE(b.session.writeMode(), 1);
    QCOMPARE(b.waitForEnd(), writeDone);
    QCOMPARE(b.lastStatus(), written);
    // The Write and, on a 2.x reader with both front ends, its check of the
    // 13.56 MHz front end; nothing after.
    QCOMPARE(b.heard(), writes);
    QVERIFY(b.warnings.isEmpty());

    // The saved settings are compared, not the live ones, so a Write that left out +P would fail
    // here.
    const ReaderSettings &saved = b.reader.model().savedSettings();
    QCOMPARE(b.reader.model().saveCount(), 1);
    // A setting that the version lacks must still have its preset value: on 3.0e the gain stays 22
    // and the key type B, while the scan interval becomes 1234.
    QCOMPARE(saved.led, led ? true : preset.led);
    QCOMPARE(saved.buzzer, true);
    if (both) {
        QCOMPARE(saved.emEnabled, true);
        QCOMPARE(saved.hfEnabled, false);
    }
    QCOMPARE(saved.gain, hf ? 42 : preset.gain);
    QCOMPARE(saved.classicKeyType, hf ? 'A' : 'B');
    QCOMPARE(saved.classicKey.toHex().toUpper(),
             hf ? classicKey.toLatin1() : QByteArray("112233445566"));
    QCOMPARE(saved.ulevKey.toHex().toUpper(), ulev ? ulevKey.toLatin1() : QByteArray("0A0B0C0D"));
    QCOMPARE(saved.plusKey.toHex().toUpper(),
             plus ? plusKey.toLatin1() : QByteArray("FFEEDDCCBBAA99887766554433221100"));
    QCOMPARE(saved.scanInterval, 1234);
    QCOMPARE(saved.automaticScan, true);
    QCOMPARE(saved.formatLine, QByteArray("%U-x"));
    // +IF=H switches from CDC to the keyboard, so CDC goes off. +H1 turns the keyboard on beside
    // CDC, so both are on. Readers with neither command keep the preset, CDC on and keyboard off.
    QCOMPARE(saved.interfaceCdc, !ifSwitch);
    QCOMPARE(saved.keyboardEnabled, ifCombo);

    // Read again: the settings are what the reader kept.
    c.scanInterval = 0;
    // Interval and format line are wiped first, so the values found after the Read must have come
    // from the reader and not from the changes made above.
    c.formatLine.clear();
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.session.writeMode(), 0);
    if (led)
        QVERIFY(c.led);
    QVERIFY(c.buzzer);
    if (both) {
        QVERIFY(c.rf125kHz);
        QVERIFY(!c.rf13MHz);
    }
    if (hf) {
        QCOMPARE(c.gain, 42);
        QVERIFY(!c.classicKeyB);
        QCOMPARE(c.classicKey, classicKey);
    }
    if (ulev)
        QCOMPARE(c.ultralightKey, ulevKey);
    if (plus)
        QCOMPARE(c.plusKey, plusKey);
    QCOMPARE(c.scanInterval, 1234);
    QVERIFY(c.automaticScan);
    QCOMPARE(c.formatLine, QString("%U-x"));
    if (ifSwitch || ifCombo)
        QCOMPARE(c.interfaceIndex, 0);
}

// A 2.x reader that reports another 13.56 MHz state than was written gets it
// once more, and the write ends on that command's own "OK".
void TestAtExchange::resendsFrontEndThatDiffers()
{
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);

    // With both front ends on, the Write sends +h1, and the state reported afterwards has to match
    // that 1.
    b.config.rf125kHz = true;
    b.config.rf13MHz = true;
    // The reader drops the 13.56 MHz front end when the settings are saved.
    QObject::connect(&b.reader, &SimulatedAtReader::commandReceived, &b.reader,
                     [&b](const QString &command) {
                         // Only the live setting is changed, at the moment of saving, so the +h?
                         // that follows reports 0 where 1 was written.
                         if (command == QLatin1String("+P"))
                             b.reader.model().settings().hfEnabled = false;
                     });
    // Keeps the commands the reader had received when the Write was reported as done. If the
    // report came before the correction, +h1 would be missing from this copy.
    QStringList commandsWhenWritten;
    QObject::connect(&b.session, &ReaderSession::reported, &b.reader,
                     [&b, &commandsWhenWritten](const EngineEvent &event) {
                         if (event == written)
                             commandsWhenWritten = b.reader.receivedCommands();
                     });

    b.reader.clearLog();
    QCOMPARE(b.write(), writeDone);
    const QStringList commands = b.reader.receivedCommands();
    // Only the part from +P on matters here; the writes before it are covered by
    // writesAndReadsBack().
    QCOMPARE(commands.mid(commands.indexOf("+P")), QStringList({"+P", "+h?", "+h1"}));
    // The outcome comes once the correction has been answered.
    QCOMPARE(commandsWhenWritten, commands);
    QVERIFY(b.reader.model().settings().hfEnabled);

    // Nothing of the write is left over to show up as a card afterwards.
    b.reader.sendLine("END");
    // Lines arrive in order, so once END has been reported, a stray line sent before it would be
    // in the list too.
    QVERIFY(waitUntil([&b] { return b.scanned().contains("END"); }, EngineBench::waitMs));
    QCOMPARE(b.scanned(), QStringList{"END"});
    QVERIFY(b.warnings.isEmpty());
}

// Each command belongs to a stage in which incoming lines are not to be shown as cards. The noise
// for the first row has to be set before the Read; for the others it is set after it, because +h?
// is also one of the queries of the Read and would bring the noise too early.
void TestAtExchange::ignoresCardLinesOutsideReading_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("beforeRead");
    QTest::newRow("identifying") << "I" << true;
    QTest::newRow("writing") << "+P" << false;
    QTest::newRow("verifying") << "+h?" << false;
}

void TestAtExchange::ignoresCardLinesOutsideReading()
{
    QFETCH(QString, command);
    QFETCH(bool, beforeRead);
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    const auto addNoise = [&b, &command] {
        // One line looks like a card number, the other like a setting that would turn the LED off.
        b.reader.faults().noiseLines = {"0012345678", "+L0"};
        b.reader.faults().noiseAtCommand = command;
    };
    if (beforeRead)
        addNoise();
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    if (!beforeRead)
        addNoise();
    QCOMPARE(b.write(), writeDone);
    // Without this check the test would also pass if the command that brings the noise was never
    // sent.
    QVERIFY(b.reader.receivedCommands().contains(command));
    // Still on after the Write, so the +L0 sent during writing or verifying was not taken as a
    // setting.
    QVERIFY(b.config.led);
    QCOMPARE(b.scanned(), QStringList());
}

void TestAtExchange::showsUnexpectedLinesWhileReading()
{
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    // Only an exact "OK" is an acknowledgement: with a trailing blank or in lower case it is shown
    // as a card. The unknown +Q1 is not shown, as lines with a plus sign are not cards.
    b.reader.faults().noiseLines = {"0012345678", "OK ", "ok", "+Q1"};
    b.reader.faults().noiseAtCommand = "+T?";
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.scanned(), QStringList({"0012345678", "OK ", "ok"}));
    // None of them counted as an acknowledgement: one query per "OK".
    QCOMPARE(b.heard(), QStringList({"H", "I", "+m?", "+h?", "+L?", "+Z?", "+G?", "+T?", "+K?",
                                     "+SCAN?", "+H?", "+F?"}));
    // The reader's own answer to +T? still gets through between the noise lines.
    QCOMPARE(b.config.scanInterval, 250);
}

void TestAtExchange::acceptsOnlyWholeHexKeys()
{
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    // Each line is either one digit short or has the right length with a wrong character in it.
    // 0A1B2C, a CR and D4E5F make 12 characters, and 30 digits, an LF and a 0 make 32, so checking
    // the length alone would accept them.
    b.reader.faults().noiseLines = {"+B0123456789A",
                                    "+BXYZ123456789",
                                    "+B0A1B2C\rD4E5F",
                                    "+U0A0B0C0",
                                    "+U0A0B0C0G",
                                    "+X" + plusKey.left(31).toLatin1(),
                                    "+X" + plusKey.left(30).toLatin1() + "\n0"};
    // +F? comes after +K?, so the reader's own answer to the key query cannot cover up a line that
    // was wrongly accepted.
    b.reader.faults().noiseAtCommand = "+F?";
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    // A +B line stands for a key of type B, so accepting one would have turned this on as well.
    QVERIFY(!b.config.classicKeyB);
    QCOMPARE(b.config.classicKey, QString("FFFFFFFFFFFF"));
    QCOMPARE(b.config.ultralightKey, QString("FFFFFFFF"));
    QCOMPARE(b.config.plusKey, QString(32, 'F'));

    // A whole key of lower-case digits is a key.
    b.reader.faults().noiseLines = {"+B0a1b2c3d4e5f"};
    QCOMPARE(b.read(), readDone);
    QVERIFY(b.config.classicKeyB);
    // The digits stay in the case in which the reader sent them.
    QCOMPARE(b.config.classicKey, QString("0a1b2c3d4e5f"));
}

void TestAtExchange::acceptsUltralightAndPlusKeysAnyTime()
{
    // 1.0F has neither key; the lines are taken while reading all the same.
    AtBench b("1.0F");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    b.reader.faults().noiseLines = {"+U" + ulevKey.toLatin1(), "+X" + plusKey.toLatin1()};
    b.reader.faults().noiseAtCommand = "+SCAN?";
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.config.ultralightKey, ulevKey);
    QCOMPARE(b.config.plusKey, plusKey);
}

void TestAtExchange::readsLowerCaseInterface()
{
    AtBench b("3.0e");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    b.reader.faults().noiseLines = {"+IF=c"};
    // +F? comes after +IF? in the 3.0e sequence, so the added line has the last word over the
    // reader's own answer.
    b.reader.faults().noiseAtCommand = "+F?";
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.config.interfaceIndex, 1);

    b.reader.faults().noiseLines = {"+IF=x"};
    QCOMPARE(b.read(), readDone);
    // The config still held 1 from the Read before, so this Read has set the index back.
    QCOMPARE(b.config.interfaceIndex, 0);
}

void TestAtExchange::secondVersionLineWins()
{
    AtBench b("2.8m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    b.reader.faults().noiseLines = {"firmware 2.9m build 7"};
    b.reader.faults().noiseAtCommand = "I";
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    // The letter becomes the third part of the number: 2.8m is 2.8.3, as 3.1e is 3.1.5 further
    // down. The version is the reader's own and not the 2.9m of the added line, and the queries
    // below fit it: a 2.9m would also be asked +L? and +H?.
    QCOMPARE(b.session.firmwareVersion(), QVersionNumber(2, 8, 3));
    QCOMPARE(b.session.firmwareVersionText(), QString("2.8m"));
    QCOMPARE(b.heard(),
             QStringList({"H", "I", "+m?", "+h?", "+Z?", "+G?", "+T?", "+K?", "+SCAN?", "+F?"}));
}

void TestAtExchange::cutsLinesWhileIdle_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("shown");
    using Chunks = QList<QByteArray>;
    QTest::newRow("card") << Chunks{"0012345678\r\n"} << QStringList{"0012345678"};
    QTest::newRow("two lines in one chunk")
        << Chunks{"0011\r\n0022\r\n"} << QStringList{"0011", "0022"};
    // The second cut falls between CR and LF, so the session has to keep the CR until the rest of
    // the line end arrives.
    QTest::newRow("line over two chunks")
        << Chunks{"00123", "45678\r", "\n"} << QStringList{"0012345678"};
    QTest::newRow("OK and ERROR are cards here")
        << Chunks{"OK\r\nERROR\r\n"} << QStringList{"OK", "ERROR"};
    // A line ends at CR LF only, so the single LF stays in the text of the card.
    QTest::newRow("LF alone ends nothing") << Chunks{"OK\n", "\r\n"} << QStringList{"OK\n"};
    QTest::newRow("empty lines") << Chunks{"\r\n\r\n"} << QStringList{};
    QTest::newRow("settings line") << Chunks{"+L0\r\n"} << QStringList{};
    // The reader's character set: one byte, one character.
    QTest::newRow("Latin-1") << Chunks{"caf\xe9\r\n"} << QStringList{QStringLiteral("caf\u00e9")};
    // 6001 sevens arrive without a line end. They are dropped up to the next CR LF, and the card
    // after it is shown as usual.
    QTest::newRow("endless line dropped")
        << Chunks{QByteArray(3000, '7'), QByteArray(3000, '7'), "7\r\n0012345678\r\n"}
        << QStringList{"0012345678"};
}

void TestAtExchange::cutsLinesWhileIdle()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, shown);
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    // Leaves only what the chunks bring, so that the list can be compared as a whole at the end.
    b.statuses.clear();

    QSignalSpy arrivals(b.session.serialPort(), &QSerialPort::readyRead);
    for (const QByteArray &chunk : chunks) {
        // Both counts are taken before sending, because the wait measures growth from here. A
        // chunk of 3000 bytes is through when sentBytes() has grown by 3000, a readyRead has come
        // and the port holds nothing unread. Without the wait two chunks could arrive as one, and
        // the rows that split a line would no longer test that.
        const int sent = b.reader.sentBytes().size();
        const int arrived = arrivals.count();
        b.reader.sendRaw(chunk);
        // Each chunk on its own: wait until the session has taken it.
        QVERIFY(waitUntil(
            [&] {
                return b.reader.sentBytes().size() == sent + chunk.size() &&
                       arrivals.count() > arrived && b.session.serialPort()->bytesAvailable() == 0;
            },
            EngineBench::waitMs));
    }
    b.reader.sendLine("END");
    QVERIFY(waitUntil([&b] { return b.scanned().contains("END"); }, EngineBench::waitMs));
    // END closes the list, so a row that expects no card gets END alone, and a late extra line
    // would still be noticed.
    QCOMPARE(b.scanned(), shown + QStringList{"END"});
    QCOMPARE(b.session.operationState(), int(ReaderSession::idle));
    QVERIFY(b.config.led);
    QVERIFY(b.warnings.isEmpty());
    QVERIFY(b.linkLost.isEmpty());
}

void TestAtExchange::errorWhileReadingIsFatal()
{
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    // The reader answers this one query with an error. It lies in the middle of the 2.9m sequence,
    // so there are queries left that must not follow.
    b.reader.faults().errorAtCommand = "+G?";
    QVERIFY(b.open());
    QCOMPARE(b.read(), QStringLiteral("link lost: CommunicationError"));
    QCOMPARE(b.linkLost.size(), 1);
    // The sequence stops at the failed query; +T? would have been the next.
    QCOMPARE(b.reader.receivedCommands().last(), QString("+G?"));
}

void TestAtExchange::silenceIsFatal_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no answer") << "+T?" << QByteArray();
    // Empty lines are no answer and leave the supervision running.
    QTest::newRow("empty lines") << "+T?" << QByteArray("\r\n\r\n");
    // The text looks like an answer, but a lone LF does not end a line, so for the session nothing
    // has arrived.
    QTest::newRow("no line end") << "+T?" << QByteArray("+T250\n");
}

void TestAtExchange::silenceIsFatal()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, answer);
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    // An empty answer selects the fault that keeps the reader silent; otherwise the reader sends
    // the bytes of the row, which hold no OK.
    if (answer.isEmpty()) {
        b.reader.faults().silentAtCommand = command;
    } else {
        b.reader.faults().endlessAtCommand = command;
        b.reader.faults().endlessBytes = answer;
    }
    QVERIFY(b.open());
    QCOMPARE(b.read(), QStringLiteral("link lost: NotResponding"));
    QCOMPARE(b.linkLost.size(), 1);
    QCOMPARE(b.reader.receivedCommands().last(), command);
    // The silence has ended the sequence.
    QCOMPARE(b.session.operationState(), int(ReaderSession::idle));
    // A lost link is reported through linkLost alone; the same sequence must not end a second time
    // as finished.
    QVERIFY(b.finished.isEmpty());
}

void TestAtExchange::identificationWithoutSerialNumberWaits_data()
{
    QTest::addColumn<bool>("readAgain");
    QTest::newRow("a new Read starts over") << true;
    QTest::newRow("the wait is bounded") << false;
}

void TestAtExchange::identificationWithoutSerialNumberWaits()
{
    QFETCH(bool, readAgain);
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    b.reader.faults().endlessAtCommand = "I";
    // The version and the OK are there, but no serial number, so the identification is not
    // complete.
    b.reader.faults().endlessBytes = "TAVRIX RFID reader 2.9m\r\nOK\r\n";
    QVERIFY(b.open());
    QVERIFY(b.start(false));
    QVERIFY(
        waitUntil([&b] { return b.session.firmwareVersionText() == "2.9m"; }, EngineBench::waitMs));
    // A later version line proves the "OK" before it has been handled.
    b.reader.sendLine("TAVRIX RFID reader 3.1e");
    QVERIFY(
        waitUntil([&b] { return b.session.firmwareVersionText() == "3.1e"; }, EngineBench::waitMs));
    QCOMPARE(b.session.firmwareVersion(), QVersionNumber(3, 1, 5));
    QCOMPARE(b.session.operationState(), int(ReaderSession::identifying));
    // The OK alone must not start the queries: the reader has still heard nothing after I.
    QCOMPARE(b.heard(), QStringList({"H", "I"}));
    QVERIFY(b.finished.isEmpty());
    QVERIFY(b.linkLost.isEmpty());

    if (!readAgain) {
        // The wait for the serial number is bounded by the reply time.
        QVERIFY(waitUntil([&b] { return !b.linkLost.isEmpty(); }, EngineBench::waitMs));
        QCOMPARE(b.ending(), QStringLiteral("link lost: NotResponding"));
        QCOMPARE(b.heard(), QStringList({"H", "I"}));
        return;
    }
    // From here on the reader gives its normal answer to I, so the new Read can finish although
    // the earlier identification was still waiting.
    b.reader.faults().endlessAtCommand.clear();
    QCOMPARE(b.read(), readDone);
    // The version is read anew and replaces the 3.1e taken from the single line above.
    QCOMPARE(b.session.firmwareVersionText(), QString("2.9m"));
    QVERIFY(b.warnings.isEmpty());
}

void TestAtExchange::refusesLineBreaks_data()
{
    QTest::addColumn<QByteArray>("readerFormat");
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<EngineEvent>("refusal");
    const EngineEvent lineBreak =
        EngineEvent::formatLineRefused(FormatLineProblem::LineBreak, 0, QString());
    // Sent as it stands, the CR would end the +F= command early and AT+X would follow as a command
    // of its own, the one that upgradeSendsCommand() expects for the upgrade.
    QTest::newRow("format line from the reader")
        << QByteArray("%U\rAT+X") << Setting::FormatLine << QString() << lineBreak;
    QTest::newRow("format line changed")
        << QByteArray() << Setting::FormatLine << "%U\nAT+X" << lineBreak;
    // A key with a line break in it is no whole key.
    QTest::newRow("classic key") << QByteArray() << Setting::ClassicKey << "0A1B2C\r3D4E5"
                                 << EngineEvent::keyNotWhole(Setting::ClassicKey);
    QTest::newRow("ultralight key") << QByteArray() << Setting::UltralightKey << "DEAD\nEEF"
                                    << EngineEvent::keyNotWhole(Setting::UltralightKey);
    // 31 digits and the CR make 32 characters, the length of a whole key, so only a check of each
    // character finds the break. The two rows above likewise have the full 12 and 8 characters.
    QTest::newRow("plus key") << QByteArray() << Setting::PlusKey << plusKey.left(31) + "\r"
                              << EngineEvent::keyNotWhole(Setting::PlusKey);
}

void TestAtExchange::refusesLineBreaks()
{
    QFETCH(QByteArray, readerFormat);
    QFETCH(Setting, setting);
    QFETCH(QString, text);
    QFETCH(EngineEvent, refusal);
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    // Set before the port is opened, so that the Read brings the line break into the config. It
    // gets through because a CR without an LF does not end a line.
    if (!readerFormat.isEmpty())
        b.reader.model().settings().formatLine = readerFormat;
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    if (readerFormat.isEmpty())
        b.config.setText(setting, text);
    else
        QCOMPARE(b.config.formatLine, QString::fromLatin1(readerFormat));

    b.reader.clearLog();
    // run() puts the kind of the warning after "not started", so the row's refusal gives the text
    // to expect.
    QCOMPARE(b.write(),
             QStringLiteral("not started, warning: ") + EngineEvent::kindName(refusal.kind));
    QCOMPARE(b.warnings.size(), 1);
    QCOMPARE(b.warnings.first(), refusal);
    QCOMPARE(b.session.writeMode(), 0);
    QCOMPARE(b.session.operationState(), int(ReaderSession::idle));
    // The refusal comes before the first command, so the reader is not left with half of the
    // settings.
    QVERIFY(b.heard().isEmpty());
    // Nothing is awaited: the reply time passes without the reader being
    // given up on.
    QVERIFY(!waitUntil([&b] { return !b.linkLost.isEmpty(); }, 3 * shortReplyTimes().atMs));

    // The next command the reader sees is the one of the next Read.
    QCOMPARE(b.read(), readDone);
    QCOMPARE(b.reader.receivedCommands().first(), QString("I"));
    QCOMPARE(b.reader.model().saveCount(), 0);
}

void TestAtExchange::upgradeSendsCommand()
{
    AtBench b("2.9m");
    QVERIFY2(b.reader.isServing(), qPrintable(b.reader.errorString()));
    QVERIFY(b.open());
    QCOMPARE(b.read(), readDone);
    b.reader.clearLog();
    // The spy has to be connected before startUpgrade(), or it could miss the signal.
    QSignalSpy upgraded(&b.reader, &SimulatedAtReader::upgradeModeEntered);
    QVERIFY(b.session.startUpgrade());
    QVERIFY(waitUntil([&upgraded] { return upgraded.count() == 1; }, EngineBench::waitMs));
    // The frame is compared byte for byte: AT, the command and a CR. The list holds this one
    // frame, so the upgrade is asked for once and nothing is sent along with it.
    QCOMPARE(b.reader.receivedFrames(), QList<QByteArray>{"AT+X\r"});
    QVERIFY(b.warnings.isEmpty());
    QVERIFY(b.linkLost.isEmpty());
}

QTEST_MAIN(TestAtExchange)
#include "tst_atexchange.moc"
