/*
 * Writes results, errors and notes to their streams and settles the exit code. A command ends
 * through finish, or through stop, which reports an error first; finish flushes, and outputFailed
 * then tells whether standard output took everything.
 */
#include "ctl/output.h"

#include "ctl/ctl.h"
#include "ctl/text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>

CtlOutput::CtlOutput(QTextStream &out, QTextStream &err, bool progress)
    : outStream(out), errStream(err), progress(progress)
{
}

void CtlOutput::message(const QString &text)
{
    errStream << "tavrixctl: " << terminalLines(text) << '\n';
    errStream.flush();
}

void CtlOutput::note(const QString &text)
{
    if (!quiet)
        message(text);
}

void CtlOutput::progressLine(const QString &text)
{
    if (!showsProgress())
        return;
    errStream << text << "...\n";
    errStream.flush();
}

int CtlOutput::stop(int code, const QString &text)
{
    message(text);
    // A JSON reader or a file error gets no hint.
    if (code == ExitUsage && !fileProblem && !jsonDocument)
        errStream << "Try 'tavrixctl --help' for more information.\n";
    if (jsonDocument) {
        QJsonObject root;
        root.insert(QStringLiteral("readers"), QJsonArray());
        root.insert(QStringLiteral("error"), text);
        outStream << jsonText(root);
    }
    return finish(code);
}

int CtlOutput::finish(int code)
{
    outStream.flush();
    if (outputFailed())
        code = std::max(code, int(ExitReaderFailed));
    errStream.flush();
    return code;
}

void CtlOutput::recordWritten(const QString &line)
{
    // Kept for outputFailed, which prints the list once; a line recorded after that is told right
    // away.
    written << line;
    if (failureTold)
        message(line);
}

bool CtlOutput::outputFailed()
{
    if (outStream.status() == QTextStream::Ok)
        return false;
    if (!failureTold) {
        // Set first, so the failure is told only once.
        failureTold = true;
        message(QStringLiteral("Cannot write to standard output."));
        for (const QString &line : qAsConst(written))
            message(line);
    }
    return true;
}
