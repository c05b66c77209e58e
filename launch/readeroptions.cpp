/*
 * Defines the two command-line options that pick a reader and turns their parsed values into
 * simulated reader specs and a port name. The same option objects serve for registration and
 * lookup, so addTo() must run before the parser processes the arguments and read() after.
 */
#include "launch/readeroptions.h"

#include <QCommandLineParser>

ReaderOptions::ReaderOptions()
    : simulateOption(QStringLiteral("simulate"),
                     QStringLiteral("List a simulated reader instead of the USB ones; <reader> is "
                                    "hid:VERSION[:SERIAL] or cdc:VERSION[:SERIAL], e.g. hid:2.9m; "
                                    "\",state=FILE\" after it keeps its settings in FILE from one "
                                    "run to the next. Repeat for several readers."),
                     QStringLiteral("reader")),
      portOption(QStringLiteral("port"),
                 QStringLiteral("Open the serial port <name> (port name or device path) as a "
                                "CDC-AT reader without listing readers."),
                 QStringLiteral("name"))
{
}

void ReaderOptions::addTo(QCommandLineParser &parser) const
{
    parser.addOption(simulateOption);
    parser.addOption(portOption);
}

bool ReaderOptions::read(const QCommandLineParser &parser, QString *error)
{
    // A repeated call starts afresh instead of adding to the earlier list. A malformed value ends
    // the loop with the specs before it kept and the port fields untouched, so the getters count
    // only after true.
    specs.clear();
    const QStringList values = parser.values(simulateOption);
    for (const QString &value : values) {
        SimReaderSpec spec;
        QString reason;
        if (!SimulatedReaderSet::parseSpec(value, &spec, &reason)) {
            if (error)
                *error = QStringLiteral("invalid --simulate value ") + reason;
            return false;
        }
        specs.append(spec);
    }
    // Kept apart from the text: --port "" gives true with an empty name, for which portReaderId()
    // returns none.
    portGiven = parser.isSet(portOption);
    port = parser.value(portOption);
    return true;
}

std::optional<ReaderId> portReaderId(const QString &portName)
{
    if (portName.isEmpty())
        return std::nullopt;
    return ReaderId::port(portName);
}
