/* A fresh result step store for each test: ring, queue and start copy for one state, one
 * algebraic and one parameter, full free-cell count, filters clear. */
#ifndef INTERACTIVE_STORE_FIXTURE_H
#define INTERACTIVE_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "tyr_ResultManager.h"

class StoreTest : public ::testing::Test {
 protected:
  static constexpr simdatanumbers kCounts{1, 1, 1};

  void SetUp() override {
    while (ghSemaphore_NumberUsedSlots.TryWait()) {
    }
    while (ghSemaphore_NumberFreeSlots.Post()) {
    }
    initializeSSD_AND_SRDF(kCounts.nStates, kCounts.nAlgebraic, kCounts.nParameters);
    firstRun = true;
    simulationReset = false;
    simulationChangetime = false;
    allocateSSD(step_, kCounts);
    allocateSSD(taken_, kCounts);
  }

  /* Offers a step at time t whose state (and algebraic) is value; returns at once unless the
   * queue is full. */
  void offer(double t, double value = 0.0) {
    step_.forTimeStep = t;
    step_.states[0] = step_.algebraics[0] = value;
    step_.parameters[0] = 2 * value;
    setResultData(&step_);
  }
  /* Stores n steps at times first + k h (taking each again, so the queue never fills). */
  void storeRun(int n, double first, double h, double value = 0.0) {
    for (int k = 0; k < n; ++k) {
      offer(first + k * h, value);
      take();
    }
  }
  /* The next queued step (blocks while none is queued). */
  const ssd& take() {
    EXPECT_TRUE(getResultData(&taken_));
    return taken_;
  }
  /* Whether the step offered last was queued (then it is taken) or dropped. */
  void expectQueued(double time, bool stored) {
    const bool queued = ghSemaphore_NumberUsedSlots.TryWait();
    EXPECT_EQ(queued, stored) << "time " << time;
    if (!queued) return;
    ghSemaphore_NumberUsedSlots.Post();
    EXPECT_EQ(take().forTimeStep, time);
  }
  /* True when f finished within the time; a call that blocks for good is left running. */
  template <class F>
  static bool finishesWithin(std::future<F>& f, std::chrono::milliseconds ms) {
    return f.wait_for(ms) == std::future_status::ready;
  }
  /* True when f finished within the patience. Otherwise the store's waiters are released, so
   * that f ends and the test fails at once instead of waiting for it at the time limit. */
  template <class F>
  static bool endsInTime(std::future<F>& f) {
    if (finishesWithin(f, kPatience)) return true;
    releaseResultStoreWaiters();
    return false;
  }

  // Only a hang takes this long, also on a busy machine.
  static constexpr std::chrono::seconds kPatience{300};

  ssd step_, taken_;
};

#endif
