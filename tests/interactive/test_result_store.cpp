// The result step store: ring wrap, lookups by time (also across a change of time), the store
// filters, the queue's blocking and token accounting, and the start copy.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "store_fixture.h"

namespace {

using namespace std::chrono_literals;

TEST_F(StoreTest, RingWrapsAfter200Steps) {
  storeRun(199, 0.1, 0.1);
  EXPECT_EQ(getMinTime_inSSD(), -1.0);  // not wrapped yet
  storeRun(1, 19.9 + 0.1, 0.1);
  EXPECT_EQ(p_ssdArray_NextFreeSlot, &ssdArray[0]);
  EXPECT_DOUBLE_EQ(getMaxTime_inSSD(), 20.0);     // slot 199
  EXPECT_DOUBLE_EQ(getMinTime_inSSD(), 0.1);      // slot 0, the oldest
  storeRun(1, 20.1, 0.1);
  EXPECT_DOUBLE_EQ(ssdArray[0].forTimeStep, 20.1);  // overwritten next
  EXPECT_DOUBLE_EQ(getMinTime_inSSD(), 0.2);
}

struct Lookup {
  double time;
  double found;  // -1: not stored
};

void expectLookups(double h, std::initializer_list<Lookup> cases) {
  for (const Lookup& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time);
    const ssd* s = getResultDataForTime(h, c.time);
    if (c.found < 0) {
      EXPECT_EQ(s->forTimeStep, -1.0);
    } else {
      EXPECT_NEAR(s->forTimeStep, c.found, 1e-9);
    }
  }
}

TEST_F(StoreTest, LookupOfEvenlySpacedSteps) {
  EXPECT_EQ(getResultDataForTime(0.1, 0.0)->forTimeStep, -1.0);  // empty ring
  storeRun(30, 0.1, 0.1);  // 0.1 .. 3.0
  expectLookups(0.1, {{0.25, 0.2},
                      {0.3 - 0.000009, 0.3},
                      {0.3 - 0.00002, 0.2},
                      {0.3, 0.3},
                      {3.0, 3.0},
                      // the newest time itself, as a pause at the current time looks it up
                      {getMaxTime_inSSD(), 3.0},
                      {3.05, -1},  // above the newest
                      {0.05, -1},  // below the oldest, before the ring wrapped
                      {NAN, -1},
                      {INFINITY, -1},
                      {-INFINITY, -1}});
  EXPECT_EQ(getResultDataForTime(0.0, 0.25)->forTimeStep, -1.0);
  EXPECT_EQ(getResultDataForTime(NAN, 0.25)->forTimeStep, -1.0);
}

// A time as a client gives it back, printed with six digits, may lie a little beyond the step
// stored at full precision: within the slack it finds the newest or the oldest step, beyond it
// nothing.
TEST_F(StoreTest, LookupWithinTheSlackOfTheNewestAndTheOldestStep) {
  constexpr double h = 0.1, slack = 1e-4 * h;
  const double zero = VALID_TIME_AFTER_RESET;
  storeRun(1, zero, h);  // the zero step alone, as before the step at h is stored
  expectLookups(h, {{2.22045e-13, zero},  // its time as printed
                    {zero, zero},
                    {0.0, zero},
                    {zero + 0.99 * slack, zero},
                    {zero + 1.01 * slack, -1},
                    {zero - 0.99 * slack, zero},
                    {zero - 1.01 * slack, -1}});
  // A run whose newest step lies just below the time printed for it.
  const double newest = std::nextafter(3.0, 0.0);
  storeRun(29, 0.1, h);  // 0.1 .. 2.9
  storeRun(1, newest, h);
  expectLookups(h, {{3.0, newest},
                    {newest + 0.99 * slack, newest},
                    {newest + 1.01 * slack, -1},
                    {zero, zero}});
}

TEST_F(StoreTest, LookupAfterTheRingWrapped) {
  // Times as the calculation thread makes them: the zero step's end plus k step sizes.
  double t = VALID_TIME_AFTER_RESET;
  storeRun(1, t, 0.1);
  for (int k = 0; k < 259; ++k) storeRun(1, t += 0.1, 0.1);  // up to 25.9
  expectLookups(0.1, {{6.05, 6.0},    // oldest part, behind the next free slot
                      {19.95, 19.9},  // last slot before the wrap point
                      {20.0, 20.0},   // slot 0
                      {25.9, 25.9},
                      {5.95, -1}});   // overwritten
}

TEST_F(StoreTest, LookupAfterAChangeOfTimeFindsTheNewRun) {
  storeRun(30, 0.1, 0.1, 1.0);  // run 1: 0.1 .. 3.0
  setSimulationTimeReversed(1.0 + 0.1);
  offer(3.1, 1.0);  // computed from the old state: dropped
  storeRun(10, 1.1, 0.1, 2.0);  // run 2: 1.1 .. 2.0
  const ssd* s = getResultDataForTime(0.1, 1.55);
  EXPECT_NEAR(s->forTimeStep, 1.5, 1e-12);
  EXPECT_EQ(s->states[0], 2.0);  // the new run's step, not the old run's at the same time
  s = getResultDataForTime(0.1, 0.55);
  EXPECT_NEAR(s->forTimeStep, 0.5, 1e-12);
  EXPECT_EQ(s->states[0], 1.0);  // history before the change
  s = getResultDataForTime(0.1, 1.05);
  EXPECT_NEAR(s->forTimeStep, 1.0, 1e-12);  // the step the change continued from
  EXPECT_EQ(getResultDataForTime(0.1, 2.5)->forTimeStep, -1.0);  // the abandoned future
}

TEST_F(StoreTest, LookupOfANewRunLyingBelowTheOldestSlotsTime) {
  storeRun(250, 0.1, 0.1, 1.0);  // wrapped: 5.1 .. 25.0 stored
  setSimulationTimeReversed(6.0 + 0.1);
  storeRun(100, 6.1, 0.1, 2.0);  // 6.1 .. 16.0; the oldest slot now holds 15.1
  const ssd* s = getResultDataForTime(0.1, 10.0);
  EXPECT_NEAR(s->forTimeStep, 10.0, 1e-9);
  EXPECT_EQ(s->states[0], 2.0);
}

TEST_F(StoreTest, ResetFilterStoresOnlyTheZeroStep) {
  struct Case {
    double time;
    bool stored;
  };
  const Case cases[] = {{0.3, false}, {VALID_TIME_AFTER_RESET, true}, {0.3, true},
                        {0.4, true}};
  storeRun(5, 0.1, 0.1);
  resetSSDArrayWithNullSSD(1, 1, 1);
  EXPECT_EQ(getMaxTime_inSSD(), -1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    offer(c.time);
    expectQueued(c.time, c.stored);
  }
  resetSSDArrayWithNullSSD(1, 1, 1);
  offer(0.0);
  EXPECT_EQ(take().forTimeStep, 0.0);
}

TEST_F(StoreTest, ChangeOfTimeFilterWithinEpsilon) {
  struct Case {
    double time;
    bool stored;
  };
  const double target = 0.0;  // so that target + EPSILON differs by exactly EPSILON
  const Case cases[] = {{3.0, false},
                        {target + EPSILON, false},
                        {target - 0.5 * EPSILON, true},
                        {3.2, true}};  // the filter is cleared
  setSimulationTimeReversed(target);
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    offer(c.time);
    expectQueued(c.time, c.stored);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "fabs(a - b): 3\nfabs(a - b): 0.0001\nfabs(a - b): 5e-05\n");
}

TEST_F(StoreTest, ProducerBlocksAt20QueuedStepsUntilOneIsTaken) {
  for (int k = 1; k <= 20; ++k) offer(0.1 * k);
  auto producer = std::async(std::launch::async, [&] { offer(2.1); });
  EXPECT_FALSE(finishesWithin(producer, 200ms));
  EXPECT_DOUBLE_EQ(take().forTimeStep, 0.1);
  ASSERT_TRUE(endsInTime(producer));
  for (int k = 2; k <= 21; ++k) EXPECT_DOUBLE_EQ(take().forTimeStep, 0.1 * k);
}

TEST_F(StoreTest, DroppedStepsGiveTheirCellsBack) {
  resetSSDArrayWithNullSSD(1, 1, 1);
  testing::internal::CaptureStdout();
  auto drops = std::async(std::launch::async, [&] {
    for (int k = 0; k < 25; ++k) offer(0.3);
    // After the drops the queue still has room for 20 stored steps.
    offer(VALID_TIME_AFTER_RESET);
    for (int k = 1; k < 20; ++k) offer(0.1 * k);
  });
  const bool ended = endsInTime(drops);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended) << "the producer still waits for a free cell after the drops";
  EXPECT_EQ(take().forTimeStep, VALID_TIME_AFTER_RESET);
}

TEST_F(StoreTest, StartCopyKeepsTheFirstStepOfTheProcess) {
  offer(VALID_TIME_AFTER_RESET, 7.0);
  take();
  storeRun(3, 0.1, 0.1, 8.0);
  for (int stop = 0; stop < 3; ++stop) {
    resetSSDArrayWithNullSSD(1, 1, 1);
    offer(VALID_TIME_AFTER_RESET, 9.0);
    take();
  }
  const ssd* start = getResultDataFirstStart();
  EXPECT_EQ(start, p_simulationStartSSD);
  EXPECT_EQ(start->forTimeStep, VALID_TIME_AFTER_RESET);
  EXPECT_EQ(start->states[0], 7.0);
  EXPECT_EQ(start->parameters[0], 14.0);
  EXPECT_FALSE(firstRun);
}

TEST_F(StoreTest, QueueResetReturnsEveryToken) {
  for (int k = 1; k <= 20; ++k) offer(0.1 * k);
  resetSRDFAfterChangetime();
  EXPECT_FALSE(ghSemaphore_NumberUsedSlots.TryWait());
  // Twenty free cells again, and the next stored step is the next one taken.
  for (int k = 21; k <= 40; ++k) offer(0.1 * k);
  EXPECT_DOUBLE_EQ(take().forTimeStep, 2.1);
}

TEST_F(StoreTest, ConsumerWaitingWhileTheQueueIsEmptiedTakesNothing) {
  offer(0.1, 1.0);
  take();
  offer(0.2, 2.0);
  lockMutexSSD();  // the control side holds the store during a change of time
  auto consumer = std::async(std::launch::async, [&] { return getResultData(&taken_); });
  std::this_thread::sleep_for(100ms);  // it has its token and waits for the lock
  resetSRDFAfterChangetime();
  releaseMutexSSD();
  ASSERT_TRUE(endsInTime(consumer));
  EXPECT_FALSE(consumer.get());
  EXPECT_EQ(taken_.forTimeStep, 0.1);  // unchanged: nothing sent twice
  for (int k = 0; k < 20; ++k) offer(1.0 + k);  // all cells free again
  EXPECT_EQ(take().forTimeStep, 1.0);
}

TEST_F(StoreTest, StopEmptiesTheRingAndItsQueuedSlotsAreNotSent) {
  offer(0.1);
  offer(0.2);
  lockMutexSSD();
  resetSRDFAfterChangetime();
  resetSSDArrayWithNullSSD(1, 1, 1);
  releaseMutexSSD();
  offer(VALID_TIME_AFTER_RESET);
  EXPECT_EQ(take().forTimeStep, VALID_TIME_AFTER_RESET);
  EXPECT_FALSE(ghSemaphore_NumberUsedSlots.TryWait());
}

// ---- Steps computed before a stop or a change of the model data ----

TEST_F(StoreTest, StepOfAnEarlierGenerationIsDroppedAndItsCellFreed) {
  struct Case {
    const char* change;
    void (*apply)();
    double staleTime, freshTime;  // both would pass the filter the change sets
  };
  const Case cases[] = {
      {"stop", [] { resetSSDArrayWithNullSSD(1, 1, 1); }, VALID_TIME_AFTER_RESET,
       VALID_TIME_AFTER_RESET},
      {"change of time", [] { setSimulationTimeReversed(0.3); }, 0.3, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    SetUp();
    const unsigned long before = storeGeneration();
    c.apply();
    EXPECT_NE(storeGeneration(), before);
    for (int k = 0; k < 2 * kQueueCells; ++k) {  // a kept cell would block the producer
      step_.forTimeStep = c.staleTime;
      EXPECT_TRUE(setResultData(&step_, before));
    }
    expectQueued(c.staleTime, false);
    step_.forTimeStep = c.freshTime;
    setResultData(&step_, storeGeneration());
    expectQueued(c.freshTime, true);
  }
}

}  // namespace
