#pragma once

#include "core/readerid.h"
#include "sim/simulatedreaderset.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

// The two options that choose a reader without USB listing: "--simulate
// READER" (repeatable) lists simulated readers instead of the USB ones, and
// "--port NAME" opens a serial port as a CDC-AT reader directly.
class ReaderOptions
{
public:
    ReaderOptions();

    // Registers both options, after the standard ones.
    void addTo(QCommandLineParser &parser) const;

    // Takes the values from a processed parser. False with a one-line reason in
    // *error when a --simulate value is malformed.
    [[nodiscard]] bool read(const QCommandLineParser &parser, QString *error);

    const QList<SimReaderSpec> &simulatedReaders() const { return specs; }
    bool hasPort() const { return portGiven; }
    QString portName() const { return port; }

private:
    QCommandLineOption simulateOption;
    QCommandLineOption portOption;
    QList<SimReaderSpec> specs;
    bool portGiven = false;
    QString port;
};

// The reader on the port NAME, reached over CDC-AT: that port and nothing
// else, whatever the name holds. None for an empty name.
[[nodiscard]] std::optional<ReaderId> portReaderId(const QString &portName);
