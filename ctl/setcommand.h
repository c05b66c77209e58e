#pragma once

#include "ctl/readercommand.h"

// set FIELD=VALUE...: reads the reader, changes those fields, writes and verifies.
class SetCommand : public ReaderCommand
{
public:
    static const CommandInfo info;

    SetCommand(CtlOutput &output, const CtlSystem &system);

    bool readArguments(const QStringList &arguments, JobRequest *request, QString *error) override;
};
