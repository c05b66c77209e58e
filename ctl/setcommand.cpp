/*
 * Turns FIELD=VALUE words, and optionally card keys from a file or standard input, into the
 * settings document of a job request. readCommandOptions() keeps the --keys-from name in keysFile
 * and readArguments() relies on it, so the options have to be read first. readKeys() checks the
 * keys line by line, then the combined list is parsed as a whole into the request. The work on the
 * reader is left to ReaderCommand, which is given the Set verb.
 */
#include "ctl/setcommand.h"

#include "core/fieldvalues.h"
#include "ctl/commandline.h"
#include "ctl/output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
// More than any keys file needs.
constexpr qint64 largestKeysFile = 64 * 1024;
} // namespace

const CommandInfo SetCommand::info = {
    "set",
    "set FIELD=VALUE...",
    "read the reader, change those fields, write, verify",
    "Usage: tavrixctl [CHOICE] set FIELD=VALUE... [--keys-from FILE] [--no-backup]\n"
    "       [--keep-backups N] [--skip-unsupported] [--force-unknown-firmware]\n"
    "       [--json]\n\n"
    "Reads the reader, backs it up, writes the changed fields, saves and reads\n"
    "back to verify. --keys-from FILE (\"-\": standard input) gives card keys\n"
    "away from the command line: UTF-8 text, one FIELD=VALUE per line, FIELD\n"
    "one of classicKey, ultralightKey and plusKey; blank lines are ignored.\n",
    {"keys-from", "keep-backups"},
    "serial port all wait timeout simulate keys-from no-backup keep-backups skip-unsupported "
    "force-unknown-firmware json quiet verbose help",
};

SetCommand::SetCommand(CtlOutput &output, const CtlSystem &system)
    : ReaderCommand(info, JobVerb::Set, output, system)
{
}

bool SetCommand::readCommandOptions(const CommandLine &line, QString *error)
{
    if (!line.isSet(QStringLiteral("keys-from")))
        return true;
    keysFile = line.value(QStringLiteral("keys-from"));
    // An empty name has to be refused here: readArguments() takes an empty keysFile to mean that
    // the option was not given.
    if (keysFile.isEmpty()) {
        *error = QStringLiteral("--keys-from takes a file name, or \"-\" for standard input.");
        return false;
    }
    return true;
}

bool SetCommand::readArguments(const QStringList &arguments, JobRequest *request, QString *error)
{
    QStringList assignments = arguments;
    if (!keysFile.isEmpty() && !readKeys(arguments, &assignments, error))
        return false;
    // Tested after the keys have been added, so --keys-from alone is enough when the file holds at
    // least one key. A file of blank lines with no words beside it ends up here.
    if (assignments.isEmpty()) {
        *error = QStringLiteral("Usage: tavrixctl set FIELD=VALUE...");
        return false;
    }
    return parseAssignments(assignments, &request->document, error);
}

// No message repeats a line of the file: it may hold a key.
bool SetCommand::readKeys(const QStringList &given, QStringList *assignments, QString *error)
{
    const bool fromInput = keysFile == QLatin1String("-");
    const QString name = fromInput
                             ? QStringLiteral("standard input")
                             : QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(keysFile));
    // Problems with the file are also recorded in output, beside the text in *error. The clash
    // with the command line further down does not go this way.
    const auto fileProblem = [&](const QString &text) {
        output.setFileProblem();
        *error = text;
        return false;
    };
    QFile file(fromInput ? QString() : keysFile);
    if (!(fromInput ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly)))
        return fileProblem(QStringLiteral("Cannot open %1: %2").arg(name, file.errorString()));
    // One byte past the limit: a pipe reports no size.
    const QByteArray data = file.read(largestKeysFile + 1);
    if (file.error() != QFileDevice::NoError)
        return fileProblem(QStringLiteral("Cannot read %1: %2").arg(name, file.errorString()));
    // The limit is 65536 bytes and up to 65537 are read: a file of exactly 65536 passes, and one
    // more byte is refused without reading the rest.
    if (data.size() > largestKeysFile)
        return fileProblem(QStringLiteral("%1 is too large for a keys file (more than %2 bytes).")
                               .arg(name)
                               .arg(largestKeysFile));
    const QString text = QString::fromUtf8(data);
    // Decoding puts a replacement character where bytes are not valid UTF-8, so encoding the text
    // again gives different bytes. Without this test a damaged key would be taken as if it had
    // been meant.
    if (text.toUtf8() != data)
        return fileProblem(QStringLiteral("%1 is not UTF-8 text.").arg(name));

    QStringList fromFile;
    QStringList named;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // Splitting at "\n" leaves the "\r" of a CRLF file at the end of the line, where it would
        // become part of the key. Other spaces are kept, as they may belong to the value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QString where = QStringLiteral("%1, line %2").arg(name).arg(i + 1);
        const int equals = line.indexOf(QLatin1Char('='));
        // -1 means there is no "=" at all, and 0 means there is nothing before it, as in "=1234".
        if (equals <= 0)
            return fileProblem(where + QStringLiteral(" is not FIELD=VALUE."));
        const QString field = line.left(equals);
        FileField known;
        if (!fileFieldFromName(field, &known) || !isKeyField(known))
            return fileProblem(where + QStringLiteral(": \"%1\" is no card key; a keys file "
                                                      "holds classicKey, ultralightKey and "
                                                      "plusKey.")
                                           .arg(field));
        if (named.contains(field))
            return fileProblem(where + QStringLiteral(": %1 is given more than once.").arg(field));
        SettingsDocument checked;
        QString reason;
        // Each line is parsed alone into a document that is thrown away, so that a bad value can
        // be reported with its line number. The document that counts is filled by readArguments().
        if (!parseAssignments({line}, &checked, &reason))
            return fileProblem(where + QStringLiteral(": ") + reason);
        named << field;
        fromFile << line;
    }
    for (const QString &assignment : given) {
        // The part before the first "=", or the whole word when it has none; such a word is left
        // for parseAssignments() to judge.
        const QString field = assignment.section(QLatin1Char('='), 0, 0);
        if (named.contains(field)) {
            *error =
                QStringLiteral("%1 is given both on the command line and in %2.").arg(field, name);
            return false;
        }
    }
    // This is a warning and does not stop the command. Standard input has no file permissions to
    // look at, and a file without any key has nothing to protect.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!fromInput && !fromFile.isEmpty() && (QFileInfo(keysFile).permissions() & others))
        output.message(QStringLiteral("%1 holds card keys and others may read it.")
                           .arg(QDir::toNativeSeparators(keysFile)));
    *assignments = given + fromFile;
    return true;
}
