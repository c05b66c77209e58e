#pragma once

#include "ctl/readercommand.h"

// upgrade --yes: puts the reader into firmware-upgrade mode.
class UpgradeCommand : public ReaderCommand
{
public:
    static const CommandInfo info;

    UpgradeCommand(CtlOutput &output, const CtlSystem &system);

    bool readArguments(const QStringList &arguments, JobRequest *request, QString *error) override;
    bool readCommandOptions(const CommandLine &line, QString *error) override;

private:
    // --yes: the reader will wait for new firmware.
    bool confirmed = false;
};
