#pragma once

// Where tavrixctl's words go: results on standard output, as text or as one
// JSON document; errors, notes and progress on standard error.

#include <QString>
#include <QStringList>

class QTextStream;

class CtlOutput
{
public:
    // progress: standard error is a terminal, where a person follows the work.
    CtlOutput(QTextStream &out, QTextStream &err, bool progress);

    QTextStream &out() const { return outStream; }
    QTextStream &err() const { return errStream; }

    // --json: one document on standard output.
    bool json() const { return jsonDocument; }
    void setJson(bool on) { jsonDocument = on; }
    // --quiet: no notes.
    void setQuiet(bool on) { quiet = on; }
    // The usage was right and a file was not: an error then gives no hint
    // at the help.
    void setFileProblem() { fileProblem = true; }

    // An error, always on standard error.
    void message(const QString &text);
    // A note (backups, hidden keys, progress of the choice): --quiet drops it.
    void note(const QString &text);
    // "TEXT..." on standard error, for a person at a terminal only: neither
    // --json nor --quiet.
    bool showsProgress() const { return progress && !jsonDocument && !quiet; }
    void progressLine(const QString &text);
    // Ends before any reader has a result: the message, and for --json the
    // one document all the same.
    int stop(int code, const QString &text);
    // The exit code after the output: at least 1 when standard output could
    // not take it.
    int finish(int code);

    // A reader whose write has begun, in one line (serial, device, result,
    // backup): told on standard error if standard output fails, so that a
    // run whose output is lost still says what it did to each reader.
    void recordWritten(const QString &line);
    // Whether standard output has failed (a full disk, a closed pipe); the
    // first time, says so on standard error with every reader recorded.
    bool outputFailed();

private:
    QTextStream &outStream;
    QTextStream &errStream;
    const bool progress;
    bool jsonDocument = false;
    bool quiet = false;
    bool fileProblem = false;
    QStringList written;
    bool failureTold = false;
};
