#pragma once

#include "ctl/command.h"

// list: the attached readers, one line (or JSON object) each.
class ListCommand : public Command
{
public:
    static const CommandInfo info;

    ListCommand(CtlOutput &output, const CtlSystem &system);

protected:
    int execute() override;
};
