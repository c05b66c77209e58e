#include "ctl/ctl.h"

#include "ctl/command.h"
#include "ctl/commandline.h"
#include "ctl/ctllog.h"
#include "ctl/output.h"
#include "ctl/registry.h"
#include "device/diagnostics.h"

#include <QTextStream>

// The command line is taken apart once; the word that names the command
// chooses its class from the registry, which reads the options and does it.
int runCtl(const QStringList &arguments, QTextStream &out, QTextStream &err,
           const CtlSystem &system)
{
    CtlOutput output(out, err, system.progress);
    // Known before the command line is taken apart: a bad one still gets the
    // document.
    output.setJson(arguments.contains(QStringLiteral("--json")));
    CommandLine line;
    if (!line.parse(arguments))
        return output.stop(ExitUsage, line.errorText());
    // Before anything touches a reader; the trace goes to standard error, so
    // the JSON on standard output stays as it is.
    if (line.isSet(QStringLiteral("verbose")))
        enableVerboseDiagnostics();
    const QStringList words = line.words();
    // "help COMMAND" and "COMMAND --help": that command's own help.
    const bool helpWord = words.value(0) == QLatin1String("help");
    if (line.isSet(QStringLiteral("help")) || helpWord)
        return createCommand(QStringLiteral("help"), output, system)
            ->run(line, helpWord ? words.mid(1) : words.mid(0, 1));
    if (line.isSet(QStringLiteral("version"))) {
        out << "tavrixctl " TAVRIX_VERSION "\n";
        return output.finish(ExitDone);
    }
    output.setJson(line.isSet(QStringLiteral("json")));
    output.setQuiet(line.isSet(QStringLiteral("quiet")));
    if (words.isEmpty())
        return output.stop(
            ExitUsage,
            QStringLiteral("A command is needed: %1.").arg(commandNameList(QStringLiteral("or"))));
    const std::unique_ptr<Command> command = createCommand(words.first(), output, system);
    if (!command)
        return output.stop(ExitUsage, noCommandMessage(words.first()));
    // The command's word only: its arguments may hold card keys.
    qCDebug(lcCtl).noquote() << "command" << words.first();
    const int code = command->run(line, words.mid(1));
    qCDebug(lcCtl) << "exit code" << code;
    return code;
}
