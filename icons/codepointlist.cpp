#include "icons/codepointlist.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QStringList>

CodepointTable readCodepointList(QIODevice &device)
{
    CodepointTable table;
    for (;;) {
        const QByteArray line = device.readLine();
        if (line.isEmpty())
            break;
        const QStringList parts =
            QString::fromLatin1(line).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const quint32 code = parts.at(1).toUInt(&ok, 16);
        table.insert(parts.at(0), ok ? code : 0);
    }
    return table;
}

CodepointTable parseCodepointList(const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return readCodepointList(buffer);
}
