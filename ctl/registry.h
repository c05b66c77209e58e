#pragma once

// tavrixctl's commands, in the order of its help. The help's list of
// commands, its messages naming them and the choice of the class that does
// one are all made from this one table.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Command;
class CtlOutput;
struct CommandInfo;
struct CtlSystem;

// Every command, those the help leaves out (help itself) too.
QList<const CommandInfo *> commandInfos();
// The command with this name; null when there is none.
const CommandInfo *findCommandInfo(const QString &name);
std::unique_ptr<Command> createCommand(const QString &name, CtlOutput &output,
                                       const CtlSystem &system);

// Whether the help lists the command.
bool commandListed(const CommandInfo &info);
// The commands the help lists, for a sentence: "list, show, ... watch and
// upgrade" with lastJoin "and".
QString commandNameList(const QString &lastJoin);
// The message for a word that names no command.
QString noCommandMessage(const QString &word);

// Whether the option (its long name) goes with the command, and the commands
// it goes with when it goes with some only.
bool commandTakes(const CommandInfo &info, const QString &option);
QStringList commandsTaking(const QString &option);
