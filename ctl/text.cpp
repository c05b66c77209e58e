/*
 * Turns text into forms fit to be printed: escaped, aligned in columns or as JSON. terminalText()
 * does the escaping for one piece of text, and terminalLines() and alignedRows() apply it to each
 * line or cell, so their callers need not escape first.
 */
#include "ctl/text.h"

#include "core/readerid.h"
#include "station/resultobject.h"

#include <QJsonDocument>

#include <algorithm>

QString terminalText(const QString &text)
{
    QString safe;
    for (int i = 0; i < text.size(); ++i) {
        uint code = text.at(i).unicode();
        int units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (code < 0x80 ? (code >= 0x20 && code < 0x7F)
                        : (QChar::isPrint(code) && QChar::category(code) != QChar::Other_Format)) {
            safe += text.mid(i, units);
        } else if (code < 0x80) {
            safe += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        } else if (code < 0x10000) {
            safe += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        } else {
            safe += QStringLiteral("\\U%1").arg(code, 8, 16, QLatin1Char('0'));
        }
        i += units - 1;
    }
    return safe;
}

QString terminalLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = terminalText(line);
    return lines.join(QLatin1Char('\n'));
}

QStringList alignedRows(QList<QStringList> rows)
{
    // Escaping comes before measuring because it lengthens the text: one ESC character becomes the
    // four of "\x1b".
    for (QStringList &row : rows) {
        for (QString &cell : row)
            cell = terminalText(cell);
    }
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths.at(i), int(row.at(i).size()));
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        int cells = row.size();
        // The first cell is kept even when it is empty, so a row with any cells still gives a
        // line.
        while (cells > 1 && row.at(cells - 1).isEmpty())
            --cells;
        QString line;
        // Every cell but the last is padded to its column's width plus two: with "serial" and
        // "firmware" in a column, the next one starts 10 characters in.
        for (int i = 0; i < cells; ++i)
            line += i + 1 < cells ? row.at(i).leftJustified(widths.at(i) + 2) : row.at(i);
        lines << line;
    }
    return lines;
}

QString jsonText(const QJsonObject &root)
{
    return QString::fromUtf8(safeJson(QJsonDocument(root).toJson(QJsonDocument::Indented)));
}

QString shownSerial(const ReaderId &id)
{
    return id.serialNumber.isEmpty() ? QString(serialPlaceholder) : id.serialNumber;
}
