// tavrixctl on simulated readers: every command over both transports, the
// write path (only when needed, verified, backed up first), many readers at
// once, waiting for a reader, and the program itself without a display.
#include "core/settingsfile.h"
#include "ctl/ctl.h"
#include "fixtures/forwardinghidaccess.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidreader.h"
#include "sim/simulatedreaderset.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
// Generous for sanitizer builds; a silent reader takes Rig::replyMs.
constexpr int waitMs = 10000;
// The default key of the simulated readers: seen only with --with-keys.
const QString defaultKey = QStringLiteral("FFFFFFFFFFFF");
// Mask of the six permission bits that belong to group and others. A test ANDs it with what a file
// or directory has and expects nothing left: 0600 gives an empty result, while 0640 would leave
// ReadGroup and fail.
constexpr QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;

// Wraps the text of a settings object in the header a settings file needs. The argument is pasted
// in as it stands and never parsed, so a row can also pass values that must be refused, such as
// {"gain": "loud"}.
QByteArray settingsFile(const QByteArray &settings)
{
    return "{\"format\": \"tavrix-reader-settings\", \"formatVersion\": 1, \"settings\": " +
           settings + "}";
}

// The first member of `expected` that `actual` lacks or holds otherwise;
// objects are compared member by member the same way. Empty when all match.
QString mismatch(const QJsonObject &actual, const QJsonObject &expected)
{
    // Walks the expected members only, so members that `actual` has beyond them are ignored. A row
    // can therefore name just the few members it cares about and stays valid when the output gains
    // others.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // A key that is absent gives an undefined value, which equals no JSON value. A missing
        // member is thus reported in the same way as a wrong one.
        const QJsonValue value = actual.value(it.key());
        // Only a pair of objects is compared member by member. Arrays fall through to the plain
        // comparison, so "changed": [] matches nothing but an empty list, and a list of fields
        // must match in full and in order.
        if (it->isObject() && value.isObject()) {
            // The recursion builds the path from the inside out. With {"settings": {"led": true}}
            // expected and led false in the output, the inner call returns "led is [false]" and
            // this level makes it "settings.led is [false]".
            const QString inner = mismatch(value.toObject(), it->toObject());
            if (!inner.isEmpty())
                return it.key() + QLatin1Char('.') + inner;
        } else if (value != *it) {
            // The value is put into an array because a QJsonDocument holds an array or an object
            // and no bare value. That is why the message shows it in brackets, as in "gain is
            // [30]".
            return it.key() + QStringLiteral(" is ") +
                   QString::fromUtf8(
                       QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        }
    }
    return QString();
}

// Simulated readers, in the order added, and tavrixctl run on them in process.
struct Rig {
    // One simulated reader as the tests address it. add() sets exactly one of the two pointers,
    // and the other members test `hid` to learn the transport. The readers are handed out by
    // `set`, and Rig never deletes them.
    struct Reader {
        SimulatedHidReader *hid = nullptr;
        SimulatedAtReader *at = nullptr;
    };

    // Takes specs of the form TRANSPORT:FIRMWARE:SERIAL, with options after a comma. It stops at
    // the first one that cannot be parsed or added, leaves the reason in `error` and keeps the
    // readers added before it. Some tests call it from a timer while run() is under way, which is
    // how a reader is plugged in late.
    bool add(const QStringList &specs)
    {
        for (const QString &text : specs) {
            SimReaderSpec spec;
            if (!SimulatedReaderSet::parseSpec(text, &spec, &error) || !set.addReader(spec, &error))
                return false;
            // The set keeps one list per transport, so the reader just added is the last of its
            // own list. Recording it here gives an index in order of adding: after a hid, a cdc
            // and a hid spec, index 1 is the CDC-AT reader and index 2 the second HID one.
            if (spec.transport == ReaderTransport::Hid)
                readers.append({set.hidReaders().constLast(), nullptr});
            else
                readers.append({nullptr, set.atReaders().constLast()});
        }
        return true;
    }
    // The state behind reader `i`, the same type for both transports. Tests set what the reader
    // holds through it before a run and check what it saved after one. `i` counts in order of
    // adding, which can differ from the order of the listing.
    FirmwareModel &model(int i)
    {
        return readers[i].hid ? readers[i].hid->model() : readers[i].at->model();
    }
    // Gives reader `i` a misbehaviour in the same form a spec uses, such as silent-after=0. The
    // transport is passed along because a form may name a command, and HID commands are numbers
    // (forget-on=0x32) while AT commands are text (forget-on=+T). On false the reason is in
    // `error`.
    bool applyFault(int i, const QString &form)
    {
        if (readers[i].hid)
            return readers[i].hid->faults().apply(form, ReaderTransport::Hid, &error);
        return readers[i].at->faults().apply(form, ReaderTransport::CdcAt, &error);
    }
    // Save (HID 0x3F, AT "+P") is where every Write ends.
    bool saveReached(int i) const
    {
        // The two transports record what they received in different terms, so the Save is looked
        // up by number for HID and by its text for CDC-AT. This tells that the Save arrived, not
        // that the reader accepted it: a reader that answers it with an error counts too.
        if (readers[i].hid)
            return readers[i].hid->receivedCommands().contains(0x3F);
        return readers[i].at->receivedCommands().contains(QStringLiteral("+P"));
    }
    // True when a Save reached at least one reader added through add(). With no reader it is
    // false, so commands() can ask it for rows that have none.
    bool anySaveReached() const
    {
        for (int i = 0; i < readers.size(); ++i) {
            if (saveReached(i))
                return true;
        }
        return false;
    }

    // Runs one command line in this process and returns its exit code. What it wrote stays in
    // `out` and `err` until the next call, which clears both, so a test that needs the text of an
    // earlier run copies it first. The simulated readers keep their state from one run to the
    // next.
    int run(const QStringList &arguments)
    {
        out.clear();
        err.clear();
        // Both streams write into the strings of the rig. They are destroyed as run() returns,
        // which flushes what they still hold, so the caller finds the whole text in `out` and
        // `err`.
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        CtlSystem system;
        // A test may put its own HID access or port list in place of the simulated set's. The
        // discovery stays the set's in either case, so a reader that exists only in a replaced
        // access has no place told by it.
        system.hidAccess = hidAccess ? hidAccess : set.hidAccess();
        system.portProvider = portProvider ? portProvider : set.serialPortProvider();
        system.discovery = set.discovery();
        system.progress = progress;
        system.interruption = interruption;
        // One value serves both transports, so a test that must stretch the reply time, as
        // deadline() does, changes a single member.
        system.hidReplyMs = replyMs;
        system.atReplyMs = replyMs;
        return runCtl(arguments, outStream, errStream, system);
    }
    // Parses the whole standard output as one document. It gives an empty object when that fails,
    // which is why the tests of watch, whose output is one object per line, split the lines and
    // parse each by itself.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
    // The readers of the document, or an empty array when there are none or the output is no JSON.
    // A caller checks the size before it takes first().
    QJsonArray jsonReaders() const { return json().value(QLatin1String("readers")).toArray(); }

    // Declared before `readers`, so it is destroyed after it: the raw pointers kept there never
    // outlive the set they came from.
    SimulatedReaderSet set;
    QList<Reader> readers;
    QString out;
    QString err;
    QString error;
    // Whether progress lines are wanted, which the program itself leaves out when standard error
    // is no terminal. waitForReader() turns it on because it looks for the line that tells of the
    // waiting.
    bool progress = false;
    // How long a reader may take to answer, over either transport: a silent
    // reader is given up on after it, and one that answers is never given up
    // on because a busy machine (sanitizers, a build beside) held the test's
    // thread up for longer than the reader's own reply time.
    int replyMs = 3000;
    // Instead of the set's HID readers and ports.
    HidAccess *hidAccess = nullptr;
    // Null means the ports of the simulated set. A provider given here must live until run()
    // returns, since only its address is passed on.
    SerialPortProvider *portProvider = nullptr;
    // Where a test sends stop requests from: it emits requested() with a signal number, from
    // inside the run. Null in the tests that never interrupt.
    CtlInterruption *interruption = nullptr;
};

// Simulated HID readers whose every output report is shown to the test first.
struct WatchedHidAccess : ForwardingHidAccess {
    // Called with a copy of each report before the simulated reader gets it, so the test sees the
    // world as it was before the command took effect. It may be left empty.
    std::function<void(const QByteArray &report)> onWrite;
    int write(HidHandle *handle, const unsigned char *data, size_t length) override
    {
        // The bytes are copied, as `data` belongs to the caller and is only lent for this call.
        // The handler may keep its report.
        if (onWrite)
            onWrite(QByteArray(reinterpret_cast<const char *>(data), int(length)));
        // The report goes on unchanged and the simulated access's result is returned, so the
        // program cannot tell that it is being watched.
        return sim.write(handle, data, length);
    }
};
} // namespace

// Qt Test runs the private slots in the order declared, each once per row of the slot of the same
// name with _data. Most tests run the command in process through Rig, where the simulated readers
// can be inspected afterwards. Those about signals, standard streams, tracing or the environment
// start the built program with QProcess and give it its readers with --simulate.
class TestCtl : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before the first test. The state directory must be in
    // the environment by then, because the runs in this process and the programs started later
    // both find it there.
    void initTestCase();
    void commands_data();
    void commands();
    void verbHelp_data();
    void verbHelp();
    void apply_data();
    void apply();
    void allReadersAtOnce();
    void keepsTheNewestBackups_data();
    void keepsTheNewestBackups();
    void backupFirstAndRestore_data();
    void backupFirstAndRestore();
    void waitForReader_data();
    void waitForReader();
    void programWithoutDisplay();
    void terminalSafeOutput_data();
    void terminalSafeOutput();
    void exportRefusesWhatNoFileHolds();
    void fileTargetsCheckedFirst_data();
    void fileTargetsCheckedFirst();
    void specialFiles_data();
    void specialFiles();
    void standardOutputFails_data();
    void standardOutputFails();
    void applyFromStandardInput();
    void keysFromFile_data();
    void keysFromFile();
    void keysFromStandardInput();
    void verboseTrace_data();
    void verboseTrace();
    void writeCutShort_data();
    void writeCutShort();
    void deadline_data();
    void deadline();
    void sharedSerialNumbers_data();
    void sharedSerialNumbers();
    void restoreByPlace();
    void portNamesReaderBySerial();
    void portInUse();
    void interruptedApply();
    void interruptedTwice_data();
    void interruptedTwice();
    void interruptedProgram_data();
    void interruptedProgram();
    void watch_data();
    void watch();
    void watchInterrupted_data();
    void watchInterrupted();
    void watchTwentyPluggedIn_data();
    void watchTwentyPluggedIn();

private:
    // Holds what the program keeps between runs, the backups above all. It is shared by all tests,
    // so backups of earlier ones are still there; a test that counts them removes the old ones
    // first or compares with the number before.
    QTemporaryDir state;
    // Settings files, reports, keys files and the FIFO of the tests. Names are either built from
    // the data tag or fixed and written anew for each row, so no row reads what another left.
    QTemporaryDir files;
};

void TestCtl::initTestCase()
{
    QVERIFY(state.isValid());
    QVERIFY(files.isValid());
    // Backups go here, never to the home directory.
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
}

// Each row is one command line with all that is checked of it. Exit codes follow one scheme: 0
// done, 1 a reader failed, 2 the command line or a file it names cannot be used, 3 no reader could
// be used, 4 a difference found by diff --exit-code.
void TestCtl::commands_data()
{
    QTest::addColumn<QStringList>("readers");
    // "FILE": a file holding `file`; "PORT": the first CDC-AT reader's port;
    // "DIR": a directory; "MISSING": a file in a directory that is not there.
    QTest::addColumn<QStringList>("args");
    // When empty, no file is created, yet "FILE" still becomes a valid path. The export rows use
    // this: there the program creates the file.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("code");
    // Patterns, each matching a whole line of standard output.
    QTest::addColumn<QStringList>("lines");
    // Text that standard error must contain. An empty string is contained in every text, so ""
    // means that the row says nothing about standard error, not that it has to be empty.
    QTest::addColumn<QString>("message");
    // With --json: members the first reader's object must have.
    QTest::addColumn<QByteArray>("json");

    // Sets of readers shared by the rows. The order matters for `both`: places are numbered as
    // readers are added, so A1B2C3 sits at sim-1.1 and C0FFEE at sim-1.2, and with --json the HID
    // reader is the first object, the one compared.
    const QStringList hid = {"hid:2.9m:A1B2C3"};
    const QStringList cdc = {"cdc:3.0e:C0FFEE"};
    const QStringList both = hid + cdc;
    const QByteArray none;

    QTest::newRow("list both transports")
        << both << QStringList{"list"} << none << 0
        << QStringList{"A1B2C3\\s+hid\\s+sim-hid-1\\s+sim-1\\.1",
                       "C0FFEE\\s+cdc-at\\s+/dev/\\S+\\s+sim-1\\.2"}
        << "" << none;
    QTest::newRow("list as JSON") << both << QStringList{"list", "--json"} << none << 0
                                  << QStringList() << ""
                                  << QByteArray(R"({"serial": "A1B2C3", "transport": "hid",
                                                   "path": "sim-hid-1"})");
    // A key is hidden unless asked for, and the hint on standard error names the option.
    // commands() also checks that the default key appears nowhere in the output of a row without
    // --with-keys.
    QTest::newRow("show hid") << hid << QStringList{"show"} << none << 0
                              << QStringList{"firmware\\s+2\\.9m", "gain\\s+30",
                                             "scanMode\\s+automatic", "classicKey\\s+\\(hidden\\)"}
                              << "--with-keys shows them" << none;
    QTest::newRow("show cdc as JSON")
        << cdc << QStringList{"show", "--json"} << none << 0 << QStringList() << ""
        << QByteArray(R"({"serial": "C0FFEE", "transport": "cdc-at", "firmware": "3.0e",
                         "result": "ok", "changed": [],
                         "settings": {"led": true, "scanIntervalMs": 250, "interface": "hid"}})");
    QTest::newRow("show the reader on --port")
        << both << QStringList{"show", "--port", "PORT"} << none << 0
        << QStringList{"serial\\s+C0FFEE", "firmware\\s+3\\.0e"} << "" << none;
    QTest::newRow("show the reader of --serial")
        << both << QStringList{"show", "--serial", "C0FFEE", "--json"} << none << 0 << QStringList()
        << "" << QByteArray(R"({"serial": "C0FFEE", "result": "ok"})");
    // With two readers and no choice the command is refused before a reader is used, hence 2 and
    // not 1, and the message names both ways to choose.
    QTest::newRow("show with several readers and no choice")
        << both << QStringList{"show"} << none << 2 << QStringList()
        << "Choose one with --serial SERIAL, or all of them with --all." << none;
    QTest::newRow("show an unknown serial number")
        << hid << QStringList{"show", "--serial", "NOPE"} << none << 3 << QStringList()
        << "No reader with the serial number NOPE is attached." << none;
    QTest::newRow("show without a reader")
        << QStringList() << QStringList{"show", "--json"} << none << 3 << QStringList()
        << "No reader is attached." << none;
    // /dev/null exists but is no serial port. The reader object still comes, with its result
    // "failed", although the exit code is 3: what was tried on the command line is accounted for.
    QTest::newRow("show on a port that is no reader")
        << QStringList() << QStringList{"show", "--port", "/dev/null", "--json"} << none << 3
        << QStringList() << "/dev/null: The reader cannot be opened."
        << QByteArray(R"({"result": "failed", "transport": "cdc-at"})");
    QTest::newRow("get with keys hid")
        << hid << QStringList{"get", "gain", "classicKey", "--with-keys"} << none << 0
        << QStringList{"gain=30", "classicKey=" + defaultKey} << "" << none;
    QTest::newRow("get cdc as JSON")
        << cdc << QStringList{"get", "interface", "led", "--json"} << none << 0 << QStringList()
        << "" << QByteArray(R"({"result": "ok", "settings": {"led": true, "interface": "hid"}})");
    // The name is a valid field, which this reader lacks, so the command starts and the reader
    // fails with 1. The next row gives a name that is no field at all, and that is a mistake in
    // the command line with 2.
    QTest::newRow("get a field the reader lacks")
        << cdc << QStringList{"get", "gain", "--json"} << none << 1 << QStringList()
        << "C0FFEE: The reader does not report gain."
        << QByteArray(R"({"result": "failed", "error": "The reader does not report gain."})");
    QTest::newRow("get an unknown field") << hid << QStringList{"get", "volume"} << none << 2
                                          << QStringList() << "\"volume\" is no field" << none;
    // The changed fields are listed in an order of their own and not in that of the command line:
    // gain is given first, yet the line reads "buzzer, gain". A pattern or an expected list has to
    // follow the listing.
    QTest::newRow("set hid") << hid << QStringList{"set", "gain=40", "buzzer=false", "--no-backup"}
                             << none << 0 << QStringList{"A1B2C3\\s+ok\\s+buzzer, gain"} << ""
                             << none;
    QTest::newRow("set cdc as JSON")
        << cdc << QStringList{"set", "scanIntervalMs=500", "interface=cdc", "--no-backup", "--json"}
        << none << 0 << QStringList() << ""
        << QByteArray(R"({"result": "ok", "changed": ["scanIntervalMs", "interface"]})");
    QTest::newRow("set the values the reader has")
        << hid << QStringList{"set", "gain=30", "scanMode=automatic"} << none << 0
        << QStringList{"A1B2C3\\s+unchanged"} << "" << none;
    // The value is checked against the range of the field before any reader is touched: 99 is
    // above 48, so the exit code is 2 and commands() verifies that no Save arrived.
    QTest::newRow("set a value out of range")
        << hid << QStringList{"set", "gain=99"} << none << 2 << QStringList()
        << "The field \"settings.gain\" must be an integer from 18 to 48." << none;
    QTest::newRow("set without a value") << hid << QStringList{"set", "gain"} << none << 2
                                         << QStringList() << "\"gain\" is not FIELD=VALUE." << none;
    QTest::newRow("export hid to standard output")
        << hid << QStringList{"export", "-"} << none << 0
        << QStringList{"\\s+\"serial\": \"A1B2C3\",", "\\s+\"gain\": 30,"} << "" << none;
    // `file` is empty, so the program creates FILE itself. The object on standard output still
    // carries the settings that went into it.
    QTest::newRow("export cdc to a file as JSON")
        << cdc << QStringList{"export", "FILE", "--json"} << none << 0 << QStringList() << ""
        << QByteArray(R"({"result": "ok", "settings": {"scanIntervalMs": 250}})");
    // Read, then the file cannot be saved: the reader fails with the reason.
    QTest::newRow("export into a directory")
        << hid << QStringList{"export", "DIR", "--json"} << none << 2 << QStringList()
        << "Cannot save \"" << QByteArray();
    QTest::newRow("export into a missing directory")
        << hid << QStringList{"export", "MISSING"} << none << 2 << QStringList()
        << "/missing\" does not exist." << none;
    // A difference is a result and no failure: the exit code stays 0 although gain would go from
    // 30 to 44. Only --exit-code, in rows further down, turns the same difference into 4.
    QTest::newRow("diff hid") << hid << QStringList{"diff", "FILE"}
                              << settingsFile(R"({"gain": 44, "led": true})") << 0
                              << QStringList{"gain: 30 -> 44"} << "" << none;
    // The reader already has 250 for scanIntervalMs, so only led differs. "changed" and
    // "differences" are arrays and compared whole, so a second entry for the interval would fail
    // the row.
    QTest::newRow("diff cdc as JSON")
        << cdc << QStringList{"diff", "FILE", "--json"}
        << settingsFile(R"({"led": false, "scanIntervalMs": 250})") << 0 << QStringList() << ""
        << QByteArray(R"({"result": "differs", "changed": ["led"], "settings": {"led": false},
                         "differences": [{"field": "led", "from": true, "to": false}]})");
    QTest::newRow("diff without differences")
        << cdc << QStringList{"diff", "FILE"} << settingsFile(R"({"led": true})") << 0
        << QStringList() << "C0FFEE: the reader already has these settings" << none;
    // The result "ok" tells that the command was sent. For an upgrade with exit code 0, commands()
    // then looks into the model to see that the reader went into upgrade mode.
    QTest::newRow("upgrade hid") << hid << QStringList{"upgrade", "--yes"} << none << 0
                                 << QStringList{"A1B2C3\\s+ok"} << "" << none;
    QTest::newRow("upgrade cdc as JSON")
        << cdc << QStringList{"upgrade", "--yes", "--json"} << none << 0 << QStringList() << ""
        << QByteArray(R"({"result": "ok", "firmware": "3.0e"})");
    QTest::newRow("upgrade without --yes") << hid << QStringList{"upgrade"} << none << 2
                                           << QStringList() << "confirm with --yes" << none;
    QTest::newRow("no command") << hid << QStringList() << none << 2 << QStringList()
                                << "A command is needed" << none;
    // --count 1 ends the run after the first reader; without it or --wait, watch would go on
    // waiting. No --no-backup is given, so the message about the saved backup is expected too.
    QTest::newRow("watch set") << hid << QStringList{"watch", "set", "led=false", "--count", "1"}
                               << none << 0 << QStringList{"A1B2C3  ok  led"}
                               << "A1B2C3: backup saved to" << none;
    QTest::newRow("watch of another command")
        << hid << QStringList{"watch", "show"} << none << 2 << QStringList()
        << "Usage: tavrixctl watch apply FILE | watch set FIELD=VALUE... | watch diff FILE" << none;
    QTest::newRow("watch chooses no reader")
        << hid << QStringList{"watch", "set", "led=false", "--serial", "A1B2C3"} << none << 2
        << QStringList() << "it goes with neither --all, --serial nor --port." << none;
    QTest::newRow("--count without watch")
        << hid << QStringList{"set", "led=false", "--count", "1"} << none << 2 << QStringList()
        << "--count goes with watch only." << none;
    QTest::newRow("watch --count 0")
        << hid << QStringList{"watch", "set", "led=false", "--count", "0"} << none << 2
        << QStringList() << "--count takes a number of readers above 0" << none;
    QTest::newRow("help of watch")
        << QStringList() << QStringList{"help", "watch"} << none << 0
        << QStringList{"Usage: tavrixctl watch apply FILE \\| watch set FIELD=VALUE\\.\\.\\. .*"}
        << "" << none;
    // The patterns are whole lines of the help, leading spaces included, so the exit codes are
    // fixed as text that scripts and readers can rely on.
    QTest::newRow("help") << QStringList() << QStringList{"--help"} << none << 0
                          << QStringList{"Exit status:", "  0  done, including nothing to change",
                                         "  3  no reader was used: none matched, or it could not "
                                         "be opened",
                                         "  4  diff --exit-code: a reader's settings differ"}
                          << "" << none;
    QTest::newRow("help of one command")
        << QStringList() << QStringList{"help", "diff"} << none << 0
        << QStringList{"Usage: tavrixctl \\[CHOICE\\] diff FILE .*"} << "" << none;
    QTest::newRow("help after a command")
        << QStringList() << QStringList{"apply", "--help"} << none << 0
        << QStringList{"Usage: tavrixctl \\[CHOICE\\] apply FILE .*"} << "" << none;
    QTest::newRow("help of no command") << QStringList() << QStringList{"help", "frobnicate"}
                                        << none << 2 << QStringList() << "is no command" << none;
    // A command line that cannot be parsed still honours --json. The row leaves `json` empty with
    // code 2, which makes commands() expect a document without readers but with an error text.
    QTest::newRow("bad option as JSON") << hid << QStringList{"show", "--json", "--bogus"} << none
                                        << 2 << QStringList() << "Unknown option 'bogus'." << none;
    // Control characters never reach a reader.
    QTest::newRow("set an escape in the format line")
        << hid << QStringList{"set", "formatLine=a\x1b[2J"} << none << 2 << QStringList()
        << "without control characters" << none;
    QTest::newRow("set a C1 character in the format line")
        << cdc << QStringList{"set", "formatLine=a\u009b"} << none << 2 << QStringList()
        << "without control characters" << none;
    // The NUL is appended as a QChar because a string literal converted to QString ends at its
    // first NUL: written inside the literal it would be lost and the row would test a plain "a".
    QTest::newRow("set NUL in the format line")
        << cdc << QStringList{"set", QStringLiteral("formatLine=a") + QChar(0)} << none << 2
        << QStringList() << "without control characters" << none;
    // Latin-1 both ways over CDC-AT: the read-back compares what was sent.
    QTest::newRow("set a Latin-1 format line cdc")
        << cdc << QStringList{"set", "formatLine=caf\u00e9 \u00ff", "--no-backup", "--json"} << none
        << 0 << QStringList() << ""
        << QByteArray(R"({"result": "ok", "written": true, "changed": ["formatLine"]})");
    // A reader that cannot be opened beside one that was written: exit 1.
    QTest::newRow("set with a port that is no reader")
        << hid << QStringList{"set",    "gain=40",   "--serial",    "A1B2C3",
                              "--port", "/dev/null", "--no-backup", "--json"}
        << none << 1 << QStringList() << "/dev/null is not a serial port"
        << QByteArray(R"({"serial": "A1B2C3", "result": "ok", "written": true,
                         "changed": ["gain"]})");
    // The reader has no gain, and --skip-unsupported drops it, which leaves nothing to write. That
    // is "unchanged" with exit code 0, and the skipped field is named with its reason instead of
    // vanishing silently.
    QTest::newRow("set whose every field is skipped")
        << cdc << QStringList{"set", "gain=40", "--skip-unsupported", "--json"} << none << 0
        << QStringList() << ""
        << QByteArray(R"({"result": "unchanged", "written": false, "changed": [],
                         "skipped": [{"field": "gain", "reason": "the reader does not have it"}]})");
    // 2.10m stands for a version the program does not know. A command that writes refuses it with
    // "firmwareKnown" false, and commands() checks through "written": false that no Save reached
    // the reader.
    QTest::newRow("set on unknown firmware")
        << QStringList{"hid:2.10m:A1B2C3"} << QStringList{"set", "led=false", "--json"} << none << 1
        << QStringList() << "A1B2C3: unknown firmware version 2.10m; not written"
        << QByteArray(R"({"result": "failed", "written": false, "firmwareKnown": false,
                         "error": "unknown firmware version 2.10m; not written"})");
    QTest::newRow("show on unknown firmware")
        << QStringList{"cdc:banana:C0FFEE"} << QStringList{"show"} << none << 0
        << QStringList{"serial\\s+C0FFEE"}
        << "C0FFEE: unknown firmware version (none reported); its fields are taken as the "
           "default version's"
        << none;
    // Unknown firmware: one rule for every command. What reads warns; what
    // writes refuses before any field is looked at.
    const QStringList unknown = {"hid:2.10m:A1B2C3"};
    // The same sentence serves the rows that only read and the one that forces a write. The text
    // in the JSON "warnings" has no serial number in front, since the object it stands in already
    // names the reader.
    const QString unknownWarning = "A1B2C3: unknown firmware version 2.10m; its fields are "
                                   "taken as the default version's";
    QTest::newRow("show as JSON on unknown firmware")
        << unknown << QStringList{"show", "--json"} << none << 0 << QStringList() << unknownWarning
        << QByteArray(R"({"result": "ok", "firmware": "2.10m", "firmwareKnown": false,
                         "warnings": ["unknown firmware version 2.10m; )"
                      R"(its fields are taken as the default version's"]})");
    QTest::newRow("get on unknown firmware") << unknown << QStringList{"get", "gain"} << none << 0
                                             << QStringList{"gain=30"} << unknownWarning << none;
    QTest::newRow("export on unknown firmware")
        << unknown << QStringList{"export", "-"} << none << 0
        << QStringList{"\\s+\"firmware\": \"2.10m\","} << unknownWarning << none;
    QTest::newRow("diff on unknown firmware")
        << unknown << QStringList{"diff", "FILE"} << settingsFile(R"({"gain": 44})") << 0
        << QStringList{"gain: 30 -> 44"} << unknownWarning << none;
    QTest::newRow("apply on unknown firmware before any field")
        << unknown << QStringList{"apply", "FILE", "--json"}
        << settingsFile(R"({"formatLine": "%U"})") << 1 << QStringList()
        << "A1B2C3: unknown firmware version 2.10m; not written"
        << QByteArray(R"({"result": "failed", "firmwareKnown": false,
                         "error": "unknown firmware version 2.10m; not written"})");
    // The reader has gain 30 already, so on known firmware this would end as "unchanged" with 0.
    // Here it is refused with 1, because the current values cannot be relied on when the version
    // is unknown.
    QTest::newRow("set the values unknown firmware has")
        << unknown << QStringList{"set", "gain=30", "--json"} << none << 1 << QStringList()
        << "A1B2C3: unknown firmware version 2.10m; not written"
        << QByteArray(R"({"result": "failed", "changed": [],
                         "error": "unknown firmware version 2.10m; not written"})");
    // --force-unknown-firmware lifts only the refusal for the version. The run gets one step
    // further than without it and then fails on formatLine, which the default version's field list
    // lacks, so still nothing is written.
    QTest::newRow("apply on unknown firmware forced")
        << unknown << QStringList{"apply", "FILE", "--json", "--force-unknown-firmware"}
        << settingsFile(R"({"formatLine": "%U"})") << 1 << QStringList() << unknownWarning
        << QByteArray(R"({"result": "failed", "firmwareKnown": false,
                         "error": "The reader does not have formatLine; nothing was written. )"
                      R"(--skip-unsupported applies the other fields."})");
    QTest::newRow("show on known firmware")
        << hid << QStringList{"show", "--json"} << none << 0 << QStringList() << ""
        << QByteArray(R"({"firmware": "2.9m", "firmwareKnown": true})");
    // 4 is kept for a difference, so a script can tell it from a reader that failed (1) or a wrong
    // command line (2). The row after this one gives the value the reader has and gets 0.
    QTest::newRow("diff with --exit-code")
        << hid << QStringList{"diff", "FILE", "--exit-code"} << settingsFile(R"({"gain": 44})") << 4
        << QStringList{"gain: 30 -> 44"} << "" << none;
    QTest::newRow("diff with --exit-code and no difference")
        << hid << QStringList{"diff", "FILE", "--exit-code", "--json"}
        << settingsFile(R"({"gain": 30})") << 0 << QStringList() << ""
        << QByteArray(R"({"result": "unchanged", "changed": []})");
    // show normally adds the hint about hidden keys on standard error. With --quiet commands()
    // wants that stream entirely empty, while standard output stays complete.
    QTest::newRow("show --quiet") << hid << QStringList{"show", "--quiet"} << none << 0
                                  << QStringList{"gain\\s+30"} << "" << none;
    // The file names another reader as its source. That is worth a warning, in the text and in the
    // JSON, but no reason to refuse: carrying settings from one reader to the next is a normal
    // use, so the result is "ok".
    QTest::newRow("apply a file from another reader")
        << hid << QStringList{"apply", "FILE", "--no-backup", "--json"}
        << QByteArray(R"({"format": "tavrix-reader-settings", "formatVersion": 1,
                         "reader": {"serial": "OTHER1"}, "settings": {"gain": 44}})")
        << 0 << QStringList() << "A1B2C3: the file was saved from the reader OTHER1"
        << QByteArray(
               R"({"result": "ok", "warnings": ["the file was saved from the reader OTHER1"]})");
    // --port takes the path of a HID reader as well as a serial port, so both kinds can be chosen
    // by what the list prints in its third column.
    QTest::newRow("show the reader on its HID path")
        << both << QStringList{"show", "--port", "sim-hid-1", "--json"} << none << 0
        << QStringList() << "" << QByteArray(R"({"serial": "A1B2C3", "transport": "hid"})");
    // One reader over both transports: listed and taken once, over HID.
    QTest::newRow("list a reader over both transports")
        << QStringList{"hid:2.9m:A1B2C3", "cdc:2.9m:A1B2C3"} << QStringList{"list"} << none << 0
        << QStringList{"A1B2C3\\s+hid\\s+sim-hid-1\\s+sim-1\\.1\\s+also over cdc-at at /dev/\\S+"}
        << "" << none;
    QTest::newRow("show a reader over both transports")
        << QStringList{"hid:2.9m:A1B2C3", "cdc:2.9m:A1B2C3"} << QStringList{"show", "--json"}
        << none << 0 << QStringList() << "also attached over cdc-at"
        << QByteArray(R"({"serial": "A1B2C3", "transport": "hid", "alsoOver": "cdc-at"})");
    // The second pattern spans two lines: "(SAME01.*\n){1}SAME01.*" matches only when a line with
    // this serial number directly follows another one. This shows that both readers are listed and
    // not merged into one.
    QTest::newRow("list readers sharing a serial number")
        << QStringList{"cdc:3.0e:SAME01", "cdc:3.0e:SAME01"} << QStringList{"list"} << none << 0
        << QStringList{"SAME01\\s+cdc-at\\s+/dev/\\S+\\s+sim-1\\.1", "(SAME01.*\\n){1}SAME01.*"}
        << "" << none;
    QTest::newRow("serial number of several readers")
        << QStringList{"cdc:3.0e:SAME01", "cdc:3.0e:SAME01"}
        << QStringList{"show", "--serial", "SAME01"} << none << 2 << QStringList()
        << "2 readers have the serial number SAME01" << none;
    // Each reader is chosen and opened by its own serial number, whatever it
    // looks like.
    QTest::newRow("serial number that looks like another reader's name")
        << QStringList{"hid:2.9m:X (HID @ sim-hid-2)", "hid:3.0e:X"}
        << QStringList{"show", "--serial", "X (HID @ sim-hid-2)", "--json"} << none << 0
        << QStringList() << ""
        << QByteArray(R"json({"serial": "X (HID @ sim-hid-2)", "firmware": "2.9m"})json");
    QTest::newRow("the reader that serial number looks like")
        << QStringList{"hid:2.9m:X (HID @ sim-hid-2)", "hid:3.0e:X"}
        << QStringList{"show", "--serial", "X", "--json"} << none << 0 << QStringList() << ""
        << QByteArray(R"({"serial": "X", "transport": "hid", "firmware": "3.0e"})");
    // --all gives the same shape for one reader as for several.
    QTest::newRow("get --all of one reader")
        << hid << QStringList{"get", "led", "gain", "--all"} << none << 0
        << QStringList{"A1B2C3  led=true", "A1B2C3  gain=30"} << "" << none;
    QTest::newRow("get --all of two readers")
        << both << QStringList{"get", "led", "--all"} << none << 0
        << QStringList{"A1B2C3  led=true", "C0FFEE  led=true"} << "" << none;
    // A day is 24 * 60 * 60 = 86400 seconds, the largest value taken. The row below goes half a
    // second beyond it and is refused, so the two fix the limit from both sides.
    QTest::newRow("--timeout of a day") << hid << QStringList{"show", "--timeout", "86400"} << none
                                        << 0 << QStringList{"serial\\s+A1B2C3"} << "" << none;
    QTest::newRow("--timeout above a day")
        << hid << QStringList{"show", "--timeout", "86400.5", "--json"} << none << 2
        << QStringList() << "--timeout takes at most 86400 seconds (a day), not \"86400.5\"."
        << none;
    QTest::newRow("list filtered by --serial")
        << both << QStringList{"list", "--serial", "C0FFEE", "--json"} << none << 0 << QStringList()
        << "" << QByteArray(R"({"serial": "C0FFEE", "transport": "cdc-at"})");

    // Two readers with one serial number, told apart by their places.
    const QStringList shared = {"hid:2.9m:D1", "hid:2.9m:D1"};
    // Which of them answered shows in its firmware version.
    const QStringList sharedTwoVersions = {"hid:2.9m:D1", "hid:3.0e:D1"};
    // Serial numbers need not be unique. The place, the position on the bus, is what tells two
    // such readers apart, and it is what --path takes.
    QTest::newRow("list the places of readers sharing a serial number")
        << shared << QStringList{"list"} << none << 0
        << QStringList{"D1\\s+hid\\s+sim-hid-1\\s+sim-1\\.1", "D1\\s+hid\\s+sim-hid-2\\s+sim-1\\.2"}
        << "" << none;
    QTest::newRow("list places as JSON")
        << shared << QStringList{"list", "--json"} << none << 0 << QStringList() << ""
        << QByteArray(R"({"serial": "D1", "path": "sim-hid-1", "place": "sim-1.1"})");
    QTest::newRow("list filtered by --path")
        << shared << QStringList{"list", "--path", "sim-1.2", "--json"} << none << 0
        << QStringList() << "" << QByteArray(R"({"path": "sim-hid-2", "place": "sim-1.2"})");
    // The two readers differ in firmware, so "3.0e" proves that the second one answered. Had it
    // been opened by its serial number, the first could have answered with 2.9m.
    QTest::newRow("show the reader of --path")
        << sharedTwoVersions << QStringList{"show", "--path", "sim-1.2", "--json"} << none << 0
        << QStringList() << "D1 @ sim-1.2: another reader has the serial number D1"
        << QByteArray(R"({"serial": "D1", "place": "sim-1.2", "sharedSerial": true,
                         "firmware": "3.0e",
                         "warnings": ["another reader has the serial number D1"]})");
    // The reader on the path or in the place given to --port is that one,
    // opened by its path: the other answers to the serial number as well.
    QTest::newRow("show the reader sharing a serial number on --port")
        << sharedTwoVersions << QStringList{"show", "--port", "sim-hid-2", "--json"} << none << 0
        << QStringList() << ""
        << QByteArray(R"({"place": "sim-1.2", "sharedSerial": true, "firmware": "3.0e"})");
    QTest::newRow("show the reader in the place given to --port")
        << sharedTwoVersions << QStringList{"show", "--port", "sim-1.2", "--json"} << none << 0
        << QStringList() << ""
        << QByteArray(R"({"place": "sim-1.2", "sharedSerial": true, "firmware": "3.0e"})");
    QTest::newRow("show the place") << hid << QStringList{"show"} << none << 0
                                    << QStringList{"place\\s+sim-1\\.1"} << "" << none;
    // In the text output a shared serial number is extended by the place, as in "D1 @ sim-1.1".
    // Without that the two result lines could not be told apart.
    QTest::newRow("set on readers sharing a serial number")
        << shared << QStringList{"set", "led=false", "--all", "--no-backup"} << none << 0
        << QStringList{"D1 @ sim-1\\.1\\s+ok\\s+led", "D1 @ sim-1\\.2\\s+ok\\s+led"} << "" << none;
    // The message lists each candidate with its path and place, so the user can copy the PLACE for
    // --path without running list first. The expected text is the full one, line breaks included.
    QTest::newRow("serial number of several HID readers")
        << shared << QStringList{"show", "--serial", "D1"} << none << 2 << QStringList()
        << "2 readers have the serial number D1:\n  D1 (hid @ sim-hid-1) at sim-1.1\n"
           "  D1 (hid @ sim-hid-2) at sim-1.2\nChoose one with --path PLACE."
        << none;
    QTest::newRow("show at a place without a reader")
        << hid << QStringList{"show", "--path", "sim-9.9", "--json"} << none << 3 << QStringList()
        << "No reader at sim-9.9 is attached." << none;
    QTest::newRow("--path with --all")
        << shared << QStringList{"set", "led=false", "--all", "--path", "sim-1.1"} << none << 2
        << QStringList() << "--all chooses every reader; it does not go with --path." << none;
    QTest::newRow("watch with --path")
        << shared << QStringList{"watch", "set", "led=false", "--path", "sim-1.1"} << none << 2
        << QStringList() << "it does not go with --path." << none;
}

// Runs one row and applies the checks the row asks for, then some that follow from the arguments
// alone: valid JSON with --json, no key without --with-keys, silence with --quiet, and no Save
// from a command that must not write.
void TestCtl::commands()
{
    QFETCH(QStringList, readers);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    QFETCH(QByteArray, json);

    Rig rig;
    QVERIFY2(rig.add(readers), qPrintable(rig.error));
    // The file is named after the row, so each row has its own and an export cannot find the file
    // of another row.
    const QString path = files.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".json");
    // The QFile lives only inside this block. Its end closes the file and writes out what is
    // buffered, which has to happen before the command reads it.
    if (!file.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    // A placeholder is replaced only when it is the whole argument. This comes after the readers
    // were added, since the port name of a simulated reader is not known before.
    for (QString &arg : args) {
        if (arg == QLatin1String("FILE"))
            arg = path;
        else if (arg == QLatin1String("PORT"))
            arg = rig.set.atReaders().constFirst()->portName();
        else if (arg == QLatin1String("DIR"))
            arg = files.path();
        else if (arg == QLatin1String("MISSING"))
            arg = files.filePath(QStringLiteral("missing/settings.json"));
    }

    QCOMPARE(rig.run(args), code);
    for (const QString &line : qAsConst(lines)) {
        // Anchored at both ends with the multiline option, so a pattern has to fill a line:
        // "gain=3" does not match the line "gain=30". What the row does not list is not checked.
        const QRegularExpression pattern(QLatin1Char('^') + line + QLatin1Char('$'),
                                         QRegularExpression::MultilineOption);
        QVERIFY2(pattern.match(rig.out).hasMatch(), qPrintable(line + " not in:\n" + rig.out));
    }
    QVERIFY2(rig.err.contains(message), qPrintable(rig.err));
    if (args.contains(QLatin1String("--json"))) {
        // The parser's message is compared with that of a fresh QJsonParseError, which stands for
        // no error. On failure the test log then shows what is wrong with the document and not
        // just false.
        QJsonParseError error;
        QJsonDocument::fromJson(rig.out.toUtf8(), &error);
        QCOMPARE(error.errorString(), QJsonParseError().errorString());
        if (!json.isEmpty()) {
            QVERIFY(!rig.jsonReaders().isEmpty());
            // Only the first reader is compared, in the order of the document. Rows about a later
            // reader choose it with --serial, --port or --path so that it becomes the first.
            const QString difference = mismatch(rig.jsonReaders().first().toObject(),
                                                QJsonDocument::fromJson(json).object());
            QVERIFY2(difference.isEmpty(), qPrintable(difference + "\n" + rig.out));
        }
    }
    if (!args.contains(QLatin1String("--with-keys")))
        QVERIFY2(!rig.out.contains(defaultKey), qPrintable(rig.out));
    if (args.contains(QLatin1String("--json")) && json.isEmpty() && code == 2) {
        // A bad command line still gets the documented document.
        QCOMPARE(rig.jsonReaders().size(), 0);
        QVERIFY(!rig.json().value(QLatin1String("error")).toString().isEmpty());
    }
    if (args.contains(QLatin1String("--quiet")))
        QVERIFY2(rig.err.isEmpty(), qPrintable(rig.err));
    // value() gives an empty string when there are no arguments, as in the row without a command,
    // where first() would read beyond the end.
    const QString verb = args.value(0);
    const bool writes = verb == QLatin1String("set") || verb == QLatin1String("apply") ||
                        verb == QLatin1String("watch");
    // Takes the program at its word: when the first reader's object says "written": false, no Save
    // may have arrived. Together with the test below this also covers set and apply runs that
    // ended without a write.
    const bool notWritten = args.contains(QLatin1String("--json")) &&
                            !rig.jsonReaders().isEmpty() &&
                            rig.jsonReaders().first()["written"] == QJsonValue(false);
    if (!writes || code == 2 || notWritten)
        QVERIFY(!rig.anySaveReached());
    // The reader may enter upgrade mode a little after the command returned, so the state is
    // polled for up to waitMs and not read once.
    if (verb == QLatin1String("upgrade") && code == 0)
        QTRY_VERIFY_WITH_TIMEOUT(rig.model(0).inUpgradeMode(), waitMs);
}

void TestCtl::verbHelp_data()
{
    QTest::addColumn<QString>("verb");
    // The options its help lists, in order.
    QTest::addColumn<QStringList>("options");
    // The options by group, as the help prints them. A row joins the groups a command takes, and
    // because the lists are compared in order, a new option has to be added at the place where the
    // help shows it.
    const QStringList choice = {"--serial", "--port", "--all", "--wait", "--timeout", "--simulate"};
    const QStringList output = {"--json", "--quiet", "--verbose"};
    const QStringList help = {"--help"};
    // list opens no reader, so of the options that choose one it takes just --serial as a filter,
    // with --simulate to provide readers. The groups for waiting and for all readers are absent.
    QTest::newRow("list") << "list" << QStringList{"--serial", "--simulate"} + output + help;
    QTest::newRow("show") << "show" << choice + output + QStringList{"--with-keys"} + help;
    QTest::newRow("get") << "get" << choice + output + QStringList{"--with-keys"} + help;
    QTest::newRow("set") << "set"
                         << choice + output +
                                QStringList{"--keys-from", "--no-backup", "--keep-backups",
                                            "--skip-unsupported", "--force-unknown-firmware"} +
                                help;
    QTest::newRow("export") << "export" << choice + output + QStringList{"--with-keys"} + help;
    QTest::newRow("diff") << "diff"
                          << choice + output +
                                 QStringList{"--exit-code", "--with-keys", "--skip-unsupported"} +
                                 help;
    QTest::newRow("apply") << "apply"
                           << choice + output +
                                  QStringList{"--no-backup", "--keep-backups", "--skip-unsupported",
                                              "--force-unknown-firmware"} +
                                  help;
    // watch takes the readers as they come, so --serial, --port and --all are missing from its
    // list. --count and --report belong to it alone.
    QTest::newRow("watch") << "watch"
                           << QStringList{"--wait", "--timeout", "--simulate"} + output +
                                  QStringList{"--keys-from",
                                              "--no-backup",
                                              "--keep-backups",
                                              "--skip-unsupported",
                                              "--force-unknown-firmware",
                                              "--count",
                                              "--report"} +
                                  help;
    QTest::newRow("upgrade") << "upgrade" << choice + output + QStringList{"--yes"} + help;
}

// help VERB lists the options the command takes, and no other.
void TestCtl::verbHelp()
{
    QFETCH(QString, verb);
    QFETCH(QStringList, options);
    Rig rig;
    QCOMPARE(rig.run({"help", verb}), 0);
    // Collects the option names from the current text of rig.out, so the same lambda serves both
    // runs below. A name counts when it follows exactly two spaces at the start of a line, with
    // "-h, " allowed between: "  -h, --help" gives "--help". Further indented lines of a
    // description do not count.
    const auto listed = [&rig] {
        QStringList names;
        const QRegularExpression option(QStringLiteral("^  (?:-h, )?(--[a-z-]+)"),
                                        QRegularExpression::MultilineOption);
        for (auto it = option.globalMatch(rig.out); it.hasNext();)
            names << it.next().captured(1);
        return names;
    };
    QCOMPARE(listed(), options);
    // --help lists every one, with the same text.
    const QString verbHelp = rig.out;
    // This run replaces rig.out, so the text of the command's own help was copied just before.
    QCOMPARE(rig.run({"--help"}), 0);
    const QStringList all = listed();
    for (const QString &name : qAsConst(options))
        QVERIFY2(all.contains(name), qPrintable(name));
    // Ten is the length of the heading with its two line breaks: 1 + 8 + 1. The text from there on
    // is the option lines alone.
    const int from = verbHelp.indexOf(QStringLiteral("\nOptions:\n")) + 10;
    // Each line has to appear in the full help too. The line break appended to the search makes
    // the end of the line count, so a description cut short in one of the two would be noticed.
    const auto lines = verbHelp.mid(from).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        QVERIFY2(rig.out.contains(line + QLatin1Char('\n')), qPrintable(line));
}

// Rows for one apply run: what the reader does wrong, if anything, what the file holds, and how
// the run must end. `result` is the word in the JSON object; left empty, the run must give no
// reader object at all. `changed` follows the order of the listing, not that of the file.
void TestCtl::apply_data()
{
    QTest::addColumn<QStringList>("readers");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QString>("message");
    // Whether a Write reached the reader (its Save).
    QTest::addColumn<bool>("written");
    // The result of applying the file once more; empty: not tried.
    QTest::addColumn<QString>("again");

    const QStringList hid = {"hid:2.9m:A1B2C3"};
    const QStringList cdc = {"cdc:3.0e:C0FFEE"};
    const QStringList plain;

    // The file gives gain before buzzer, the list has buzzer first. Applying the same file again
    // must end as "unchanged", which shows that the values were saved and are read back alike.
    QTest::newRow("changed values hid")
        << hid << "" << settingsFile(R"({"gain": 40, "buzzer": false, "formatLine": "%U"})")
        << plain << 0 << "ok" << QStringList{"buzzer", "gain", "formatLine"} << "" << true
        << "unchanged";
    QTest::newRow("changed values cdc")
        << cdc << "" << settingsFile(R"({"led": false, "scanIntervalMs": 500, "interface": "cdc"})")
        << plain << 0 << "ok" << QStringList{"led", "scanIntervalMs", "interface"} << "" << true
        << "unchanged";
    QTest::newRow("identical values hid")
        << hid << "" << settingsFile(R"({"gain": 30, "scanMode": "automatic"})") << plain << 0
        << "unchanged" << QStringList() << "" << false << "unchanged";
    QTest::newRow("identical values cdc")
        << cdc << "" << settingsFile(R"({"scanIntervalMs": 250, "interface": "hid"})") << plain << 0
        << "unchanged" << QStringList() << "" << false << "unchanged";
    // The reader accepts the command for gain but keeps 30, so every step of the Write succeeds
    // and only the comparison with the values read back afterwards finds the loss. gain still
    // counts as changed, since it was sent, and `written` is true because the Save arrived.
    QTest::newRow("reader keeps another value hid")
        << hid << "forget-on=0x32" << settingsFile(R"({"gain": 40})") << plain << 1 << "failed"
        << QStringList{"gain"}
        << "Verification failed: gain was sent as 40, but the reader reports 30." << true << "";
    QTest::newRow("reader keeps another value cdc")
        << cdc << "forget-on=+T" << settingsFile(R"({"scanIntervalMs": 500})") << plain << 1
        << "failed" << QStringList{"scanIntervalMs"}
        << "scanIntervalMs was sent as 500, but the reader reports 250" << true << "";
    // led alone would be possible, but it is not written either: one field the reader lacks stops
    // the whole file before the Write. The next row drops the two missing fields on request and
    // writes led.
    QTest::newRow("fields the reader lacks")
        << cdc << "" << settingsFile(R"({"led": false, "gain": 40, "classicKey": "A0A1A2A3A4A5"})")
        << plain << 1 << "failed" << QStringList()
        << "C0FFEE: The reader does not have gain, classicKey; nothing was written." << false << "";
    QTest::newRow("fields the reader lacks skipped")
        << cdc << "" << settingsFile(R"({"led": false, "gain": 40, "classicKey": "A0A1A2A3A4A5"})")
        << QStringList{"--skip-unsupported"} << 0 << "ok" << QStringList{"led"}
        << "skipping what the reader does not have: gain, classicKey" << true << "unchanged";
    // Over HID the interface setting cannot be read back, so there is no telling whether the
    // reader has the value already. It is therefore sent each time, and a second run ends as "ok"
    // again where other fields give "unchanged".
    QTest::newRow("interface over hid always written")
        << QStringList{"hid:3.0e:C0FFEE"} << "" << settingsFile(R"({"interface": "hid"})") << plain
        << 0 << "ok" << QStringList{"interface"} << "interface cannot be read back from this reader"
        << true << "ok";
    // The Save arrives and is answered with an error status. `written` stands for the Save having
    // reached the reader, hence true beside the result "failed", and the backup made before it is
    // reported.
    QTest::newRow("save refused hid")
        << hid << "save-status=5" << settingsFile(R"({"gain": 40})") << plain << 1 << "failed"
        << QStringList{"gain"} << "A1B2C3: Config write error 5." << true << "";
    // Silent from the very first command: the Read fails, so there are no old values to back up or
    // to compare with. Nothing is sent that changes the reader, and the list of changed fields is
    // empty.
    QTest::newRow("silent reader cdc")
        << cdc << "silent-after=0" << settingsFile(R"({"led": false})") << plain << 1 << "failed"
        << QStringList() << "C0FFEE: The device is not responding" << false << "";
    // The file is checked before any reader is used, so the run ends with 2 and the document holds
    // no reader, which the empty `result` asks for.
    QTest::newRow("invalid file") << hid << "" << settingsFile(R"({"gain": "loud"})") << plain << 2
                                  << "" << QStringList()
                                  << "The field \"settings.gain\" must be an integer from 18 to 48."
                                  << false << "";
    QTest::newRow("no reader") << QStringList() << "" << settingsFile(R"({"gain": 40})") << plain
                               << 3 << "" << QStringList() << "No reader is attached." << false
                               << "";
}

// Applies the file of a row and checks the report against the reader itself: the "backup" member
// and the Save in the simulated reader must both agree with `written`. When the row asks for it,
// the same command then runs once more on the changed reader.
void TestCtl::apply()
{
    QFETCH(QStringList, readers);
    QFETCH(QString, fault);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, result);
    QFETCH(QStringList, changed);
    QFETCH(QString, message);
    QFETCH(bool, written);
    QFETCH(QString, again);

    Rig rig;
    QVERIFY2(rig.add(readers), qPrintable(rig.error));
    // The fault has to be in place before the run, as a form like silent-after counts the commands
    // from the first one on.
    if (!fault.isEmpty())
        QVERIFY2(rig.applyFault(0, fault), qPrintable(rig.error));
    const QString path = files.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".json");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closed by hand because the QFile lives on to the end of the test; until it is closed, the
    // text may still sit in its buffer.
    out.close();
    const QStringList args = QStringList{"apply", path, "--json"} + options;

    QCOMPARE(rig.run(args), code);
    QVERIFY2(rig.err.contains(message), qPrintable(rig.err));
    if (result.isEmpty()) {
        QVERIFY(rig.jsonReaders().isEmpty());
    } else {
        QCOMPARE(rig.jsonReaders().size(), 1);
        const QJsonObject reader = rig.jsonReaders().first().toObject();
        QCOMPARE(reader.value("result").toString(), result);
        QCOMPARE(reader.value("changed").toVariant().toStringList(), changed);
        // A backup comes before a Write, and only then.
        QCOMPARE(reader.contains("backup"), written);
    }
    // Without readers there is no index 0 to ask, and the empty list of the document has been
    // checked above.
    if (!readers.isEmpty())
        QCOMPARE(rig.saveReached(0), written);

    if (!again.isEmpty()) {
        // The simulated reader kept what the first run saved, so this run meets a reader that
        // already has the file's values. Even where it writes again, the exit code must be 0.
        QCOMPARE(rig.run(args), 0);
        QCOMPARE(rig.jsonReaders().first().toObject().value("result").toString(), again);
    }
}

// One silent reader among three must not keep the others from being written. The silent one has
// index 2 in the rig but comes second in the output, as the listing puts HID readers first.
void TestCtl::allReadersAtOnce()
{
    Rig rig;
    QVERIFY2(rig.add({"hid:2.9m:A1B2C3", "cdc:3.0e:C0FFEE", "hid:2.9m:DEAD01"}),
             qPrintable(rig.error));
    QVERIFY(rig.applyFault(2, QStringLiteral("silent-after=0")));
    const QString path = files.filePath(QStringLiteral("all.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settingsFile(R"({"led": false, "scanIntervalMs": 500})"));
    file.close();

    // A single failing reader makes the exit code 1 for the whole run although the other two were
    // written. What happened to each is told by its own object.
    QCOMPARE(rig.run({"apply", path, "--all", "--json", "--no-backup"}), 1);
    const QJsonArray readers = rig.jsonReaders();
    QStringList serials;
    QStringList results;
    for (const QJsonValue &reader : readers) {
        serials << reader["serial"].toString();
        results << reader["result"].toString();
    }
    // The listing's order: HID readers first.
    QCOMPARE(serials, QStringList({"A1B2C3", "DEAD01", "C0FFEE"}));
    QCOMPARE(results, QStringList({"ok", "failed", "ok"}));
    QCOMPARE(readers.at(1)["error"].toString(), QStringLiteral("The device is not responding"));
    // These are rig indices, A1B2C3 and C0FFEE, in the order they were added. In the JSON the same
    // two readers stand at 0 and 2.
    for (const int i : {0, 1}) {
        QVERIFY(!rig.model(i).savedSettings().led);
        QCOMPARE(rig.model(i).savedSettings().scanInterval, 500);
    }
    QVERIFY2(rig.err.contains("DEAD01: The device is not responding"), qPrintable(rig.err));
}

// Both transports tell when the Write begins in a different way, so each has a row. The HID reader
// exists only in the watched access, which the discovery does not know, so its path takes the part
// of the place in the name of the backup.
void TestCtl::backupFirstAndRestore_data()
{
    QTest::addColumn<bool>("hid");
    // In the backup's name: the reader's place, its path where none is told.
    QTest::addColumn<QString>("place");
    QTest::newRow("hid") << true << "sim-hid-1";
    QTest::newRow("cdc") << false << "sim-1.1";
}

// `keep` counts the backup of the run itself: with 2, one of the older three survives beside the
// new one, with 3 two do. `left` names what must remain apart from the new file, whose name
// depends on the clock.
void TestCtl::keepsTheNewestBackups_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("left");
    // The reader's backups are named by its serial number and place.
    const QStringList three = {"K1@sim-1.1-20261201T100000Z.json",
                               "K1@sim-1.1-20261201T100000Z-2.json",
                               "K1@sim-1.1-20261202T100000Z.json"};
    // Beside them: backups of other readers (another serial number, another
    // place) and a file of the user's own.
    const QStringList others = {"K10@sim-1.1-20261101T100000Z.json",
                                "K1@sim-1.2-20261101T100000Z.json", "K1@sim-1.1-notes.json"};
    QTest::newRow("two kept") << three + others << 2
                              << QStringList{"K1@sim-1.1-20261202T100000Z.json"} + others;
    // Two backups made within one second differ by the suffix "-2". Plain name order would put
    // "Z-2.json" before "Z.json", as '-' sorts before '.', so the later file would be dropped
    // first. The row expects the one without the suffix to go.
    QTest::newRow("the second of one second is newer")
        << three + others << 3
        << QStringList{"K1@sim-1.1-20261201T100000Z-2.json", "K1@sim-1.1-20261202T100000Z.json"} +
               others;
    QTest::newRow("one kept: only this Write's") << three + others << 1 << others;
}

// Each reader keeps its newest backups, the one of this Write among them;
// another reader's backups and other files stay.
void TestCtl::keepsTheNewestBackups()
{
    QFETCH(QStringList, present);
    QFETCH(int, keep);
    QFETCH(QStringList, left);
    // Earlier tests left backups of their own here. The directory is emptied and made anew so that
    // the listing below holds nothing but the files of this row and the one the run adds.
    QDir backups(state.filePath(QStringLiteral("tavrixcfg/backups")));
    QVERIFY(backups.removeRecursively() && QDir().mkpath(backups.path()));
    // Access for the owner alone, the same that backupFirstAndRestore() demands of this directory;
    // mkpath() would leave it to the umask of the process.
    QFile(backups.path())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The files stay empty, as they are chosen by name. Each QFile closes at the end of its turn,
    // so all of them exist before the run.
    for (const QString &name : present) {
        QFile file(backups.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Rig rig;
    QVERIFY2(rig.add({"hid:2.9m:K1"}), qPrintable(rig.error));
    QCOMPARE(rig.run({"set", "led=false", "--keep-backups", QString::number(keep), "--json"}), 0);
    const QString written = QFileInfo(rig.jsonReaders().first()["backup"].toString()).fileName();
    QStringList found = backups.entryList(QDir::Files);
    // Taking out the new backup does two things: it fails when the run removed its own file, and
    // it leaves a list that can be compared with the fixed names of the row.
    QVERIFY(found.removeOne(written));
    found.sort();
    left.sort();
    QCOMPARE(found, left);
    // Keeping none would remove the backup just made for this very Write, so 0 is refused as a
    // mistake in the command line.
    QCOMPARE(rig.run({"set", "led=true", "--keep-backups", "0"}), 2);
    QVERIFY(backups.removeRecursively());
}

// Proves the order of backup and Write from the outside: a callback lists the backup directory at
// the moment the first writing command reaches the reader, and the backup named in the result must
// already be in that list. Then the backup is applied and has to bring back the old values.
void TestCtl::backupFirstAndRestore()
{
    QFETCH(bool, hid);
    QFETCH(QString, place);
    const QDir backups(state.filePath(QStringLiteral("tavrixcfg/backups")));
    // What the backup directory holds when the Write sends its first command.
    QStringList atFirstWrite;
    bool writeSeen = false;
    // Only the first call takes the listing. Later commands of the same Write, and the second run,
    // call it again and must not replace what was there at the start.
    const auto writeBegins = [&] {
        if (!writeSeen)
            atFirstWrite = backups.entryList(QDir::Files);
        writeSeen = true;
    };

    Rig rig;
    WatchedHidAccess watched;
    FirmwareModel *model = nullptr;
    if (hid) {
        // The reader goes into the watched access directly and not through Rig::add(), so
        // rig.readers stays empty and the model is kept in a pointer of its own.
        model = &watched.sim.addReader(QStringLiteral("3.0m"), QStringLiteral("B0B0B0"))->model();
        // The HID Write begins, as the Read does, with the version command;
        // it is sent before startWrite() returns.
        int versionCommands = 0;
        // The counter is captured by value in a mutable lambda, so it lives on in the callback
        // after this block has ended; a reference to the local would dangle. Byte 1 of a report is
        // the command. The first version command opens the Read, the second the Write, so the
        // listing is taken at a count of 2.
        watched.onWrite = [&, versionCommands](const QByteArray &report) mutable {
            if (report.at(1) == 0x01 && ++versionCommands == 2)
                writeBegins();
        };
        rig.hidAccess = &watched;
    } else {
        QVERIFY2(rig.add({"cdc:3.0m:B0B0B0"}), qPrintable(rig.error));
        SimulatedAtReader *reader = rig.set.atReaders().constFirst();
        model = &reader->model();
        connect(reader, &SimulatedAtReader::commandReceived, this, [&](const QString &command) {
            if (!command.endsWith(QLatin1Char('?')) && command != QLatin1String("H") &&
                command != QLatin1String("I"))
                writeBegins();
        });
    }
    // Values that differ from the defaults, set straight in the reader. 777 must be in the backup
    // although the file writes 500, and the key shows that a backup holds card keys even though
    // they are hidden in the output.
    model->settings().scanInterval = 777;
    model->settings().classicKey = QByteArray::fromHex("A0A1A2A3A4A5");
    const QString path = files.filePath(QStringLiteral("interval.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settingsFile(R"({"scanIntervalMs": 500})"));
    file.close();

    QCOMPARE(rig.run({"apply", path, "--json"}), 0);
    QCOMPARE(model->savedSettings().scanInterval, 500);
    const QString backup = rig.jsonReaders().first()["backup"].toString();
    const QFileInfo info(backup);
    QCOMPARE(info.absolutePath(), backups.absolutePath());
    // The name is serial number, '@', place, '-' and the time in UTC, for example
    // B0B0B0@sim-1.1-20261201T100000Z.json. The optional number at the end belongs to a further
    // backup within the same second.
    QVERIFY2(QRegularExpression("^B0B0B0@" + QRegularExpression::escape(place) +
                                "-\\d{8}T\\d{6}Z(-\\d+)?\\.json$")
                 .match(info.fileName())
                 .hasMatch(),
             qPrintable(info.fileName()));
    QVERIFY2(rig.err.contains("backup saved to " + backup), qPrintable(rig.err));
    QVERIFY(writeSeen);
    QVERIFY2(atFirstWrite.contains(info.fileName()), qPrintable(atFirstWrite.join(' ')));
    // The backup contains keys in clear text, so neither the file nor the two directories above it
    // may give group or others any access.
    QCOMPARE(info.permissions() & othersMay, QFileDevice::Permissions());
    for (const QString &dir : {backups.absolutePath(), state.filePath("tavrixcfg")})
        QCOMPARE(QFileInfo(dir).permissions() & othersMay, QFileDevice::Permissions());

    SettingsDocument saved;
    QString error;
    QVERIFY2(loadSettingsFile(backup, &saved, nullptr, &error), qPrintable(error));
    QCOMPARE(saved.values.scanInterval, 777);
    QCOMPARE(saved.values.classicKey, QStringLiteral("A0A1A2A3A4A5"));

    // The backup puts the reader back; --no-backup adds none of its own.
    const int count = backups.entryList(QDir::Files).size();
    QCOMPARE(rig.run({"apply", backup, "--json", "--no-backup"}), 0);
    // Only the interval differs between the reader and its backup: 500 against 777. The key is the
    // same on both sides, so it is not listed as changed.
    QCOMPARE(rig.jsonReaders().first()["changed"].toVariant().toStringList(),
             QStringList{"scanIntervalMs"});
    QCOMPARE(model->savedSettings().scanInterval, 777);
    QCOMPARE(model->savedSettings().classicKey.toHex().toUpper(), QByteArray("A0A1A2A3A4A5"));
    QCOMPARE(backups.entryList(QDir::Files).size(), count);
}

// Rows in which the reader comes late or not at all, either added by the test's timer or by the
// program's own --simulate with plug-ms. The lower bounds sit slightly below the nominal times,
// 250 for 300 ms, to leave room for timers that fire a little early.
void TestCtl::waitForReader_data()
{
    QTest::addColumn<int>("plugInMs");     // the test adds the reader then; -1: never
    QTest::addColumn<QString>("simulate"); // --simulate READER, or none
    QTest::addColumn<QString>("wait");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("leastMs"); // the run takes at least this long

    QTest::newRow("plugged in while waiting") << 300 << ""
                                              << "10" << 0 << "reading the settings" << 250;
    QTest::newRow("never plugged in") << -1 << ""
                                      << "0.3" << 3 << "No reader is attached." << 250;
    QTest::newRow("HID plug-ms while waiting") << -1 << "hid:2.9m:LATE01,plug-ms=300"
                                               << "10" << 0 << "reading the settings" << 290;
    QTest::newRow("CDC-AT plug-ms while waiting") << -1 << "cdc:3.0e:LATE01,plug-ms=300"
                                                  << "10" << 0 << "reading the settings" << 290;
    // The reader would come after 3000 ms, the wait ends after 1 second. The upper bound in the
    // test is 2 * 990 + 500 = 2480 ms, still before the reader appears, so the row fails if the
    // run waits for the plug-in and not for its limit.
    QTest::newRow("plug-ms after the time limit") << -1 << "hid:2.9m:LATE01,plug-ms=3000"
                                                  << "1" << 3 << "No reader is attached." << 990;
}

// The reader is added from a timer that fires in the event loop of the running command, so
// runCtl() has to keep that loop going while it waits. For this reason the timer is started before
// the run.
void TestCtl::waitForReader()
{
    QFETCH(int, plugInMs);
    QFETCH(QString, simulate);
    QFETCH(QString, wait);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(int, leastMs);

    Rig rig;
    rig.progress = true;
    QTimer plugIn;
    plugIn.setSingleShot(true);
    connect(&plugIn, &QTimer::timeout, this, [&rig] { rig.add({"hid:2.9m:LATE01"}); });
    if (plugInMs >= 0)
        plugIn.start(plugInMs);
    QStringList arguments{"show", "--wait", wait};
    if (!simulate.isEmpty())
        arguments << "--simulate" << simulate;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(rig.run(arguments), code);
    // Waited for the reader, or for --wait to pass; the time limit is kept.
    QVERIFY2(clock.elapsed() >= leastMs, qPrintable(QString::number(clock.elapsed())));
    // The upper bound holds for failing runs only, where the wait itself determines the duration.
    // A run that finds its reader also has to read it, which may take long on a slow machine.
    QVERIFY2(code == 0 || clock.elapsed() < 2 * leastMs + 500,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(rig.err.contains("waiting for the reader"), qPrintable(rig.err));
    QVERIFY2(rig.err.contains(message), qPrintable(rig.err));
    QCOMPARE(rig.out.contains("LATE01"), code == 0);
}

// Starts the real program with the display variables removed, the way a service or a remote shell
// runs it. It must neither need a graphical platform nor write progress when standard error goes
// to a pipe.
void TestCtl::programWithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    // Returns the exit code, or a negative number that no expected code equals: -1 when the
    // program did not finish within 30 seconds, -2 when it crashed. The output parameters are set
    // only when it finished.
    const auto run = [&](const QStringList &args, QByteArray *out, QByteArray *err) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TAVRIXCTL_PATH), args);
        if (!process.waitForFinished(30000))
            return -1;
        *out = process.readAllStandardOutput();
        *err = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    };

    QByteArray out;
    QByteArray err;
    QCOMPARE(run({"--simulate", "hid:2.9m:A1B2C3", "--simulate", "cdc:3.0e:C0FFEE", "--all",
                  "--json", "set", "led=false"},
                 &out, &err),
             0);
    const QJsonArray readers = QJsonDocument::fromJson(out).object()["readers"].toArray();
    QCOMPARE(readers.size(), 2);
    for (const QJsonValue &reader : readers)
        QCOMPARE(reader["result"].toString(), QStringLiteral("ok"));
    // Standard error is no terminal here: no progress, only what matters.
    QVERIFY2(!err.contains("reading the settings"), err.constData());
    QVERIFY2(err.contains("backup saved to"), err.constData());

    // watch: one JSON object per line, as each reader finishes.
    QCOMPARE(run({"--simulate", "hid:2.9m:A1B2C3", "--simulate", "cdc:3.0e:C0FFEE", "--json",
                  "watch", "set", "led=false", "--count", "2"},
                 &out, &err),
             0);
    // The output ends with a line break, and splitting it as it is would give an empty third
    // piece. Trimmed, two readers are exactly two lines, each a complete document.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray &line : lines)
        QCOMPARE(QJsonDocument::fromJson(line)["result"].toString(), QStringLiteral("ok"));

    QCOMPARE(run({"--help"}, &out, &err), 0);
    QVERIFY(out.contains("Exit status:"));
}

void TestCtl::terminalSafeOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shown");
    QTest::newRow("show") << QStringList{"show"} << R"(formatLine\s+\\x1b\[2J\\u009b\\x7f%U)";
    QTest::newRow("get") << QStringList{"get", "formatLine"}
                         << R"(formatLine=\\x1b\[2J\\u009b\\x7f%U)";
    QTest::newRow("show as JSON") << QStringList{"show", "--json"}
                                  << R"(\s+"formatLine": "\\u001b\[2J\\u009b\\u007f%U",?)";
}

// A value held by a reader is printed on a terminal, where an escape sequence in it could clear
// the screen or do worse. The test stores one in the reader and checks that no control character
// gets through, on either stream.
void TestCtl::terminalSafeOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, shown);
    Rig rig;
    QVERIFY2(rig.add({"cdc:2.9m:C0FFEE"}), qPrintable(rig.error));
    // A reader that holds an escape sequence, a C1 control and DEL.
    rig.model(0).settings().formatLine = QByteArray("\x1b[2J\x9b\x7f%U");
    QCOMPARE(rig.run(args), 0);
    // show may add its hint about hidden keys, while get of a plain field has nothing to say on
    // standard error.
    QVERIFY2(rig.err.isEmpty() || args.first() != QLatin1String("get"), qPrintable(rig.err));
    const QRegularExpression pattern(QLatin1Char('^') + shown + QLatin1Char('$'),
                                     QRegularExpression::MultilineOption);
    QVERIFY2(pattern.match(rig.out).hasMatch(), qPrintable(rig.out));
    // Goes through both streams character by character. A line break is the one control character
    // allowed: 0x1B lies below 0x20, 0x7F is excluded by name and 0x9B falls into the range 0x80
    // to 0x9F, while a letter such as 0xE9 passes.
    for (const QChar c : rig.out + rig.err) {
        const ushort code = c.unicode();
        QVERIFY2(code == '\n' || (code >= 0x20 && code != 0x7F && (code < 0x80 || code > 0x9F)),
                 qPrintable(QString::number(code, 16)));
    }
}

// A settings file cannot hold control characters: export fails that reader
// rather than leave the field out.
void TestCtl::fileTargetsCheckedFirst_data()
{
    // "MISSING" at the start of an argument or in a message stands for a folder that does not
    // exist. The codes separate the two cases: 2 when the target is refused before the start, 1
    // when writing to it fails during the run.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("export into a missing folder")
        << QStringList{"export", "MISSING/r.json"} << 2 << "MISSING";
    QTest::newRow("watch, report into a missing folder")
        << QStringList{"watch", "set", "led=false", "--report", "MISSING/r.jsonl"} << 2
        << "MISSING";
    // The report fails at the first reader's line: no other reader starts.
    QTest::newRow("watch, report that fails later")
        << QStringList{"watch", "set", "led=false", "--report", "/dev/full", "--wait", "5"} << 1
        << "Cannot write the report";
}

// A file that cannot be written is found out before any reader is touched;
// a report that fails later ends watch with a message.
void TestCtl::fileTargetsCheckedFirst()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    Rig rig;
    // The second reader appears after 200 ms, well within the 5 seconds that watch waits in the
    // last row. It would be written if the run went on after the report had failed.
    QVERIFY2(rig.add({"hid:2.9m:A1", "cdc:2.9m:B2,plug-ms=200"}), qPrintable(rig.error));
    const QString missing = files.filePath(QStringLiteral("missing"));
    args.replaceInStrings(QRegularExpression("^MISSING"), missing);
    QCOMPARE(rig.run(args), code);
    QVERIFY2(rig.err.contains(message.replace("MISSING", missing)), qPrintable(rig.err));
    // Nothing reached a reader before the refusal; after a report that
    // failed, the reader plugged in later is left alone.
    QCOMPARE(rig.readers[0].hid->receivedCommands().isEmpty(), code == 2);
    QVERIFY(rig.readers[1].at->receivedCommands().isEmpty());
}

// A reader can hold a format line that a settings file does not allow. export then fails that
// reader and prints nothing, so no incomplete document can be mistaken for a full one. set depends
// on the same rule through its backup and refuses to write a reader it could not restore.
void TestCtl::exportRefusesWhatNoFileHolds()
{
    Rig rig;
    QVERIFY2(rig.add({"hid:2.9m:A1B2C3"}), qPrintable(rig.error));
    rig.model(0).settings().formatLine = QByteArray("a\x1b");
    QCOMPARE(rig.run({"export", "-"}), 1);
    QVERIFY(rig.out.isEmpty());
    QVERIFY2(rig.err.contains("A1B2C3: The reader reports no valid value for formatLine."),
             qPrintable(rig.err));
    // Nor is the reader written with a backup that would not restore it.
    QCOMPARE(rig.run({"set", "gain=40"}), 1);
    QVERIFY2(rig.err.contains("The backup cannot hold the reader's formatLine; nothing was "
                              "written."),
             qPrintable(rig.err));
    QVERIFY(!rig.saveReached(0));
}

// Targets that exist and are no regular files. Replacing them by a new file, as a careful save of
// a regular file may do, would cut off whoever reads the other end.
void TestCtl::specialFiles_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("FIFO") << "FIFO";
    QTest::newRow("character device") << "/dev/null";
}

void TestCtl::specialFiles()
{
    QFETCH(QString, target);
    Rig rig;
    QVERIFY2(rig.add({"hid:2.9m:A1B2C3"}), qPrintable(rig.error));
    QByteArray received;
    // Exists only in the FIFO row, and further down the pointer also tells whether there is
    // received text to check.
    std::unique_ptr<QProcess> reader;
    if (target == QLatin1String("FIFO")) {
        target = files.filePath(QStringLiteral("settings.fifo"));
        // mkfifo() fails when the name is taken, so a leftover is removed first.
        QFile::remove(target);
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        // The other end, as a shell pipeline would hold it.
        reader = std::make_unique<QProcess>();
        // Opening a FIFO for writing waits until somebody reads it, so `cat` has to be running
        // before the export; otherwise the run in this process could block for good.
        reader->start(QStringLiteral("cat"), {target});
        QVERIFY(reader->waitForStarted());
    }
    QCOMPARE(rig.run({"export", target}), 0);
    QVERIFY2(rig.err.contains("settings saved to " + target), qPrintable(rig.err));
    // Written into where it is, never replaced by a regular file.
    const QFileInfo info(target);
    QVERIFY(info.exists());
    // isFile() is true for regular files only. If the export had written a new file and renamed it
    // over the target, the FIFO or device would be gone and this would fail.
    QVERIFY(!info.isFile());
    if (reader) {
        // `cat` ends once the writer has closed the FIFO, so its finishing shows that the export
        // did so. The received text must then be a complete settings document and not just its
        // beginning.
        QVERIFY(reader->waitForFinished(waitMs));
        received = reader->readAllStandardOutput();
        SettingsDocument document;
        QString error;
        QVERIFY2(readSettingsDocument(received, &document, &error), qPrintable(error));
        QCOMPARE(document.serial, QStringLiteral("A1B2C3"));
        QCOMPARE(document.values.gain, 30);
    }
}

// On Linux a write to /dev/full fails with "no space left", which gives a reliable error on
// standard output. `record` is a pattern for the line that stands in for the lost result; it stays
// empty for commands that write no reader.
void TestCtl::standardOutputFails_data()
{
    QTest::addColumn<QStringList>("args");
    // "/dev/full", or "PIPE": a pipe whose reading end is closed.
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    // The line standard error gives for the reader written (a pattern), or
    // none when nothing was written.
    QTest::addColumn<QString>("record");
    QTest::newRow("export -") << QStringList{"export", "-"} << "/dev/full" << 1 << "";
    QTest::newRow("show") << QStringList{"show"} << "/dev/full" << 1 << "";
    QTest::newRow("set as JSON") << QStringList{"set", "led=false", "--json", "--no-backup"}
                                 << "/dev/full" << 1 << "A1B2C3 at sim-1.1: ok; no backup";
    QTest::newRow("list") << QStringList{"list"} << "/dev/full" << 1 << "";
    QTest::newRow("set with a backup")
        << QStringList{"set", "led=false"} << "/dev/full" << 1
        << "A1B2C3 at sim-1.1: ok; backup /\\S+/A1B2C3@sim-1.1-\\S+\\.json";
    // Not ended by SIGPIPE: the write error is seen and told.
    QTest::newRow("show to a closed pipe") << QStringList{"show"} << "PIPE" << 1 << "";
    QTest::newRow("set to a closed pipe") << QStringList{"set", "led=false", "--no-backup"}
                                          << "PIPE" << 1 << "A1B2C3 at sim-1.1: ok; no backup";
    QTest::newRow("watch to a closed pipe")
        << QStringList{"watch", "set", "led=false", "--count", "1", "--no-backup", "--json"}
        << "PIPE" << 1 << "A1B2C3 at sim-1.1: ok; no backup";
}

// Standard output that cannot be written, after the readers were: the exit
// code says so, and standard error tells what was done to each reader.
void TestCtl::standardOutputFails()
{
    // The program's own standard output is replaced, so this cannot run in process. The code must
    // not be 0 even though the reader was written, and the record on standard error keeps the user
    // from having to guess what was done.
    QFETCH(QStringList, args);
    QFETCH(QString, target);
    QFETCH(int, code);
    QFETCH(QString, record);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    int ends[2] = {-1, -1};
    // With its reading end closed, the pipe makes each write fail. /dev/fd/N names the writing end
    // by its number, which lets it be given to QProcess as a file like /dev/full.
    if (target == QLatin1String("PIPE")) {
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);
        target = QStringLiteral("/dev/fd/%1").arg(ends[1]);
    }
    process.setStandardOutputFile(target);
    process.start(QStringLiteral(TAVRIXCTL_PATH),
                  QStringList{"--simulate", "hid:2.9m:A1B2C3"} + args);
    // Closed only after start(), because the path refers to this descriptor and has to be valid
    // while the output file is opened. -1 marks the rows without a pipe.
    if (ends[1] >= 0)
        ::close(ends[1]);
    QVERIFY(process.waitForFinished(30000));
    // By default SIGPIPE ends a process that writes to such a pipe, and that would be a crash exit
    // here. A normal exit shows that the program got the error back and handled it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("Cannot write to standard output"), qPrintable(err));
    const QRegularExpression recorded(QStringLiteral("^tavrixctl: ") + record + QLatin1Char('$'),
                                      QRegularExpression::MultilineOption);
    if (!record.isEmpty())
        QVERIFY2(recorded.match(err).hasMatch(), qPrintable(err));
    else
        QVERIFY2(!err.contains(" at sim-hid-1: "), qPrintable(err));
}

// "-" as the file of apply means standard input. The write channel is closed after the text, since
// the program can only know that the document is complete when the input ends.
void TestCtl::applyFromStandardInput()
{
    QProcess process;
    process.start(QStringLiteral(TAVRIXCTL_PATH),
                  {"--simulate", "hid:2.9m:A1B2C3", "apply", "-", "--no-backup", "--json"});
    QVERIFY(process.waitForStarted());
    process.write(settingsFile(R"({"gain": 44, "led": false})"));
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonObject reader = QJsonDocument::fromJson(process.readAllStandardOutput())
                                   .object()["readers"]
                                   .toArray()
                                   .first()
                                   .toObject();
    QCOMPARE(reader["result"].toString(), QStringLiteral("ok"));
    // led comes first although the text names gain first: the order of the listing once more.
    QCOMPARE(reader["changed"].toVariant().toStringList(), QStringList({"led", "gain"}));
}

// Rows for files of FIELD=VALUE lines with card keys. "KEYS" is replaced by the real path in the
// arguments and in the message. Where `saved` is empty, the run must have been refused before a
// Save.
void TestCtl::keysFromFile_data()
{
    // "KEYS": the keys file.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("keys");
    // Whether group and others may read the keys file.
    QTest::addColumn<bool>("shared");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The Classic key the reader saved; empty: none written.
    QTest::addColumn<QString>("saved");

    const QString key = QStringLiteral("A0A1A2A3A4A5");
    const QStringList set = {"set", "--keys-from", "KEYS", "--no-backup"};
    QTest::newRow("a key") << set << QByteArray("classicKey=A0A1A2A3A4A5\n") << false << 0 << ""
                           << key;
    // Line ends of either kind, lines that are empty or hold just a space, and lower-case digits
    // are all accepted: a0a1a2a3a4a5 is saved as the same key as in the first row. The setting
    // from the command line goes along with the keys.
    QTest::newRow("CR LF, blank lines, settings beside")
        << set + QStringList{"led=false"}
        << QByteArray("\r\nclassicKey=a0a1a2a3a4a5\r\n \r\n\nultralightKey=01020304\r\n") << false
        << 0 << "" << key;
    QTest::newRow("readable by others") << set << QByteArray("classicKey=A0A1A2A3A4A5") << true << 0
                                        << "KEYS holds card keys and others may read it." << key;
    QTest::newRow("watch set") << QStringList{"watch",   "set", "--keys-from", "KEYS",
                                              "--count", "1",   "--no-backup"}
                               << QByteArray("classicKey=A0A1A2A3A4A5\n") << false << 0 << ""
                               << key;
    // The first line is fine, the second is not, and nothing is written: the file is taken as a
    // whole or not at all. The message names the line, 2, and the field, but no value.
    QTest::newRow("a field that is no key")
        << set << QByteArray("classicKey=A0A1A2A3A4A5\ngain=40\n") << false << 2
        << "KEYS\", line 2: \"gain\" is no card key; a keys file holds classicKey, "
           "ultralightKey and plusKey."
        << "";
    QTest::newRow("a key of the wrong length")
        << set << QByteArray("classicKey=A0A1A2\n") << false << 2
        << "KEYS\", line 1: The field \"settings.classicKey\" must be exactly 12 hexadecimal "
           "digits."
        << "";
    QTest::newRow("a key alone") << set << QByteArray("\nA0A1A2A3A4A5\n") << false << 2
                                 << "KEYS\", line 2 is not FIELD=VALUE."
                                 << "";
    QTest::newRow("a key twice") << set
                                 << QByteArray("classicKey=A0A1A2A3A4A5\nclassicKey=A0A1A2A3A4A5\n")
                                 << false << 2
                                 << "KEYS\", line 2: classicKey is given more than once."
                                 << "";
    // Neither of the two sources wins, even when both give the same value: the command is refused,
    // so it is never unclear which key was meant.
    QTest::newRow("a key also on the command line")
        << set + QStringList{"classicKey=A0A1A2A3A4A5"} << QByteArray("classicKey=A0A1A2A3A4A5\n")
        << false << 2 << "classicKey is given both on the command line and in \"KEYS\"."
        << "";
    QTest::newRow("not UTF-8") << set << QByteArray("classicKey=\xff\n") << false << 2
                               << "KEYS\" is not UTF-8 text."
                               << "";
    QTest::newRow("with apply") << QStringList{"apply", "KEYS", "--keys-from", "KEYS"}
                                << QByteArray("classicKey=A0A1A2A3A4A5\n") << false << 2
                                << "--keys-from goes with set only."
                                << "";
    QTest::newRow("with watch apply")
        << QStringList{"watch", "apply", "KEYS", "--keys-from", "KEYS"}
        << QByteArray("classicKey=A0A1A2A3A4A5\n") << false << 2
        << "--keys-from goes with set only."
        << "";
}

// Card keys for set from a file, never on the command line: the format,
// its mistakes (the key never repeated in a message) and the warning for a
// file others may read.
void TestCtl::keysFromFile()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, keys);
    QFETCH(bool, shared);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, saved);
    Rig rig;
    QVERIFY2(rig.add({"hid:2.9m:A1B2C3"}), qPrintable(rig.error));
    const QString path = files.filePath(QStringLiteral("keys.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(keys);
    file.close();
    // Set explicitly in both cases, because the umask could leave the new file readable by the
    // group and bring up the warning in rows that expect none.
    QVERIFY(file.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner |
        (shared ? QFileDevice::ReadGroup | QFileDevice::ReadOther : QFileDevice::Permissions())));
    args.replaceInStrings(QRegularExpression("^KEYS$"), path);

    QCOMPARE(rig.run(args), code);
    QVERIFY2(rig.err.contains(QString(message).replace("KEYS", path)), qPrintable(rig.err));
    if (!shared)
        QVERIFY2(!rig.err.contains("others may read it"), qPrintable(rig.err));
    // Every key used in the rows, in both spellings, and the short A0A1A2 that is contained in the
    // long one. Neither stream may show any of them, whether the run succeeded or was refused.
    for (const char *value : {"A0A1A2A3A4A5", "a0a1a2a3a4a5", "A0A1A2", "01020304"})
        QVERIFY2(!rig.err.contains(value) && !rig.out.contains(value), qPrintable(rig.err));
    QCOMPARE(rig.saveReached(0), !saved.isEmpty());
    if (!saved.isEmpty())
        QCOMPARE(QString::fromLatin1(rig.model(0).savedSettings().classicKey.toHex().toUpper()),
                 saved);
}

// The keys on standard input, as a configuration tool feeds them.
void TestCtl::keysFromStandardInput()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAVRIXCTL_PATH), {"--simulate", "hid:2.9m:A1B2C3", "set",
                                                   "--keys-from", "-", "led=false", "--json"});
    QVERIFY(process.waitForStarted());
    // Lines end in CR LF as some tools send them, and the input is closed right after, which tells
    // the program that the keys are complete.
    process.write("classicKey=A0A1A2A3A4A5\r\nplusKey=00112233445566778899AABBCCDDEEFF\r\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject reader =
        QJsonDocument::fromJson(out).object()["readers"].toArray().first().toObject();
    QCOMPARE(reader["result"].toString(), QStringLiteral("ok"));
    QCOMPARE(reader["changed"].toVariant().toStringList(),
             QStringList({"led", "classicKey", "plusKey"}));
    QVERIFY(!out.contains("A0A1A2A3A4A5"));
    QVERIFY(!process.readAllStandardError().contains("A0A1A2A3A4A5"));
}

// Each pattern must match somewhere in the trace. A report is written out byte by byte: 2 bytes
// and 62 zeros for the query, 11 bytes and 53 zeros for the reply, 64 in both cases. 32 2e 39 6d
// is "2.9m" in ASCII, the firmware of the simulated reader.
void TestCtl::verboseTrace_data()
{
    QTest::addColumn<QStringList>("args");
    // Lines the trace must hold (regular expressions).
    QTest::addColumn<QStringList>("traced");
    // The Version query and its reply, whole 64-byte reports.
    QTest::newRow("HID show")
        << QStringList{"--simulate", "hid:2.9m:A1B2C3", "show"}
        << QStringList{R"(^ *\d+\.\d{3} tavrix\.hid: sent 02 01( 00){62}$)",
                       R"(tavrix\.hid: received 02 01 00 00 00 00 04 32 2e 39 6d( 00){53}$)",
                       R"(tavrix\.discovery: HID \S+ serial A1B2C3 .* listed$)",
                       R"(tavrix\.engine: Read starts over HID$)",
                       R"(tavrix\.engine: sequence ended: .*ReadDone$)"};
    QTest::newRow("CDC-AT get as JSON")
        << QStringList{"--simulate", "cdc:2.9m:C0FFEE", "--json", "get", "gain"}
        << QStringList{R"(tavrix\.at: sent 41 54 49 0d "ATI\\r"$)",
                       R"(tavrix\.at: received( [0-9a-f]{2})+$)", R"(tavrix\.at: line "\+G=\d+"$)",
                       R"(tavrix\.engine: Read starts over CDC-AT$)"};
}

// --verbose traces to standard error and changes nothing on standard output;
// without it, no trace.
void TestCtl::verboseTrace()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, traced);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Logging rules in the environment of whoever runs the tests could switch the trace on or off
    // by themselves, so they are taken out for both runs.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    const auto run = [&](const QStringList &arguments, QByteArray *out, QByteArray *err) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TAVRIXCTL_PATH), arguments);
        if (!process.waitForFinished(30000))
            return -1;
        *out = process.readAllStandardOutput();
        *err = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    };
    QByteArray plainOut;
    QByteArray plainErr;
    // The same command runs twice in separate processes, each with a fresh simulated reader, so
    // the two standard outputs can be compared byte for byte. The first run also shows that no
    // trace line appears without being asked for.
    QCOMPARE(run(args, &plainOut, &plainErr), 0);
    QVERIFY2(!plainErr.contains("tavrix."), plainErr.constData());
    QByteArray out;
    QByteArray err;
    QCOMPARE(run(args + QStringList{"--verbose"}, &out, &err), 0);
    QCOMPARE(out, plainOut);
    if (args.contains(QStringLiteral("--json"))) {
        QJsonParseError error;
        QJsonDocument::fromJson(out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }
    const QString trace = QString::fromUtf8(err);
    for (const QString &line : traced) {
        const QRegularExpression pattern(line, QRegularExpression::MultilineOption);
        QVERIFY2(pattern.match(trace).hasMatch(),
                 qPrintable(line + QStringLiteral(" in:\n") + trace));
    }
}

// Each fault is a count of commands the reader still answers. Over CDC-AT the Read takes 8, so 10
// lets +L and +Z through and leaves +T unanswered; 15 covers all seven commands of the Write and
// stops the read-back. Over HID it is 11 for the Read and 5 of the Write, 16 together, before the
// gain.
void TestCtl::writeCutShort_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("options");
    // 3.0e answers H, I and six queries; the Write sends +L, +Z, +T, +SCAN,
    // +F=, +IF= and +P, then the read-back begins with I.
    QTest::newRow("silent after two set commands")
        << "cdc:3.0e:C0FFEE"
        << "silent-after=10" << QStringList{"led", "buzzer"} << false
        << "The device is not responding — may be partly written; restore with: tavrixctl "
           "--serial C0FFEE apply "
        << QStringList();
    // The Save was answered, so the new values are in the reader and only the check is missing.
    // The error says "not verified" and gives no restore hint, and scanIntervalMs is listed as
    // changed too.
    QTest::newRow("silent during the read-back")
        << "cdc:3.0e:C0FFEE"
        << "silent-after=15" << QStringList{"led", "buzzer", "scanIntervalMs"} << true
        << "written, not verified: The device is not responding" << QStringList();
    // The deadline comes before the reply time of the read-back's first
    // command: still no failure to write.
    // The deadline passes before the read-back's first command is answered:
    // the read-back still runs out its own reply time.
    QTest::newRow("deadline during the read-back")
        << "cdc:3.0e:C0FFEE"
        << "silent-after=15" << QStringList{"led", "buzzer", "scanIntervalMs"} << true
        << "written, not verified: The device is not responding" << QStringList{"--timeout", "0.9"};
    // HID 2.9m answers the eleven commands of the Read; the Write sends the
    // version, both front ends, LED, buzzer, then the gain, which goes
    // unanswered.
    QTest::newRow("HID silent from the gain on")
        << "hid:2.9m:C0FFEE"
        << "silent-after=16" << QStringList{"led", "buzzer"} << false
        << "The device is not responding — may be partly written; restore with: tavrixctl "
           "--serial C0FFEE apply "
        << QStringList();
}

// A reader that falls silent halfway must be reported precisely: the fields it had acknowledged,
// whether the Save was reached, and the backup in any case. Three fields are set so that a break
// between them shows in `changed`.
void TestCtl::writeCutShort()
{
    QFETCH(QString, reader);
    QFETCH(QString, fault);
    QFETCH(QStringList, changed);
    QFETCH(bool, written);
    QFETCH(QString, error);
    QFETCH(QStringList, options);
    Rig rig;
    QVERIFY2(rig.add({reader}), qPrintable(rig.error));
    QVERIFY2(rig.applyFault(0, fault), qPrintable(rig.error));
    QCOMPARE(
        rig.run(QStringList{"set", "led=false", "buzzer=false", "scanIntervalMs=900", "--json"} +
                options),
        1);
    const QJsonObject result = rig.jsonReaders().first().toObject();
    QCOMPARE(result["result"].toString(), QStringLiteral("failed"));
    QCOMPARE(result["written"].toBool(), written);
    QCOMPARE(result["changed"].toVariant().toStringList(), changed);
    // An error ending in a space goes on with the backup's path.
    if (error.endsWith(QLatin1Char(' ')))
        QVERIFY2(result["error"].toString().startsWith(error),
                 qPrintable(result["error"].toString()));
    else
        QCOMPARE(result["error"].toString(), error);
    QVERIFY(result.contains("backup"));
    // The hint ends with the path of the very backup named in the result, so the command in it can
    // be copied and run as it stands.
    if (!written)
        QVERIFY(result["error"].toString().endsWith(result["backup"].toString()));
}

// Two rows end during the Read, two in the middle of the Write. With 600 ms per answer the eight
// queries of a CDC-AT reader take about 4.8 seconds, far beyond 0.3 or 1 second, while each single
// answer stays below the reply time of 3 seconds.
void TestCtl::deadline_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("error");
    // Whether the reader saved the settings (and a backup came first).
    QTest::addColumn<bool>("written");

    // Every answer 600 ms late, within the reply time: the deadline comes
    // while the reader is still being read.
    QTest::newRow("while reading") << "cdc:3.0e:C0FFEE,late-ms=600"
                                   << "0.3" << 1 << "failed"
                                   << "The reader gave no result within 0.3 seconds." << false;
    QTest::newRow("one second") << "cdc:3.0e:C0FFEE,late-ms=600"
                                << "1" << 1 << "failed"
                                << "The reader gave no result within 1 second." << false;
    // The Save is answered only once the time given has passed since it
    // came (within its reply time): the deadline comes in the middle of the
    // Write, which goes on to its end.
    QTest::newRow("while writing cdc") << "cdc:3.0e:C0FFEE"
                                       << "2" << 0 << "ok"
                                       << "" << true;
    QTest::newRow("while writing hid") << "hid:2.9m:C0FFEE"
                                       << "2" << 0 << "ok"
                                       << "" << true;
}

// --timeout ends a reader whose Write has not begun; one whose Write has
// begun finishes it and is reported as it ended.
void TestCtl::deadline()
{
    QFETCH(QString, reader);
    QFETCH(QString, timeout);
    QFETCH(int, code);
    QFETCH(QString, result);
    QFETCH(QString, error);
    QFETCH(bool, written);
    Rig rig;
    QVERIFY2(rig.add({reader}), qPrintable(rig.error));
    // The Save's answer is held from when the Save comes until the time
    // given has passed: the deadline, counted from before the Write began,
    // is over by then whatever the machine's pace.
    const Rig::Reader &held = rig.readers.first();
    // The option takes seconds and the timers take milliseconds: "2" gives 2000.
    const int timeoutMs = qRound(timeout.toDouble() * 1000);
    QTimer release;
    release.setSingleShot(true);
    connect(&release, &QTimer::timeout, this, [&held] {
        if (held.hid)
            held.hid->holdReplies(false);
        else
            held.at->holdReplies(false);
    });
    // Looks every 5 ms whether the Save has arrived, then stops itself and starts the release
    // once. The Save comes some time after the run began, so an answer held for another 2000 ms is
    // certain to come after a deadline of 2000 ms.
    QTimer saveSeen;
    connect(&saveSeen, &QTimer::timeout, this, [&] {
        if (!rig.saveReached(0))
            return;
        saveSeen.stop();
        release.start(timeoutMs);
    });
    if (written) {
        // The Save is kept waiting for about 2000 ms, so the reply time is raised to five times
        // that, 10000 ms. With a shorter one the reader could be given up as silent, and the test
        // would no longer be about the deadline.
        rig.replyMs = 5 * timeoutMs;
        if (held.hid)
            held.hid->holdRepliesFrom(0x3F);
        else
            held.at->holdRepliesFrom(QStringLiteral("+P"));
        saveSeen.start(5);
    }
    QCOMPARE(rig.run({"set", "led=false", "--json", "--timeout", timeout}), code);
    const QJsonObject object = rig.jsonReaders().first().toObject();
    QCOMPARE(object["result"].toString(), result);
    QCOMPARE(object["error"].toString(), error);
    QCOMPARE(object["written"].toBool(), written);
    QCOMPARE(object.contains("backup"), written);
    QCOMPARE(rig.saveReached(0), written);
    // led is true in a fresh reader and the command sets it to false, so the saved value is the
    // opposite of `written`.
    QCOMPARE(rig.model(0).savedSettings().led, !written);
}

// Two readers share a serial number and the third has one of its own, so a choice by serial number
// and a choice by place would give different results.
void TestCtl::sharedSerialNumbers_data()
{
    QTest::addColumn<QStringList>("readers");
    QTest::newRow("CDC-AT") << QStringList{"cdc:3.0e:SAME01", "cdc:3.0e:SAME01", "cdc:3.0e:OTHER1"};
    // Opened by path: by serial number the first one would answer twice.
    QTest::newRow("HID") << QStringList{"hid:2.9m:SAME01", "hid:2.9m:SAME01", "hid:2.9m:OTHER1"};
}

// Different readers with one serial number: --all takes each of them.
void TestCtl::sharedSerialNumbers()
{
    QFETCH(QStringList, readers);
    Rig rig;
    QVERIFY2(rig.add(readers), qPrintable(rig.error));
    QCOMPARE(rig.run({"set", "led=false", "--all", "--no-backup", "--json"}), 0);
    QCOMPARE(rig.jsonReaders().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!rig.model(i).savedSettings().led);
        // Exactly one Save each. If the second reader had been opened by serial number, the first
        // could have been written twice and the second not at all, with three good results in the
        // output all the same.
        QCOMPARE(rig.model(i).saveCount(), 1);
    }
}

// Two readers with one serial number, one of them cut short while written:
// each has a backup of its own, and the restore hint chooses the reader by
// its place and puts that one back, the other left as it is.
void TestCtl::restoreByPlace()
{
    Rig rig;
    QVERIFY2(rig.add({"hid:2.9m:D1", "hid:2.9m:D1"}), qPrintable(rig.error));
    // Silent from the gain on, as in writeCutShort.
    QVERIFY2(rig.applyFault(1, QStringLiteral("silent-after=16")), qPrintable(rig.error));
    // The fault is on the second reader, which makes the whole run end with 1. The first must be
    // written in full regardless.
    QCOMPARE(rig.run({"set", "led=false", "buzzer=false", "scanIntervalMs=900", "--all", "--json"}),
             1);
    const QJsonArray readers = rig.jsonReaders();
    QCOMPARE(readers.size(), 2);
    QStringList backups;
    // The readers are expected in the order of their places. Each backup has to carry the place of
    // its reader in its name, since the serial number D1 would give both the same beginning.
    for (int i = 0; i < 2; ++i) {
        const QJsonObject reader = readers.at(i).toObject();
        const QString place = QStringLiteral("sim-1.%1").arg(i + 1);
        QCOMPARE(reader["place"].toString(), place);
        QCOMPARE(reader["result"].toString(), QLatin1String(i == 0 ? "ok" : "failed"));
        const QString backup = reader["backup"].toString();
        QVERIFY2(QFileInfo(backup).fileName().startsWith("D1@" + place + '-'), qPrintable(backup));
        backups << backup;
    }
    QVERIFY(backups.at(0) != backups.at(1));
    const QString error = readers.at(1)["error"].toString();
    // The hint is built by the test from the place and the backup of the second reader, then
    // compared with the end of the error. It uses --path where other tests expect --serial,
    // because the serial number would not choose one reader.
    const QString hint = QStringLiteral("tavrixctl --path sim-1.2 apply ") + backups.at(1);
    QVERIFY2(error.endsWith("restore with: " + hint), qPrintable(error));
    QVERIFY2(rig.err.contains("D1 @ sim-1.2: " + error), qPrintable(rig.err));

    // The reader answers again; the hint as it stands restores it.
    rig.readers[1].hid->faults() = SimFaults();
    // The hint is split at its spaces and loses its first word, the program name, which leaves
    // --path, sim-1.2, apply and the backup's path as arguments. It is run literally, so the test
    // proves that a user can do the same.
    QCOMPARE(rig.run(hint.split(' ').mid(1) + QStringList{"--json"}), 0);
    QCOMPARE(rig.jsonReaders().size(), 1);
    const QJsonObject restored = rig.jsonReaders().first().toObject();
    QCOMPARE(restored["place"].toString(), QStringLiteral("sim-1.2"));
    QCOMPARE(restored["result"].toString(), QStringLiteral("ok"));
    // What the cut-short write had reached the reader with, now saved.
    QCOMPARE(restored["changed"].toVariant().toStringList(), QStringList({"led", "buzzer"}));
    // The one Save is that of the restore: the write that was cut short never got that far. The
    // interval is still 250 for the same reason, as it was not reached.
    QCOMPARE(rig.model(1).saveCount(), 1);
    const ReaderSettings back = rig.model(1).savedSettings();
    QVERIFY(back.led && back.buzzer);
    QCOMPARE(back.scanInterval, 250);
    // The other reader keeps what the first command gave it, so the restore did not touch the
    // reader with the same serial number.
    const ReaderSettings other = rig.model(0).savedSettings();
    QVERIFY(!other.led && !other.buzzer);
    QCOMPARE(other.scanInterval, 900);
}

// A port given by --port is used even when no list of ports mentions it. The serial number then
// has to come from the reader itself once the port is open, and it is needed for the name of the
// backup.
void TestCtl::portNamesReaderBySerial()
{
    Rig rig;
    QVERIFY2(rig.add({"cdc:3.0e:C0FFEE"}), qPrintable(rig.error));
    const QString port = rig.set.atReaders().constFirst()->portName();
    // Listed nowhere: the port is opened as it is.
    struct NoPorts : SerialPortProvider {
        QList<SerialPortEntry> availablePorts() override { return {}; }
    } noPorts;
    // A local object with an empty list takes the place of the set's provider; it lives until the
    // end of the test and so outlasts the run.
    rig.portProvider = &noPorts;
    QCOMPARE(rig.run({"set", "led=false", "--port", port, "--json"}), 0);
    const QJsonObject reader = rig.jsonReaders().first().toObject();
    QCOMPARE(reader["serial"].toString(), QStringLiteral("C0FFEE"));
    // Its place is the port itself: /dev/pts/N.
    QVERIFY2(QFileInfo(reader["backup"].toString()).fileName().startsWith("C0FFEE@pts_"),
             qPrintable(reader["backup"].toString()));
}

// Another program holds the port: the message names it, its process and its
// lock file.
void TestCtl::portInUse()
{
    Rig rig;
    QVERIFY2(rig.add({"cdc:3.0e:C0FFEE"}), qPrintable(rig.error));
    // The test itself plays the other program. The port stays open in `holder` during the run, so
    // the attempt to open it again has to fail.
    QSerialPort holder(rig.set.atReaders().constFirst()->portName());
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    QCOMPARE(rig.run({"show", "--json"}), 3);
    const QString error = rig.jsonReaders().first()["error"].toString();
    // The kernel's name of this process: its program's, cut to 15 bytes.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
    // The expected text is built from this process: its name and number must be the ones reported.
    // The path of the lock file, which follows, is left open by comparing only the beginning.
    QVERIFY2(error.startsWith(QStringLiteral("The reader cannot be opened. The port is in use by "
                                             "another program, %1 (process %2; lock file ")
                                  .arg(name)
                                  .arg(QCoreApplication::applicationPid())),
             qPrintable(error));
}

// A stop request while one reader writes and two slow ones still read: the
// writing one finishes, the others are left untouched, and every reader holds
// either all its old or all its new saved settings.
void TestCtl::interruptedApply()
{
    Rig rig;
    QVERIFY2(
        rig.add({"cdc:3.0e:FAST01", "cdc:3.0e:SLOW01,late-ms=200", "cdc:3.0e:SLOW02,late-ms=200"}),
        qPrintable(rig.error));
    // Declared in the test and handed over by address, so it has to live as long as the run does.
    CtlInterruption interruption;
    rig.interruption = &interruption;
    // A command that starts with +L and does not end in '?' sets the LED, so FAST01 is then at the
    // start of its Write. The slow readers need 8 answers of 200 ms, about 1.6 seconds, for their
    // Read and are still busy with it at that moment.
    connect(rig.set.atReaders().constFirst(), &SimulatedAtReader::commandReceived, this,
            [&](const QString &command) {
                if (command.startsWith(QLatin1String("+L")) && !command.endsWith(QLatin1Char('?')))
                    emit interruption.requested(SIGINT);
            });
    const QString path = files.filePath(QStringLiteral("interrupted.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settingsFile(R"({"led": false, "scanIntervalMs": 900})"));
    file.close();

    // 130 is 128 + 2, the customary exit code for SIGINT, even though one of the readers ended
    // "ok".
    QCOMPARE(rig.run({"apply", path, "--all", "--json"}), 130);
    const QJsonArray readers = rig.jsonReaders();
    QCOMPARE(readers.size(), 3);
    QStringList results;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject reader = readers.at(i).toObject();
        results << reader["result"].toString();
        const ReaderSettings saved = rig.model(i).savedSettings();
        // The file changes two fields so that a half-done state can be recognised: led false with
        // an interval of 250 would be neither new nor old and fail the check below.
        const bool isNew = !saved.led && saved.scanInterval == 900;
        const bool isOld = saved.led && saved.scanInterval == 250;
        QVERIFY2(isNew || isOld, qPrintable(reader["serial"].toString()));
        QCOMPARE(isNew, reader["result"].toString() == QLatin1String("ok"));
        QCOMPARE(reader["written"].toBool(), isNew);
    }
    QCOMPARE(results, QStringList({"ok", "interrupted", "interrupted"}));
    QVERIFY(readers.at(0)["backup"].isString());
    QVERIFY2(rig.err.contains("SLOW01: interrupted; nothing was written"), qPrintable(rig.err));
}

void TestCtl::interruptedTwice_data()
{
    // The command of FAST01 on which both stop requests come (after its Save
    // when "saved").
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("error");
    // +L arrives before the Save, when only part of the values has been sent, so the result has to
    // point to the backup. "I" also opens the first Read; `saved` makes the test pass over that
    // one and wait for the "I" after the Save.
    QTest::newRow("mid-write") << "+L" << false << true
                               << "interrupted — may be partly written; restore with: tavrixctl "
                                  "--serial FAST01 apply BACKUP";
    QTest::newRow("mid-write as text")
        << "+L" << false << false
        << "interrupted — may be partly written; restore with: tavrixctl --serial FAST01 apply "
           "BACKUP";
    QTest::newRow("during the read-back")
        << "I" << true << true << "written, not verified: interrupted";
}

// A second stop request ends every reader at once, and the record still
// comes: each reader's result so far, the one cut short mid-write with its
// backup.
void TestCtl::interruptedTwice()
{
    QFETCH(QString, command);
    QFETCH(bool, saved);
    QFETCH(bool, json);
    QFETCH(QString, error);
    Rig rig;
    QVERIFY2(rig.add({"cdc:3.0e:FAST01", "cdc:3.0e:SLOW01,late-ms=200"}), qPrintable(rig.error));
    CtlInterruption interruption;
    rig.interruption = &interruption;
    bool saveSeen = false;
    bool asked = false;
    // Picks the exact moment for both requests. +P is noted first, so `saveSeen` is up to date
    // when the command is judged, and `asked` makes sure that the pair is sent once, though later
    // commands may match as well.
    connect(rig.set.atReaders().constFirst(), &SimulatedAtReader::commandReceived, this,
            [&](const QString &text) {
                saveSeen = saveSeen || text == QLatin1String("+P");
                if (asked || !text.startsWith(command) || text.endsWith(QLatin1Char('?')) ||
                    saveSeen != saved)
                    return;
                // Set before the requests go out, so whatever they bring about cannot make this
                // slot ask again.
                asked = true;
                emit interruption.requested(SIGINT);
                emit interruption.requested(SIGINT);
            });
    const QString path = files.filePath(QStringLiteral("twice.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settingsFile(R"({"led": false, "scanIntervalMs": 900})"));
    file.close();

    QStringList args{"apply", path, "--all"};
    if (json)
        args << "--json";
    QCOMPARE(rig.run(args), 130);
    // Without this the test could pass for the wrong reason, with the moment never reached and
    // nothing interrupted by it.
    QVERIFY(asked);
    QVERIFY2(rig.err.contains("interrupted again; every reader stops now"), qPrintable(rig.err));
    QVERIFY2(rig.err.contains("SLOW01: interrupted; nothing was written"), qPrintable(rig.err));
    const QString backupDir = state.filePath(QStringLiteral("tavrixcfg/backups"));
    // The expected error is escaped as literal text first. "BACKUP" consists of letters, which
    // escaping leaves alone, so it can then be replaced by a pattern for a file in the backup
    // directory, whose name depends on the time.
    const QRegularExpression fastError(
        QStringLiteral("^tavrixctl: FAST01: ") +
            QRegularExpression::escape(error).replace(
                QStringLiteral("BACKUP"), QRegularExpression::escape(backupDir) + "/\\S+") +
            QLatin1Char('$'),
        QRegularExpression::MultilineOption);
    QVERIFY2(fastError.match(rig.err).hasMatch(), qPrintable(rig.err));
    // In text form there is one line per reader: FAST01 may have more after the result, SLOW01 has
    // nothing but it. The JSON checks below do not apply to this form.
    if (!json) {
        QVERIFY2(
            QRegularExpression("^FAST01\\s+interrupted\\b", QRegularExpression::MultilineOption)
                .match(rig.out)
                .hasMatch(),
            qPrintable(rig.out));
        QVERIFY2(QRegularExpression("^SLOW01\\s+interrupted$", QRegularExpression::MultilineOption)
                     .match(rig.out)
                     .hasMatch(),
                 qPrintable(rig.out));
        return;
    }
    const QJsonArray readers = rig.jsonReaders();
    QCOMPARE(readers.size(), 2);
    const QJsonObject fast = readers.at(0).toObject();
    QCOMPARE(fast["result"].toString(), QStringLiteral("interrupted"));
    QCOMPARE(fast["written"].toBool(), saved);
    QVERIFY(fast["backup"].isString());
    if (!saved)
        QVERIFY(fast["error"].toString().endsWith(fast["backup"].toString()));
    // SLOW01 was still being read, so nothing was sent that changes it and its LED setting is the
    // original one.
    QCOMPARE(readers.at(1)["result"].toString(), QStringLiteral("interrupted"));
    QCOMPARE(readers.at(1)["written"].toBool(), false);
    QVERIFY(rig.model(1).savedSettings().led);
}

void TestCtl::interruptedProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    // A second signal once the first was taken: FAST01 then still waits
    // for its Save to be answered.
    QTest::addColumn<bool>("twice");
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT twice") << int(SIGINT) << true;
}

// The program itself: the signal arrives once the first backup is saved,
// and the JSON document still comes, with the signal's exit code.
void TestCtl::interruptedProgram()
{
    // The signal has to reach a real process, so the program is started and watched through its
    // standard error. The test waits for a message there before each signal and does not rely on a
    // fixed delay.
    QFETCH(int, signalNumber);
    QFETCH(bool, twice);
    const QString path = files.filePath(QStringLiteral("signal.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settingsFile(R"({"led": false})"));
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    // In the row with two signals only the Save (+P) of FAST01 is answered late, by 900 ms. This
    // holds the Write open long enough for the second signal, while the Read stays as fast as in
    // the other rows.
    process.start(QStringLiteral(TAVRIXCTL_PATH),
                  {"--simulate", twice ? "cdc:3.0e:FAST01,late-ms=900:+P" : "cdc:3.0e:FAST01",
                   "--simulate", "cdc:3.0e:SLOW01,late-ms=300", "--simulate",
                   "cdc:3.0e:SLOW02,late-ms=300", "--all", "--json", "apply", path});
    QVERIFY(process.waitForStarted());
    QByteArray err;
    // The expression is evaluated again and again until it holds. Each time it appends what has
    // arrived since, so the message is also found when it comes in two pieces.
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("backup saved to"),
                             waitMs);
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    if (twice) {
        // Waits until the program has told of the first signal. Sent right after each other, two
        // signals of the same number could be merged into one by the system, and the second
        // request would never be seen.
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += process.readAllStandardError()).contains("interrupted; readers whose write"),
            waitMs);
        QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    }
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 130 for SIGINT, which is 2, and 143 for SIGTERM, which is 15. It is a normal exit with this
    // code and not a death by the signal, so the document could still be printed.
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    const QJsonArray readers =
        QJsonDocument::fromJson(process.readAllStandardOutput()).object()["readers"].toArray();
    QCOMPARE(readers.size(), 3);
    QCOMPARE(readers.at(0)["result"].toString(),
             twice ? QStringLiteral("interrupted") : QStringLiteral("ok"));
    if (twice) {
        const QString error = readers.at(0)["error"].toString();
        QVERIFY2(error.startsWith("interrupted — may be partly written; restore with: tavrixctl "
                                  "--serial FAST01 apply ") &&
                     error.endsWith(readers.at(0)["backup"].toString()),
                 qPrintable(error));
    }
    for (const int i : {1, 2})
        QCOMPARE(readers.at(i)["result"].toString(), QStringLiteral("interrupted"));
}

// A run ends by --count or, where no count is given, by --wait 0.2 once no reader is left to come.
// `code` is 1 as soon as one reader failed, and 0 when none came at all.
void TestCtl::watch_data()
{
    QTest::addColumn<QStringList>("readers");
    // Plugged in 300 ms after the start.
    QTest::addColumn<QStringList>("later");
    // "FILE": a file that sets led false and a Classic key. The report is
    // always asked for.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // "SERIAL TRANSPORT RESULT" of each line of the report, sorted.
    QTest::addColumn<QStringList>("results");
    // Without --json: patterns, each matching a whole line of standard output.
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("count, both transports, one plugged in later")
        << QStringList{"hid:2.9m:A1", "cdc:3.0m:B2"} << QStringList{"cdc:2.9m:C3"}
        << QStringList{"watch", "apply", "FILE", "--count", "3", "--json"} << 0
        << QStringList{"A1 hid ok", "B2 cdc-at ok", "C3 cdc-at ok"} << QStringList();
    QTest::newRow("one failing, wait")
        << QStringList{"hid:2.9m:A1", "hid:2.9m:D4,silent-after=0"} << QStringList()
        << QStringList{"watch", "apply", "FILE", "--wait", "0.2"} << 1
        << QStringList{"A1 hid ok", "D4 hid failed"}
        << QStringList{"A1  ok  led, classicKey", "D4  failed"};
    // The same device shows up on two transports. It must be handled once, over HID, so there is
    // one line and not two.
    QTest::newRow("a reader over both transports once")
        << QStringList{"hid:3.0m:E5", "cdc:3.0m:E5"} << QStringList()
        << QStringList{"watch", "set", "led=false", "--wait", "0.2", "--json"} << 0
        << QStringList{"E5 hid ok"} << QStringList();
    QTest::newRow("wait, no reader")
        << QStringList() << QStringList() << QStringList{"watch", "apply", "FILE", "--wait", "0.2"}
        << 0 << QStringList() << QStringList();
    // Checking a box already done: nothing is written, the fields that
    // differ are named.
    QTest::newRow("diff, one silent")
        << QStringList{"hid:2.9m:A1", "cdc:2.9m:D4,silent-after=0"} << QStringList()
        << QStringList{"watch", "diff", "FILE", "--wait", "0.2"} << 1
        << QStringList{"A1 hid differs", "D4 cdc-at failed"}
        << QStringList{"A1  differs  led, classicKey", "D4  failed"};
}

// watch on readers attached and plugged in: each physical reader once, a
// line per reader, the report the same objects, never a key.
void TestCtl::watch()
{
    QFETCH(QStringList, readers);
    QFETCH(QStringList, later);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, results);
    QFETCH(QStringList, lines);

    Rig rig;
    QVERIFY2(rig.add(readers), qPrintable(rig.error));
    QTimer plugIn;
    plugIn.setSingleShot(true);
    // Empty in most rows, where adding nothing succeeds and changes nothing. Otherwise the readers
    // appear while the run is under way.
    connect(&plugIn, &QTimer::timeout, this, [&] { QVERIFY(rig.add(later)); });
    plugIn.start(300);
    const QString path = files.filePath(QStringLiteral("watch.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settingsFile(R"({"led": false, "classicKeyType": "A",
                                "classicKey": "A0A1A2A3A4A5"})"));
    file.close();
    const QString report = files.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".jsonl");
    args.replaceInStrings(QRegularExpression("^FILE$"), path);
    args << "--report" << report;

    QCOMPARE(rig.run(args), code);
    QFile reportFile(report);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QByteArray reported = reportFile.readAll();
    QStringList found;
    const auto reportLines = reported.split('\n');
    // The report ends with a line break, so the last piece of the split is empty and passed over.
    for (const QByteArray &line : reportLines) {
        if (line.isEmpty())
            continue;
        const QJsonObject result = QJsonDocument::fromJson(line).object();
        found << QStringLiteral("%1 %2 %3")
                     .arg(result["serial"].toString(), result["transport"].toString(),
                          result["result"].toString());
        QVERIFY(QDateTime::fromString(result["time"].toString(), Qt::ISODateWithMs).isValid());
        // The file each reader got, by name and content.
        if (args.at(1) != QLatin1String("set")) {
            QCOMPARE(result["settingsFile"].toString(), path);
            QCOMPARE(result["settingsSha256"].toString().size(), 64);
        }
    }
    // Readers finish in no fixed order, as they are worked on side by side, so both lists are
    // compared in sorted form.
    found.sort();
    QCOMPARE(found, results);
    // With --json standard output and the report must be the same bytes, which makes it enough to
    // check the contents of one of them.
    if (args.contains("--json"))
        QCOMPARE(rig.out.toUtf8(), reported);
    for (const QString &line : qAsConst(lines)) {
        const QRegularExpression pattern(QLatin1Char('^') + line + QLatin1Char('$'),
                                         QRegularExpression::MultilineOption);
        QVERIFY2(pattern.match(rig.out).hasMatch(), qPrintable(line + " not in:\n" + rig.out));
    }
    for (const QString &key : {QStringLiteral("A0A1A2A3A4A5"), defaultKey})
        QVERIFY2(!reported.contains(key.toLatin1()) && !rig.out.contains(key), reported.data());
}

// Unlike apply, an interrupted watch does not give 130: stopping it is its normal end. The code is
// 1 when a reader was cut off by it and 0 when all that were handled ended "ok".
void TestCtl::watchInterrupted_data()
{
    QTest::addColumn<bool>("whileWriting");
    // A second SIGINT right after the first.
    QTest::addColumn<bool>("twice");
    QTest::addColumn<int>("code");
    QTest::newRow("while a reader writes and another reads") << true << false << 1;
    QTest::newRow("between readers") << false << false << 0;
    QTest::newRow("twice while a reader writes") << true << true << 1;
}

// The first SIGINT ends watch as it ends apply: the reader being written
// finishes, the one still being read is left untouched; the exit code says
// whether every reader handled ended ok. A second one ends every reader at
// once, each still with its line.
void TestCtl::watchInterrupted()
{
    // SLOW01 exists only in the rows that stop during a Write. In the other row FAST01 is alone
    // and already done, so the stop comes while watch waits for the next reader.
    QFETCH(bool, whileWriting);
    QFETCH(bool, twice);
    QFETCH(int, code);
    Rig rig;
    QVERIFY2(rig.add({"cdc:3.0e:FAST01"}), qPrintable(rig.error));
    if (whileWriting)
        QVERIFY2(rig.add({"cdc:3.0e:SLOW01,late-ms=200"}), qPrintable(rig.error));
    CtlInterruption interruption;
    rig.interruption = &interruption;
    connect(rig.set.atReaders().constFirst(), &SimulatedAtReader::commandReceived, this,
            [&](const QString &command) {
                // Sent from FAST01's first writing command, as in interruptedApply(). In the
                // second request's row both come in the same call, before the program can do
                // anything more with the reader.
                if (!whileWriting || !command.startsWith(QLatin1String("+L")) ||
                    command.endsWith(QLatin1Char('?')))
                    return;
                emit interruption.requested(SIGINT);
                if (twice)
                    emit interruption.requested(SIGINT);
            });
    // Between readers: once FAST01's line is out.
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        if (!whileWriting && rig.out.contains(QLatin1String("FAST01")))
            emit interruption.requested(SIGINT);
    });
    // Polls the output of the run while it is still going. This works because watch passes each
    // line on as soon as a reader is done and does not keep them for the end.
    look.start(1);

    QCOMPARE(rig.run({"watch", "set", "led=false", "--json"}), code);
    QStringList results;
    const auto lines = rig.out.split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QJsonObject result = QJsonDocument::fromJson(line.toUtf8()).object();
        results << result["serial"].toString() + ' ' + result["result"].toString();
    }
    results.sort();
    // Both readers have a line even when ended at once. Only FAST01 gets the restore hint: it was
    // in its Write, while SLOW01 still has its old LED setting.
    if (twice) {
        QCOMPARE(results, QStringList({"FAST01 interrupted", "SLOW01 interrupted"}));
        QVERIFY2(rig.err.contains("FAST01: interrupted — may be partly written; restore with: "
                                  "tavrixctl --serial FAST01 apply "),
                 qPrintable(rig.err));
        QVERIFY(rig.model(1).savedSettings().led);
        return;
    }
    QCOMPARE(results, whileWriting ? QStringList({"FAST01 ok", "SLOW01 interrupted"})
                                   : QStringList({"FAST01 ok"}));
    QVERIFY(!rig.model(0).savedSettings().led);
    if (whileWriting) {
        QVERIFY(rig.model(1).savedSettings().led);
        QVERIFY2(rig.err.contains("SLOW01: interrupted; nothing was written"), qPrintable(rig.err));
    }
}

// Twenty readers over both transports, plugged in one after another, one of
// them silent: each gets its line and its result.
void TestCtl::watchTwentyPluggedIn_data()
{
    QTest::addColumn<bool>("plugMs");
    // Readers added to the set one by one, as the test goes.
    QTest::newRow("added by hand") << false;
    // All known from the start, each plugged in later through the discovery.
    QTest::newRow("plug-ms") << true;
}

void TestCtl::watchTwentyPluggedIn()
{
    QFETCH(bool, plugMs);
    Rig rig;
    QStringList specs;
    // Even numbers are HID readers, odd ones CDC-AT, with serial numbers R00 to R19. Number 13
    // becomes "cdc:2.9m:R13,silent-after=0", and with plug-ms it also gets 30 * 14 = 420, so in
    // that row the readers appear 30 ms apart up to 600 ms.
    for (int i = 0; i < 20; ++i)
        specs << QStringLiteral("%1:2.9m:R%2%3%4")
                     .arg(i % 2 ? QStringLiteral("cdc") : QStringLiteral("hid"))
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .arg(i == 13 ? QStringLiteral(",silent-after=0") : QString(),
                          plugMs ? QStringLiteral(",plug-ms=%1").arg(30 * (i + 1)) : QString());
    int plugged = 0;
    QTimer plugIn;
    if (plugMs) {
        QVERIFY2(rig.add(specs), qPrintable(rig.error));
        plugged = specs.size();
    } else {
        // Adds one reader per tick while the run goes on, and does nothing more once all twenty
        // are there. `plugged` is also the index of the next spec, so the rig's order is that of
        // the numbers.
        connect(&plugIn, &QTimer::timeout, this, [&] {
            if (plugged < specs.size())
                QVERIFY(rig.add({specs.at(plugged++)}));
        });
        plugIn.start(30);
    }
    // --count 20 counts the silent reader as well: it gets its failed line and the run still ends
    // by itself. The failure makes the exit code 1.
    QCOMPARE(rig.run({"watch", "set", "led=false", "--count", "20", "--json", "--no-backup"}), 1);
    QCOMPARE(plugged, 20);
    QStringList results;
    const auto lines = rig.out.split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QJsonObject result = QJsonDocument::fromJson(line.toUtf8()).object();
        results << result["serial"].toString() + ' ' + result["result"].toString();
    }
    results.sort();
    QCOMPARE(results.size(), 20);
    // The serial numbers have two digits, so sorted order is numerical order and line i belongs to
    // reader i. A reader handled twice or left out would shift the lines and show up here.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(results.at(i), QStringLiteral("R%1 %2")
                                    .arg(i, 2, 10, QLatin1Char('0'))
                                    .arg(i == 13 ? "failed" : "ok"));
    // The LED setting is still true only in reader 13, which never answered. This checks the
    // readers themselves and not just what was printed about them.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(rig.model(i).savedSettings().led, i == 13);
}

// Gives the test a main() with a QCoreApplication and no GUI, so it runs without a display, yet
// with the event loop that the timers and processes of the tests need. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCtl)
#include "tst_ctl.moc"
