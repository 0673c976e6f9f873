/* Profiling clocks: numbered wall-clock timers on a monotonic counter. Each timer accumulates
 * the time between rt_tick and rt_accumulate and counts its starts; rt_clear folds the current
 * interval into totals, a maximum and the call-count extremes. */
#ifndef RTCLOCK_H
#define RTCLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Timer numbers with a fixed meaning; one timer per compiled function, then one per profiled
 * equation block, follows from RT_CLOCK_FIRST_PROFILED on. */
enum {
  RT_CLOCK_TOTAL = 0,
  RT_CLOCK_INIT = 1,
  RT_CLOCK_STEP = 2,
  RT_CLOCK_OUTPUT = 3,
  RT_CLOCK_EVENTS = 4,
  RT_CLOCK_LINEARIZE = 5,
  RT_CLOCK_PREINIT = 6,
  RT_CLOCK_OVERHEAD = 7,
  RT_CLOCK_FIRST_PROFILED = 8
};

/* Timers 0 .. RT_CLOCK_STATIC_CAPACITY-1 work without rt_init. */
enum { RT_CLOCK_STATIC_CAPACITY = 16 };

/* n above the static capacity: new zeroed tables of n timers replace the old ones. */
void rt_init(int n);
void rt_tick(int i);
void rt_accumulate(int i);
/* Seconds since the last rt_tick(i); changes nothing. */
double rt_tock(int i);
void rt_clear(int i);
void rt_clear_total(int i);
void rt_clear_total_ncall(int i);
void rt_update_min_max_ncall(int i);
void rt_add_ncall(int i, int n);
double rt_accumulated(int i);
double rt_max_accumulated(int i);
double rt_total(int i);
uint32_t rt_ncall(int i);
uint32_t rt_ncall_min(int i);
uint32_t rt_ncall_max(int i);
uint32_t rt_ncall_total(int i);

#ifdef __cplusplus
}
#endif

#endif
