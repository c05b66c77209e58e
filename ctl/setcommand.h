#pragma once

#include "ctl/readercommand.h"

// set FIELD=VALUE...: reads the reader, changes those fields, writes and verifies.
class SetCommand : public ReaderCommand
{
public:
    static const CommandInfo info;

    SetCommand(CtlOutput &output, const CtlSystem &system);

    bool readArguments(const QStringList &arguments, JobRequest *request, QString *error) override;
    bool readCommandOptions(const CommandLine &line, QString *error) override;

private:
    // The FIELD=VALUE lines of the keys file after those given, each checked
    // as set checks its own; false with the reason in *error.
    [[nodiscard]] bool readKeys(const QStringList &given, QStringList *assignments, QString *error);

    // --keys-from: a file, or "-" for standard input; empty when not given.
    QString keysFile;
};
