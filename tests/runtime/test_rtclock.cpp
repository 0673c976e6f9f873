// The profiling clocks: accumulation from the last start, folding into totals and extremes,
// and the replacement of the static tables.
#include <gtest/gtest.h>

#include <cstdint>

#include "rtclock.h"

namespace {

constexpr uint32_t kAllBits = ~uint32_t{0};

TEST(RtClock, StaticTimersWorkWithoutInit) {
  // Runs before any rt_init of this process: the static tables start at zero.
  const int i = RT_CLOCK_STATIC_CAPACITY - 1;
  EXPECT_EQ(rt_ncall_min(i), 0u);
  rt_tick(i);
  rt_tick(i);  // restarts the interval, counts twice
  rt_accumulate(i);
  EXPECT_EQ(rt_ncall(i), 2u);
  EXPECT_GE(rt_accumulated(i), 0.0);
  rt_clear(i);
  EXPECT_EQ(rt_ncall_min(i), 2u);  // a minimum of 0 means none yet
  EXPECT_EQ(rt_ncall_max(i), 2u);
  EXPECT_EQ(rt_ncall_total(i), 2u);
  EXPECT_EQ(rt_ncall(i), 0u);
  EXPECT_EQ(rt_accumulated(i), 0.0);
}

TEST(RtClock, AccumulateAddsFromTheSameStart) {
  const int i = RT_CLOCK_EVENTS;
  rt_tick(i);
  rt_accumulate(i);
  const double first = rt_accumulated(i);
  rt_accumulate(i);
  EXPECT_GE(rt_accumulated(i), 2 * first);
  EXPECT_GE(rt_tock(i), first);
  EXPECT_EQ(rt_ncall(i), 1u);
}

TEST(RtClock, ClearFoldsIntervalsIntoTotalsAndExtremes) {
  const int i = RT_CLOCK_OVERHEAD;
  rt_clear_total(i);
  EXPECT_EQ(rt_ncall_min(i), kAllBits);
  double sum = 0, longest = rt_max_accumulated(i);
  for (uint32_t calls : {3u, 1u, 0u, 5u}) {
    for (uint32_t k = 0; k < calls; ++k) {
      rt_tick(i);
      rt_accumulate(i);
    }
    sum += rt_accumulated(i);
    if (rt_accumulated(i) > longest) longest = rt_accumulated(i);
    rt_clear(i);
  }
  // An interval without calls folds its time but leaves the call extremes alone.
  EXPECT_EQ(rt_ncall_min(i), 1u);
  EXPECT_EQ(rt_ncall_max(i), 5u);
  EXPECT_EQ(rt_ncall_total(i), 9u);
  EXPECT_DOUBLE_EQ(rt_total(i), sum);
  EXPECT_DOUBLE_EQ(rt_max_accumulated(i), longest);

  rt_add_ncall(i, 7);
  rt_update_min_max_ncall(i);
  EXPECT_EQ(rt_ncall(i), 7u);  // not folded
  EXPECT_EQ(rt_ncall_max(i), 7u);
  EXPECT_EQ(rt_ncall_min(i), 1u);

  const double maxBefore = rt_max_accumulated(i);
  rt_clear_total(i);
  EXPECT_EQ(rt_total(i), 0.0);
  EXPECT_EQ(rt_ncall(i), 0u);
  EXPECT_EQ(rt_ncall_total(i), 0u);
  EXPECT_EQ(rt_ncall_min(i), kAllBits);
  EXPECT_EQ(rt_ncall_max(i), 0u);
  EXPECT_EQ(rt_max_accumulated(i), maxBefore);

  rt_add_ncall(i, 4);
  rt_clear(i);
  EXPECT_EQ(rt_ncall_min(i), 4u);  // all bits set also means none yet
  rt_add_ncall(i, 2);
  rt_clear_total_ncall(i);
  EXPECT_EQ(rt_ncall(i), 0u);
  EXPECT_EQ(rt_ncall_min(i), kAllBits);
  EXPECT_EQ(rt_total(i), 0.0);
}

TEST(RtClock, InitReplacesTheTablesOnlyAboveTheStaticCapacity) {
  const int i = RT_CLOCK_LINEARIZE;
  rt_add_ncall(i, 3);
  rt_init(RT_CLOCK_STATIC_CAPACITY);
  EXPECT_EQ(rt_ncall(i), 3u);
  rt_init(RT_CLOCK_STATIC_CAPACITY + 1);
  EXPECT_EQ(rt_ncall(i), 0u);
  EXPECT_EQ(rt_ncall_min(RT_CLOCK_STATIC_CAPACITY), kAllBits);
  rt_tick(RT_CLOCK_STATIC_CAPACITY);
  rt_accumulate(RT_CLOCK_STATIC_CAPACITY);
  EXPECT_EQ(rt_ncall(RT_CLOCK_STATIC_CAPACITY), 1u);
  rt_init(40);  // a second replacement drops the first one's tables
  EXPECT_EQ(rt_ncall(RT_CLOCK_STATIC_CAPACITY), 0u);
  EXPECT_EQ(rt_ncall_min(39), kAllBits);
}

}  // namespace
