#pragma once

#include "ctl/readercommand.h"

// diff FILE: what apply would change, as FIELD: NOW -> THEN; writes nothing.
class DiffCommand : public ReaderCommand
{
public:
    static const CommandInfo info;

    DiffCommand(CtlOutput &output, const CtlSystem &system);

    bool readArguments(const QStringList &arguments, JobRequest *request, QString *error) override;
    bool readCommandOptions(const CommandLine &line, QString *error) override;

protected:
    void noteResult(const ReaderJob &job) override;
    int doneCode(const QList<const ReaderJob *> &jobs) const override;
    void printText(const QList<const ReaderJob *> &jobs) override;

private:
    // --exit-code: 4 when a reader differs.
    bool exitCode = false;
};
