#include "station/provisioning.h"

#include "device/readerlisting.h"
#include "station/resultobject.h"
#include "station/stationlog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>
#include <QSysInfo>

struct ProvisioningStation::Entry {
    ListedReader reader;
    bool attached = true;
    // Listed while paused, or back while paused: not started yet.
    bool waiting = false;
    std::unique_ptr<ReaderJob> job;
    // The job's label, kept when the job is gone.
    QString label;
    QJsonObject result;
    QString lastScan;
    // Jobs started on this reader so far (retries and returns included).
    int attempts = 0;
};

namespace
{
// Whether two listings are the same physical reader: the same serial number
// over the same transport, or for a reader whose serial number does not tell
// it from others, the same place (its USB port, else its device node or
// port).
bool samePhysicalReader(const ListedReader &known, const ListedReader &listed)
{
    const auto same = [&](const ReaderId &a, const ReaderId &b) {
        if (a.transport != b.transport)
            return false;
        const bool serialTells = !listed.sharedSerial && !known.sharedSerial &&
                                 !a.serialNumber.isEmpty() && a.serialNumber != serialPlaceholder;
        return serialTells ? a.serialNumber == b.serialNumber : readerPlace(a) == readerPlace(b);
    };
    for (const std::optional<ReaderId> &mine :
         {std::optional<ReaderId>(known.id), known.alsoOver}) {
        if (!mine)
            continue;
        if (same(*mine, listed.id) || (listed.alsoOver && same(*mine, *listed.alsoOver)))
            return true;
    }
    return false;
}
} // namespace

ProvisioningStation::ProvisioningStation(HidAccess *hidAccess, SerialPortProvider *ports,
                                         QObject *parent)
    : QObject(parent), hidAccess(hidAccess), ports(ports)
{
    jobRequest.verb = JobVerb::Apply;
}

// The jobs go first: their sessions close their links through the seams.
ProvisioningStation::~ProvisioningStation()
{
    entries.clear();
}

void ProvisioningStation::setRequest(const JobRequest &request)
{
    jobRequest = request;
    jobRequest.withKeys = false;
}

void ProvisioningStation::start()
{
    started = true;
    stopping = false;
    rescan();
}

void ProvisioningStation::pause()
{
    started = false;
}

void ProvisioningStation::setListWhilePaused(bool list)
{
    listWhilePaused = list;
}

ProvisioningStation::Entry &ProvisioningStation::entry(int reader) const
{
    return *entries.at(std::size_t(reader));
}

void ProvisioningStation::rescan()
{
    const QList<ListedReader> listed =
        distinctReaders(listedInterfaces(listReaderInterfaces(hidAccess, ports)));
    const auto isListed = [&](const ReaderId &id) {
        for (const ListedReader &reader : listed) {
            if (reader.id == id || (reader.alsoOver && *reader.alsoOver == id))
                return true;
        }
        return false;
    };
    for (int i = 0; i < count(); ++i) {
        Entry &known = entry(i);
        if (!known.attached || isListed(known.reader.id))
            continue;
        known.attached = false;
        qCDebug(lcStation).noquote() << readerDisplayName(known.reader.id) << "pulled out";
        // A finished reader is closed now; a running one ends on its own
        // (its link is lost) with the reason, and is closed then.
        if (state(i) == State::Finished)
            dropJob(known);
        emit detached(i);
    }
    // The readers listed while paused go first, in the order they came.
    for (int i = 0; started && i < count(); ++i) {
        if (!entry(i).waiting || !entry(i).attached)
            continue;
        startJob(i);
        emit readerRestarted(i);
        tellEndedAtOnce(i);
    }
    for (const ListedReader &reader : listed) {
        bool seen = false;
        for (const auto &known : entries) {
            if (!known->attached)
                continue;
            if (known->reader.id == reader.id) {
                known->reader.alsoOver = reader.alsoOver;
                seen = true;
            } else if (reader.alsoOver && known->reader.id == *reader.alsoOver) {
                // Its other interface came first and is being handled.
                seen = true;
            }
        }
        if (seen)
            continue;
        // A reader pulled out and plugged in again keeps its row and goes on.
        int returning = -1;
        for (int i = 0; i < count() && returning < 0; ++i) {
            if (!entry(i).attached && state(i) != State::Running &&
                samePhysicalReader(entry(i).reader, reader))
                returning = i;
        }
        if (returning >= 0) {
            Entry &back = entry(returning);
            qCDebug(lcStation).noquote() << readerDisplayName(reader.id) << "plugged in again"
                                         << (started ? "" : "(waits for the start)");
            back.attached = true;
            back.reader = reader;
            back.waiting = !started;
            if (started) {
                startJob(returning);
                emit readerRestarted(returning);
                tellEndedAtOnce(returning);
            }
            continue;
        }
        if (!started && !listWhilePaused)
            continue;
        qCDebug(lcStation).noquote() << readerDisplayName(reader.id) << "plugged in"
                                     << (started ? "" : "(waits for the start)");
        auto added = std::make_unique<Entry>();
        added->reader = reader;
        added->waiting = !started;
        entries.push_back(std::move(added));
        const int number = count() - 1;
        if (!started) {
            emit readerAdded(number);
            continue;
        }
        startJob(number);
        emit readerAdded(number);
        tellEndedAtOnce(number);
    }
}

bool ProvisioningStation::retry(int reader)
{
    if (reader < 0 || reader >= count() || !entry(reader).attached ||
        state(reader) == State::Running)
        return false;
    startJob(reader);
    emit readerRestarted(reader);
    tellEndedAtOnce(reader);
    return true;
}

void ProvisioningStation::interrupt()
{
    started = false;
    stopping = true;
    for (int i = 0; i < count(); ++i) {
        if (state(i) == State::Running)
            entry(i).job->interrupt();
    }
}

void ProvisioningStation::stopNow()
{
    started = false;
    stopping = true;
    for (int i = 0; i < count(); ++i) {
        if (state(i) == State::Running)
            entry(i).job->stopNow();
    }
}

void ProvisioningStation::startJob(int reader)
{
    Entry &item = entry(reader);
    item.waiting = false;
    // The reader's port or device is given up before it is opened again.
    item.job.reset();
    item.result = QJsonObject();
    ++item.attempts;
    item.job = std::make_unique<ReaderJob>(item.reader.id, jobRequest, hidAccess);
    ReaderJob *job = item.job.get();
    // Of several HID readers with one serial number, any might answer to
    // it: each is opened by its own path, and named by its place.
    if (item.reader.sharedSerial)
        job->setSharedSerial();
    connect(job, &ReaderJob::progress, this,
            [this, reader](const QString &text) { emit progress(reader, text); });
    connect(job, &ReaderJob::note, this,
            [this, reader](const QString &text) { emit note(reader, text); });
    connect(job, &ReaderJob::warning, this,
            [this, reader](const QString &text) { emit warning(reader, text); });
    connect(job, &ReaderJob::scanned, this, [this, reader](const QString &line) {
        entry(reader).lastScan = line;
        emit scanned(reader, line);
    });
    // A job that ends while it is being started (the reader cannot be
    // opened, or the station is stopping) is told by the caller, after
    // readerAdded() or readerRestarted().
    connect(job, &ReaderJob::finished, this, [this, reader, job] {
        jobFinished(reader);
        if (!launching) {
            emit finished(reader, entry(reader).result);
            if (runningCount() == 0)
                emit idle();
        }
        // Pulled out while it ran: nothing more can come from it. Its job,
        // which the faces may still look at while finished() is told, is in
        // its own signal, so it goes on the next turn.
        Entry &item = entry(reader);
        if (!item.attached && item.job.get() == job)
            dropJob(item, true);
    });
    launching = true;
    job->start();
    if (stopping && !job->isFinished())
        job->interrupt();
    launching = false;
}

void ProvisioningStation::dropJob(Entry &item, bool later)
{
    if (!item.job)
        return;
    item.label = item.job->label();
    if (!later) {
        item.job.reset();
        return;
    }
    ReaderJob *job = item.job.release();
    job->setParent(this);
    job->deleteLater();
}

void ProvisioningStation::tellEndedAtOnce(int reader)
{
    if (state(reader) != State::Finished)
        return;
    emit finished(reader, entry(reader).result);
    if (runningCount() == 0)
        emit idle();
}

void ProvisioningStation::jobFinished(int reader)
{
    Entry &item = entry(reader);
    const QString other =
        item.reader.alsoOver ? readerTransportName(item.reader.alsoOver->transport) : QString();
    QJsonObject object = resultObject(*item.job, jobRequest.verb, other);
    object.insert(QStringLiteral("time"), resultTime(QDateTime::currentDateTimeUtc()));
    object.insert(QStringLiteral("attempt"), item.attempts);
    if (!reportContext.settingsFile.isEmpty())
        object.insert(QStringLiteral("settingsFile"), reportContext.settingsFile);
    if (!reportContext.settingsSha256.isEmpty())
        object.insert(QStringLiteral("settingsSha256"), reportContext.settingsSha256);
    object.insert(QStringLiteral("program"), QStringLiteral("TAVRIX Config " TAVRIX_VERSION));
    object.insert(QStringLiteral("host"), QSysInfo::machineHostName());
    if (!reportContext.operatorName.isEmpty())
        object.insert(QStringLiteral("operator"), reportContext.operatorName);
    if (!reportContext.lot.isEmpty())
        object.insert(QStringLiteral("lot"), reportContext.lot);
    item.result = object;
}

ListedReader ProvisioningStation::reader(int reader) const
{
    return entry(reader).reader;
}

QString ProvisioningStation::label(int reader) const
{
    const Entry &item = entry(reader);
    if (item.job)
        return item.job->label();
    if (!item.label.isEmpty())
        return item.label;
    return item.reader.id.serialNumber.isEmpty() ? readerAddress(item.reader.id)
                                                 : item.reader.id.serialNumber;
}

ProvisioningStation::State ProvisioningStation::state(int reader) const
{
    const Entry &item = entry(reader);
    if (item.waiting)
        return State::Waiting;
    return item.job && !item.job->isFinished() ? State::Running : State::Finished;
}

bool ProvisioningStation::isAttached(int reader) const
{
    return entry(reader).attached;
}

QJsonObject ProvisioningStation::result(int reader) const
{
    return entry(reader).result;
}

QString ProvisioningStation::lastScan(int reader) const
{
    return entry(reader).lastScan;
}

int ProvisioningStation::runningCount() const
{
    int running = 0;
    for (int i = 0; i < count(); ++i)
        running += state(i) == State::Running ? 1 : 0;
    return running;
}

const ReaderJob *ProvisioningStation::job(int reader) const
{
    return entry(reader).job.get();
}

QString resultTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString fileSha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
