#pragma once

#include "ctl/command.h"

// help [COMMAND], --help, COMMAND --help: tavrixctl's help, or that of one
// command. It reads no options and reaches no reader.
class HelpCommand : public Command
{
public:
    static const CommandInfo info;

    HelpCommand(CtlOutput &output, const CtlSystem &system);

    // arguments: the command whose help is asked for; none for the whole.
    int run(CommandLine &line, const QStringList &arguments) override;

protected:
    int execute() override;

private:
    QString asked;
};
