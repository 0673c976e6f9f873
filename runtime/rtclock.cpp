// Profiling clocks on CLOCK_MONOTONIC: raw nanosecond ticks are stored, seconds are computed
// only when a timer is read.
#include "rtclock.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "ksv_check.h"

namespace {

using ticks_t = int64_t;

constexpr double kTicksPerSecond = 1e9;
// All bits set, so any count n > 0 is <= it. update_min_max_ncall takes both this and 0 (the state
// of the static tables) as "no minimum yet".
constexpr uint32_t kNoMinimum = ~uint32_t{0};

// Zero-initialized static tables, used until rt_init asks for more than RT_CLOCK_STATIC_CAPACITY
// timers.
ticks_t default_tick_tp[RT_CLOCK_STATIC_CAPACITY];
ticks_t default_acc_tp[RT_CLOCK_STATIC_CAPACITY];
ticks_t default_max_tp[RT_CLOCK_STATIC_CAPACITY];
ticks_t default_total_tp[RT_CLOCK_STATIC_CAPACITY];
uint32_t default_rt_clock_ncall[RT_CLOCK_STATIC_CAPACITY];
uint32_t default_rt_clock_ncall_total[RT_CLOCK_STATIC_CAPACITY];
uint32_t default_rt_clock_ncall_min[RT_CLOCK_STATIC_CAPACITY];
uint32_t default_rt_clock_ncall_max[RT_CLOCK_STATIC_CAPACITY];

// The tables in use. They point at the static arrays until rt_init, and renew tells by comparing
// against these whether a table came from calloc.
ticks_t* tick_tp = default_tick_tp;
ticks_t* acc_tp = default_acc_tp;
ticks_t* max_tp = default_max_tp;
ticks_t* total_tp = default_total_tp;
uint32_t* rt_clock_ncall = default_rt_clock_ncall;
uint32_t* rt_clock_ncall_total = default_rt_clock_ncall_total;
uint32_t* rt_clock_ncall_min = default_rt_clock_ncall_min;
uint32_t* rt_clock_ncall_max = default_rt_clock_ncall_max;
// Number of timers the tables hold now.
int capacity = RT_CLOCK_STATIC_CAPACITY;

ticks_t now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // tv_sec is widened to 64 bits before the multiplication, so the nanosecond product is computed
  // in int64.
  return static_cast<ticks_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double seconds(ticks_t t) { return static_cast<double>(t) / kTicksPerSecond; }

// Every operation refuses a timer number outside the tables instead of reaching beyond them.
int checked(int i) {
  KSV_CHECK(i >= 0 && i < capacity, "rtclock");
  return i;
}

// Replaces a table by a new zeroed one of n entries (a table of an earlier rt_init is freed);
// a failed allocation stops the process with the table's text.
template <class T>
void renew(T*& table, const T* static_table, int n, const char* text) {
  // A static array must never reach free; only a table from an earlier calloc is freed.
  if (table != static_table) std::free(table);
  table = static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
  KSV_CHECK_TEXT(table != nullptr, text, "rtclock");
}

void update_min_max_ncall(int i) {
  i = checked(i);
  const uint32_t n = rt_clock_ncall[i];
  // A timer not started since the last clear leaves the extremes unchanged, so a zero count never
  // becomes the minimum.
  if (n == 0) return;
  if (rt_clock_ncall_min[i] == 0 || n <= rt_clock_ncall_min[i]) rt_clock_ncall_min[i] = n;
  if (n > rt_clock_ncall_max[i]) rt_clock_ncall_max[i] = n;
}

}  // namespace

extern "C" {

void rt_init(int n) {
  // At or below the static capacity nothing changes and earlier counts survive. A larger n
  // discards every earlier timing and count.
  if (n <= RT_CLOCK_STATIC_CAPACITY) return;
  renew(acc_tp, default_acc_tp, n, "acc_tp != 0");
  renew(max_tp, default_max_tp, n, "max_tp != 0");
  renew(total_tp, default_total_tp, n, "total_tp != 0");
  renew(tick_tp, default_tick_tp, n, "tick_tp != 0");
  renew(rt_clock_ncall, default_rt_clock_ncall, n, "rt_clock_ncall != 0");
  renew(rt_clock_ncall_min, default_rt_clock_ncall_min, n, "rt_clock_ncall_min != 0");
  // calloc left zeros here; the minimum starts at kNoMinimum instead.
  std::fill_n(rt_clock_ncall_min, n, kNoMinimum);
  renew(rt_clock_ncall_max, default_rt_clock_ncall_max, n, "rt_clock_ncall_max != 0");
  renew(rt_clock_ncall_total, default_rt_clock_ncall_total, n, "rt_clock_ncall_total != 0");
  // capacity is set last, and checked bounds every later index by it.
  capacity = n;
}

void rt_tick(int i) {
  i = checked(i);
  tick_tp[i] = now();
  rt_clock_ncall[i]++;
}

void rt_accumulate(int i) {
  i = checked(i);
  // Each tick and accumulate pair adds one interval: a tick at 100 ns and an accumulate at 350 ns
  // add 250 ticks.
  acc_tp[i] += now() - tick_tp[i];
}

double rt_tock(int i) { return seconds(now() - tick_tp[checked(i)]); }

void rt_clear(int i) {
  i = checked(i);
  // The current interval and count are folded into the totals, the maximum and the extremes before
  // they are zeroed. Zeroing first would fold in nothing.
  total_tp[i] += acc_tp[i];
  rt_clock_ncall_total[i] += rt_clock_ncall[i];
  if (acc_tp[i] > max_tp[i]) max_tp[i] = acc_tp[i];
  update_min_max_ncall(i);
  acc_tp[i] = 0;
  rt_clock_ncall[i] = 0;
}

void rt_clear_total(int i) {
  i = checked(i);
  // The maximum interval is kept; only the totals, the current interval and the call counts
  // restart.
  total_tp[i] = 0;
  acc_tp[i] = 0;
  rt_clear_total_ncall(i);
}

void rt_clear_total_ncall(int i) {
  i = checked(i);
  rt_clock_ncall[i] = 0;
  rt_clock_ncall_total[i] = 0;
  rt_clock_ncall_min[i] = kNoMinimum;
  rt_clock_ncall_max[i] = 0;
}

void rt_update_min_max_ncall(int i) { update_min_max_ncall(i); }

void rt_add_ncall(int i, int n) { rt_clock_ncall[checked(i)] += static_cast<uint32_t>(n); }

// Ticks are turned into seconds only here, at read time.
double rt_accumulated(int i) { return seconds(acc_tp[checked(i)]); }
double rt_max_accumulated(int i) { return seconds(max_tp[checked(i)]); }
double rt_total(int i) { return seconds(total_tp[checked(i)]); }
uint32_t rt_ncall(int i) { return rt_clock_ncall[checked(i)]; }
uint32_t rt_ncall_min(int i) { return rt_clock_ncall_min[checked(i)]; }
uint32_t rt_ncall_max(int i) { return rt_clock_ncall_max[checked(i)]; }
uint32_t rt_ncall_total(int i) { return rt_clock_ncall_total[checked(i)]; }

}  // extern "C"
