/*
 * Sends the program's own log messages to standard error with a time stamp, and turns raw bytes
 * into readable text. enableVerboseDiagnostics() starts the shared clock before it installs
 * writeTraceLine(), and keeps the handler it replaces so that messages of foreign categories still
 * reach it.
 */
#include "device/diagnostics.h"

#include <QElapsedTimer>
#include <cstdio>

Q_LOGGING_CATEGORY(lcHid, "tavrix.hid", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDiscovery, "tavrix.discovery", QtInfoMsg)

namespace
{
QtMessageHandler previousHandler = nullptr;
QElapsedTimer traceClock;

void writeTraceLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category ? context.category : "";
    if (qstrncmp(category, "tavrix.", 7) != 0) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    // Category and message are filled in by a single arg() call, so a %1 inside the message is not
    // taken for a place to fill. 12 ms gives "0.012", padded on the left to 8 characters.
    const QByteArray line = QStringLiteral("%1 %2: %3\n")
                                .arg(double(traceClock.elapsed()) / 1000.0, 8, 'f', 3)
                                .arg(QLatin1String(category), message)
                                .toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}
} // namespace

void enableVerboseDiagnostics()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tavrix.*.debug=true"));
    // A second call stops here: installing again would store writeTraceLine() as its own previous
    // handler, and a foreign message would then recurse without end.
    if (traceClock.isValid())
        return;
    traceClock.start();
    previousHandler = qInstallMessageHandler(writeTraceLine);
}

QString hexDump(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QString hexDump(const unsigned char *data, std::size_t length)
{
    return hexDump(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(length)));
}

QString quotedBytes(const QByteArray &bytes)
{
    QString text = QStringLiteral("\"");
    for (const char c : bytes) {
        // Unsigned, so that 0xff compares as 255 and not as -1; it ends in the last branch as
        // \xff.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r')
            text += QLatin1String("\\r");
        else if (byte == '\n')
            text += QLatin1String("\\n");
        else if (byte == '"' || byte == '\\')
            text += QLatin1Char('\\') + QString(QLatin1Char(c));
        else if (byte >= 0x20 && byte < 0x7f)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text + QLatin1Char('"');
}
