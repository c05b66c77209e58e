// Every file the programs write, on a computer other users share: in a folder
// others may write, a link, FIFO or file another user put there is refused
// and left as it was, and no missing folder is made; the user's own files and
// streams are written; card keys go to no stream but standard output. The
// backups go only to a folder of the user's own. The planted files are made
// by another user (uid 65534), so those cases need root.
#include "core/backup.h"
#include "core/settingsfile.h"
#include "core/settingsstore.h"
#include "fixtures/filemode.h"
#include "sim/firmwaremodel.h"
#include "station/report.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The number serves as both user and group id, and the calls that take it need no account of that
// name.
constexpr uid_t otherUser = 65534; // nobody

// Settings and Keys go through the same code and differ in the last argument to
// documentFromStore(). writers_data() counts Keys and State as the writers that carry card keys.
enum class Writer { Settings, Keys, Report, Csv, State };
// The first five places are refused for every writer. The rest are written to, except that OwnFifo
// is refused to the writers that carry card keys.
enum class Place {
    PlantedLink,
    LinkOnTheWay,
    PlantedFifo,
    OthersFile,
    MissingFolder,
    NewInShared,
    OwnFile,
    OwnFifo,
    StandardOutput
};

// Makes files as the other user would: the file system's view of this
// thread alone changes, and comes back.
template <typename Make> bool asOtherUser(Make make)
{
    ::setfsgid(otherUser);
    ::setfsuid(otherUser);
    // The result is held until the ids are back at 0. Callers put the whole call inside QVERIFY
    // rather than checking within make, so a failure leaves the test as root again. Whatever make
    // creates belongs to 65534, and it runs with that user's file rights, so the folders it needs
    // must let that user in.
    const bool made = make();
    ::setfsuid(0);
    ::setfsgid(0);
    return made;
}

// The POSIX calls take bytes, not a QString. The returned array is a temporary, so its constData()
// holds good just for the call it is passed to and must not be kept.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A file that is missing or cannot be opened gives the same empty result as an empty file. Links
// are followed.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An existing file is cut to nothing first. Called inside asOtherUser(), a new file comes to
// belong to the other user.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// lstat() looks at a link itself; stat() would give the owner of its target, which is root for a
// planted link. If the call fails, the zeroed struct reads as uid 0, which does not pass for
// otherUser.
uid_t ownerOf(const QString &path)
{
    struct stat status = {};
    ::lstat(encoded(path).constData(), &status);
    return status.st_uid;
}

// Writes with one of the writers; *expected is what reaches the file (empty:
// anything but nothing).
bool write(Writer writer, const QString &path, QByteArray *expected, QString *error)
{
    // Both report writers get this one-field object, so their expected text comes from the same
    // data.
    QJsonObject result;
    result.insert(QStringLiteral("serial"), QStringLiteral("A1B2C3"));
    switch (writer) {
    case Writer::Settings:
    case Writer::Keys: {
        ReaderConfig config;
        config.gain = 30;
        config.classicKey = QStringLiteral("A0A1A2A3A4A5");
        // Both kinds of document ask for the same two fields, gain and classic key. The expected
        // bytes are made from the very document that is saved, so the test compares the file with
        // the serializer's output rather than with a fixed text.
        const SettingsDocument document =
            documentFromStore(ReaderConfigStore(&config),
                              fileFieldBit(FileField::Gain) | fileFieldBit(FileField::ClassicKey),
                              writer == Writer::Keys);
        *expected = writeSettingsDocument(document);
        return saveSettingsFile(path, document, error);
    }
    case Writer::Report: {
        JsonLinesReport report;
        *expected = jsonLine(result);
        // The report must be open before a line is added. If open() fails, add() is not run and
        // cannot replace the error.
        return report.open(path, error) && report.add(result, error);
    }
    case Writer::Csv:
        *expected = csvReport({result});
        return saveCsvReport(path, {result}, error);
    case Writer::State: {
        FirmwareModel model(QStringLiteral("2.9m"), QStringLiteral("A1B2C3"), ReaderTransport::Hid);
        // The state's bytes are not predicted here. An empty value tells writers() to check just
        // that something arrived.
        expected->clear();
        if (!model.keepStateIn(path, error))
            return false;
        // The true returned next means that the path was accepted. Whether save() wrote anything
        // shows in what writers() reads back.
        model.save();
        return true;
    }
    }
    return false;
}

// Standard output goes to a pipe while it is in place.
class CapturedOutput
{
public:
    CapturedOutput()
    {
        // If no pipe can be made, ends and saved keep their -1, so standard output stays where it
        // was and restore() has nothing to do.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        // Text still in the stdio buffer belongs to the real output. Without the flush it would
        // come out into the pipe and be taken for the writer's bytes.
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
    }
    ~CapturedOutput()
    {
        // A failed check returns from the test early, so the destructor also puts standard output
        // back, and does so before the pipe closes.
        restore();
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void restore()
    {
        if (saved >= 0) {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
            // This makes a second call do nothing: writers() calls restore() itself and the
            // destructor calls it again.
            saved = -1;
        }
    }
    // Stays open after restore(), so bytes left in the pipe can still be read until the object
    // goes.
    int readEnd() const { return ends[0]; }

private:
    int ends[2] = {-1, -1};
    // A duplicate of the real standard output while the pipe is in its place; -1 when there is
    // nothing to put back.
    int saved = -1;
};

// The descriptor must be non-blocking. CapturedOutput still holds the pipe's write end while it is
// read, so no end of file comes there and the loop ends when read() fails for want of data. On a
// FIFO with no writer left, read() returns 0.
QByteArray readAvailable(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(count));
    return bytes;
}
} // namespace

// These have to stand at global scope, outside the unnamed namespace, and before the first
// addColumn() or QFETCH that uses the types.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Place)

class TestFileSafety : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one named with _data, which runs first; the test slot then
    // runs once for each row it added.
    void writers_data();
    void writers();
    void backupFolders_data();
    void backupFolders();
    void noFolderForBackups_data();
    void noFolderForBackups();
};

// Crosses five writers with nine places and leaves out two pairs for the simulated state: 45 - 2 =
// 43 rows.
void TestFileSafety::writers_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<Place>("place");
    // Empty: written; else what the refusal says.
    QTest::addColumn<QString>("refusal");

    const struct {
        Writer writer;
        const char *name;
    } writers[] = {{Writer::Settings, "settings file"},
                   {Writer::Keys, "settings file with keys"},
                   {Writer::Report, "report"},
                   {Writer::Csv, "CSV report"},
                   {Writer::State, "simulated reader's state"}};
    const QString link = QStringLiteral("symbolic link in a folder that other users can write");
    for (const auto &w : writers) {
        // Decides the OwnFifo row alone: with keys it expects a refusal, without them an empty
        // text, meaning written. The table of places is built anew for each writer because of it.
        const bool keys = w.writer == Writer::Keys || w.writer == Writer::State;
        const struct {
            Place place;
            const char *name;
            QString refusal;
        } places[] = {
            {Place::PlantedLink, "another user's link to a file of root", link},
            {Place::LinkOnTheWay, "another user's link to a folder on the way", link},
            {Place::PlantedFifo, "another user's FIFO", QStringLiteral("FIFO, socket or device")},
            {Place::OthersFile, "another user's file", QStringLiteral("belongs to another user")},
            {Place::MissingFolder, "missing folder", QStringLiteral("does not exist")},
            {Place::NewInShared, "new file in a shared folder", QString()},
            {Place::OwnFile, "own file in own folder", QString()},
            {Place::OwnFifo, "own FIFO in own folder",
             keys ? QStringLiteral("card keys are written to a regular file or to standard "
                                   "output only")
                  : QString()},
            {Place::StandardOutput, "/dev/stdout", QString()},
        };
        for (const auto &p : places) {
            // The state is read from an existing file first.
            if (w.writer == Writer::State &&
                (p.place == Place::OwnFile || p.place == Place::StandardOutput))
                continue;
            QTest::addRow("%s: %s", w.name, p.name) << w.writer << p.place << p.refusal;
        }
    }
}

// Sets up one place, runs one writer on it, collects what arrived and then checks. The victim file
// and the inner folder must come through untouched in every row, whether the write was refused or
// not.
void TestFileSafety::writers()
{
    QFETCH(Writer, writer);
    QFETCH(Place, place);
    QFETCH(QString, refusal);
    if (::geteuid() != 0)
        QSKIP("Planting files as another user (uid 65534) needs root.");

    QTemporaryDir own;
    QVERIFY(own.isValid());
    // The other user reaches the shared folder through it.
    QCOMPARE(::chmod(encoded(own.path()).constData(), 0711), 0);
    const QString shared = own.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    // World-writable with the sticky bit, like /tmp. The mode is set apart from mkdir() because
    // the umask would take bits away from it.
    QCOMPARE(::chmod(encoded(shared).constData(), 01777), 0);
    // What a planted link would have the program overwrite.
    const QString victim = own.filePath(QStringLiteral("victim"));
    const QByteArray secret = "root's own\n";
    QVERIFY(writeFile(victim, secret));
    // The target of the link on the way. It starts empty, so any entry found later was written
    // through that link.
    const QString inner = own.filePath(QStringLiteral("inner"));
    QVERIFY(QDir().mkdir(inner));

    QString path = QDir(shared).filePath(QStringLiteral("out"));
    const QByteArray theirs = "another user's\n";
    int fifo = -1;
    // Declared outside the switch so that the pipe lives until its contents have been read.
    std::unique_ptr<CapturedOutput> output;
    switch (place) {
    case Place::PlantedLink:
        QVERIFY(asOtherUser([&] {
            return ::symlink(encoded(victim).constData(), encoded(path).constData()) == 0;
        }));
        break;
    case Place::LinkOnTheWay:
        QVERIFY(asOtherUser([&] {
            return ::symlink(encoded(inner).constData(),
                             encoded(QDir(shared).filePath(QStringLiteral("dir"))).constData()) ==
                   0;
        }));
        // The last part of this path is a plain name that does not exist; the link is the folder
        // before it. Looking at the last part alone would miss it.
        path = QDir(shared).filePath(QStringLiteral("dir/out"));
        break;
    case Place::PlantedFifo:
        QVERIFY(asOtherUser([&] { return ::mkfifo(encoded(path).constData(), 0666) == 0; }));
        break;
    case Place::OthersFile:
        QVERIFY(asOtherUser([&] { return writeFile(path, theirs); }));
        break;
    case Place::MissingFolder:
        path = own.filePath(QStringLiteral("missing/out"));
        break;
    case Place::NewInShared:
        break;
    case Place::OwnFile:
        path = own.filePath(QStringLiteral("out"));
        QVERIFY(writeFile(path, "earlier\n"));
        break;
    case Place::OwnFifo:
        path = own.filePath(QStringLiteral("out"));
        QCOMPARE(::mkfifo(encoded(path).constData(), 0600), 0);
        break;
    case Place::StandardOutput:
        path = QStringLiteral("/dev/stdout");
        // From here to restore() no check applies to this place, since the message of a failing
        // one would go into the pipe.
        output = std::make_unique<CapturedOutput>();
        break;
    }
    // Opening for reading with O_NONBLOCK returns at once even when there is no writer yet.
    if (place == Place::PlantedFifo || place == Place::OwnFifo) {
        // A reader at the other end, so that a wrong write cannot block.
        fifo = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fifo >= 0);
    }
    // Proves that the planted thing really is the other user's; otherwise a refusal could have
    // some other cause. The places left out hold nothing of that user's. For the link on the way
    // the link itself is looked at, not the path behind it.
    if (place != Place::StandardOutput && place != Place::MissingFolder &&
        place != Place::NewInShared && place != Place::OwnFile && place != Place::OwnFifo)
        QCOMPARE(ownerOf(place == Place::LinkOnTheWay ? QDir(shared).filePath("dir") : path),
                 otherUser);

    QByteArray expected;
    QString error;
    const bool written = write(writer, path, &expected, &error);
    QByteArray received;
    if (output) {
        // Standard output comes back before the checks, so that their messages are seen. The bytes
        // already written wait in the pipe.
        output->restore();
        received = readAvailable(output->readEnd());
    } else if (fifo >= 0) {
        received = readAvailable(fifo);
        ::close(fifo);
    } else {
        received = contents(path);
    }

    QCOMPARE(contents(victim), secret);
    QCOMPARE(QDir(inner).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    if (refusal.isEmpty()) {
        QVERIFY2(written, qPrintable(error));
        // For the simulated state, whose expected bytes are empty, this is the one check on the
        // content.
        QVERIFY(!received.isEmpty());
        // A report grows.
        if (writer == Writer::Report && place == Place::OwnFile)
            expected.prepend("earlier\n");
        // In the own-file case a report must hold "earlier\n" followed by the new line, while the
        // settings and CSV writers must have replaced the old text.
        if (!expected.isEmpty())
            QCOMPARE(received, expected);
        return;
    }
    QVERIFY(!written);
    // The message has to name the path as the caller gave it, as well as the reason.
    QVERIFY2(error.contains(refusal) && error.contains(QDir::toNativeSeparators(path)),
             qPrintable(error));
    // What was there stays as it was.
    switch (place) {
    case Place::PlantedLink:
        // A writer that replaced the link with a regular file would leave the victim whole but
        // fail here.
        QVERIFY(QFileInfo(path).isSymLink());
        break;
    case Place::PlantedFifo:
    case Place::OwnFifo:
        QVERIFY(received.isEmpty());
        break;
    case Place::OthersFile:
        QCOMPARE(received, theirs);
        break;
    case Place::MissingFolder:
        QVERIFY(!QFileInfo::exists(own.filePath(QStringLiteral("missing"))));
        break;
    // Of the refused places just the link on the way comes here; the empty inner folder and the
    // entry count cover it.
    default:
        break;
    }
    // No file left behind beside it.
    QCOMPARE(QDir(shared).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(),
             place == Place::LinkOnTheWay || place == Place::PlantedLink ||
                     place == Place::PlantedFifo || place == Place::OthersFile
                 ? 1
                 : 0);
}

void TestFileSafety::backupFolders_data()
{
    QTest::addColumn<QString>("made");     // below the state folder, before the backup
    QTest::addColumn<bool>("otherOwner");  // made belongs to the other user
    QTest::addColumn<bool>("sharedState"); // the state folder is one others may write
    QTest::addColumn<QString>("refusal");  // empty: saved
    QTest::newRow("own state folder: made for the owner alone") << "" << false << false << "";
    QTest::newRow("own backups folder") << "tavrixcfg/backups" << false << false << "";
    QTest::newRow("another user's backups folder") << "tavrixcfg/backups" << true << false
                                                   << "is not used for backups: it belongs to "
                                                      "another user.";
    QTest::newRow("state folder others may write")
        << "" << false << true
        << "is not used for backups: it does not exist, and the folder it would be made in "
           "belongs to another user or others may write it.";
}

void TestFileSafety::backupFolders()
{
    QFETCH(QString, made);
    QFETCH(bool, otherOwner);
    QFETCH(bool, sharedState);
    QFETCH(QString, refusal);
    // chown() to another user needs root, so the other rows still run without it.
    if (otherOwner && ::geteuid() != 0)
        QSKIP("A folder of another user (uid 65534) needs root.");

    QTemporaryDir state;
    QVERIFY(state.isValid());
    if (sharedState)
        QCOMPARE(::chmod(encoded(state.path()).constData(), 01777), 0);
    if (!made.isEmpty())
        QVERIFY(QDir(state.path()).mkpath(made));
    // Changes the last folder alone: tavrixcfg stays with the user who runs the test, and backups
    // below it goes to the other user.
    if (otherOwner)
        QCOMPARE(::chown(encoded(state.filePath(made)).constData(), otherUser, otherUser), 0);
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", encoded(state.path()));
    ReaderConfig config;
    const SettingsDocument document =
        documentFromStore(ReaderConfigStore(&config), fileFieldBit(FileField::Gain), true);
    QString path;
    BackupProblem problem;
    const bool saved = saveBackup(document, QStringLiteral("A1B2C3"), QStringLiteral("1-1.4"),
                                  QDateTime::currentDateTimeUtc(), &path, &problem);
    // Put back before the first check, because a failed check returns at once and would leave the
    // changed variable to the rows after it.
    qputenv("XDG_STATE_HOME", previous);

    if (refusal.isEmpty()) {
        QVERIFY2(saved, qPrintable(problem.text));
        QCOMPARE(modeOf(path), 0600);
        // The 0700 modes are checked just where the backup made the folders. A folder made by
        // mkpath() has a mode that depends on the umask.
        if (made.isEmpty()) {
            QCOMPARE(modeOf(state.filePath(QStringLiteral("tavrixcfg"))), 0700);
            QCOMPARE(modeOf(state.filePath(QStringLiteral("tavrixcfg/backups"))), 0700);
        }
        return;
    }
    QVERIFY(!saved);
    QCOMPARE(problem.kind, BackupProblem::Kind::Directory);
    QVERIFY2(problem.text.endsWith(refusal), qPrintable(problem.text));
    // When made is empty this looks at the state folder itself, so it also shows that no tavrixcfg
    // folder was made there.
    QVERIFY(
        QDir(state.filePath(made)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestFileSafety::noFolderForBackups_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("state");
    // A null array means that the variable is unset, which differs from set but empty. "missing"
    // is a marker that the test replaces with a path inside its temporary folder.
    QTest::newRow("HOME unset") << QByteArray() << QByteArray();
    QTest::newRow("HOME the root") << QByteArray("/") << QByteArray();
    QTest::newRow("HOME missing") << QByteArray("missing") << QByteArray();
    QTest::newRow("HOME unset, XDG_STATE_HOME relative")
        << QByteArray() << QByteArray("relative/state");
}

// Without a home (a service, cron) the backups never go to the root of the
// file system.
void TestFileSafety::noFolderForBackups()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, state);
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousState = qgetenv("XDG_STATE_HOME");
    // Some systems may have this folder already, so the test compares before and after instead of
    // asking that it be absent.
    const bool rootHadState = QFileInfo::exists(QStringLiteral("/.local"));
    QTemporaryDir place;
    QVERIFY(place.isValid());
    if (home == "missing")
        home = encoded(place.filePath(QStringLiteral("missing")));
    home.isNull() ? qunsetenv("HOME") : qputenv("HOME", home);
    state.isNull() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", state);
    ReaderConfig config;
    const SettingsDocument document =
        documentFromStore(ReaderConfigStore(&config), fileFieldBit(FileField::Gain), true);
    QString path;
    BackupProblem problem;
    const bool saved = saveBackup(document, QStringLiteral("A1B2C3"), QStringLiteral("1-1.4"),
                                  QDateTime::currentDateTimeUtc(), &path, &problem);
    // Must be asked for while the changed variables are in force, as the backup was.
    const QString report = defaultReportPath();
    qputenv("HOME", previousHome);
    qputenv("XDG_STATE_HOME", previousState);

    QVERIFY(!saved);
    QCOMPARE(problem.kind, BackupProblem::Kind::NoDirectory);
    QCOMPARE(problem.text, noStateDirectoryText());
    QVERIFY(problem.text.contains(QLatin1String("XDG_STATE_HOME")));
    QCOMPARE(QFileInfo::exists(QStringLiteral("/.local")), rootHadState);
    QVERIFY(report.isEmpty());
    JsonLinesReport opened;
    QString error;
    // The empty default path is refused with the same text as the backup, so the user reads one
    // explanation for both.
    QVERIFY(!opened.open(report, &error));
    QCOMPARE(error, noStateDirectoryText());
}

QTEST_GUILESS_MAIN(TestFileSafety)
#include "tst_filesafety.moc"
