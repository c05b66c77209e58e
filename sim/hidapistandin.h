#pragma once

#include <QList>

class SimulatedHidAccess;

// hidapi's C interface (hid_init, hid_enumerate, hid_open, hid_open_path,
// hid_write, hid_read_timeout, hid_close, hid_error and the rest of hidapi.h)
// over the readers of a SimulatedHidAccess. A test or benchmark program that
// sets the target property TAVRIX_HIDAPI_STANDIN is linked with it in place of
// libhidapi, so it runs the program's own HidapiAccess.
//
// It behaves as hidapi on hidraw does: hid_read_timeout waits until a report
// is due (-1 for without end), and returns at once -1 when the reader is
// unplugged or its reads fail, 0 when its time runs out; nothing else wakes
// it. hid_open enumerates and opens the first device with the serial number
// asked for, as hidapi does. Besides, it counts what it is asked, so that a
// test can see how a read is used, and it can hold reads (below).
namespace HidapiStandIn
{
// The readers presented; not owned. Set before the program's first hid_ call.
// Every device opened must have been closed again before the access goes
// (counters().openDevices is 0).
void setAccess(SimulatedHidAccess *access);

struct Counters {
    int opened = 0;
    int closed = 0;
    int openDevices = 0;
    // hid_read_timeout calls, those that returned 0 because their time ran
    // out (a thread woken for nothing), and those waiting now.
    int reads = 0;
    int readsTimedOut = 0;
    int readsWaiting = 0;
    // hid_close on a device that a read still waited on, which hidapi
    // forbids (the file descriptor is closed under the read).
    int closedUnderRead = 0;
};
Counters counters();
// What each hid_read_timeout call was asked to wait (ms, -1 without end),
// in order.
QList<int> readTimeouts();
// When on, a count changed on a reader thread wakes the application's thread
// (a test waiting for it looks again at once); off by default, so that an
// idle reader's wake-ups can be counted.
void wakeOnCounts(bool on);
// Back to zero; the open devices are kept, and the reads waiting now count
// as reads made since.
void resetCounters();

// While held, a read waits on when its time runs out, as though it had been
// asked to wait half a minute: only a report, an unplugged reader, endReads()
// or the half minute ends it. A test can so look at a read that stays
// waiting.
void holdReads(bool held);
// Ends every read that waits now as though its time had just run out (but
// those asked to wait without end).
void endReads();
} // namespace HidapiStandIn
