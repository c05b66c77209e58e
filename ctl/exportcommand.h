#pragma once

#include "ctl/readercommand.h"

// export FILE: the reader's settings as a settings file ("-": standard output).
class ExportCommand : public ReaderCommand
{
public:
    static const CommandInfo info;

    ExportCommand(CtlOutput &output, const CtlSystem &system);

    bool readArguments(const QStringList &arguments, JobRequest *request, QString *error) override;

protected:
    bool checkReaders(const QList<ListedReader> &readers, QString *error) const override;
    void deliver(const QList<const ReaderJob *> &jobs) override;
    // The file is the output.
    void printText(const QList<const ReaderJob *> &) override {}
    QJsonObject jsonObject(const ReaderJob &job) const override;

private:
    QString file;
};
