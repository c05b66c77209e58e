#include "ctl/ctl.h"

#include "app/connectionhint.h"
#include "app/readeroptions.h"
#include "ctl/readerjob.h"
#include "device/devicename.h"
#include "device/hidapiaccess.h"
#include "device/readerlisting.h"
#include "device/serialportprovider.h"
#include "protocol/fieldvalues.h"
#include "sim/simulatedreaderset.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
const struct {
    const char *name;
    CtlVerb verb;
} verbs[] = {
    {"list", CtlVerb::List},   {"show", CtlVerb::Show},       {"get", CtlVerb::Get},
    {"set", CtlVerb::Set},     {"export", CtlVerb::Export},   {"diff", CtlVerb::Diff},
    {"apply", CtlVerb::Apply}, {"upgrade", CtlVerb::Upgrade},
};

// One entry of the reader listing.
struct Listed {
    QString name;      // the display name, to open it by
    QString serial;    // empty when the reader has none
    QString transport; // "hid" or "cdc-at"
    QString address;   // HID path or port name
};

QList<Listed> listedReaders(HidAccess *hidAccess, SerialPortProvider *ports)
{
    QList<Listed> readers;
    const QStringList names = listReaders(hidAccess, ports);
    for (const QString &name : names) {
        ParsedDisplayName parsed;
        if (!parseDisplayName(name, &parsed))
            continue;
        const QString serial = parsed.serial == serialPlaceholder ? QString() : parsed.serial;
        const QString transport = parsed.transport == QLatin1String("HID")
                                      ? QStringLiteral("hid")
                                      : QStringLiteral("cdc-at");
        readers << Listed{name, serial, transport, parsed.address};
    }
    return readers;
}

// A reader reached over both transports is listed twice: it is one reader,
// and the first entry (HID) is the one used.
QList<Listed> distinctReaders(const QList<Listed> &readers)
{
    QList<Listed> distinct;
    QStringList serials;
    for (const Listed &reader : readers) {
        if (!reader.serial.isEmpty() && serials.contains(reader.serial))
            continue;
        serials << reader.serial;
        distinct << reader;
    }
    return distinct;
}

bool samePort(const QString &listedAddress, const QString &asked)
{
    if (listedAddress == asked || QStringLiteral("/dev/") + listedAddress == asked)
        return true;
    const QString a = QFileInfo(listedAddress).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(asked).canonicalFilePath();
}

// Columns padded to the widest cell of each. Values are printed as they are:
// only the padding before empty cells at the end is left out.
QStringList alignedRows(const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths.at(i), int(row.at(i).size()));
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        int cells = row.size();
        while (cells > 1 && row.at(cells - 1).isEmpty())
            --cells;
        QString line;
        for (int i = 0; i < cells; ++i)
            line += i + 1 < cells ? row.at(i).leftJustified(widths.at(i) + 2) : row.at(i);
        lines << line;
    }
    return lines;
}

QString resultName(JobResult::State state)
{
    switch (state) {
    case JobResult::State::Ok:
        return QStringLiteral("ok");
    case JobResult::State::Unchanged:
        return QStringLiteral("unchanged");
    default:
        return QStringLiteral("failed");
    }
}

class Command
{
public:
    Command(QTextStream &out, QTextStream &err, const CtlSystem &system)
        : out(out), err(err), system(system)
    {
    }
    int run(const QStringList &arguments);

private:
    struct Selection {
        QList<Listed> readers;
        QString problem;
        // Waiting cannot help: the choice itself is wrong.
        bool final = false;
    };

    void message(const QString &text);
    // Ends before any reader has a result: the message, and for --json the
    // one document all the same.
    int stop(int code, const QString &text);
    bool prepare(const QStringList &arguments, QString *error);
    Selection select(const QList<Listed> &readers) const;
    int list(const QList<Listed> &readers);
    void printText(const QList<const ReaderJob *> &jobs);
    void printJson(const QList<const ReaderJob *> &jobs);

    QTextStream &out;
    QTextStream &err;
    CtlSystem system;
    bool json = false;
    CtlVerb verb = CtlVerb::Show;
    JobRequest request;
    QStringList serials;
    QString port;
    bool all = false;
    int waitMs = 0;
    QString file; // export, diff, apply
    // The usage was right; the file was not.
    bool fileProblem = false;
};

void Command::message(const QString &text)
{
    err << "tavrixctl: " << text << '\n';
    err.flush();
}

int Command::stop(int code, const QString &text)
{
    message(text);
    if (code == ExitUsage && !fileProblem && !json)
        err << "Try 'tavrixctl --help' for more information.\n";
    if (json) {
        QJsonObject root;
        root.insert(QStringLiteral("readers"), QJsonArray());
        root.insert(QStringLiteral("error"), text);
        out << QJsonDocument(root).toJson(QJsonDocument::Indented);
    }
    out.flush();
    err.flush();
    return code;
}

Command::Selection Command::select(const QList<Listed> &readers) const
{
    Selection selection;
    const QList<Listed> distinct = distinctReaders(readers);
    if (all) {
        selection.readers = distinct;
        if (distinct.isEmpty())
            selection.problem = QStringLiteral("No reader is attached.");
        return selection;
    }
    if (serials.isEmpty() && port.isEmpty()) {
        if (distinct.isEmpty()) {
            selection.problem = QStringLiteral("No reader is attached.");
        } else if (distinct.size() > 1) {
            QStringList rows;
            for (const Listed &reader : distinct)
                rows << QStringLiteral("  %1 (%2 @ %3)")
                            .arg(reader.serial.isEmpty() ? QString(serialPlaceholder)
                                                         : reader.serial,
                                 reader.transport, reader.address);
            selection.problem =
                QStringLiteral("%1 readers are attached:\n%2\nChoose one with --serial SERIAL, "
                               "or all of them with --all.")
                    .arg(distinct.size())
                    .arg(rows.join(QLatin1Char('\n')));
            selection.final = true;
        } else {
            selection.readers = distinct;
        }
        return selection;
    }

    QStringList missing;
    QList<Listed> chosen;
    for (const QString &serial : serials) {
        const auto match = std::find_if(distinct.begin(), distinct.end(),
                                        [&](const Listed &r) { return r.serial == serial; });
        if (match == distinct.end())
            missing << serial;
        else
            chosen << *match;
    }
    if (!missing.isEmpty())
        selection.problem = QStringLiteral("No reader with the serial number %1 is attached.")
                                .arg(missing.join(QStringLiteral(", ")));
    if (!port.isEmpty()) {
        const auto match = std::find_if(readers.begin(), readers.end(),
                                        [&](const Listed &r) { return samePort(r.address, port); });
        if (match != readers.end()) {
            chosen << *match;
        } else {
            // A port that is not listed (another USB identity, a terminal of
            // the simulator) is opened as it is, as the window does.
            const QString name = portDisplayName(port);
            const QString node = readerNodePath(name);
            if (!node.isEmpty() && !QFileInfo::exists(node) && selection.problem.isEmpty())
                selection.problem = QStringLiteral("There is no port %1.").arg(port);
            ParsedDisplayName parsed;
            parseDisplayName(name, &parsed);
            chosen << Listed{name, QString(), QStringLiteral("cdc-at"), parsed.address};
        }
    }
    // Each reader once, in the order of the listing; a port not listed last.
    const auto position = [&readers](const Listed &reader) {
        const auto found = std::find_if(readers.begin(), readers.end(),
                                        [&](const Listed &r) { return r.name == reader.name; });
        return std::distance(readers.begin(), found);
    };
    std::stable_sort(chosen.begin(), chosen.end(),
                     [&](const Listed &a, const Listed &b) { return position(a) < position(b); });
    for (const Listed &reader : qAsConst(chosen)) {
        if (selection.readers.isEmpty() || selection.readers.last().name != reader.name)
            selection.readers << reader;
    }
    return selection;
}

bool Command::prepare(const QStringList &positional, QString *error)
{
    const QStringList args = positional.mid(1);
    const auto count = [&](int expected, const char *form) {
        if (args.size() == expected)
            return true;
        *error = QStringLiteral("Usage: tavrixctl %1").arg(QLatin1String(form));
        return false;
    };
    switch (verb) {
    case CtlVerb::List:
        return count(0, "list");
    case CtlVerb::Show:
        return count(0, "show");
    case CtlVerb::Upgrade:
        return count(0, "upgrade --yes");
    case CtlVerb::Get:
        if (args.isEmpty()) {
            *error = QStringLiteral("Usage: tavrixctl get FIELD...");
            return false;
        }
        for (const QString &name : args) {
            FileField field;
            if (!fileFieldFromName(name, &field)) {
                *error = QStringLiteral("\"%1\" is no field; the fields are: %2.")
                             .arg(name, fieldNames(~FileFieldMask(0)).join(QStringLiteral(", ")));
                return false;
            }
            if (!request.fields.contains(field))
                request.fields << field;
        }
        return true;
    case CtlVerb::Set:
        if (args.isEmpty()) {
            *error = QStringLiteral("Usage: tavrixctl set FIELD=VALUE...");
            return false;
        }
        return parseAssignments(args, &request.document, error);
    case CtlVerb::Export:
        if (!count(1, "export FILE"))
            return false;
        file = args.first();
        if (file == QLatin1String("-")) {
            if (json) {
                *error = QStringLiteral("export - writes the file to standard output, which "
                                        "--json needs for itself.");
                return false;
            }
            return true;
        }
        // Found out now rather than after the reader has been read.
        if (!QFileInfo(QFileInfo(file).absolutePath()).isWritable()) {
            fileProblem = true;
            *error = QStringLiteral("Cannot write \"%1\": its directory is not writable.")
                         .arg(QDir::toNativeSeparators(file));
            return false;
        }
        return true;
    case CtlVerb::Diff:
    case CtlVerb::Apply: {
        if (!count(1, verb == CtlVerb::Diff ? "diff FILE" : "apply FILE"))
            return false;
        file = args.first();
        bool exposed = false;
        if (!loadSettingsFile(file, &request.document, &exposed, error)) {
            fileProblem = true;
            return false;
        }
        if (exposed)
            message(QStringLiteral("%1 holds card keys and others may read it.")
                        .arg(QDir::toNativeSeparators(file)));
        return true;
    }
    }
    return true;
}

int Command::list(const QList<Listed> &readers)
{
    if (json) {
        QJsonArray array;
        for (const Listed &reader : readers) {
            QJsonObject entry;
            entry.insert(QStringLiteral("serial"), reader.serial);
            entry.insert(QStringLiteral("transport"), reader.transport);
            entry.insert(QStringLiteral("path"), reader.address);
            array << entry;
        }
        QJsonObject root;
        root.insert(QStringLiteral("readers"), array);
        out << QJsonDocument(root).toJson(QJsonDocument::Indented);
    } else {
        QList<QStringList> rows;
        for (const Listed &reader : readers)
            rows << QStringList{reader.serial.isEmpty() ? QString(serialPlaceholder)
                                                        : reader.serial,
                                reader.transport, reader.address};
        for (const QString &line : alignedRows(rows))
            out << line << '\n';
        if (readers.isEmpty())
            message(QStringLiteral("No reader is attached."));
    }
    out.flush();
    return ExitDone;
}

void Command::printText(const QList<const ReaderJob *> &jobs)
{
    const bool several = jobs.size() > 1;
    QList<QStringList> rows;
    bool firstBlock = true;
    for (const ReaderJob *job : jobs) {
        const JobResult &result = job->result();
        const QString label = job->label();
        const bool failed = result.state == JobResult::State::Failed;
        // Lines of this reader, prefixed with its serial number when there
        // are several.
        QStringList lines;
        switch (verb) {
        case CtlVerb::Show: {
            if (failed)
                break;
            QList<QStringList> block = {{QStringLiteral("serial"), job->serial()},
                                        {QStringLiteral("transport"), result.transport},
                                        {QStringLiteral("firmware"), result.firmware}};
            for (int i = 0; i < fileFieldCount; ++i) {
                const auto field = FileField(i);
                const QString name = fileFieldName(field);
                if (result.settings.contains(name))
                    block << QStringList{name, valueText(result.settings.value(name))};
                else if (result.hidden & fileFieldBit(field))
                    block << QStringList{name, QStringLiteral("(hidden)")};
            }
            if (!firstBlock)
                out << '\n';
            firstBlock = false;
            for (const QString &line : alignedRows(block))
                out << line << '\n';
            break;
        }
        case CtlVerb::Get:
            for (const FileField field : qAsConst(request.fields)) {
                const QString name = fileFieldName(field);
                if (result.settings.contains(name))
                    lines << name + QLatin1Char('=') + valueText(result.settings.value(name));
                else if (result.hidden & fileFieldBit(field))
                    lines << name + QStringLiteral("=(hidden)");
            }
            break;
        case CtlVerb::Diff:
            for (const FieldChange &change : result.changes) {
                if (!failed)
                    lines << QStringLiteral("%1: %2 -> %3")
                                 .arg(fileFieldName(change.field), change.from, change.to);
            }
            break;
        case CtlVerb::Set:
        case CtlVerb::Apply:
        case CtlVerb::Upgrade:
            rows << QStringList{label, resultName(result.state),
                                result.changed.join(QStringLiteral(", "))};
            break;
        case CtlVerb::Export:
        case CtlVerb::List:
            break;
        }
        for (const QString &line : qAsConst(lines))
            rows << (several ? QStringList{label, line} : QStringList{line});
    }
    if (verb != CtlVerb::Show) {
        for (const QString &line : alignedRows(rows))
            out << line << '\n';
    }
}

void Command::printJson(const QList<const ReaderJob *> &jobs)
{
    QJsonArray readers;
    for (const ReaderJob *job : jobs) {
        const JobResult &result = job->result();
        QJsonObject entry;
        entry.insert(QStringLiteral("serial"), job->serial());
        entry.insert(QStringLiteral("transport"), result.transport);
        entry.insert(QStringLiteral("firmware"), result.firmware);
        entry.insert(QStringLiteral("result"), resultName(result.state));
        entry.insert(QStringLiteral("changed"), QJsonArray::fromStringList(result.changed));
        if (result.state == JobResult::State::Failed)
            entry.insert(QStringLiteral("error"), result.error);
        if (result.hasSettings)
            entry.insert(QStringLiteral("settings"), result.settings);
        if (!result.backupPath.isEmpty())
            entry.insert(QStringLiteral("backup"), result.backupPath);
        if (verb == CtlVerb::Export && result.state != JobResult::State::Failed)
            entry.insert(QStringLiteral("file"), file);
        readers << entry;
    }
    QJsonObject root;
    root.insert(QStringLiteral("readers"), readers);
    out << QJsonDocument(root).toJson(QJsonDocument::Indented);
}

int Command::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption versionOption(QStringLiteral("version"), QString());
    const QCommandLineOption serialOption(QStringLiteral("serial"), QString(),
                                          QStringLiteral("serial"));
    const QCommandLineOption allOption(QStringLiteral("all"), QString());
    const QCommandLineOption waitOption(QStringLiteral("wait"), QString(),
                                        QStringLiteral("seconds"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QString());
    const QCommandLineOption withKeysOption(QStringLiteral("with-keys"), QString());
    const QCommandLineOption noBackupOption(QStringLiteral("no-backup"), QString());
    const QCommandLineOption skipOption(QStringLiteral("skip-unsupported"), QString());
    const QCommandLineOption yesOption(QStringLiteral("yes"), QString());
    parser.addOptions({helpOption, versionOption, serialOption, allOption, waitOption, jsonOption,
                       withKeysOption, noBackupOption, skipOption, yesOption});
    ReaderOptions readerOptions;
    readerOptions.addTo(parser);
    if (!parser.parse(QStringList(QStringLiteral("tavrixctl")) + arguments))
        return stop(ExitUsage, parser.errorText());
    if (parser.isSet(helpOption)) {
        out << ctlHelpText();
        out.flush();
        return ExitDone;
    }
    if (parser.isSet(versionOption)) {
        out << "tavrixctl " TAVRIX_VERSION "\n";
        out.flush();
        return ExitDone;
    }
    json = parser.isSet(jsonOption);

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return stop(ExitUsage, QStringLiteral("A command is needed: list, show, get, set, "
                                              "export, diff, apply or upgrade."));
    const auto known = std::find_if(std::begin(verbs), std::end(verbs), [&](const auto &v) {
        return positional.first() == QLatin1String(v.name);
    });
    if (known == std::end(verbs))
        return stop(ExitUsage, QStringLiteral("\"%1\" is no command; the commands are list, "
                                              "show, get, set, export, diff, apply and upgrade.")
                                   .arg(positional.first()));
    verb = known->verb;
    request.verb = verb;
    request.withKeys = parser.isSet(withKeysOption);
    request.backup = !parser.isSet(noBackupOption);
    request.skipUnsupported = parser.isSet(skipOption);
    request.deadlineMs = system.readerDeadlineMs;
    serials = parser.values(serialOption);
    all = parser.isSet(allOption);
    if (parser.isSet(waitOption)) {
        bool ok = false;
        const double seconds = parser.value(waitOption).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
            return stop(ExitUsage, QStringLiteral("--wait takes a number of seconds, not \"%1\".")
                                       .arg(parser.value(waitOption)));
        waitMs = int(seconds * 1000);
    }
    QString error;
    if (!readerOptions.read(parser, &error))
        return stop(ExitUsage, error);
    if (readerOptions.hasPort()) {
        port = readerOptions.portName();
        if (portDisplayName(port).isEmpty())
            return stop(ExitUsage, QStringLiteral("\"%1\" is no port name.").arg(port));
    }
    if (all && (!serials.isEmpty() || !port.isEmpty()))
        return stop(ExitUsage, QStringLiteral("--all chooses every reader; it goes with neither "
                                              "--serial nor --port."));
    if (verb == CtlVerb::Upgrade && !parser.isSet(yesOption))
        return stop(ExitUsage, QStringLiteral("upgrade leaves the reader waiting for new "
                                              "firmware; confirm with --yes."));
    if (!prepare(positional, &error))
        return stop(ExitUsage, error);

    // The seams go after every job: a session closes its link through them.
    std::unique_ptr<SimulatedReaderSet> simulation;
    std::unique_ptr<HidapiAccess> hidapi;
    SystemSerialPortProvider systemPorts;
    HidAccess *hidAccess = system.hidAccess;
    SerialPortProvider *ports = system.portProvider;
    if (!readerOptions.simulatedReaders().isEmpty()) {
        simulation = std::make_unique<SimulatedReaderSet>();
        for (const SimReaderSpec &spec : readerOptions.simulatedReaders()) {
            if (!simulation->addReader(spec, &error))
                return stop(ExitUsage, error);
        }
        hidAccess = simulation->hidAccess();
        ports = simulation->serialPortProvider();
    }
    if (!hidAccess) {
        hidapi = std::make_unique<HidapiAccess>();
        hidAccess = hidapi.get();
    }
    if (!ports)
        ports = &systemPorts;

    if (verb == CtlVerb::List)
        return list(listedReaders(hidAccess, ports));

    Selection selection;
    QElapsedTimer waited;
    waited.start();
    for (bool told = false;; told = true) {
        selection = select(listedReaders(hidAccess, ports));
        if (selection.problem.isEmpty() || selection.final || waited.elapsed() >= waitMs)
            break;
        if (!told && system.progress && !json) {
            err << "waiting for the reader...\n";
            err.flush();
        }
        QEventLoop pause;
        QTimer::singleShot(system.waitPollMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (!selection.problem.isEmpty())
        return stop(ExitNoReader, selection.problem);
    if (verb == CtlVerb::Export && selection.readers.size() > 1)
        return stop(ExitUsage, QStringLiteral("export saves one reader's settings; choose the "
                                              "reader with --serial."));

    std::vector<std::unique_ptr<ReaderJob>> jobs;
    QEventLoop loop;
    int running = selection.readers.size();
    for (const Listed &reader : qAsConst(selection.readers)) {
        jobs.push_back(std::make_unique<ReaderJob>(reader.name, reader.serial, request, hidAccess));
        ReaderJob *job = jobs.back().get();
        const QString label = job->label();
        QObject::connect(job, &ReaderJob::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        QObject::connect(job, &ReaderJob::progress, &loop, [this, label](const QString &text) {
            if (system.progress && !json) {
                err << label << ": " << text << "...\n";
                err.flush();
            }
        });
        QObject::connect(job, &ReaderJob::note, &loop,
                         [this, label](const QString &text) { message(label + ": " + text); });
    }
    for (const auto &job : jobs)
        job->start();
    if (running > 0)
        loop.exec();

    QList<const ReaderJob *> done;
    for (const auto &job : jobs)
        done << job.get();
    int code = ExitDone;
    bool keysHidden = false;
    for (const ReaderJob *job : qAsConst(done)) {
        const JobResult &result = job->result();
        const QString label = job->label();
        keysHidden = keysHidden || result.hidden != 0;
        if (result.state == JobResult::State::Failed) {
            message(label + QStringLiteral(": ") + result.error);
            code = result.openFailed || code == ExitNoReader ? ExitNoReader : ExitReaderFailed;
        } else if (verb == CtlVerb::Diff && result.state == JobResult::State::Unchanged) {
            message(label + QStringLiteral(": the reader already has these settings"));
        }
    }
    if (keysHidden)
        message(QStringLiteral("card keys are hidden; --with-keys shows them"));

    if (verb == CtlVerb::Export && done.first()->result().state != JobResult::State::Failed) {
        const SettingsDocument &document = done.first()->result().exported;
        if (file == QLatin1String("-")) {
            out << QString::fromUtf8(writeSettingsDocument(document));
        } else if (!saveSettingsFile(file, document, &error)) {
            fileProblem = true;
            return stop(ExitUsage, error);
        } else if (!json) {
            message(QStringLiteral("%1: settings saved to %2")
                        .arg(done.first()->serial(), QDir::toNativeSeparators(file)));
        }
    }
    if (json)
        printJson(done);
    else
        printText(done);
    out.flush();
    err.flush();
    return code;
}
} // namespace

QString ctlHelpText()
{
    return QStringLiteral(
        "Usage: tavrixctl [OPTIONS] COMMAND [ARGUMENTS]\n"
        "\n"
        "Reads and changes the settings of TAVRIX USB RFID readers, over USB HID or a\n"
        "CDC-AT serial port, on one reader or on many at once.\n"
        "\n"
        "Commands:\n"
        "  list                 the attached readers: serial number, transport, device\n"
        "                       path or port\n"
        "  show                 every setting of the reader, with its firmware version\n"
        "  get FIELD...         the named settings, one FIELD=VALUE per line\n"
        "  set FIELD=VALUE...   read the reader, change those fields, write, verify\n"
        "  export FILE          the reader's settings as a settings file (\"-\": standard\n"
        "                       output)\n"
        "  diff FILE            what apply would change, as FIELD: NOW -> THEN; writes\n"
        "                       nothing\n"
        "  apply FILE           read, back up, write only if something differs, verify\n"
        "  upgrade --yes        put the reader into firmware-upgrade mode\n"
        "\n"
        "FIELD names and VALUE forms are those of the settings file:\n"
        "  led buzzer rf125kHz rf13MHz capitalize appendReturn appendSak  true or false\n"
        "  gain 18..48   scanIntervalMs 0..65535   outputBlock 0..255\n"
        "  scanMode automatic|manual   interface hid|cdc   keyboard enabled|blocked\n"
        "  classicKeyType A|B   outputSource uid|block   formatLine TEXT\n"
        "  classicKey, ultralightKey, plusKey: 12, 8 and 32 hexadecimal digits\n"
        "A reader has only some of them; show lists those it has.\n"
        "\n"
        "Choosing the readers (every command but list):\n"
        "  --serial SERIAL      the reader with this serial number; repeat for several\n"
        "  --port NAME          the reader on this serial port or device path\n"
        "  --all                every attached reader\n"
        "  --wait SECONDS       wait up to SECONDS for the readers to be plugged in\n"
        "                       (default 0: no waiting)\n"
        "  --simulate READER    simulated readers instead of USB ones (list too):\n"
        "                       hid:VERSION[:SERIAL] or cdc:VERSION[:SERIAL], e.g.\n"
        "                       hid:2.9m; repeat for several\n"
        "Without --serial, --port or --all the one attached reader is used; when\n"
        "several are attached, nothing is done. Several readers are handled at once,\n"
        "each with its own result; one failing does not stop the others. A reader\n"
        "that gives no result within 30 seconds fails.\n"
        "\n"
        "Options:\n"
        "  --json               print one JSON document (see below); messages still go\n"
        "                       to standard error\n"
        "  --with-keys          show, get, export and diff include the card keys;\n"
        "                       otherwise they are shown as (hidden) and left out of\n"
        "                       files and JSON; a file with keys is readable by you\n"
        "                       alone\n"
        "  --no-backup          set and apply write without saving a backup first\n"
        "  --skip-unsupported   set, diff and apply leave out the fields a reader does\n"
        "                       not have, instead of failing that reader\n"
        "  --yes                confirm upgrade\n"
        "  -h, --help           show this text\n"
        "  --version            show the version\n"
        "\n"
        "Writing (set, apply): fields a reader does not have fail that reader before\n"
        "anything is written. A reader that already has every value is not written\n"
        "(\"unchanged\"); the interface over HID cannot be read back, so it is always\n"
        "written when given. Before writing, the reader's settings, keys included, are\n"
        "saved to $XDG_STATE_HOME/tavrixcfg/backups/SERIAL-TIME.json\n"
        "(~/.local/state/tavrixcfg/backups when XDG_STATE_HOME is unset), readable by\n"
        "you alone; \"tavrixctl apply\" of that file puts the reader back. After writing,\n"
        "the settings are read again and every field written is compared.\n"
        "\n"
        "Output: plain text on standard output, one line per reader for set, apply\n"
        "and upgrade (SERIAL RESULT FIELDS). With --json:\n"
        "  {\"readers\": [{\"serial\", \"transport\" (hid or cdc-at), \"firmware\",\n"
        "    \"result\" (ok, unchanged or failed), \"changed\" (field names),\n"
        "    \"error\" (when failed), \"settings\" (show, get, export: the reader's\n"
        "    values; diff: the values apply would write), \"backup\" (its path)}]}\n"
        "export adds \"file\". list gives each reader's serial, transport and path\n"
        "(and exits 0 when there is none). When the command ends before any reader\n"
        "is used, \"readers\" is empty and \"error\" says why.\n"
        "Progress is shown on standard error when it is a terminal.\n"
        "\n"
        "Exit status:\n"
        "  0  done, including nothing to change\n"
        "  1  at least one reader failed: not responding, an error answer, a write\n"
        "     it refused, a value that reads back differently, or fields it does not\n"
        "     have\n"
        "  2  usage or file error; no reader was touched\n"
        "  3  no matching reader, or it could not be opened\n");
}

int runCtl(const QStringList &arguments, QTextStream &out, QTextStream &err,
           const CtlSystem &system)
{
    Command command(out, err, system);
    return command.run(arguments);
}
