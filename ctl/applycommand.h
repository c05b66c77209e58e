#pragma once

#include "ctl/readercommand.h"

// apply FILE: reads the reader, backs it up, writes what differs from the file and verifies.
class ApplyCommand : public ReaderCommand
{
public:
    static const CommandInfo info;

    ApplyCommand(CtlOutput &output, const CtlSystem &system);

    bool readArguments(const QStringList &arguments, JobRequest *request, QString *error) override;
};
