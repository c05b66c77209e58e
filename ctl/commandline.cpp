/*
 * Registers the options of all commands with one parser, so a line can be parsed before its
 * command is known. Whether an option suits the command is checked later, in Command.
 */
#include "ctl/commandline.h"

#include <QCommandLineOption>

CommandLine::CommandLine()
{
    // The descriptions stay empty because the help texts are written out in each CommandInfo.
    const auto flag = [](const QString &name) { return QCommandLineOption(name, QString()); };
    const auto valued = [](const QString &name, const QString &valueName) {
        return QCommandLineOption(name, QString(), valueName);
    };
    parser.addOptions({
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QString()),
        flag(QStringLiteral("version")),
        valued(QStringLiteral("serial"), QStringLiteral("serial")),
        valued(QStringLiteral("path"), QStringLiteral("place")),
        flag(QStringLiteral("all")),
        valued(QStringLiteral("wait"), QStringLiteral("seconds")),
        valued(QStringLiteral("timeout"), QStringLiteral("seconds")),
        flag(QStringLiteral("json")),
        flag(QStringLiteral("quiet")),
        flag(QStringLiteral("exit-code")),
        flag(QStringLiteral("with-keys")),
        flag(QStringLiteral("no-backup")),
        flag(QStringLiteral("skip-unsupported")),
        flag(QStringLiteral("force-unknown-firmware")),
        flag(QStringLiteral("yes")),
        flag(QStringLiteral("verbose")),
        valued(QStringLiteral("count"), QStringLiteral("readers")),
        valued(QStringLiteral("report"), QStringLiteral("file")),
        valued(QStringLiteral("keep-backups"), QStringLiteral("count")),
        valued(QStringLiteral("keys-from"), QStringLiteral("file")),
    });
    // Adds the options read back later by readReaderOptions(), so it must happen before parse().
    readerOptions.addTo(parser);
}

bool CommandLine::parse(const QStringList &arguments)
{
    // QCommandLineParser takes the first entry for the program's name and skips it; without this
    // one the first real argument would be lost.
    return parser.parse(QStringList(QStringLiteral("tavrixctl")) + arguments);
}
