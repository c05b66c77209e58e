/*
 * Watches for readers coming and going, and emits readersChanged() when the list may be out of
 * date. createReaderDiscovery() picks one of two ways. UdevDiscovery is woken by the monitor's
 * socket, sorts each event by the USB ids behind it and lets a short timer gather the relevant
 * ones into one signal. ListingDiscovery lists the readers on a timer and compares the result with
 * the one before. Both depend on a running Qt event loop, which drives the socket notifier and the
 * timers.
 */
#include "device/readerdiscovery.h"

#include "device/diagnostics.h"
#include "device/readerlisting.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef TAVRIX_HAVE_LIBUDEV
#include <libudev.h>
#include <unistd.h>
#endif

ReaderDiscovery::~ReaderDiscovery() = default;

namespace
{
constexpr int listingIntervalMs = 1000;

#ifdef TAVRIX_HAVE_LIBUDEV
// udev sends a few events per reader (its HID and its serial interface, each
// with a hidraw or tty device): those within this time make one signal.
constexpr int udevBurstMs = 10;

// Whose readers a udev event is about: the USB device above the hidraw or
// tty device, or the ids udev stored for it. A device that has gone may no
// longer show its parents; it may have been a reader.
enum class Concern { Reader, Other, Unknown };

// Compares numbers, not texts, so the case of the digits does not matter: "0483" matches 0x0483. A
// text that is not a hex number matches nothing.
bool hexId(const char *text, unsigned short expected)
{
    bool ok = false;
    const uint value = QByteArray(text).toUInt(&ok, 16);
    return ok && value == expected;
}

Concern concernOf(udev_device *device)
{
    const char *vendor = nullptr;
    const char *product = nullptr;
    // Not referenced: the parent lives as long as the device.
    if (udev_device *usb =
            udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
        vendor = udev_device_get_sysattr_value(usb, "idVendor");
        product = udev_device_get_sysattr_value(usb, "idProduct");
    }
    // Both ids are fetched again even if just one was lacking, so that vendor and product come
    // from the same source.
    if (!vendor || !product) {
        vendor = udev_device_get_property_value(device, "ID_VENDOR_ID");
        product = udev_device_get_property_value(device, "ID_MODEL_ID");
    }
    if (!vendor || !product)
        return Concern::Unknown;
    return hexId(vendor, readerVendorId) && hexId(product, readerProductId) ? Concern::Reader
                                                                            : Concern::Other;
}

class UdevDiscovery : public ReaderDiscovery
{
public:
    // Null with the reason in *why when libudev cannot watch.
    static std::unique_ptr<UdevDiscovery> create(QString *why)
    {
        // Held by the smart pointer from the start: each early return below destroys the
        // half-built object, and its destructor releases whatever was already set up.
        auto discovery = std::unique_ptr<UdevDiscovery>(new UdevDiscovery);
        discovery->context = udev_new();
        if (!discovery->context) {
            *why = QStringLiteral("udev_new failed");
            return nullptr;
        }
        // "udev" picks the events the daemon sends on after its rules have run, when the stored
        // ids that concernOf() falls back on are filled in; the kernel's own events come earlier.
        discovery->monitor = udev_monitor_new_from_netlink(discovery->context, "udev");
        if (!discovery->monitor) {
            *why = QStringLiteral("udev_monitor_new_from_netlink failed");
            return nullptr;
        }
        // The filters are added before receiving is enabled, so that events of other subsystems do
        // not get in first.
        for (const char *subsystem : {"hidraw", "tty"}) {
            if (udev_monitor_filter_add_match_subsystem_devtype(discovery->monitor, subsystem,
                                                                nullptr) < 0) {
                *why = QStringLiteral("udev cannot filter the %1 devices")
                           .arg(QLatin1String(subsystem));
                return nullptr;
            }
        }
        if (udev_monitor_enable_receiving(discovery->monitor) < 0) {
            *why = QStringLiteral("udev_monitor_enable_receiving failed");
            return nullptr;
        }
        const int fd = udev_monitor_get_fd(discovery->monitor);
        if (fd < 0) {
            *why = QStringLiteral("the udev monitor has no socket");
            return nullptr;
        }
        // The discovery is the notifier's parent, but Qt would delete children only after
        // ~UdevDiscovery() has released the monitor and its socket. That is why the destructor
        // deletes it by hand, which also detaches it from the parent.
        discovery->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, discovery.get());
        connect(discovery->notifier, &QSocketNotifier::activated, discovery.get(),
                [d = discovery.get()] { d->receive(); });
        qCDebug(lcDiscovery).noquote() << "watching udev for hidraw and tty devices of"
                                       << QStringLiteral("%1:%2")
                                              .arg(readerVendorId, 4, 16, QLatin1Char('0'))
                                              .arg(readerProductId, 4, 16, QLatin1Char('0'));
        return discovery;
    }

    ~UdevDiscovery() override
    {
        delete notifier; // before its socket goes with the monitor
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }

private:
    UdevDiscovery()
    {
        // Single shot: one burst gives one signal, and the next relevant event starts the timer
        // anew.
        burst.setSingleShot(true);
        burst.setInterval(udevBurstMs);
        connect(&burst, &QTimer::timeout, this, &ReaderDiscovery::readersChanged);
    }

    void receive()
    {
        // The socket does not block: take every event waiting.
        while (udev_device *device = udev_monitor_receive_device(monitor)) {
            const Concern concern = concernOf(device);
            const char *action = udev_device_get_action(device);
            const bool removed = action && qstrcmp(action, "remove") == 0;
            // A device of unknown origin counts only when it goes away, since its parents may be
            // gone too. An unknown device that is added is ignored, as is a known foreign one on
            // any action.
            const bool relevant =
                concern == Concern::Reader || (concern == Concern::Unknown && removed);
            const char *verdict = concern == Concern::Reader  ? "a reader"
                                  : concern == Concern::Other ? "not a reader: ignored"
                                  : relevant                  ? "gone, maybe a reader"
                                                              : "unknown device: ignored";
            qCDebug(lcDiscovery).noquote() << "udev:" << action << udev_device_get_subsystem(device)
                                           << udev_device_get_sysname(device) << "-" << verdict;
            // Released after the trace, because the action, subsystem and name texts belong to the
            // device.
            udev_device_unref(device);
            // A running timer is not restarted, so a steady flow of events cannot put the signal
            // off. Events at 0, 3 and 8 ms give one signal at about 10 ms; one at 12 ms starts a
            // second burst.
            if (relevant && !burst.isActive())
                burst.start();
        }
    }

    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    QSocketNotifier *notifier = nullptr;
    QTimer burst;
};

// udev is there when its daemon has put up its control socket: without the
// daemon a monitor hears nothing.
bool udevDaemonRuns()
{
    return ::access("/run/udev/control", F_OK) == 0;
}
#endif

// Lists the readers once a second and tells when the listing differs.
class ListingDiscovery : public ReaderDiscovery
{
public:
    // Takes the first listing at once as the base for comparison, so readers already attached when
    // the discovery is created cause no signal.
    ListingDiscovery(HidAccess *hidAccess, SerialPortProvider *portProvider)
        : hidAccess(hidAccess), portProvider(portProvider),
          last(listReaderInterfaces(hidAccess, portProvider))
    {
        connect(&tick, &QTimer::timeout, this, [this] {
            QList<ReaderId> now = listReaderInterfaces(this->hidAccess, this->portProvider);
            // Lists are compared element by element, so the same readers in another order also
            // count as a change.
            if (now == last)
                return;
            // Stored before the signal goes out: if a slot runs an event loop of its own, a tick
            // within it compares with the new list and does not report the same change twice.
            last = std::move(now);
            emit readersChanged();
        });
        tick.start(listingIntervalMs);
    }

private:
    HidAccess *hidAccess;
    SerialPortProvider *portProvider;
    QList<ReaderId> last;
    QTimer tick;
};
} // namespace

std::unique_ptr<ReaderDiscovery> createReaderDiscovery(HidAccess *hidAccess,
                                                       SerialPortProvider *portProvider,
                                                       DiscoveryMethod method)
{
    QString why;
#ifdef TAVRIX_HAVE_LIBUDEV
    // An explicit request for udev does not fall back to listing: the caller gets null on failure,
    // and the reason in why is dropped.
    if (method == DiscoveryMethod::Udev)
        return UdevDiscovery::create(&why);
    if (method == DiscoveryMethod::Automatic) {
        if (!udevDaemonRuns()) {
            why = QStringLiteral("no udev daemon (/run/udev/control is missing)");
        } else if (auto udev = UdevDiscovery::create(&why)) {
            return udev;
        }
    } else {
        why = QStringLiteral("asked for");
    }
#else
    if (method == DiscoveryMethod::Udev)
        return nullptr;
    why = method == DiscoveryMethod::Listing ? QStringLiteral("asked for")
                                             : QStringLiteral("built without libudev");
#endif
    qCDebug(lcDiscovery).noquote()
        << "no udev monitor:" << why << "- listing the readers again once a second";
    return std::make_unique<ListingDiscovery>(hidAccess, portProvider);
}
