#pragma once

// The base of tavrixctl's commands: each command (list, show, get ...) is a
// class of its own over Command, which reads the options, reaches the readers
// (over USB or simulated), chooses them, and speaks through CtlOutput.

#include "ctl/ctl.h"
#include "ctl/readerchoice.h"
#include "station/readerjob.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CommandLine;
class CtlOutput;
class HidapiAccess;
class QTextStream;
class SimulatedReaderSet;
class SystemSerialPortProvider;

// What the registry and the help know of a command.
struct CommandInfo {
    // The word on the command line.
    const char *name;
    // Its entry in the commands of tavrixctl --help: the command with its
    // arguments, and what it does, "\n" where a line breaks. A command
    // without a summary is not listed.
    const char *synopsis;
    const char *summary;
    // Its own help: help NAME, NAME --help. "[CHOICE]" in it adds how the
    // readers are chosen.
    const char *help;
    // Options that go with this command only; with any other one they are a
    // usage error.
    const char *ownOptions[4];
    // Every option the command takes, by long name and separated by spaces:
    // those its help lists.
    const char *options;
};

class Command
{
public:
    Command(const CommandInfo &info, CtlOutput &output, const CtlSystem &system);
    virtual ~Command();
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;

    const CommandInfo &info() const { return commandInfo; }

    // Reads the options and the words after the command's name, reaches the
    // readers and does the command; returns the exit code. Until the readers
    // are reached, a mistake ends the run as a usage error.
    virtual int run(CommandLine &line, const QStringList &arguments);

    // The words after the command's name into *request. False with the
    // reason in *error. No words by default. watch reads its words through
    // the command it does to each reader.
    [[nodiscard]] virtual bool readArguments(const QStringList &arguments, JobRequest *request,
                                             QString *error);
    // The options that matter to this command alone, read after --wait.
    // watch reads those of the command it does through it too.
    [[nodiscard]] virtual bool readCommandOptions(const CommandLine &line, QString *error);

protected:
    // Once the options and the words are read and the readers can be
    // reached.
    virtual int execute() = 0;
    // Whether an option that goes with some commands only (its long name)
    // goes with this one.
    virtual bool takesOption(const QString &option) const;
    // Whether --all, --serial, --path and --port go together as given.
    [[nodiscard]] virtual bool checkChoice(QString *error) const;

    // True with `expected` words; otherwise "Usage: tavrixctl FORM" in *error.
    [[nodiscard]] static bool expectArguments(const QStringList &arguments, int expected,
                                              const QString &form, QString *error);

    // Every reader interface listed now, one entry each.
    QList<ListedReader> listInterfaces() const;
    // The readers the choice names. With --wait, until they are there or the
    // time is up, looking again whenever readers come or go.
    ReaderSelection chooseReaders();
    // Tells when readers come and go; made from the listing when the system
    // gives none.
    ReaderDiscovery *readerDiscovery();
    // On the first stop request, while context lives: says so and calls
    // stopReaders; on the second, endReaders (when given), which ends every
    // reader at once. A third ends the program in its handler.
    void onInterruption(QObject *context, const std::function<void()> &stopReaders,
                        const std::function<void()> &endReaders = {});

    CtlOutput &output;
    QTextStream &out;
    const CtlSystem system;
    ReaderChoice choice;
    // --wait: how long, and whether it was given at all.
    int waitMs = 0;
    bool waitGiven = false;
    // What each reader job is asked to do.
    JobRequest request;
    HidAccess *hidAccess = nullptr;
    SerialPortProvider *ports = nullptr;
    // The stop request that came, 0 while none.
    int stopSignal = 0;
    // A second stop request came: every reader was ended at once.
    bool stoppedNow = false;

private:
    [[nodiscard]] bool readOptions(CommandLine &line, QString *error);
    // False with the reason when the option is given to a command it does
    // not go with.
    [[nodiscard]] bool placeOption(const CommandLine &line, const char *option,
                                   QString *error) const;
    [[nodiscard]] bool reachReaders(const CommandLine &line, QString *error);

    const CommandInfo &commandInfo;
    ReaderDiscovery *discovery = nullptr;
    // The seams go after every job: a session closes its link through them.
    // A command's own members and what execute() holds go first.
    std::unique_ptr<SimulatedReaderSet> simulation;
    std::unique_ptr<HidapiAccess> hidapi;
    std::unique_ptr<SystemSerialPortProvider> systemPorts;
    std::unique_ptr<ReaderDiscovery> systemDiscovery;
};
