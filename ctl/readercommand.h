#pragma once

// The commands that do one thing to each reader chosen (show, get, set,
// export, diff, apply, upgrade): one reader job per reader, all at once, then
// one line or block per reader, or one JSON document.

#include "ctl/command.h"

#include <QHash>
#include <QJsonObject>

// One line on a reader whose write has begun, for standard error when
// standard output fails: "A1B2C3 at /dev/ttyACM0: ok; backup FILE" (the
// result with its reason when it did not end ok).
QString writtenRecord(const ReaderJob &job);

class ReaderCommand : public Command
{
public:
    ReaderCommand(const CommandInfo &info, JobVerb verb, CtlOutput &output,
                  const CtlSystem &system);

    JobVerb verb() const { return request.verb; }

protected:
    int execute() override;

    // Whether the command can take every reader chosen (export takes one).
    [[nodiscard]] virtual bool checkReaders(const QList<ListedReader> &readers,
                                            QString *error) const;
    // A note on a reader that ended neither failed nor interrupted.
    virtual void noteResult(const ReaderJob &job);
    // The exit status when every reader used ended well.
    virtual int doneCode(const QList<const ReaderJob *> &jobs) const;
    // Before the output: what the command makes of the results besides it
    // (export saves the file). A reader whose part of it fails is told to
    // failDelivery().
    virtual void deliver(const QList<const ReaderJob *> &jobs);
    // The reader was read, and what deliver() makes of it failed (export's
    // file): it is reported failed, with the reason.
    void failDelivery(const ReaderJob &job, const QString &error);
    bool deliveryFailed(const ReaderJob &job) const { return deliveryFailures.contains(&job); }
    // The output as text; by default one row per reader: SERIAL RESULT FIELDS.
    virtual void printText(const QList<const ReaderJob *> &jobs);
    // The reader's object in the JSON document.
    virtual QJsonObject jsonObject(const ReaderJob &job) const;

    // Each reader's lines, aligned, after its label when there are several
    // (or always with `labelled`).
    void printLines(const QList<const ReaderJob *> &jobs,
                    const std::function<QStringList(const ReaderJob &)> &linesOf,
                    bool labelled = false);
    // The settings file (FILE, or "-" for standard input) of diff and apply.
    [[nodiscard]] bool readSettingsArgument(const QStringList &arguments, JobRequest *request,
                                            QString *error);

private:
    // Messages, notes and the exit code after every reader has ended, then
    // the output.
    int conclude(const QList<const ReaderJob *> &jobs);

    // Readers also reachable over the other transport: which one.
    QHash<const ReaderJob *, QString> alsoOver;
    // Readers whose delivery failed: why.
    QHash<const ReaderJob *, QString> deliveryFailures;
};
