/*
 * Implements the hidapi functions on top of a SimulatedHidAccess, so that code written for hidapi
 * talks to simulated readers. setAccess() comes first: without an access, enumeration yields
 * nothing and opening fails. Each open device joins a handle with its reader and is listed in one
 * shared State, whose lock guards the counters, the device list and the global error. The
 * functions in HidapiStandIn let a test watch the counters, prolong reads that have a timeout and
 * end those that wait. The lock is not held while a read waits, so other threads can go on
 * counting, ending and closing.
 */
#include "sim/hidapistandin.h"

#include "sim/simulatedhidaccess.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <hidapi.h>
#include <mutex>
#include <string>
#include <vector>

// An open device: the simulated access's handle on one reader.
struct hid_device_ {
    // Kept from the open, so the device goes on using this access after setAccess() has set
    // another. The access must outlive the device.
    SimulatedHidAccess *access;
    HidHandle *handle;
    SimulatedHidReader *reader;
    bool blocking = true;
    // Ends the read that waits (endReads()).
    std::atomic<bool> ended{false};
    // The reads waiting on it; under the state's lock.
    int waiting = 0;
    // Set by a failing call and not cleared by a later success. hid_error() hands out a pointer
    // into it, which the next failure or the close can make invalid.
    std::wstring error;
    // What hid_get_device_info gave out; freed on close.
    hid_device_info *info = nullptr;
};

namespace
{
// A count changed on a reader thread: the application's thread wakes, so that
// a test waiting for the count looks again (it sleeps until the next event).
std::atomic<bool> wakeOnCount{false};

// Called after the state's lock has been released, since the thread it wakes will want that lock
// to look at the counters.
void wakeApplicationThread()
{
    if (!wakeOnCount)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    // The application's own thread is running if it gets here, so it needs no wake-up.
    if (!app || QThread::currentThread() == app->thread())
        return;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        dispatcher->wakeUp();
}
} // namespace

namespace
{
// How long a held read waits (holdReads()).
constexpr int heldReadMs = 30000;

struct State {
    std::mutex lock;
    SimulatedHidAccess *access = nullptr;
    HidapiStandIn::Counters counters;
    // One entry for each read, in the order they began; grows until resetCounters().
    QList<int> timeouts;
    bool held = false;
    std::vector<hid_device *> devices;
    // hid_error(NULL): what the last open failed on.
    std::wstring error;
};

// A local static is initialised once even when several threads arrive together, so the state needs
// no set-up call.
State &state()
{
    // Never freed: a program may end while a read that nobody waits for
    // still runs, as it may with hidapi.
    static State *const shared = new State;
    return *shared;
}

// Allocated with malloc() because hid_free_enumeration() releases the strings with free(). The
// added 1 is for the terminator: "ab" takes three wide characters.
wchar_t *copyWide(const QString &text)
{
    const std::wstring wide = text.toStdWString();
    auto *copy = static_cast<wchar_t *>(std::malloc((wide.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
    return copy;
}

char *copyText(const QByteArray &text)
{
    auto *copy = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    std::memcpy(copy, text.constData(), size_t(text.size()) + 1);
    return copy;
}

// calloc() leaves members that are not set here at zero or null. The caller owns the entry and its
// four strings and releases them through hid_free_enumeration().
hid_device_info *newInfo(const QByteArray &path, const SimulatedHidReader *reader)
{
    auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
    info->path = copyText(path);
    info->vendor_id = reader->vendorId();
    info->product_id = reader->productId();
    info->serial_number = copyWide(reader->serialNumber());
    info->release_number = 0x0100;
    info->manufacturer_string = copyWide(reader->manufacturer());
    info->product_string = copyWide(reader->product());
    info->usage_page = 0xFF00;
    info->usage = 0x0001;
    info->interface_number = 0;
    info->next = nullptr;
#if HID_API_VERSION >= HID_API_MAKE_VERSION(0, 13, 0)
    // hidapi has this member from 0.13.0 on; the condition lets older headers compile.
    info->bus_type = HID_API_BUS_USB;
#endif
    return info;
}

// An unplugged reader counts as absent even if its path matches. Returns null when no reader is
// left.
SimulatedHidReader *readerAt(SimulatedHidAccess *access, const QByteArray &path)
{
    const QList<SimulatedHidReader *> readers = access->readers();
    const auto it = std::find_if(readers.begin(), readers.end(), [&](SimulatedHidReader *reader) {
        return !reader->isUnplugged() && reader->path() == path;
    });
    return it == readers.end() ? nullptr : *it;
}

void setGlobalError(const wchar_t *text)
{
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.error = text;
}

int copyString(const QString &text, wchar_t *string, size_t maxlen)
{
    if (!string || maxlen == 0)
        return -1;
    const std::wstring wide = text.toStdWString();
    // One place is kept for the terminator: with maxlen 4, "ABCDEF" becomes "ABC". A cut text
    // still returns 0.
    const size_t count = std::min(wide.size(), maxlen - 1);
    std::wmemcpy(string, wide.c_str(), count);
    string[count] = L'\0';
    return 0;
}
} // namespace

namespace HidapiStandIn
{
void setAccess(SimulatedHidAccess *access)
{
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    // Takes effect for later enumerations and opens only.
    s.access = access;
}

Counters counters()
{
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.counters;
}

QList<int> readTimeouts()
{
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.timeouts;
}

void wakeOnCounts(bool on)
{
    wakeOnCount = on;
}

void resetCounters()
{
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    // Open devices and reads in progress outlive the reset, since their end will still lower these
    // counts; starting from 0 would take them below it. With two reads waiting, both reads and
    // readsWaiting restart at 2.
    Counters kept;
    kept.openDevices = s.counters.openDevices;
    kept.readsWaiting = s.counters.readsWaiting;
    kept.reads = s.counters.readsWaiting;
    s.counters = kept;
    s.timeouts.clear();
}

void holdReads(bool held)
{
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    // Looked at when a read begins, so a read that already waits keeps its timeout.
    s.held = held;
}

void endReads()
{
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    for (hid_device *device : s.devices) {
        // The flag is set before the wake-up so that the woken read finds it. Holding the lock
        // keeps the device alive meanwhile, because hid_close() must take it off the list under
        // the same lock before deleting it.
        if (device->waiting > 0) {
            device->ended.store(true);
            device->reader->wakeReads();
        }
    }
}
} // namespace HidapiStandIn

int hid_init(void)
{
    return 0;
}

int hid_exit(void)
{
    return 0;
}

hid_device_info *hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    // The lock covers only the fetching of the pointer; the access is called without it.
    SimulatedHidAccess *access = nullptr;
    {
        State &s = state();
        const std::lock_guard<std::mutex> guard(s.lock);
        access = s.access;
    }
    if (!access)
        return nullptr;
    hid_device_info *first = nullptr;
    // Points at the link to fill next, first the head and then the last entry's next, so entries
    // keep their order and the first needs no special case.
    hid_device_info **next = &first;
    const auto entries = access->enumerate(vendor_id, product_id);
    for (const HidDeviceInfo &entry : entries) {
        // An entry whose reader can no longer be found is left out, and the link stays free for
        // the next one.
        if (const SimulatedHidReader *reader = readerAt(access, entry.path)) {
            *next = newInfo(entry.path, reader);
            next = &(*next)->next;
        }
    }
    return first;
}

void hid_free_enumeration(hid_device_info *devs)
{
    while (devs) {
        // Read before the entry is freed, as it cannot be read afterwards.
        hid_device_info *next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

hid_device *hid_open(unsigned short vendor_id, unsigned short product_id,
                     const wchar_t *serial_number)
{
    // As hidapi does: the first device listed with the ids and, when asked
    // for, the serial number, opened by its path.
    hid_device_info *devs = hid_enumerate(vendor_id, product_id);
    const char *path = nullptr;
    for (hid_device_info *dev = devs; dev && !path; dev = dev->next) {
        if (dev->vendor_id == vendor_id && dev->product_id == product_id &&
            (!serial_number || std::wcscmp(serial_number, dev->serial_number) == 0))
            path = dev->path;
    }
    // path points into the list, so the list may be freed only after the open.
    hid_device *device = path ? hid_open_path(path) : nullptr;
    hid_free_enumeration(devs);
    // Only for a search without a match: when hid_open_path() fails it has set its own message,
    // which must stay.
    if (!path)
        setGlobalError(L"Device with requested VID/PID/(SerialNumber) not found");
    return device;
}

hid_device *hid_open_path(const char *path)
{
    State &s = state();
    SimulatedHidAccess *access = nullptr;
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        access = s.access;
    }
    HidHandle *handle = access ? access->openPath(QByteArray(path)) : nullptr;
    if (!handle) {
        setGlobalError(L"Failed to open a device with path: No such file or directory");
        return nullptr;
    }
    auto *device = new hid_device_;
    device->access = access;
    device->handle = handle;
    device->reader = access->readerOf(handle);
    // Taken only now, because setGlobalError() above takes the same lock and std::mutex must not
    // be locked twice by one thread.
    const std::lock_guard<std::mutex> guard(s.lock);
    s.devices.push_back(device);
    ++s.counters.opened;
    ++s.counters.openDevices;
    s.error.clear();
    return device;
}

int hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    const int written = dev->access->write(dev->handle, data, length);
    if (written < 0)
        dev->error = L"No such device";
    return written;
}

int hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int milliseconds)
{
    State &s = state();
    bool held = false;
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        // Counted before the wait begins, so that a test can see the read while it waits. Clearing
        // ended keeps an earlier endReads() from ending this new read.
        ++s.counters.reads;
        ++s.counters.readsWaiting;
        ++dev->waiting;
        s.timeouts.append(milliseconds);
        dev->ended.store(false);
        // A read without end is neither held nor ended: only a report or an
        // unplug ends it.
        held = s.held && milliseconds >= 0;
    }
    const std::atomic<bool> *ended = milliseconds >= 0 ? &dev->ended : nullptr;
    // Holding only lengthens: a 450 ms read may wait 30000 ms, one of 60000 ms keeps its own time,
    // and a poll with 0 waits 30000 ms too.
    const int result = dev->reader->read(
        data, length, held ? std::max(milliseconds, heldReadMs) : milliseconds, ended);
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        --s.counters.readsWaiting;
        --dev->waiting;
        // 0 means that no report came; a negative result is a failure and does not count as a
        // timeout.
        if (result == 0)
            ++s.counters.readsTimedOut;
    }
    wakeApplicationThread();
    if (result < 0)
        dev->error = L"Input/output error";
    return result;
}

int hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    // In hidapi's terms -1 waits until something arrives and 0 returns at once.
    return hid_read_timeout(dev, data, length, dev->blocking ? -1 : 0);
}

int hid_set_nonblocking(hid_device *dev, int nonblock)
{
    dev->blocking = !nonblock;
    return 0;
}

int hid_send_feature_report(hid_device *dev, const unsigned char *, size_t)
{
    dev->error = L"The simulated reader has no feature reports";
    return -1;
}

int hid_get_feature_report(hid_device *dev, unsigned char *, size_t)
{
    dev->error = L"The simulated reader has no feature reports";
    return -1;
}

int hid_get_input_report(hid_device *dev, unsigned char *, size_t)
{
    dev->error = L"The simulated reader sends its input reports unasked";
    return -1;
}

void hid_close(hid_device *dev)
{
    if (!dev)
        return;
    State &s = state();
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        // Records a close that comes while a read on the device has not returned, for tests to
        // check.
        if (dev->waiting > 0)
            ++s.counters.closedUnderRead;
        s.devices.erase(std::find(s.devices.begin(), s.devices.end(), dev));
    }
    // Done without the lock. The information from hid_get_device_info() ends here with the device.
    dev->access->close(dev->handle);
    hid_free_enumeration(dev->info);
    delete dev;
    // Counted last: once no device is open, the access is no longer used.
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        ++s.counters.closed;
        --s.counters.openDevices;
    }
    wakeApplicationThread();
}

int hid_get_manufacturer_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return copyString(dev->reader->manufacturer(), string, maxlen);
}

int hid_get_product_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return copyString(dev->reader->product(), string, maxlen);
}

int hid_get_serial_number_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    return copyString(dev->reader->serialNumber(), string, maxlen);
}

hid_device_info *hid_get_device_info(hid_device *dev)
{
    // Built on the first call and kept, so later calls return the same pointer. The device owns
    // it; callers must not free it.
    if (!dev->info)
        dev->info = newInfo(dev->reader->path(), dev->reader);
    return dev->info;
}

int hid_get_indexed_string(hid_device *dev, int, wchar_t *, size_t)
{
    dev->error = L"The simulated reader has no indexed strings";
    return -1;
}

const wchar_t *hid_error(hid_device *dev)
{
    if (dev)
        return dev->error.empty() ? L"Success" : dev->error.c_str();
    State &s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    // The pointer leads into the shared string and holds only until a later open changes or clears
    // it.
    return s.error.empty() ? L"Success" : s.error.c_str();
}

const hid_api_version *hid_version(void)
{
    // The numbers come from the hidapi header this was compiled with.
    static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR,
                                         HID_API_VERSION_PATCH};
    return &version;
}

const char *hid_version_str(void)
{
    return HID_API_VERSION_STR;
}
