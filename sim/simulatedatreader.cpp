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
                                     QObject *parent)
    : QObject(parent), m_model(versionText, serialNumber, ReaderTransport::CdcAt),
      m_personality(&m_model), m_dueTimer(new QTimer(this)), m_scanTimer(new QTimer(this))
{
    m_dueTimer->setSingleShot(true);
    m_dueTimer->setTimerType(Qt::PreciseTimer);
    connect(m_dueTimer, &QTimer::timeout, this, &SimulatedAtReader::flushDue);
    connect(m_scanTimer, &QTimer::timeout, this,
            [this] { sendLine(QByteArray::number(m_nextCard++).rightJustified(10, '0')); });

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        m_error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Raw terminal: bytes pass unchanged in both directions, no echo.
    termios settings;
    if (::tcgetattr(slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    char name[128] = {};
    if (::ttyname_r(slave, name, sizeof name) != 0 ||
        !setFlag(master, F_GETFL, F_SETFL, O_NONBLOCK) ||
        !setFlag(master, F_GETFD, F_SETFD, FD_CLOEXEC) ||
        !setFlag(slave, F_GETFD, F_SETFD, FD_CLOEXEC)) {
        m_error = QStringLiteral("pseudo-terminal set-up: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(master);
        ::close(slave);
        return;
    }
    m_master = master;
    // Kept open for the reader's lifetime: without it the master would see a
    // hang-up whenever the program's port is closed.
    m_slave = slave;
    m_portName = QString::fromLocal8Bit(name);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SimulatedAtReader::readMaster);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SimulatedAtReader::writeOut);
}

SimulatedAtReader::~SimulatedAtReader()
{
    closeTerminal();
}

QByteArray SimulatedAtReader::sentBytes() const
{
    QByteArray all;
    for (const QByteArray &chunk : m_sent)
        all += chunk;
    return all;
}

void SimulatedAtReader::clearLog()
{
    m_frames.clear();
    m_commands.clear();
    m_sent.clear();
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
        m_scanTimer->start(intervalMs);
    else
        m_scanTimer->stop();
}

void SimulatedAtReader::unplug()
{
    if (m_unplugged)
        return;
    closeTerminal();
    m_unplugged = true;
    emit unplugged();
}

void SimulatedAtReader::closeTerminal()
{
    m_scanTimer->stop();
    m_dueTimer->stop();
    m_pending.clear();
    m_output.clear();
    // The notifiers may be the ones whose signal is running right now.
    for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = -1;
    m_slave = -1;
}

void SimulatedAtReader::readMaster()
{
    char buffer[512];
    for (;;) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            m_input.append(buffer, int(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && m_readNotifier)
            m_readNotifier->setEnabled(false); // nothing more will come
        break;
    }
    int start = 0;
    for (int end = m_input.indexOf('\r'); end >= 0 && m_master >= 0;
         end = m_input.indexOf('\r', start)) {
        const QByteArray frame = m_input.mid(start, end + 1 - start);
        start = end + 1;
        handleFrame(frame);
    }
    if (m_master < 0)
        m_input.clear(); // unplugged while handling
    else
        m_input.remove(0, start);
}

void SimulatedAtReader::handleFrame(const QByteArray &frame)
{
    m_frames.append(frame);
    emit frameReceived(frame);
    QByteArray body = frame;
    body.chop(1); // CR
    body.replace('\n', QByteArray());
    if (body.isEmpty())
        return;
    if (!body.startsWith("AT")) {
        if (!m_model.inUpgradeMode())
            schedule("ERROR\r\n", nowMs());
        return;
    }
    const QString command = QString::fromLatin1(body.mid(2));
    m_commands.append(command);
    emit commandReceived(command);
    ++m_commandCount;

    if (m_faults.unplugAfter >= 0 && m_commandCount > m_faults.unplugAfter) {
        unplug();
        return;
    }
    if ((m_faults.silentAfter >= 0 && m_commandCount > m_faults.silentAfter) ||
        (!m_faults.silentAtCommand.isEmpty() && m_faults.silentAtCommand == command) ||
        m_model.inUpgradeMode())
        return;
    if (!m_faults.endlessAtCommand.isEmpty() && m_faults.endlessAtCommand == command) {
        schedule(m_faults.endlessBytes, nowMs());
        return;
    }

    QList<QByteArray> lines;
    if (!m_faults.errorAtCommand.isEmpty() && m_faults.errorAtCommand == command) {
        lines.append(QByteArrayLiteral("ERROR"));
    } else {
        const ReaderSettings before = m_model.settings();
        lines = m_personality.answer(command);
        if (!m_faults.forgetAtCommand.isEmpty() && command.startsWith(m_faults.forgetAtCommand))
            m_model.setSettings(before);
        if (m_model.inUpgradeMode())
            emit upgradeModeEntered();
    }
    if (lines.isEmpty())
        return;
    if (m_faults.noiseAtCommand.isEmpty() || m_faults.noiseAtCommand == command)
        lines = m_faults.noiseLines + lines;
    QByteArray bytes;
    for (const QByteArray &line : qAsConst(lines))
        bytes += line + "\r\n";
    const bool late = m_faults.lateAtCommand.isEmpty() || m_faults.lateAtCommand == command;
    schedule(bytes, nowMs() + (late ? std::max(0, m_faults.lateMs) : 0));
}

void SimulatedAtReader::schedule(const QByteArray &bytes, qint64 dueMs)
{
    if (m_master < 0 || bytes.isEmpty())
        return;
    // Output keeps its order: nothing overtakes an answer held back.
    if (!m_pending.isEmpty())
        dueMs = std::max(dueMs, m_pending.last().dueMs);
    m_pending.append({bytes, dueMs});
    flushDue();
}

void SimulatedAtReader::flushDue()
{
    const qint64 now = nowMs();
    bool moved = false;
    while (!m_pending.isEmpty() && m_pending.first().dueMs <= now) {
        const QByteArray bytes = m_pending.takeFirst().bytes;
        m_output += bytes;
        m_sent.append(bytes);
        emit dataSent(bytes);
        moved = true;
    }
    if (moved)
        writeOut();
    if (!m_pending.isEmpty())
        m_dueTimer->start(int(std::max<qint64>(0, m_pending.first().dueMs - now)));
}

void SimulatedAtReader::writeOut()
{
    while (m_master >= 0 && !m_output.isEmpty()) {
        const ssize_t count = ::write(m_master, m_output.constData(), size_t(m_output.size()));
        if (count > 0) {
            m_output.remove(0, int(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break; // full (or broken): wait until the terminal takes more
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_output.isEmpty());
}
