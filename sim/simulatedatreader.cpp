/*
 * Emulates a serial reader on a pseudo-terminal, driven by one event loop and so without locks.
 * Bytes read from the master collect in input until a CR ends a frame; the command in it goes to
 * the personality, and the answer is queued in pending with a due time. When that time comes the
 * chunk moves to output, which is written as fast as the terminal takes it. Faults and holds act
 * between these steps. Signals are emitted in mid-path and a slot may unplug the reader, so the
 * later steps check masterFd or the notifiers again.
 */
#include "sim/simulatedatreader.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// F_SETFL and F_SETFD replace the whole flag set, so the present flags are read first and the new
// one is added to them.
bool setFlag(int fd, int getCommand, int setCommand, int flag)
{
    const int flags = ::fcntl(fd, getCommand);
    return flags >= 0 && ::fcntl(fd, setCommand, flags | flag) == 0;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

SimulatedAtReader::SimulatedAtReader(const QString &versionText, const QString &serialNumber,
                                     QObject *parent, bool pluggedIn)
    : QObject(parent), firmware(versionText, serialNumber, ReaderTransport::CdcAt),
      personality(&firmware), dueTimer(new QTimer(this)), scanTimer(new QTimer(this))
{
    dueTimer->setSingleShot(true);
    // Qt's default coarse timer may be some percent off, which would blur the delays asked for in
    // milliseconds.
    dueTimer->setTimerType(Qt::PreciseTimer);
    connect(dueTimer, &QTimer::timeout, this, &SimulatedAtReader::flushDue);
    // The counter outlives a replug and also advances on ticks while no terminal is open, when
    // schedule() drops the line.
    connect(scanTimer, &QTimer::timeout, this,
            [this] { sendLine(QByteArray::number(nextCard++).rightJustified(10, '0')); });
    if (pluggedIn)
        (void)openTerminal(); // isServing() and errorString() tell the owner
    else
        pulledOut = true;
}

bool SimulatedAtReader::openTerminal()
{
    error.clear();
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Raw terminal: bytes pass unchanged in both directions, no echo.
    termios settings;
    if (::tcgetattr(slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    char name[128] = {};
    // Non-blocking mode lets readMaster() and writeOut() loop until the terminal is empty or full
    // without stalling the event loop. Close-on-exec keeps child processes from holding the
    // terminal open.
    if (::ttyname_r(slave, name, sizeof name) != 0 ||
        !setFlag(master, F_GETFL, F_SETFL, O_NONBLOCK) ||
        !setFlag(master, F_GETFD, F_SETFD, FD_CLOEXEC) ||
        !setFlag(slave, F_GETFD, F_SETFD, FD_CLOEXEC)) {
        error = QStringLiteral("pseudo-terminal set-up: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(master);
        ::close(slave);
        return false;
    }
    // The members are set only after every step has succeeded, so isServing() is not true for a
    // half-made terminal.
    masterFd = master;
    // Kept open for the reader's lifetime: without it the master would see a
    // hang-up whenever the program's port is closed.
    slaveFd = slave;
    slavePath = QString::fromLocal8Bit(name);
    // Half a frame left from an earlier terminal must not be joined to the first bytes of this
    // one; closeTerminal() leaves input alone.
    input.clear();

    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &SimulatedAtReader::readMaster);
    writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    // A terminal with room is writable all the time, so an enabled notifier would fire without
    // end. writeOut() enables it only while output is left over.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &SimulatedAtReader::writeOut);
    return true;
}

SimulatedAtReader::~SimulatedAtReader()
{
    closeTerminal();
}

QByteArray SimulatedAtReader::sentBytes() const
{
    QByteArray all;
    for (const QByteArray &chunk : sent)
        all += chunk;
    return all;
}

void SimulatedAtReader::clearLog()
{
    frames.clear();
    commands.clear();
    sent.clear();
}

void SimulatedAtReader::sendLine(const QByteArray &line)
{
    sendRaw(line + "\r\n");
}

void SimulatedAtReader::sendRaw(const QByteArray &bytes)
{
    schedule(bytes, nowMs());
}

void SimulatedAtReader::setScanInterval(int intervalMs)
{
    if (intervalMs > 0)
        scanTimer->start(intervalMs);
    else
        scanTimer->stop();
}

void SimulatedAtReader::unplug()
{
    if (pulledOut)
        return;
    // The state is complete before the signal goes out, so a slot sees isUnplugged() true and
    // isServing() false.
    closeTerminal();
    pulledOut = true;
    emit unplugged();
}

bool SimulatedAtReader::plugIn()
{
    if (!pulledOut)
        return true;
    // On failure pulledOut stays true, so a later call can try again.
    if (!openTerminal())
        return false;
    pulledOut = false;
    emit pluggedIn();
    return true;
}

void SimulatedAtReader::closeTerminal()
{
    // plugIn() does not restart the scan timer; setScanInterval() must be called again after a
    // replug.
    scanTimer->stop();
    dueTimer->stop();
    pending.clear();
    output.clear();
    // The notifiers may be the ones whose signal is running right now.
    for (QSocketNotifier *notifier : {readNotifier, writeNotifier}) {
        if (notifier) {
            // Disabled before the descriptor is closed below: deletion comes later, and until then
            // the notifier must not watch a number the system may give out again.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readNotifier = nullptr;
    writeNotifier = nullptr;
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    masterFd = -1;
    slaveFd = -1;
}

void SimulatedAtReader::readMaster()
{
    char buffer[512];
    for (;;) {
        const ssize_t count = ::read(masterFd, buffer, sizeof buffer);
        if (count > 0) {
            input.append(buffer, int(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // On a lasting error the notifier would fire again and again, so it is switched off.
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && readNotifier)
            readNotifier->setEnabled(false); // nothing more will come
        break;
    }
    // Frames are cut by offset and the handled part is removed once at the end. With
    // "ATA\rATB\rAT" the CRs are at 3 and 7, two frames are handled, start ends at 8 and "AT"
    // stays for the next read. The loop stops early if handling a frame unplugged the reader.
    int start = 0;
    for (int end = input.indexOf('\r'); end >= 0 && masterFd >= 0;
         end = input.indexOf('\r', start)) {
        const QByteArray frame = input.mid(start, end + 1 - start);
        start = end + 1;
        handleFrame(frame);
    }
    if (masterFd < 0)
        input.clear(); // unplugged while handling
    else
        input.remove(0, start);
}

void SimulatedAtReader::handleFrame(const QByteArray &frame)
{
    frames.append(frame);
    emit frameReceived(frame);
    QByteArray body = frame;
    body.chop(1); // CR
    // A program that ends lines with CR LF leaves the LF at the head of the next frame; without
    // this the "AT" test below would fail.
    body.replace('\n', QByteArray());
    if (body.isEmpty())
        return;
    if (!body.startsWith("AT")) {
        if (!firmware.inUpgradeMode())
            schedule("ERROR\r\n", nowMs());
        return;
    }
    const QString command = QString::fromLatin1(body.mid(2));
    commands.append(command);
    emit commandReceived(command);
    // Counts over the reader's whole life: neither clearLog() nor a replug resets it.
    ++commandCount;
    // Set before the answer is queued, so the answer to this very command is held too. The trigger
    // stays armed after a release.
    if (!holdFromCommand.isEmpty() && holdFromCommand == command)
        held = true;

    // With unplugAfter at 2, commands 1 and 2 pass and the third unplugs; 0 unplugs on the first,
    // a negative value turns the fault off.
    if (misbehaviour.unplugAfter >= 0 && commandCount > misbehaviour.unplugAfter) {
        unplug();
        return;
    }
    if ((misbehaviour.silentAfter >= 0 && commandCount > misbehaviour.silentAfter) ||
        (!misbehaviour.silentAtCommand.isEmpty() && misbehaviour.silentAtCommand == command) ||
        firmware.inUpgradeMode())
        return;
    if (!misbehaviour.endlessAtCommand.isEmpty() && misbehaviour.endlessAtCommand == command) {
        schedule(misbehaviour.endlessBytes, nowMs());
        return;
    }

    QList<QByteArray> lines;
    if (!misbehaviour.errorAtCommand.isEmpty() && misbehaviour.errorAtCommand == command) {
        lines.append(QByteArrayLiteral("ERROR"));
    } else {
        // The personality works on the firmware itself, so forgetting means restoring this copy
        // after the answer is made. The match is by prefix, unlike the exact match of the other
        // faults, so it also covers a command followed by a value.
        const ReaderSettings before = firmware.settings();
        lines = personality.answer(command);
        if (!misbehaviour.forgetAtCommand.isEmpty() &&
            command.startsWith(misbehaviour.forgetAtCommand))
            firmware.setSettings(before);
        // The command that enters upgrade mode still gets its answer; the test for silence above
        // ran before the switch.
        if (firmware.inUpgradeMode())
            emit upgradeModeEntered();
    }
    if (lines.isEmpty())
        return;
    // Here, as for lateAtCommand below, an empty name means every command, while for the faults
    // above it means none.
    if (misbehaviour.noiseAtCommand.isEmpty() || misbehaviour.noiseAtCommand == command)
        lines = misbehaviour.noiseLines + lines;
    QByteArray bytes;
    for (const QByteArray &line : qAsConst(lines))
        bytes += line + "\r\n";
    const bool late = misbehaviour.lateAtCommand.isEmpty() || misbehaviour.lateAtCommand == command;
    schedule(bytes, nowMs() + (late ? std::max(0, misbehaviour.lateMs) : 0));
}

void SimulatedAtReader::schedule(const QByteArray &bytes, qint64 dueMs)
{
    if (masterFd < 0 || bytes.isEmpty())
        return;
    // Output keeps its order: nothing overtakes an answer held back.
    if (!pending.isEmpty())
        dueMs = std::max(dueMs, pending.last().dueMs);
    // Due times in the queue never decrease: after a chunk due at 1500, one asked for at 1100 is
    // also set to 1500. flushDue() relies on this when it stops at the first chunk not yet due.
    pending.append({bytes, dueMs});
    flushDue();
}

void SimulatedAtReader::holdReplies(bool hold)
{
    held = hold;
    if (held)
        dueTimer->stop();
    else
        flushDue();
}

void SimulatedAtReader::holdRepliesFrom(const QString &command)
{
    holdFromCommand = command;
}

void SimulatedAtReader::flushDue()
{
    if (held)
        return;
    const qint64 now = nowMs();
    bool moved = false;
    while (!pending.isEmpty() && pending.first().dueMs <= now) {
        // Taken off the queue before the signal, because a slot may queue more or unplug, which
        // clears the queue.
        const QByteArray bytes = pending.takeFirst().bytes;
        output += bytes;
        sent.append(bytes);
        emit dataSent(bytes);
        moved = true;
    }
    if (moved)
        writeOut();
    if (!pending.isEmpty())
        dueTimer->start(int(std::max<qint64>(0, pending.first().dueMs - now)));
}

void SimulatedAtReader::writeOut()
{
    // The terminal may take only part of the output; the rest stays in front for the next round or
    // for the write notifier.
    while (masterFd >= 0 && !output.isEmpty()) {
        const ssize_t count = ::write(masterFd, output.constData(), size_t(output.size()));
        if (count > 0) {
            output.remove(0, int(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break; // full (or broken): wait until the terminal takes more
    }
    if (writeNotifier)
        writeNotifier->setEnabled(!output.isEmpty());
}
