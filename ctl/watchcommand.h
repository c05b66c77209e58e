#pragma once

#include "ctl/readercommand.h"

// watch apply FILE, watch set FIELD=VALUE..., watch diff FILE: apply, set or
// diff on every reader
// attached or plugged in, until a stop request, --count readers or --wait
// seconds without a new one; a line (or JSON Lines object) per reader as it
// finishes.
class WatchCommand : public Command
{
public:
    static const CommandInfo info;

    WatchCommand(CtlOutput &output, const CtlSystem &system);

    int run(CommandLine &line, const QStringList &arguments) override;
    // Those of the command done to each reader.
    bool readArguments(const QStringList &arguments, JobRequest *request, QString *error) override;
    // Its own, and those of the command done to each reader.
    bool readCommandOptions(const CommandLine &line, QString *error) override;

protected:
    bool takesOption(const QString &option) const override;
    bool checkChoice(QString *error) const override;
    int execute() override;

private:
    // apply or set: what is done to each reader, and how its words are read.
    std::unique_ptr<ReaderCommand> each;
    // --count: ends after that many readers; 0 for no end.
    int count = 0;
    // --report: JSON Lines appended for each reader.
    QString reportPath;
    // apply, diff: the settings file as given ("-" for standard input).
    QString settingsPath;
};
