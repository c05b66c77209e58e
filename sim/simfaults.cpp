/*
 * Turns fault texts of the form NAME=VALUE into fields of SimFaults, and lists the forms for help
 * output. apply() splits the text, finds the branch for the name, checks the transport where it
 * matters and parses the value into its field. Calls add up: fields that a form does not concern
 * keep their values, a repeated name replaces the earlier value, and noise lines collect. Nothing
 * is acted out here; the fields are only filled in for other code to read.
 */
#include "sim/simfaults.h"

namespace
{
// Takes decimal numbers from 0 up to the int limit. On failure *out is untouched, so a field keeps
// its earlier value; -1, the "off" default of several fields, cannot be given as text.
bool parseCount(const QString &text, int *out)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 0)
        return false;
    *out = value;
    return true;
}

// "0xNN": an HID command code.
bool parseCode(const QString &text, int *out)
{
    // Allows one or two characters after the prefix: "0x3F" gives 63, while "0x" and "0x100" are
    // refused.
    if (!text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || text.size() < 3 ||
        text.size() > 4)
        return false;
    bool ok = false;
    const int value = text.mid(2).toInt(&ok, 16);
    if (!ok)
        return false;
    *out = value;
    return true;
}
} // namespace

// A refused form leaves every field as it was, because values are stored only once all parts have
// been checked. *error may be null and is written only on failure.
bool SimFaults::apply(const QString &form, ReaderTransport transport, QString *error)
{
    const bool hid = transport == ReaderTransport::Hid;
    // Only the first '=' splits, so "noise=a=b" has the value "a=b".
    const int equals = form.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? form : form.left(equals);
    const QString value = equals < 0 ? QString() : form.mid(equals + 1);
    // Returns false so that a branch can return it directly, or write "parse || fail", where the
    // message is built only if parsing failed.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("fault \"%1\": %2").arg(form, why);
        return false;
    };
    const auto hidOnly = [&]() { return fail(QStringLiteral("only for HID readers")); };
    const auto atOnly = [&]() { return fail(QStringLiteral("only for CDC-AT readers")); };
    // Fills just one of its targets: *code for HID, *atText for CDC-AT. A null code pointer is
    // therefore allowed only where HID has already been turned away. On failure it has set the
    // message itself, so callers just return false.
    const auto command = [&](const QString &text, int *code, QString *atText) {
        if (text.isEmpty())
            return fail(QStringLiteral("a command is needed"));
        if (hid) {
            if (!parseCode(text, code))
                return fail(QStringLiteral("an HID command is written 0xNN"));
        } else {
            *atText = text;
        }
        return true;
    };
    if (equals < 0) {
        return fail(QStringLiteral("expected NAME=VALUE"));
    }
    // 0 is a valid count here and differs from the default of -1: no command at all is answered.
    if (name == QLatin1String("silent-after")) {
        return parseCount(value, &silentAfter) || fail(QStringLiteral("expected a count"));
    }
    if (name == QLatin1String("unplug-after")) {
        return parseCount(value, &unplugAfter) || fail(QStringLiteral("expected a count"));
    }
    if (name == QLatin1String("plug-ms")) {
        return parseCount(value, &plugMs) || fail(QStringLiteral("expected a count"));
    }
    if (name == QLatin1String("unplug-ms")) {
        return parseCount(value, &unplugMs) || fail(QStringLiteral("expected a count"));
    }
    if (name == QLatin1String("silent-on"))
        return command(value, &silentHidCommand, &silentAtCommand);
    if (name == QLatin1String("forget-on"))
        return command(value, &forgetHidCommand, &forgetAtCommand);
    if (name == QLatin1String("error-on"))
        return command(value, &errorHidCommand, &errorAtCommand);
    // The transport test must stay ahead of command(), which would write an HID code through the
    // null pointer.
    if (name == QLatin1String("endless-on")) {
        if (hid)
            return atOnly();
        return command(value, nullptr, &endlessAtCommand);
    }
    if (name == QLatin1String("late-ms") || name == QLatin1String("late-ticks")) {
        const bool ticks = name == QLatin1String("late-ticks");
        if (ticks && !hid)
            return hidOnly();
        // "50:0x34" gives the amount 50 and the command 0x34; without a colon the whole value is
        // the amount. Further colons belong to the command.
        const int colon = value.indexOf(QLatin1Char(':'));
        int amount = 0;
        if (!parseCount(colon < 0 ? value : value.left(colon), &amount))
            return fail(QStringLiteral("expected a count"));
        // Runs before the amount is stored, so "50:zz" on HID changes nothing. late-ms and
        // late-ticks share this command field: a command given with one limits the other too, and
        // a later form without a command does not clear it.
        if (colon >= 0 && !command(value.mid(colon + 1), &lateHidCommand, &lateAtCommand))
            return false;
        (ticks ? lateTicks : lateMs) = amount;
        return true;
    }
    if (name == QLatin1String("noise")) {
        if (hid)
            return atOnly();
        // The first colon ends the line, so a noise line cannot itself contain one.
        const int colon = value.indexOf(QLatin1Char(':'));
        const QString line = colon < 0 ? value : value.left(colon);
        if (line.isEmpty())
            return fail(QStringLiteral("expected a line"));
        if (colon >= 0 && !command(value.mid(colon + 1), nullptr, &noiseAtCommand))
            return false;
        // Added only after the command has passed. All lines share one noiseAtCommand, so the last
        // command given applies to the earlier lines as well.
        noiseLines.append(line.toLatin1());
        return true;
    }
    if (name == QLatin1String("keys-letter")) {
        if (!hid)
            return hidOnly();
        // The character must fit the single reply byte it replaces. It is kept as a number, 'B' as
        // 66, which leaves -1 free to mean off.
        if (value.size() != 1 || value.at(0).unicode() > 0xFF)
            return fail(QStringLiteral("expected one character"));
        keysReplyLetter = value.at(0).unicode();
        return true;
    }
    if (name == QLatin1String("save-status")) {
        if (!hid)
            return hidOnly();
        bool ok = false;
        // A negative number or one above 32 bits fails. 0 is accepted but equals the default, so
        // saving then works as usual.
        const uint status = value.toUInt(&ok, 10);
        if (!ok)
            return fail(QStringLiteral("expected an unsigned number"));
        saveStatus = status;
        return true;
    }
    if (name == QLatin1String("foreign-reports")) {
        if (!hid)
            return hidOnly();
        return parseCount(value, &foreignReports) || fail(QStringLiteral("expected a count"));
    }
    if (name == QLatin1String("state")) {
        if (value.isEmpty())
            return fail(QStringLiteral("expected a file name"));
        // Only the name is kept; the file is not opened here, so a wrong path goes unnoticed at
        // this point.
        stateFile = value;
        return true;
    }
    // Reached only by names that no branch knows; a known name on the wrong transport has already
    // returned its own message.
    return fail(QStringLiteral("unknown fault"));
}

// Lists the shared forms, then those of the transport, then state. Nothing ties these texts to
// apply(), so a form added, renamed or limited to one transport there must be changed here by
// hand.
QStringList SimFaults::formHelp(ReaderTransport transport)
{
    QStringList lines = {
        QStringLiteral("silent-after=N    answer the first N commands, then nothing"),
        QStringLiteral("unplug-after=N    answer the first N commands, unplug on the next"),
        QStringLiteral("plug-ms=N         plugged in N ms after start: not there before"),
        QStringLiteral("unplug-ms=N       unplugged N ms after start"),
    };
    if (transport == ReaderTransport::Hid) {
        lines << QStringLiteral("silent-on=0xNN    no reply to that command code")
              << QStringLiteral("error-on=0xNN     reads fail from that command on, the reader "
                                "still attached")
              << QStringLiteral("forget-on=0xNN    answer that command as taken, keep the setting")
              << QStringLiteral(
                     "late-ticks=K[:0xNN]  hold each reply (or that code's) back K reads")
              << QStringLiteral("late-ms=K[:0xNN]  hold each reply (or that code's) back K ms, "
                                "as a real reader's latency")
              << QStringLiteral("keys-letter=C     report C as the letter of every Keys reply")
              << QStringLiteral("save-status=N     answer Save with status N, saving nothing")
              << QStringLiteral("foreign-reports=N send N reports with id 1 before each reply");
    } else {
        lines << QStringLiteral("silent-on=CMD     no answer to the command CMD (e.g. +K?)")
              << QStringLiteral("error-on=CMD      answer ERROR to CMD")
              << QStringLiteral("forget-on=CMD     answer OK to commands starting with CMD (e.g. "
                                "+G), keep the setting")
              << QStringLiteral("late-ms=K[:CMD]   hold each answer (or CMD's) back K ms")
              << QStringLiteral("noise=LINE[:CMD]  send LINE before each answer (or CMD's); "
                                "repeatable")
              << QStringLiteral("endless-on=CMD    answer CMD with 0012345678 and no CR LF");
    }
    lines << QStringLiteral("state=FILE        keep the settings in FILE: read at the start, "
                            "written at each save");
    return lines;
}
