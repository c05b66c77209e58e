#pragma once

// tavrixctl's command line taken apart once, with every option any of its
// commands takes: options go anywhere, before or after the command.

#include "launch/readeroptions.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class CommandLine
{
public:
    CommandLine();

    // False for an unknown option or one without its value; errorText() says
    // which.
    [[nodiscard]] bool parse(const QStringList &arguments);
    QString errorText() const { return parser.errorText(); }

    // Options by their long name.
    bool isSet(const QString &option) const { return parser.isSet(option); }
    QString value(const QString &option) const { return parser.value(option); }
    QStringList values(const QString &option) const { return parser.values(option); }
    // The command and the words after it.
    QStringList words() const { return parser.positionalArguments(); }

    // --simulate and --port, the options the window takes too. False with
    // the reason in *error when a --simulate value is malformed.
    [[nodiscard]] bool readReaderOptions(QString *error)
    {
        return readerOptions.read(parser, error);
    }
    const ReaderOptions &readers() const { return readerOptions; }

private:
    QCommandLineParser parser;
    ReaderOptions readerOptions;
};
