/*
 * Runs one job per chosen reader, all at once in a local event loop, and turns their results into
 * messages, output and a single exit code. execute() picks the readers, lets checkReaders()
 * object, creates and connects the jobs, starts them and waits for the last to finish. conclude()
 * then calls the overridable steps in a fixed order: noteResult(), doneCode(), deliver(), and at
 * the end jsonObject() or printText(). The jobs live in execute(), and alsoOver and
 * deliveryFailures are keyed by their addresses, so those entries mean something only until
 * conclude() returns.
 */
#include "ctl/readercommand.h"

#include "core/readerid.h"
#include "ctl/output.h"
#include "ctl/text.h"
#include "station/resultobject.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QTextStream>

#include <vector>

// The four values go into one arg() call, which fills them in a single pass: a "%1" inside an
// error text or a path stays as it is.
QString writtenRecord(const ReaderJob &job)
{
    const JobResult &result = job.result();
    QString outcome = resultName(result.state);
    if (!result.error.isEmpty())
        outcome += QStringLiteral(": ") + result.error;
    const QString backup = result.backupPath.isEmpty()
                               ? QStringLiteral("no backup")
                               : QStringLiteral("backup ") + result.backupPath;
    // The reader by its serial number and its place: two readers that share
    // a serial number are still told apart.
    return QStringLiteral("%1 at %2: %3; %4").arg(job.label(), job.place(), outcome, backup);
}

ReaderCommand::ReaderCommand(const CommandInfo &info, JobVerb verb, CtlOutput &output,
                             const CtlSystem &system)
    : Command(info, output, system)
{
    // The request is a member of the base class, so it is filled in here and not in the
    // initialiser list. execute() hands the same request to every job.
    request.verb = verb;
}

int ReaderCommand::execute()
{
    const ReaderSelection selection = chooseReaders();
    // A signal that came during the choice counts before the selection's own problem. The status
    // follows the shell's convention of 128 plus the signal number: SIGINT is 2 and gives 130.
    if (stopSignal)
        return output.stop(128 + stopSignal,
                           QStringLiteral("Interrupted before any reader was used."));
    if (!selection.problem.isEmpty())
        return output.stop(selection.usage ? ExitUsage : ExitNoReader, selection.problem);
    QString error;
    if (!checkReaders(selection.readers, &error))
        return output.stop(ExitUsage, error);

    // Declared before the loop and so destroyed after it: the connections below have the loop as
    // their context and are gone before the jobs are. Holding pointers keeps each job's address
    // the same when the vector grows, which the maps and the lambdas rely on.
    std::vector<std::unique_ptr<ReaderJob>> jobs;
    QEventLoop loop;
    // An interruption ends every reader that has not begun to write; a
    // second one ends every reader at once.
    onInterruption(
        &loop,
        [&] {
            // The vector is captured by reference, so the jobs added further down are reached too.
            for (const auto &job : jobs)
                job->interrupt();
        },
        [&] {
            for (const auto &job : jobs)
                job->stopNow();
        });
    // Set to the full number before any job starts. Of three readers, one that fails inside
    // start() takes it from 3 to 2, and the loop still waits for the other two.
    int running = selection.readers.size();
    for (const ListedReader &reader : selection.readers) {
        jobs.push_back(std::make_unique<ReaderJob>(reader.id, request, hidAccess));
        ReaderJob *job = jobs.back().get();
        if (reader.alsoOver)
            alsoOver.insert(job, readerTransportName(reader.alsoOver->transport));
        // HID readers are opened by serial number: of several with the same
        // one, any might answer, so each is opened by its own path, and
        // named by its place.
        if (reader.sharedSerial)
            job->setSharedSerial();
        QObject::connect(job, &ReaderJob::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        // The label may change once the reader has named itself.
        QObject::connect(job, &ReaderJob::progress, &loop, [this, job](const QString &text) {
            output.progressLine(terminalText(job->label()) + QStringLiteral(": ") + text);
        });
        QObject::connect(job, &ReaderJob::note, &loop, [this, job](const QString &text) {
            output.note(job->label() + QStringLiteral(": ") + text);
        });
        QObject::connect(job, &ReaderJob::warning, &loop, [this, job](const QString &text) {
            output.message(job->label() + QStringLiteral(": ") + text);
        });
    }
    // Starts only once every job is connected, since finished() may come before start() returns
    // and would otherwise not be counted.
    for (const auto &job : jobs)
        job->start();
    // If every job ended within start(), quit() has already been called, and a quit() before
    // exec() has no effect: entering the loop now would wait forever.
    if (running > 0)
        loop.exec();

    QList<const ReaderJob *> done;
    for (const auto &job : jobs)
        done << job.get();
    return conclude(done);
}

int ReaderCommand::conclude(const QList<const ReaderJob *> &jobs)
{
    int code = ExitDone;
    bool keysHidden = false;
    // Tells a partial failure from a total one. If one of two readers cannot be opened, the code
    // is ExitReaderFailed; if neither can, ExitNoReader replaces it below.
    bool opened = false;
    for (const ReaderJob *job : jobs) {
        const JobResult &result = job->result();
        const QString label = job->label();
        keysHidden = keysHidden || result.hidden != 0;
        opened = opened || !result.openFailed;
        if (result.state == JobResult::State::Failed) {
            output.message(label + QStringLiteral(": ") + result.error);
            code = ExitReaderFailed;
        } else if (result.state == JobResult::State::Interrupted) {
            output.message(label + QStringLiteral(": ") + result.error);
        } else {
            noteResult(*job);
        }
        if (alsoOver.contains(job))
            output.note(label +
                        QStringLiteral(": taken over %1; the reader is also attached over %2")
                            .arg(result.transport, alsoOver.value(job)));
        // Recorded whatever the result was, and ahead of deliver() and the output, so that the
        // account of what was written is complete if those fail.
        if (result.writeBegun)
            output.recordWritten(writtenRecord(*job));
    }
    // Exit 3 only when no reader at all was used.
    if (!opened)
        code = ExitNoReader;
    else if (code == ExitDone)
        code = doneCode(jobs);
    if (keysHidden)
        output.note(QStringLiteral("card keys are hidden; --with-keys shows them"));

    // Has to come before the output: a failDelivery() in here still changes the exit code and the
    // reader's JSON object.
    deliver(jobs);
    for (const ReaderJob *job : jobs) {
        if (!deliveryFailed(*job))
            continue;
        output.message(job->label() + QStringLiteral(": ") + deliveryFailures.value(job));
        // A code already set by a failed reader or by doneCode() is kept.
        if (code == ExitDone)
            code = ExitReaderFailed;
    }
    if (output.json()) {
        QJsonArray readers;
        for (const ReaderJob *job : jobs) {
            QJsonObject object = jsonObject(*job);
            if (deliveryFailed(*job)) {
                // insert() replaces what jsonObject() put under these two names; the rest of the
                // object, such as the values read, stays.
                object.insert(QStringLiteral("result"), resultName(JobResult::State::Failed));
                object.insert(QStringLiteral("error"), deliveryFailures.value(job));
            }
            readers << object;
        }
        QJsonObject root;
        root.insert(QStringLiteral("readers"), readers);
        out << jsonText(root);
    } else {
        printText(jobs);
    }
    // An interruption outranks every other code, but only here, after the results have been
    // printed.
    if (stopSignal)
        code = 128 + stopSignal;
    return output.finish(code);
}

bool ReaderCommand::checkReaders(const QList<ListedReader> &, QString *) const
{
    return true;
}

void ReaderCommand::noteResult(const ReaderJob &) {}

int ReaderCommand::doneCode(const QList<const ReaderJob *> &) const
{
    return ExitDone;
}

void ReaderCommand::deliver(const QList<const ReaderJob *> &) {}

void ReaderCommand::failDelivery(const ReaderJob &job, const QString &error)
{
    // One reason is kept per job: a second failure of the same job replaces the first.
    deliveryFailures.insert(&job, error);
}

void ReaderCommand::printText(const QList<const ReaderJob *> &jobs)
{
    QList<QStringList> rows;
    for (const ReaderJob *job : jobs)
        rows << QStringList{job->label(), resultName(job->result().state),
                            job->result().changed.join(QStringLiteral(", "))};
    const auto lines = alignedRows(rows);
    for (const QString &line : lines)
        out << line << '\n';
}

QJsonObject ReaderCommand::jsonObject(const ReaderJob &job) const
{
    return resultObject(job, request.verb, alsoOver.value(&job));
}

void ReaderCommand::printLines(const QList<const ReaderJob *> &jobs,
                               const std::function<QStringList(const ReaderJob &)> &linesOf,
                               bool labelled)
{
    // Decided once for all rows, so that they have the same number of columns. Two readers with
    // three lines and none give three rows, each with the first reader's label; the second does
    // not appear.
    const bool several = labelled || jobs.size() > 1;
    QList<QStringList> rows;
    for (const ReaderJob *job : jobs) {
        const QString label = job->label();
        const auto jobLines = linesOf(*job);
        for (const QString &line : jobLines)
            rows << (several ? QStringList{label, line} : QStringList{line});
    }
    const auto lines = alignedRows(rows);
    for (const QString &line : lines)
        out << line << '\n';
}

bool ReaderCommand::readSettingsArgument(const QStringList &arguments, JobRequest *request,
                                         QString *error)
{
    // The count is checked first because first() must not be called on an empty list.
    if (!expectArguments(arguments, 1, QLatin1String(info().name) + QStringLiteral(" FILE"), error))
        return false;
    const QString file = arguments.first();
    // Only loadSettingsFile() can set this, so standard input never leads to the message about
    // card keys. That message is a warning: the file is still used.
    bool exposed = false;
    if (file == QLatin1String("-")) {
        // Standard input, as export - writes standard output.
        QFile input;
        // When open() fails, nothing has written to the error, and the general text below fills it
        // in. This works only if the caller passes an empty string.
        if (!input.open(stdin, QIODevice::ReadOnly) ||
            !readSettingsDocument(input.readAll(), &request->document, error)) {
            output.setFileProblem();
            if (error->isEmpty())
                *error = QStringLiteral("Cannot read standard input.");
            return false;
        }
    } else if (!loadSettingsFile(file, &request->document, &exposed, error)) {
        output.setFileProblem();
        return false;
    }
    if (exposed)
        output.message(QStringLiteral("%1 holds card keys and others may read it.")
                           .arg(QDir::toNativeSeparators(file)));
    return true;
}
