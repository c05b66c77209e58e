// Readers coming and going: the simulated readers plugged in and pulled out
// on time, what the discovery says about it, what an open session sees, the
// listing once a second where udev is not there, and the udev monitor set up
// and torn down.
#include "core/settingsstore.h"
#include "device/readerdiscovery.h"
#include "device/readerlisting.h"
#include "engine/readersession.h"
#include "fixtures/eventspy.h"
#include "fixtures/waituntil.h"
#include "sim/simulatedatreader.h"
#include "sim/simulatedhidaccess.h"
#include "sim/simulatedreaderset.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

namespace
{
constexpr int waitMs = 10000;

// The tavrix.discovery debug messages while it lives, with the time each came.
class DiscoveryMessages
{
public:
    DiscoveryMessages()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tavrix.discovery.debug=true"));
        current = this;
        clock.start();
        previous = qInstallMessageHandler(&DiscoveryMessages::handle);
    }
    ~DiscoveryMessages()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    // The times of the messages that contain text.
    QList<qint64> times(const QString &text) const
    {
        QList<qint64> found;
        for (const auto &message : messages) {
            if (message.second.contains(text))
                found << message.first;
        }
        return found;
    }
    QString all() const
    {
        QStringList lines;
        for (const auto &message : messages)
            lines << message.second;
        return lines.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (current && qstrcmp(context.category, "tavrix.discovery") == 0)
            current->messages.append({current->clock.elapsed(), text});
        else if (previous)
            previous(type, context, text);
    }
    static inline DiscoveryMessages *current = nullptr;
    static inline QtMessageHandler previous = nullptr;
    QElapsedTimer clock;
    QList<QPair<qint64, QString>> messages;
};

QStringList serials(const SimulatedReaderSet &set)
{
    QStringList list;
    const auto ids = listReaderInterfaces(set.hidAccess(), set.serialPortProvider());
    for (const ReaderId &id : ids)
        list << id.serialNumber;
    return list;
}
} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void simulatedPlugAndUnplug_data();
    void simulatedPlugAndUnplug();
    void openSessionSeesUnplug_data();
    void openSessionSeesUnplug();
    void unplugOnCommandIsTold_data();
    void unplugOnCommandIsTold();
    void listingOnceASecond();
    void udevMonitorSetUpAndTornDown();
};

void TestDiscovery::simulatedPlugAndUnplug_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("atMs");
    // The serial numbers listed at once, and after the last change.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("last");
    const QStringList none;
    const QStringList one{QStringLiteral("COME01")};

    QTest::newRow("HID plugged in") << "hid:2.9m:COME01,plug-ms=300" << 300 << none << one;
    QTest::newRow("CDC-AT plugged in") << "cdc:3.0e:COME01,plug-ms=300" << 300 << none << one;
    QTest::newRow("HID unplugged") << "hid:2.9m:COME01,unplug-ms=300" << 300 << one << none;
    QTest::newRow("CDC-AT unplugged") << "cdc:3.0e:COME01,unplug-ms=300" << 300 << one << none;
    QTest::newRow("CDC-AT plugged in, then unplugged")
        << "cdc:3.0e:COME01,plug-ms=100,unplug-ms=300" << 300 << none << none;
}

void TestDiscovery::simulatedPlugAndUnplug()
{
    QFETCH(QString, reader);
    QFETCH(int, atMs);
    QFETCH(QStringList, first);
    QFETCH(QStringList, last);

    SimulatedReaderSet set;
    QElapsedTimer clock;
    // When the discovery spoke, and what the listing showed then.
    QList<QPair<qint64, QStringList>> heard;
    connect(set.discovery(), &ReaderDiscovery::readersChanged, this, [&] {
        heard.append({clock.elapsed(), serials(set)});
    });
    SimReaderSpec spec;
    QString error;
    QVERIFY2(SimulatedReaderSet::parseSpec(reader, &spec, &error), qPrintable(error));
    clock.start();
    QVERIFY2(set.addReader(spec, &error), qPrintable(error));
    QCOMPARE(serials(set), first);

    // Told of the last change at its time, and listed as it is then.
    QVERIFY2(waitUntil(
                 [&] {
                     return !heard.isEmpty() && heard.last().first >= atMs - 2 &&
                            heard.last().second == last;
                 },
                 waitMs),
             qPrintable(QStringLiteral("heard %1 times").arg(heard.size())));
    QCOMPARE(serials(set), last);
    // Each change is told once: no signal comes after the last one.
    const int told = heard.size();
    QVERIFY(!waitUntil([&] { return heard.size() > told; }, 200));
    QVERIFY2(told <= 2, qPrintable(QString::number(told)));
}

void TestDiscovery::openSessionSeesUnplug_data()
{
    QTest::addColumn<QString>("reader");
    // The same event as when the reader goes on a command (unplug-after).
    // Late enough for the Read before it, also when the terminal is slow to open.
    QTest::newRow("HID") << "hid:2.9m:GONE01,unplug-ms=1000";
    QTest::newRow("CDC-AT") << "cdc:3.0e:GONE01,unplug-ms=1000";
}

void TestDiscovery::openSessionSeesUnplug()
{
    QFETCH(QString, reader);

    SimulatedReaderSet set;
    SimReaderSpec spec;
    QString error;
    QVERIFY2(SimulatedReaderSet::parseSpec(reader, &spec, &error), qPrintable(error));
    QVERIFY2(set.addReader(spec, &error), qPrintable(error));
    const QList<ReaderId> ids = listReaderInterfaces(set.hidAccess(), set.serialPortProvider());
    QCOMPARE(ids.size(), 1);

    qRegisterMetaType<ReaderSession::Outcome>();
    ReaderConfig config;
    ReaderConfigStore store(&config);
    ReaderSession session(&store);
    session.setHidAccess(set.hidAccess());
    EventSpy linkLost(&session, EngineEvent::Face::LinkLost);
    QSignalSpy finished(&session, &ReaderSession::sequenceFinished);
    // A terminal of this number that another suite has just let go of may
    // still be locked a moment.
    QVERIFY(session.open(ids.first()) ||
            waitUntil([&] { return session.open(ids.first()); }, 2000));
    QVERIFY(session.startRead());
    QVERIFY(waitUntil([&] { return !finished.isEmpty(); }, waitMs));
    QCOMPARE(linkLost.count(), 0);

    // Idle, then pulled out.
    QVERIFY(waitUntil([&] { return !linkLost.isEmpty(); }, waitMs));
    QCOMPARE(linkLost.first(), EngineEvent::of(EngineEvent::Kind::Disconnected));
    QVERIFY(listReaderInterfaces(set.hidAccess(), set.serialPortProvider()).isEmpty());
}

void TestDiscovery::unplugOnCommandIsTold_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("HID") << "hid:2.9m:GONE02,unplug-after=3";
    QTest::newRow("CDC-AT") << "cdc:3.0e:GONE02,unplug-after=3";
}

// A reader that goes while a command is written is told like any other
// departure, so that a station lets it go without a listing of its own.
void TestDiscovery::unplugOnCommandIsTold()
{
    QFETCH(QString, reader);
    SimulatedReaderSet set;
    SimReaderSpec spec;
    QString error;
    QVERIFY2(SimulatedReaderSet::parseSpec(reader, &spec, &error), qPrintable(error));
    QVERIFY2(set.addReader(spec, &error), qPrintable(error));
    const QList<ReaderId> ids = listReaderInterfaces(set.hidAccess(), set.serialPortProvider());
    QCOMPARE(ids.size(), 1);
    // The arrival told, nothing after it yet.
    QSignalSpy changes(set.discovery(), &ReaderDiscovery::readersChanged);
    QVERIFY(waitUntil([&] { return !changes.isEmpty(); }, waitMs));
    QVERIFY(!waitUntil([&] { return changes.size() > 1; }, 100));
    changes.clear();

    ReaderConfig config;
    ReaderConfigStore store(&config);
    ReaderSession session(&store);
    session.setHidAccess(set.hidAccess());
    EventSpy linkLost(&session, EngineEvent::Face::LinkLost);
    QVERIFY(session.open(ids.first()) ||
            waitUntil([&] { return session.open(ids.first()); }, 2000));
    QVERIFY(session.startRead());
    QVERIFY(waitUntil([&] { return !linkLost.isEmpty(); }, waitMs));
    QVERIFY(waitUntil([&] { return !changes.isEmpty(); }, waitMs));
    QVERIFY(listReaderInterfaces(set.hidAccess(), set.serialPortProvider()).isEmpty());
}

void TestDiscovery::listingOnceASecond()
{
    SimulatedReaderSet set;
    DiscoveryMessages messages;
    const auto discovery =
        createReaderDiscovery(set.hidAccess(), set.serialPortProvider(), DiscoveryMethod::Listing);
    QVERIFY(discovery);
    QVERIFY2(!messages.times("listing the readers again once a second").isEmpty(),
             qPrintable(messages.all()));
    QSignalSpy changed(discovery.get(), &ReaderDiscovery::readersChanged);

    // Two listings that find what the first found: nothing to tell.
    const auto listings = [&] { return messages.times("serial ports"); };
    QVERIFY2(waitUntil([&] { return listings().size() >= 3; }, 5000), qPrintable(messages.all()));
    QCOMPARE(changed.count(), 0);
    const QList<qint64> times = listings();
    for (int i = 1; i < times.size(); ++i) {
        const qint64 gap = times.at(i) - times.at(i - 1);
        QVERIFY2(gap >= 900 && gap <= 1500, qPrintable(QString::number(gap)));
    }

    // A reader that comes without telling anyone: the next listing finds it.
    set.simulatedHidAccess()->addReader(QStringLiteral("2.9m"), QStringLiteral("SEEN01"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(changed.wait(waitMs));
    QVERIFY2(clock.elapsed() <= 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(changed.count(), 1);
}

void TestDiscovery::udevMonitorSetUpAndTornDown()
{
    DiscoveryMessages messages;
    SimulatedReaderSet set;
    {
        const auto udev =
            createReaderDiscovery(set.hidAccess(), set.serialPortProvider(), DiscoveryMethod::Udev);
        if (!udev)
            QSKIP("libudev cannot set up a monitor here");
        QVERIFY2(!messages.times("watching udev for hidraw and tty devices of 0483:a26a").isEmpty(),
                 qPrintable(messages.all()));
        // Its socket is watched while it lives; events of other devices do
        // not make it speak.
        QSignalSpy changed(udev.get(), &ReaderDiscovery::readersChanged);
        QVERIFY(!changed.wait(100));
    }
    // Left to choose, it takes udev only where the udev daemon runs.
    const auto chosen = createReaderDiscovery(set.hidAccess(), set.serialPortProvider());
    QVERIFY(chosen);
    const bool daemon = QFile::exists(QStringLiteral("/run/udev/control"));
    QCOMPARE(messages.times("watching udev").size(), daemon ? 2 : 1);
    QCOMPARE(messages.times("listing the readers again once a second").size(), daemon ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
