/*
 * Looks commands up by name, creates them and words the messages that list them. A single table
 * pairs each command's info with a function that makes the command, and registeredAs() is the
 * lookup behind both findCommandInfo() and createCommand(). The order of the table is the order in
 * which names and infos come out, so moving an entry changes the text a user sees. An unknown name
 * gives null from both lookups, and noCommandMessage() supplies the sentence to show for it.
 */
#include "ctl/registry.h"

#include "ctl/applycommand.h"
#include "ctl/diffcommand.h"
#include "ctl/exportcommand.h"
#include "ctl/getcommand.h"
#include "ctl/helpcommand.h"
#include "ctl/listcommand.h"
#include "ctl/setcommand.h"
#include "ctl/showcommand.h"
#include "ctl/upgradecommand.h"
#include "ctl/watchcommand.h"

#include <algorithm>
#include <iterator>

namespace
{
template <typename C> std::unique_ptr<Command> createAs(CtlOutput &output, const CtlSystem &system)
{
    return std::make_unique<C>(output, system);
}

// The entries hold references to the info objects, not copies, so the pointers handed out stay
// good for the whole run. Binding a reference does not read the object, so the table does not
// depend on those infos being initialized first.
const struct {
    const CommandInfo &info;
    std::unique_ptr<Command> (*create)(CtlOutput &, const CtlSystem &);
} registered[] = {
    {ListCommand::info, createAs<ListCommand>},       {ShowCommand::info, createAs<ShowCommand>},
    {GetCommand::info, createAs<GetCommand>},         {SetCommand::info, createAs<SetCommand>},
    {ExportCommand::info, createAs<ExportCommand>},   {DiffCommand::info, createAs<DiffCommand>},
    {ApplyCommand::info, createAs<ApplyCommand>},     {WatchCommand::info, createAs<WatchCommand>},
    {UpgradeCommand::info, createAs<UpgradeCommand>}, {HelpCommand::info, createAs<HelpCommand>},
};

// The match is exact and case-sensitive: "set" is found, "Set" is not.
const auto *registeredAs(const QString &name)
{
    const auto found =
        std::find_if(std::begin(registered), std::end(registered),
                     [&](const auto &entry) { return name == QLatin1String(entry.info.name); });
    return found == std::end(registered) ? nullptr : found;
}
} // namespace

QList<const CommandInfo *> commandInfos()
{
    QList<const CommandInfo *> infos;
    for (const auto &entry : registered)
        infos << &entry.info;
    return infos;
}

const CommandInfo *findCommandInfo(const QString &name)
{
    const auto *entry = registeredAs(name);
    return entry ? &entry->info : nullptr;
}

std::unique_ptr<Command> createCommand(const QString &name, CtlOutput &output,
                                       const CtlSystem &system)
{
    const auto *entry = registeredAs(name);
    return entry ? entry->create(output, system) : nullptr;
}

QString commandNameList(const QString &lastJoin)
{
    QStringList names;
    for (const auto &entry : registered) {
        if (commandListed(entry.info))
            names << QLatin1String(entry.info.name);
    }
    // The last name is taken off to get its own joining word: list, show and set with lastJoin
    // "and" give "list, show and set". takeLast() needs at least one listed command in the table.
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QLatin1Char(' ') + lastJoin + QLatin1Char(' ') + last;
}

bool commandListed(const CommandInfo &info)
{
    return info.summary && *info.summary;
}

QString noCommandMessage(const QString &word)
{
    // Both texts go into one arg() call, so a "%2" typed as part of the word is not replaced in
    // turn.
    return QStringLiteral("\"%1\" is no command; the commands are %2.")
        .arg(word, commandNameList(QStringLiteral("and")));
}

bool commandTakes(const CommandInfo &info, const QString &option)
{
    // Null slots in ownOptions are skipped before the comparison, and a command with an empty list
    // matches nothing.
    return std::any_of(std::begin(info.ownOptions), std::end(info.ownOptions),
                       [&](const char *own) { return own && option == QLatin1String(own); });
}

QStringList commandsTaking(const QString &option)
{
    QStringList names;
    for (const auto &entry : registered) {
        if (commandTakes(entry.info, option))
            names << QLatin1String(entry.info.name);
    }
    return names;
}
