#pragma once

#include "ctl/readercommand.h"

// show: every setting of the reader, with its firmware version.
class ShowCommand : public ReaderCommand
{
public:
    static const CommandInfo info;

    ShowCommand(CtlOutput &output, const CtlSystem &system);

protected:
    void printText(const QList<const ReaderJob *> &jobs) override;
};
