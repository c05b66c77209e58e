#pragma once

#include "ctl/readercommand.h"

// get FIELD...: the named settings, one FIELD=VALUE per line.
class GetCommand : public ReaderCommand
{
public:
    static const CommandInfo info;

    GetCommand(CtlOutput &output, const CtlSystem &system);

    bool readArguments(const QStringList &arguments, JobRequest *request, QString *error) override;

protected:
    void printText(const QList<const ReaderJob *> &jobs) override;
};
