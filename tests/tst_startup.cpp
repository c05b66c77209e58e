// The start-up sequence. Each scenario runs the real start-up code in a child
// process (this executable, started with "--scenario" and the program's
// arguments), where a ScenarioRecorder reports and closes every dialog.
#include "app/startup.h"
#include "fixtures/scenariorecorder.h"
#include "launch/connectionhint.h"
#include "launch/readeroptions.h"
#include "sim/simulatedatreader.h"

#include <QApplication>
#include <QDirIterator>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

// Drives the program from outside: run() starts this same executable again as a child with its own
// configuration and runtime directories, and gathers its output, events and exit code in a
// ScenarioResult that the tests compare with what they expect. main() picks the role: after
// "--scenario" it sets scenarioMode and enters runApplication(), otherwise it runs the tests. The
// flag has to be set before the application object exists, because the start-up hook reads it to
// decide whether to install the recorder. The helper tests at the top start no child and call the
// start-up functions directly. A failed check inside run() only returns from run(), so its callers
// ask QTest::currentTestFailed() before they read the result.
Q_DECLARE_METATYPE(ReaderId)

namespace
{
// Set by main() in the child only. In the parent it stays false, so the tests' own application
// object gets no recorder.
bool scenarioMode = false;

// Called by Qt in parent and child alike, while the application object is being constructed, which
// is why instance() can be used here.
void installScenarioRecorder()
{
    if (scenarioMode)
        new ScenarioRecorder(QCoreApplication::instance());
}

// Limit for one child run, not for a whole test with all its data rows.
constexpr int scenarioTimeoutMs = 90000;
// The events carry text only, so the icon is compared as its enum value written as a number.
const QString critical = QString::number(QMessageBox::Critical);

// What one child run left behind. The shared pointer keeps the configuration directory on disk
// after run() has returned, so that storedFiles() and settingsFile() still find it; it is removed
// with the last copy of the result.
struct ScenarioResult {
    // Stays -1 when run() gives up before the child has ended normally, so it can't be taken for a
    // success.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QList<ScenarioEvent> events;
    std::shared_ptr<QTemporaryDir> home; // XDG_CONFIG_HOME of the run

    // Keeps order and duplicates, so comparing the list checks which events came, how often, and
    // in which sequence.
    QStringList kinds() const
    {
        QStringList result;
        for (const ScenarioEvent &event : events)
            result << event.kind;
        return result;
    }
    // Gives a default-constructed event when the kind did not occur. The tests compare kinds()
    // beforehand, so a missing event shows up there with the whole sequence.
    ScenarioEvent first(const QString &kind) const
    {
        for (const ScenarioEvent &event : events) {
            if (event.kind == kind)
                return event;
        }
        return {};
    }
    // Every file the run left in its configuration directory.
    QStringList storedFiles() const
    {
        QStringList files;
        // Hidden files and subdirectories are included, since the settings file lies one level
        // down and a stray dot file should count too. The paths begin with home->path(), as those
        // of settingsFile() do, so the two can be compared as strings.
        QDirIterator it(home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
    // QSettings on Unix places its file under XDG_CONFIG_HOME as organization/application.conf,
    // and run() points that variable at home.
    QString settingsFile() const
    {
        return home->filePath(QStringLiteral("quentara.com/TAVRIXCfg.conf"));
    }
};

// The fields expected in a BOX event, beginning with icon, title, text and informative text.
// Without a second argument the informative text must be empty, since Qt treats a null and an
// empty string as equal.
QStringList box(const QString &text, const QString &informative = QString())
{
    return {critical, QStringLiteral("TAVRIX Config"), text, informative,
            QStringLiteral("TAVRIXConfig")};
}
} // namespace

// Registers the hook during static initialization, before main() runs. Qt calls it later, from the
// construction of the application object.
Q_COREAPP_STARTUP_FUNCTION(installScenarioRecorder)

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Plain helpers of the start-up code.
    void portReaderId_data();
    void portReaderId();
    void readerNodePath_data();
    void readerNodePath();
    void permissionHint_data();
    void permissionHint();
    void connectionProblemHintLooksAtTheNode();

    // Whole runs.
    void noReader();
    void oneReader_data();
    void oneReader();
    void twoReaders_data();
    void twoReaders();
    void selectionCancelled();
    void connectionFailed_data();
    void connectionFailed();
    void endsBeforeStoringAnything_data();
    void endsBeforeStoringAnything();
    void languageIsStoredOnARealRun();
    void malformedSimulateValue_data();
    void malformedSimulateValue();
    void portReaderSupervision_data();
    void portReaderSupervision();
    void provisioningStation_data();
    void provisioningStation();

private:
    // More of the child's environment for the next run() (NAME=VALUE).
    QStringList scenarioEnvironment;
    // Runs one scenario to its end; whileRunning is called with the output
    // so far whenever the child writes some.
    void run(const QStringList &arguments, ScenarioResult *result, int choice = 0,
             const QString &end = QStringLiteral("exit"),
             const std::function<void(const QByteArray &)> &whileRunning = {});
};

// Fills result step by step and returns early at the first failed check, which is why it takes a
// pointer instead of returning a value: the QtTest macros need a void function. choice is the
// index taken in the reader selection, with -1 cancelling it. end tells the recorder how to
// finish; the tests use "exit", "close", "wait" and "provision".
void TestStartup::run(const QStringList &arguments, ScenarioResult *result, int choice,
                      const QString &end,
                      const std::function<void(const QByteArray &)> &whileRunning)
{
    // A fresh directory for each run, so no settings of the user or of an earlier scenario can
    // influence the child.
    result->home = std::make_shared<QTemporaryDir>();
    QVERIFY(result->home->isValid());
    // Needed only while the child runs, so unlike home it is a local that disappears when run()
    // returns.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Qt warns on standard error about a runtime directory that others can access. Such a line
    // would break malformedSimulateValue(), which expects exactly one.
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Built on the inherited environment, so library paths and the like still reach the child;
    // only the variables below are replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), result->home->path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("TAVRIX_SCENARIO_CHOICE"), QString::number(choice));
    environment.insert(QStringLiteral("TAVRIX_SCENARIO_END"), end);
    // Applied last, so a test can override the values set above. The name ends at the first '='
    // and the value is all the rest: "A=b=c" sets A to "b=c".
    for (const QString &variable : qAsConst(scenarioEnvironment))
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    // One TestStartup object serves all tests and rows, so the extra variables have to be dropped
    // or they would leak into the next run.
    scenarioEnvironment.clear();

    QProcess process;
    process.setProcessEnvironment(environment);
    // whileRunning gets all output so far, not just the new piece, so a marker split over two
    // reads is still found. Once a marker has appeared, each later call sees it again.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        result->out += process.readAllStandardOutput();
        if (whileRunning)
            whileRunning(result->out);
    });
    // "--scenario" has to come first, because main() looks for it in argv[1] only.
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--scenario")} + arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // The parent's event loop keeps running: it may be serving the reader.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, scenarioTimeoutMs);
    // Picks up whatever arrived after the last readyRead signal. Standard error has no handler, so
    // QProcess has buffered it from the start and it is read in one go.
    result->out += process.readAllStandardOutput();
    result->err = process.readAllStandardError();
    // Has to come before the exit code is read, as that value means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    result->exitCode = process.exitCode();
    result->events = parseScenarioOutput(result->out);
    // A GIVEUP event fails the run whatever the exit code says, and the child's output is printed
    // as the explanation.
    QVERIFY2(!result->kinds().contains(QStringLiteral("GIVEUP")), result->out.constData());
}

void TestStartup::portReaderId_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("port name") << "ttyACM0";
    QTest::newRow("device path") << "/dev/pts/7";
    QTest::newRow("Windows name") << "COM3";
    QTest::newRow("spaces and parentheses") << "/tmp/my port (2)";
    // Text that looks like part of a reader's name is part of the port's name.
    QTest::newRow("tail of an HID name") << "x (HID @ /dev/hidraw0";
    QTest::newRow("tail of a CDC-AT name") << "x (CDC-AT @ ttyACM1";
    QTest::newRow("a whole HID name") << "A1 (HID @ /dev/hidraw0)";
}

// The port and nothing else, over CDC-AT, without a serial number.
void TestStartup::portReaderId()
{
    QFETCH(QString, port);
    // The leading :: selects the function under test; without it the name would find this slot.
    const std::optional<ReaderId> id = ::portReaderId(port);
    QVERIFY(id);
    // Compared as int so that a mismatch is printed with its values.
    QCOMPARE(int(id->transport), int(ReaderTransport::CdcAt));
    QCOMPARE(id->portName, port);
    QVERIFY(id->serialNumber.isEmpty());
    QVERIFY(id->hidPath.isEmpty());
    // An empty name gives no id at all, rather than an id with an empty port.
    QVERIFY(!::portReaderId(QString()));
}

// A bare port name gets "/dev/" in front, so "ttyACM0" becomes "/dev/ttyACM0", while a name with a
// slash is kept as it is, even a relative one. An HID path counts only if it is a device node; the
// USB-style "1-2:1.0" yields an empty string.
void TestStartup::readerNodePath_data()
{
    QTest::addColumn<ReaderId>("id");
    QTest::addColumn<QString>("node");
    QTest::newRow("hidraw") << ReaderId::hid("A1", "/dev/hidraw3") << "/dev/hidraw3";
    QTest::newRow("HID path that is no node") << ReaderId::hid("A1", "1-2:1.0") << QString();
    QTest::newRow("port name") << ReaderId::port("ttyACM0", "A1") << "/dev/ttyACM0";
    QTest::newRow("port path") << ReaderId::port("/dev/pts/4") << "/dev/pts/4";
    QTest::newRow("relative port path") << ReaderId::port("./tty0") << "./tty0";
    QTest::newRow("no port name") << ReaderId::port(QString()) << QString();
}

void TestStartup::readerNodePath()
{
    QFETCH(ReaderId, id);
    QFETCH(QString, node);
    QCOMPARE(::readerNodePath(id), node);
}

// Only EACCES leads to advice. Success (0), a missing node, a busy port and a read-only file
// system give an empty hint, because changing permissions would cure none of them.
void TestStartup::permissionHint_data()
{
    QTest::addColumn<bool>("serialPort");
    QTest::addColumn<int>("accessError");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("expected"); // parts the advice must hold; empty: no advice
    QTest::addColumn<bool>("groupAdvice");

    const QString rule = QStringLiteral("/usr/lib/udev/rules.d/70-tavrixcfg.rules");
    const QStringList refused{QStringLiteral("/dev/node"), rule,
                              QStringLiteral("plug it in again")};
    QTest::newRow("HID refused") << false << EACCES << "plugdev" << refused << false;
    // The group is named for serial ports only; the HID row above passes "plugdev" and must still
    // get no group advice. An empty group name suppresses that part as well, but not the rest.
    QTest::newRow("port refused") << true << EACCES << "dialout"
                                  << (refused + QStringList{QStringLiteral("\"dialout\"")}) << true;
    QTest::newRow("port of root's group refused")
        << true << EACCES << QString() << refused << false;
    QTest::newRow("HID granted") << false << 0 << "plugdev" << QStringList() << false;
    QTest::newRow("port granted") << true << 0 << "dialout" << QStringList() << false;
    QTest::newRow("HID gone") << false << ENOENT << "plugdev" << QStringList() << false;
    QTest::newRow("port busy") << true << EBUSY << "dialout" << QStringList() << false;
    QTest::newRow("read-only file system") << true << EROFS << "dialout" << QStringList() << false;
}

void TestStartup::permissionHint()
{
    QFETCH(bool, serialPort);
    QFETCH(int, accessError);
    QFETCH(QString, group);
    QFETCH(QStringList, expected);
    QFETCH(bool, groupAdvice);

    const QString hint =
        ::permissionHint(serialPort, QStringLiteral("/dev/node"), accessError, group);
    if (expected.isEmpty()) {
        QVERIFY2(hint.isEmpty(), qPrintable(hint));
        return;
    }
    for (const QString &part : expected)
        QVERIFY2(hint.contains(part), qPrintable(hint));
    // Checked in both directions: the word "group" must be there when expected and absent
    // otherwise. The node name used here must therefore not contain it.
    QCOMPARE(hint.contains(QStringLiteral("group")), groupAdvice);
}

// A plain file stands in for the device node, since the hint depends on whether the path can be
// opened and not on what lies behind it.
void TestStartup::connectionProblemHintLooksAtTheNode()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("ttyFAKE"));
    QFile file(node);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Removes all permission bits (mode 000), so even the file's owner is refused.
    QVERIFY(QFile::setPermissions(node, QFileDevice::Permissions()));

    // A missing node is no permission problem.
    QCOMPARE(connectionProblemHint(ReaderId::port(node + "-gone")), QString());
    // HID paths are held as bytes in the file system's encoding, hence encodeName() here and a
    // plain QString for ports.
    QCOMPARE(connectionProblemHint(ReaderId::hid("A1", QFile::encodeName(node + "-gone"))),
             QString());
    // An empty port name has no node path, so there is nothing to examine and no hint.
    QCOMPARE(connectionProblemHint(ReaderId::port(QString())), QString());

    // Root may open a node with no permission bits at all; anyone else may not.
    const QString portHint = connectionProblemHint(ReaderId::port(node));
    const QString hidHint = connectionProblemHint(ReaderId::hid("A1", QFile::encodeName(node)));
    if (::geteuid() == 0) {
        QCOMPARE(portHint, QString());
        QCOMPARE(hidHint, QString());
    } else {
        QVERIFY2(portHint.contains(node), qPrintable(portHint));
        QVERIFY2(portHint.contains(QStringLiteral("group")), qPrintable(portHint));
        QVERIFY2(hidHint.contains(node), qPrintable(hidHint));
        QVERIFY2(!hidHint.contains(QStringLiteral("group")), qPrintable(hidHint));
    }
}

void TestStartup::noReader()
{
    // No --simulate: the USB listing, and this machine has no reader.
    ScenarioResult result;
    run({}, &result);
    // A failed check in run() leaves only run(). Without this test the slot would carry on with a
    // half-filled result and report misleading follow-up failures.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.kinds(), QStringList{QStringLiteral("BOX")});
    // first() needs a non-empty list, which the comparison of kinds just above guarantees.
    QCOMPARE(result.events.first().fields, box(QStringLiteral("No connected devices")));
}

// transport is the number the SHOWN event reports: 0 for HID, 1 for CDC-AT. The untraced rows also
// name a trace line, so that the test can demand its absence.
void TestStartup::oneReader_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("version");
    // With --verbose: a line of the trace on standard error; without, no trace.
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("traced");
    // The Version query, a whole 64-byte report; "ATI" and its CR.
    const QString versionReport = QStringLiteral("tavrix\\.hid: sent 02 01( 00){62}\n");
    // 41 54 49 0d are the bytes of "ATI" and CR. The trace shows the CR as a backslash and an r,
    // which takes four backslashes here: two levels of escaping, one for C++ and one for the
    // regular expression.
    const QString identify = QStringLiteral("tavrix\\.at: sent 41 54 49 0d \"ATI\\\\r\"\n");
    QTest::newRow("HID reader, Exit action") << "hid:2.9m"
                                             << "exit" << 0 << "2.9m" << false << versionReport;
    QTest::newRow("CDC-AT reader, window closed") << "cdc:3.0e"
                                                  << "close" << 1 << "3.0e" << false << identify;
    QTest::newRow("HID reader, traced") << "hid:2.9m"
                                        << "exit" << 0 << "2.9m" << true << versionReport;
    QTest::newRow("CDC-AT reader, traced") << "cdc:3.0e"
                                           << "exit" << 1 << "3.0e" << true << identify;
}

void TestStartup::oneReader()
{
    QFETCH(QString, reader);
    QFETCH(QString, end);
    QFETCH(int, transport);
    QFETCH(QString, version);
    QFETCH(bool, verbose);
    QFETCH(QString, traced);

    ScenarioResult result;
    QStringList arguments{QStringLiteral("--simulate"), reader};
    if (verbose)
        arguments << QStringLiteral("--verbose");
    run(arguments, &result, 0, end);
    if (QTest::currentTestFailed())
        return;
    const QString err = QString::fromUtf8(result.err);
    // Works both ways: the line must be in the trace with --verbose and must be missing without
    // it.
    QCOMPARE(QRegularExpression(traced).match(err).hasMatch(), verbose);
    if (!verbose)
        QVERIFY2(!err.contains(QStringLiteral("tavrix.")), qPrintable(err));
    // The extra parentheses keep the commas of the list from being taken as separators of macro
    // arguments.
    QCOMPARE(result.kinds(), (QStringList{QStringLiteral("SHOWN"), QStringLiteral("READ")}));
    QCOMPARE(result.first(QStringLiteral("SHOWN")).fields, QStringList{QString::number(transport)});
    QCOMPARE(result.first(QStringLiteral("READ")).fields,
             (QStringList{QStringLiteral("Config read"), version}));
    QCOMPARE(result.exitCode, 0);
}

// The choice decides which reader is opened, so transport and version have to change with it:
// index 0 leads to the HID reader, index 1 to the CDC-AT one.
void TestStartup::twoReaders_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("version");
    QTest::newRow("first taken") << 0 << 0 << "2.9m";
    QTest::newRow("second taken") << 1 << 1 << "3.0e";
}

void TestStartup::twoReaders()
{
    QFETCH(int, choice);
    QFETCH(int, transport);
    QFETCH(QString, version);

    ScenarioResult result;
    run({QStringLiteral("--simulate"), QStringLiteral("hid:2.9m"), QStringLiteral("--simulate"),
         QStringLiteral("cdc:3.0e:C0FFEE")},
        &result, choice);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.kinds(), (QStringList{QStringLiteral("ITEMS"), QStringLiteral("SHOWN"),
                                          QStringLiteral("READ")}));
    // The sixth field holds all reader names, one per line, in the order of the --simulate
    // options.
    const QStringList items = result.first(QStringLiteral("ITEMS")).fields;
    QCOMPARE(items.size(), 6);
    QCOMPARE(items.mid(0, 5),
             (QStringList{QStringLiteral("TAVRIX Config"), QStringLiteral("Select device:"),
                          QStringLiteral("0"), QStringLiteral("fixed"),
                          QStringLiteral("TAVRIXConfig")}));
    const QStringList names = items.at(5).split(QLatin1Char('\n'));
    QCOMPARE(names.size(), 2);
    // "hid:2.9m" names no serial number, so the simulated one appears; the second reader shows the
    // C0FFEE given on the command line.
    QCOMPARE(names.at(0), QStringLiteral("SIM00001 (HID @ sim-hid-1)"));
    // The number of the pseudo-terminal differs from run to run, so this name is matched by a
    // pattern, anchored at both ends.
    QVERIFY2(QRegularExpression(QStringLiteral("^C0FFEE \\(CDC-AT @ /dev/pts/\\d+\\)$"))
                 .match(names.at(1))
                 .hasMatch(),
             qPrintable(names.at(1)));
    QCOMPARE(result.first(QStringLiteral("SHOWN")).fields, QStringList{QString::number(transport)});
    QCOMPARE(result.first(QStringLiteral("READ")).fields,
             (QStringList{QStringLiteral("Config read"), version}));
    QCOMPARE(result.exitCode, 0);
}

// Cancelling ends the program with code 1 and without any message: no BOX event follows the
// selection.
void TestStartup::selectionCancelled()
{
    ScenarioResult result;
    run({QStringLiteral("--simulate"), QStringLiteral("hid:2.9m"), QStringLiteral("--simulate"),
         QStringLiteral("hid:3.0e")},
        &result, -1);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.kinds(), QStringList{QStringLiteral("ITEMS")});
    QCOMPARE(result.exitCode, 1);
}

void TestStartup::connectionFailed_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Listed as "S/N (HID @ ...)", the name of a reader without serial number.
    QTest::newRow("HID reader without serial number")
        << QStringList{QStringLiteral("--simulate"), QStringLiteral("hid:2.9m:S/N")};
    // The first reader is taken and fails. The second would work, but the program must not switch
    // to it on its own.
    QTest::newRow("HID reader without serial number among others")
        << QStringList{QStringLiteral("--simulate"), QStringLiteral("hid:2.9m:S/N"),
                       QStringLiteral("--simulate"), QStringLiteral("hid:3.0e")};
    QTest::newRow("missing port") << QStringList{
        QStringLiteral("--port"),
        QDir(QDir::tempPath()).filePath(QStringLiteral("tavrix-no-such-port"))};
    // An empty name still counts as a chosen port: the result is "Connection failed", not the "No
    // connected devices" of a run without options.
    QTest::newRow("empty port name") << QStringList{QStringLiteral("--port"), QString()};
    // Only that port is tried, never an HID reader.
    QTest::newRow("port name that reads as an HID reader")
        << QStringList{QStringLiteral("--port"), QStringLiteral("x (HID @ /dev/hidraw0")};
    // This path exists and can be opened, yet it is no terminal.
    QTest::newRow("not a serial port")
        << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/null")};
}

void TestStartup::connectionFailed()
{
    QFETCH(QStringList, arguments);
    ScenarioResult result;
    run(arguments, &result);
    if (QTest::currentTestFailed())
        return;
    // With several readers the choice comes first; the first one is taken.
    QStringList kinds = result.kinds();
    kinds.removeAll(QStringLiteral("ITEMS"));
    QCOMPARE(kinds, QStringList{QStringLiteral("BOX")});
    // box() with one argument also demands an empty informative text, so these failures must come
    // without further advice.
    QCOMPARE(result.first(QStringLiteral("BOX")).fields, box(QStringLiteral("Connection failed")));
    QCOMPARE(result.exitCode, 1);
}

// The rows carry a language option that a real run would store, so an empty configuration
// directory shows that the program stopped before that point. The expected texts are English
// although "ru" is requested.
void TestStartup::endsBeforeStoringAnything_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("output"); // on stdout, in this order
    QTest::addColumn<QString>("error");      // on stderr

    QTest::newRow("help")
        << QStringList{QStringLiteral("--lang"), QStringLiteral("ru"), QStringLiteral("--help")}
        << 0
        << QStringList{QStringLiteral("--version"),
                       QStringLiteral("--help"),
                       QStringLiteral("--ignore-dark"),
                       QStringLiteral("-l, --lang <lang>    Set UI language to <lang>."),
                       QStringLiteral("--simulate <reader>"),
                       QStringLiteral("hid:VERSION[:SERIAL]"),
                       QStringLiteral("--port <name>"),
                       QStringLiteral("--verbose"),
                       QStringLiteral("--provision"),
                       QStringLiteral("FILE")}
        << QString();
    QTest::newRow("version") << QStringList{QStringLiteral("--version"), QStringLiteral("-l"),
                                            QStringLiteral("ru")}
                             << 0 << QStringList{QStringLiteral("TAVRIXCfg 1.4.0")} << QString();
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--lang"), QStringLiteral("ru"), QStringLiteral("--bogus")}
        << 1 << QStringList() << QStringLiteral("Unknown option 'bogus'");
    QTest::newRow("missing value")
        << QStringList{QStringLiteral("--lang"), QStringLiteral("ru"), QStringLiteral("--port")}
        << 1 << QStringList() << QStringLiteral("Missing value after '--port'");
}

void TestStartup::endsBeforeStoringAnything()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);
    QFETCH(QString, error);

    ScenarioResult result;
    run(arguments, &result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.exitCode, exitCode);
    // No event at all means that neither a window nor a dialog came up.
    QVERIFY2(result.events.isEmpty(), result.out.constData());
    // The search resumes behind each part found, so the parts must appear in the listed order and
    // can't overlap.
    int from = 0;
    const QString out = QString::fromUtf8(result.out);
    for (const QString &part : output) {
        const int at = out.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(part + QStringLiteral(" in:\n") + out));
        from = at + part.size();
    }
    QVERIFY2(QString::fromUtf8(result.err).contains(error), result.err.constData());
    QCOMPARE(result.storedFiles(), QStringList());
}

void TestStartup::languageIsStoredOnARealRun()
{
    // The same option without help or version is stored, where the cases
    // above look for it.
    ScenarioResult result;
    run({QStringLiteral("--lang"), QStringLiteral("de"), QStringLiteral("--simulate"),
         QStringLiteral("hid:2.9m")},
        &result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.exitCode, 0);
    // The whole list is compared, so the settings file must be in the right place and must be the
    // only file written.
    QCOMPARE(result.storedFiles(), QStringList{result.settingsFile()});
    // Opened by path, because this process has its own XDG_CONFIG_HOME and a default QSettings
    // object would not read the child's file.
    const QSettings stored(result.settingsFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("UI/Language")).toString(), QStringLiteral("de"));
}

// Accepted values have the form TRANSPORT:VERSION[:SERIAL]. The rows break it in different ways; a
// trailing colon, as in "hid:2.9m:", is an empty serial number and not an omitted one.
void TestStartup::malformedSimulateValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("unknown transport") << "usb:2.9m";
    QTest::newRow("no version") << "hid";
    QTest::newRow("empty version") << "cdc:";
    QTest::newRow("empty serial") << "hid:2.9m:";
    QTest::newRow("too many parts") << "cdc:3.0e:A1:B2";
    QTest::newRow("empty") << QString();
}

void TestStartup::malformedSimulateValue()
{
    QFETCH(QString, value);
    ScenarioResult result;
    // A valid reader comes first, so one bad value must stop the run even when another reader
    // could be used.
    run({QStringLiteral("--lang"), QStringLiteral("ru"), QStringLiteral("--simulate"),
         QStringLiteral("hid:2.9m"), QStringLiteral("--simulate"), value},
        &result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.events.isEmpty(), result.out.constData());
    // trimmed() removes the final line break; otherwise split() would return an extra empty entry
    // and the count would be 2.
    const QList<QByteArray> lines = result.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains("--simulate"), lines.first().constData());
    // The message has to quote the value exactly as given. For the empty row that means a bare
    // pair of quotation marks.
    QVERIFY2(lines.first().contains('"' + value.toUtf8() + '"'), lines.first().constData());
    QCOMPARE(result.storedFiles(), QStringList());
}

void TestStartup::portReaderSupervision_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::addColumn<QString>("message");
    QTest::newRow("reader unplugged") << true << "The device has been disconnected";
    QTest::newRow("reader silent") << false << "The device is not responding";
}

void TestStartup::portReaderSupervision()
{
    QFETCH(bool, unplug);
    QFETCH(QString, message);

    // The reader is served here, on a pseudo-terminal the child opens by path.
    SimulatedAtReader reader(QStringLiteral("3.0e"), QStringLiteral("C0FFEE"));
    QVERIFY2(reader.isServing(), qPrintable(reader.errorString()));
    // Set before the child starts, so the reader is already silent when the first command arrives.
    if (!unplug)
        reader.faults().silentAfter = 0;
    ScenarioResult result;
    run({QStringLiteral("--port"), reader.portName()}, &result, 0, QStringLiteral("wait"),
        [&](const QByteArray &out) {
            // Waits until the configuration has been read, so the loss hits an established
            // connection and not the start-up. The tab ends the event's name, so a half-written
            // READ doesn't match.
            if (unplug && out.contains("READ\t"))
                reader.unplug();
        });
    if (QTest::currentTestFailed())
        return;
    // Commands are recorded for the silent reader too, so both rows expect the same first two;
    // whatever follows is ignored.
    QCOMPARE(reader.receivedCommands().mid(0, 2),
             (QStringList{QStringLiteral("H"), QStringLiteral("I")}));
    QStringList kinds = result.kinds();
    // READ is left out so that one expected sequence fits both the unplugged and the silent
    // reader.
    kinds.removeAll(QStringLiteral("READ"));
    QCOMPARE(kinds, (QStringList{QStringLiteral("SHOWN"), QStringLiteral("BOX")}));
    QCOMPARE(result.first(QStringLiteral("SHOWN")).fields, QStringList{QStringLiteral("1")});
    QCOMPARE(result.first(QStringLiteral("BOX")).fields, box(message));
    // Losing the reader once the window is up is no start-up failure, so the code is 0 here and
    // not the 1 of connectionFailed().
    QCOMPARE(result.exitCode, 0);
}

void TestStartup::provisioningStation_data()
{
    // "golden.json" in the arguments is a placeholder that the test replaces with the path of a
    // real file. rows also sets how many rows the recorder is told about.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("rows");

    // No reader is chosen first; the readers come later.
    QTest::newRow("--provision FILE")
        << QStringList{"--provision", "golden.json",
                       "--simulate",  "hid:2.9m:A1,plug-ms=200",
                       "--simulate",  "cdc:3.0e:B2,plug-ms=400"}
        << "exit" << QStringList{"STATION", "ROWS"} << QStringList{"A1 ok", "B2 ok"};
    // The window's reader is closed, then the station takes it.
    QTest::newRow("File → Provision Readers…")
        << QStringList{"--simulate", "hid:2.9m:A1"} << "provision"
        << QStringList{"SHOWN", "READ", "FILE", "STATION", "ROWS"} << QStringList{"A1 ok"};
}

// The station window: started by --provision or from the File menu, it puts
// the file on every reader and ends with Exit.
void TestStartup::provisioningStation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, end);
    QFETCH(QStringList, kinds);
    QFETCH(QStringList, rows);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString golden = dir.filePath(QStringLiteral("golden.json"));
    QFile file(golden);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed before the run, so its content is on disk when the child opens it.
    file.write("{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, "
               "\"settings\": {\"led\": false, \"scanIntervalMs\": 500}}");
    file.close();
    // Only the --provision row contains the name. The menu row gets the path through
    // TAVRIX_SCENARIO_FILE instead.
    arguments.replaceInStrings(QStringLiteral("golden.json"), golden);
    // Must be set before run(), which consumes and clears the list. XDG_STATE_HOME directs the
    // reports into dir, where they are checked below.
    scenarioEnvironment = QStringList{QStringLiteral("TAVRIX_SCENARIO_ROWS=%1").arg(rows.size()),
                                      QStringLiteral("TAVRIX_SCENARIO_FILE=") + golden,
                                      QStringLiteral("XDG_STATE_HOME=") + dir.path()};
    ScenarioResult result;
    run(arguments, &result, 0, end);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.kinds(), kinds);
    // The event gives the bare file name, although the child received the full path.
    QCOMPARE(result.first(QStringLiteral("STATION")).fields,
             (QStringList{QStringLiteral("golden.json"), QStringLiteral("paused")}));
    QCOMPARE(result.first(QStringLiteral("ROWS")).fields, rows);
    QCOMPARE(result.exitCode, 0);
    // The report holds a line per reader; its CSV lies beside it.
    const QStringList reports = QDir(dir.filePath(QStringLiteral("tavrixcfg/reports")))
                                    .entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    // One report covers the whole session, even with two readers.
    QCOMPARE(reports.size(), 1);
    // completeBaseName() drops only the last suffix, so further dots in the report's name are kept
    // for the CSV.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("tavrixcfg/reports/")) +
                          QFileInfo(reports.first()).completeBaseName() + QStringLiteral(".csv")));
    QFile report(dir.filePath(QStringLiteral("tavrixcfg/reports/")) + reports.first());
    QVERIFY(report.open(QIODevice::ReadOnly));
    // Every entry ends with a line break, so counting them counts the readers: 2 for the first row
    // and 1 for the second.
    QCOMPARE(report.readAll().count('\n'), rows.size());
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--scenario") == 0) {
        scenarioMode = true;
        // Rebuilds the argument list without "--scenario", so the program sees only its own
        // options: "prog --scenario --port X" becomes "prog --port X" with a count of 3.
        std::vector<char *> arguments{argv[0]};
        arguments.insert(arguments.end(), argv + 2, argv + argc);
        // Taken before the null pointer is added, since argv ends with a null entry that argc does
        // not count.
        int count = int(arguments.size());
        arguments.push_back(nullptr);
        return runApplication(count, arguments.data());
    }
    // The parent needs an application object for the event loop that serves QProcess and the
    // simulated reader.
    QApplication app(argc, argv);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
