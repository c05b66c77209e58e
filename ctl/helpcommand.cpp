/*
 * Builds and prints tavrixctl's help. The texts are put together from fixed pieces, the field
 * list, the command registry and two option tables, so an option described once in a table serves
 * both the whole help and that of each command whose info names it. run stores the command asked
 * for; execute then prints ctlHelpText when there is none, else ctlVerbHelpText. An empty text
 * from the latter means there is no help to give, and the run ends as a usage error.
 */
#include "ctl/helpcommand.h"

#include "core/fieldvalues.h"
#include "ctl/output.h"
#include "ctl/registry.h"

#include <QTextStream>

namespace
{
// Where a command's summary begins in the list of commands, as the options'
// texts do; a longer command has a line of its own.
constexpr int summaryColumn = 23;

// Ends on the heading of the list because ctlHelpText puts commandsHelpText directly after it; the
// entries bring their own indent and line ends.
const char helpIntroduction[] =
    "Usage: tavrixctl [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Reads and changes the settings of TAVRIX USB RFID readers, over USB HID or a\n"
    "CDC-AT serial port, on one reader or on many at once.\n"
    "\n"
    "Commands:\n";

// The piece that goes through QString::arg, where %1 becomes the field list. It starts with an
// empty line to stand apart from the commands before it, and ends on the heading under which
// choiceOptions is listed.
const char helpOptions[] = "\n"
                           "FIELD names and VALUE forms are those of the settings file:\n"
                           "%1"
                           "A reader has only some of them; show lists those it has.\n"
                           "\n"
                           "Choosing the readers (every command but list):\n";

// An option as the help lists it: its long name, its form and what it does,
// "\n" where a line breaks.
struct OptionHelp {
    // Written without the dashes, exactly as a command's options string spells it. optionsHelpText
    // compares the two, so a name that differs by one letter leaves the option out of that
    // command's help without any error.
    const char *name;
    // Up to 19 characters leave room for the text on the same line; see helpEntry.
    const char *form;
    // Nothing wraps these texts, so long ones are broken by hand: with 23 columns taken by the
    // form, 57 are left of an 80-column line. A "\n" at the end would add a line holding only the
    // indent.
    const char *text;
};

// Those that choose the readers, in the help's order.
const OptionHelp choiceOptions[] = {
    {"serial", "--serial SERIAL", "the reader with this serial number; repeat for several"},
    {"path", "--path PLACE",
     "the reader in this place (as list prints it): its USB\n"
     "port path (1-1.4), else its device path; repeat for\n"
     "several"},
    {"port", "--port NAME",
     "the reader on this serial port or HID device path (as\n"
     "list prints it)"},
    {"all", "--all", "every attached reader"},
    {"wait", "--wait SECONDS",
     "wait up to SECONDS for the readers to be plugged in\n"
     "(default 0: no waiting)"},
    {"timeout", "--timeout SECONDS",
     "how long each reader may take until its write begins\n"
     "(default 30, at most 86400)"},
    {"simulate", "--simulate READER",
     "simulated readers instead of USB ones (list too):\n"
     "hid:VERSION[:SERIAL] or cdc:VERSION[:SERIAL], e.g.\n"
     "hid:2.9m; repeat for several; \",state=FILE\" after\n"
     "one keeps its settings in FILE from run to run"},
};

// The others, in the help's order.
const OptionHelp otherOptions[] = {
    {"json", "--json",
     "print one JSON document (see below); messages still go\n"
     "to standard error"},
    {"quiet", "--quiet", "no notes on standard error; errors stay"},
    {"verbose", "--verbose",
     "trace the work with the readers on standard error:\n"
     "listing, every HID report and CDC-AT command and\n"
     "answer in hex, sequences and their outcomes"},
    {"exit-code", "--exit-code", "diff exits 4 when a reader's settings differ"},
    {"with-keys", "--with-keys",
     "show, get, export and diff include the card keys;\n"
     "otherwise they are shown as (hidden) and left out of\n"
     "files and JSON; a file with keys is readable by you\n"
     "alone"},
    {"keys-from", "--keys-from FILE",
     "set and watch set take card keys from FILE (\"-\":\n"
     "standard input), one FIELD=VALUE per line, rather than\n"
     "from the command line, which other users can read"},
    {"no-backup", "--no-backup", "set and apply write without saving a backup first"},
    {"keep-backups", "--keep-backups N",
     "set, apply and watch keep the newest N backups of each\nreader (default 20); the backup of "
     "the write stays"},
    {"skip-unsupported", "--skip-unsupported",
     "set, diff and apply leave out the fields a reader does\n"
     "not have, instead of failing that reader"},
    {"force-unknown-firmware", "--force-unknown-firmware",
     "set and apply write to a firmware version tavrixctl\n"
     "does not know, with the default version's fields"},
    {"yes", "--yes", "confirm upgrade"},
    {"count", "--count N", "watch ends after N readers"},
    {"report", "--report FILE",
     "watch also appends each reader's JSON object to FILE\n"
     "(JSON Lines)"},
    {"help", "-h, --help",
     "show this text; COMMAND --help or help COMMAND shows\n"
     "that command's help"},
    {"version", "--version", "show the version"},
};

// An entry of the help: the form or synopsis, then from summaryColumn on
// its text; a longer form has a line of its own.
QString helpEntry(const char *form, const char *text)
{
    // As wide as the form's column, so that a text's later lines start right under its first.
    const QString indent(summaryColumn, QLatin1Char(' '));
    const QString head = QStringLiteral("  ") + QLatin1String(form);
    // The form needs two spaces before it and at least two after. "--skip-unsupported" has 18
    // characters, 2 + 18 + 2 = 22, and is padded to column 23; "--force-unknown-firmware" has 24,
    // makes 28, and its text starts on the next line.
    QString entry = head.size() + 2 <= summaryColumn ? head.leftJustified(summaryColumn)
                                                     : head + QLatin1Char('\n') + indent;
    // Each break inside the text gets the indent again. The text is read as Latin-1, so it has to
    // stay within those characters, of which the tables use only ASCII.
    entry += QString::fromLatin1(text).replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
    return entry + QLatin1Char('\n');
}

// The options of a table; only those named in `taken` (long names separated
// by spaces) when it is given.
template <std::size_t count>
QString optionsHelpText(const OptionHelp (&options)[count], const char *taken = nullptr)
{
    // Splitting lets whole names be compared: a search in the string itself would find "port"
    // inside "report". A null taken means every option, while an empty string splits into one
    // empty name, which matches no option and gives an empty text.
    const QStringList names =
        taken ? QString::fromLatin1(taken).split(QLatin1Char(' ')) : QStringList();
    QString text;
    // The table sets the order, whatever the order in taken, so an option keeps its relative place
    // in the help of every command.
    for (const OptionHelp &option : options) {
        if (!taken || names.contains(QLatin1String(option.name)))
            text += helpEntry(option.form, option.text);
    }
    return text;
}

// After the options that choose the readers.
const char helpChoiceText[] =
    "Without --serial, --path, --port or --all the one attached reader is used;\n"
    "when several are attached, nothing is done (exit 2). A reader seen over HID\n"
    "and CDC-AT with one serial number is one reader, taken over HID\n"
    "(\"alsoOver\"); different readers sharing a serial number are each listed\n"
    "and named \"SERIAL @ PLACE\", and --serial that matches several of them is\n"
    "refused: choose them with --path. Several readers are handled at\n"
    "once, each with its own result; one failing does not stop the others. A\n"
    "reader that gives no result within --timeout fails with nothing written; one\n"
    "whose write has begun finishes it (write, save, read-back) within its reply\n"
    "times and is reported as it ended.\n"
    "\n"
    "Options:\n";

// After the other options.
const char helpClosing[] =
    "\n"
    "Writing (set, apply): fields a reader does not have fail that reader before\n"
    "anything is written. A reader that already has every value is not written\n"
    "(\"unchanged\"); the interface over HID cannot be read back, so it is always\n"
    "written when given. Before writing, the reader's settings, keys included, are\n"
    "saved to $XDG_STATE_HOME/tavrixcfg/backups/SERIAL@PLACE-TIME.json\n"
    "(~/.local/state/tavrixcfg/backups when XDG_STATE_HOME is unset), readable by\n"
    "you alone; \"tavrixctl apply\" of that file puts the reader back. After writing,\n"
    "the settings are read again and every field written is compared.\n"
    "Firmware versions are known in the form DIGIT.DIGIT and the model letter F,\n"
    "m, n or e (2.9m, 3.0e). Of any other (2.10m) every command warns \"unknown\n"
    "firmware version\", and set and apply refuse the reader before any other\n"
    "check (--force-unknown-firmware writes it with the default version's fields).\n"
    "A file saved from another reader is applied with a warning. FILE \"-\" is\n"
    "standard input (apply, diff) or output (export); a FIFO or device is written\n"
    "into, never replaced.\n"
    "\n"
    "Interruption: on the first SIGINT, SIGTERM or SIGHUP no new write begins; a\n"
    "reader whose write has begun finishes it, the others are \"interrupted\",\n"
    "the output is printed and the exit status is 128 plus the signal (130,\n"
    "143, 129); watch ends so and exits 0 or 1. A second signal ends every reader\n"
    "at once and still prints each one's result (one cut short mid-write \"may\n"
    "be partly written\", with the command that restores its backup); a third\n"
    "ends the program without output.\n"
    "\n"
    "Output: plain text on standard output, one line per reader for set, apply\n"
    "and upgrade (SERIAL RESULT FIELDS); characters that are not printable are\n"
    "shown as escapes (\\x1b). With --json:\n"
    "  {\"readers\": [{\"serial\", \"transport\" (hid or cdc-at), \"place\",\n"
    "    \"firmware\", \"firmwareKnown\" (whether the firmware version is a known\n"
    "    one), \"result\" (ok, unchanged, differs, failed or interrupted),\n"
    "    \"sharedSerial\" (true when another reader has the serial number),\n"
    "    \"changed\" (field names; for a failed write those the reader\n"
    "    acknowledged),\n"
    "    \"written\" (set, apply: the reader saved), \"error\" (failed,\n"
    "    interrupted), \"differences\" (diff: [{\"field\", \"from\", \"to\"}]),\n"
    "    \"skipped\" ([{\"field\", \"reason\"}]), \"warnings\", \"alsoOver\",\n"
    "    \"settings\" (show, get, export: the reader's values; diff: the values\n"
    "    apply would write), \"backup\" (its path)}]}\n"
    "export adds \"file\". list gives each reader's serial, transport, path and\n"
    "place (and exits 0 when there is none). When the command ends before any reader\n"
    "is used, \"readers\" is empty and \"error\" says why.\n"
    "Progress is shown on standard error when it is a terminal.\n"
    "\n"
    "Exit status:\n"
    "  0  done, including nothing to change\n"
    "  1  at least one reader failed: not responding, an error answer, a write\n"
    "     it refused, a value that reads back differently, fields it does not\n"
    "     have, unknown firmware, or a file export could not save\n"
    "  2  usage or file error; no reader was touched\n"
    "  3  no reader was used: none matched, or it could not be opened\n"
    "  4  diff --exit-code: a reader's settings differ\n"
    "  130, 143, 129  interrupted by SIGINT, SIGTERM or SIGHUP\n"
    "A failure to write standard output (a closed pipe too) makes the status at\n"
    "least 1; standard error then gives one line per reader written (serial,\n"
    "device, result, backup).\n";

// The commands of the registry, each with its summary.
QString commandsHelpText()
{
    QString text;
    const auto infos = commandInfos();
    // The entries follow the order of commandInfos(), and go through helpEntry like the options,
    // so both lists share one column. Being left out here does not hide a command from
    // ctlVerbHelpText, which does not ask commandListed.
    for (const CommandInfo *info : infos) {
        if (commandListed(*info))
            text += helpEntry(info->synopsis, info->summary);
    }
    return text;
}
} // namespace

// Not among the commands of the help, and without a help of its own.
const CommandInfo HelpCommand::info = {"help", "", "", "", {}, ""};

HelpCommand::HelpCommand(CtlOutput &output, const CtlSystem &system) : Command(info, output, system)
{
}

// Goes straight to execute without touching the command line's options, which is why info names
// none.
int HelpCommand::run(CommandLine &, const QStringList &arguments)
{
    // value(0) gives an empty string when there is no argument, where at(0) would need one.
    // Further arguments are ignored: "help set get" shows the help of set.
    asked = arguments.value(0);
    return execute();
}

int HelpCommand::execute()
{
    // An argument that is itself an empty string counts as none and gives the whole help.
    if (asked.isEmpty()) {
        out << ctlHelpText();
    } else {
        // Empty for a name the registry does not have and for a command whose info has no help
        // text. "help help" is of the second kind, and ends with the same message and ExitUsage as
        // an unknown name.
        const QString text = ctlVerbHelpText(asked);
        if (text.isEmpty())
            return output.stop(ExitUsage, noCommandMessage(asked));
        out << text;
    }
    // finish flushes the text first, so help written to a closed pipe does not end with status 0.
    return output.finish(ExitDone);
}

// arg works on helpOptions alone, before the pieces are joined, so a percent sign in another piece
// is never taken for a place marker. Both option tables are asked for without a list of names and
// so come out whole.
QString ctlHelpText()
{
    // %1: the fields with their values, from the table of settings.
    return QString::fromLatin1(helpIntroduction) + commandsHelpText() +
           QString::fromLatin1(helpOptions).arg(fieldHelpText()) + optionsHelpText(choiceOptions) +
           QString::fromLatin1(helpChoiceText) + optionsHelpText(otherOptions) +
           QString::fromLatin1(helpClosing);
}

QString ctlVerbHelpText(const QString &verb)
{
    // Returns an empty string rather than a message when there is nothing to show, and leaves the
    // wording of the error to the caller.
    const CommandInfo *info = findCommandInfo(verb);
    // Reads the first character of help to see whether it is empty. A command without help must
    // therefore give "" and not a null pointer.
    if (!info || !*info->help)
        return QString();
    // The text is searched for the literal "[CHOICE]" of the usage line: get has it and receives
    // the paragraph on CHOICE, while list, which spells out its own options, does not. Changing
    // that word in a command's usage also drops the paragraph.
    QString text = QString::fromLatin1(info->help);
    // watch chooses no reader: it takes every one.
    if (text.contains(QLatin1String("[CHOICE]")))
        text += QStringLiteral("\nCHOICE: --serial SERIAL, --path PLACE, --port NAME or "
                               "--all; see tavrixctl --help.\n");
    // The options this command takes, and no other.
    return text + QStringLiteral("\nOptions:\n") + optionsHelpText(choiceOptions, info->options) +
           optionsHelpText(otherOptions, info->options);
}
