#pragma once

// Start-up probe shared by the start-up driver and the baseline: watches the
// application for the first shown QMainWindow and reports, one "key value"
// line each on standard output:
//   startup_ms      from process start to the window's Show event
//   painted_ms      from process start to the end of the window's first paint
//   peak_rss_kb     VmHWM once the window has settled (after "Config read"
//                   when waitForRead is set), and rss_kb (VmRSS) beside it
//   window_w, window_h  the window's size at that moment
//   idle_cpu_ms_per_s, idle_wakeups_per_s
//                   over TAVRIX_BENCH_IDLE_S seconds of the settled window
//                   (only when that variable is set and above 0)
// then quits the application, reporting quit_s, the moment it does (seconds
// since the epoch): scripts/bench takes the time from there to the end of the
// process.
//
// Process start is TAVRIX_BENCH_T0 (seconds since the epoch, as bash's
// $EPOCHREALTIME gives it, taken right before the exec); without it the
// kernel's start time of the process is used (10 ms resolution).
namespace BenchProbe
{
void install(bool waitForRead);
}
