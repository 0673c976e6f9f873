// Delay buffers: the ring buffer, storing histories and reading delayed values.
#include "fake_fixture.h"
#include "ringbuffer.h"
#include "simulation_delay.h"
#include "simulation_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// The fixture has two delay expressions over a one-state model, with histories starting at time 0.
class Delay : public fake::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    numDelayExpressionIndex = 2;
    fake::shape().states = {"x"};
    fake::create();
    initDelay(0.0);
  }

  // The stored time is read from globalData->timeValue, so that value is set before each point.
  static void store(int expr, std::vector<std::pair<double, double>> points) {
    for (auto [t, v] : points) {
      globalData->timeValue = t;
      storeDelayedExpression(expr, v);
    }
  }

  // Reads the times by logical index, oldest first, through the ring buffer.
  static std::vector<double> storedTimes(int expr) {
    std::vector<double> t;
    auto& history = delayStructure[expr];
    for (int k = 0; k < history.length(); ++k) t.push_back(history[k].time);
    return t;
  }
};

// At 2.5 with delay 1, time 1.5 lies between (1,10) and (2,20), giving 15. Delay 0.25 gives 2.25,
// past the last point, so the value is interpolated toward the current value (2.5, 25), giving
// 22.5. Times before the first point give its value 0, and a time not after the start gives the
// current value.
TEST_F(Delay, ValuesAreInterpolatedBetweenStoredPoints) {
  store(0, {{0, 0}, {1, 10}, {2, 20}});
  struct Case {
    double time, current, delay, expected;
  };
  for (const Case& c : {Case{2.5, 25, 1.0, 15.0}, Case{2.5, 25, 0.25, 22.5}, Case{2.0, 20, 1.0, 10.0},
                        Case{2.5, 25, 2.5, 0.0}, Case{2.5, 25, 3.0, 0.0},  // back to the start
                        Case{0.0, 7, 1.0, 7.0}, Case{-1.0, 7, 1.0, 7.0}}) {
    SCOPED_TRACE(testing::Message() << c.time << " - " << c.delay);
    EXPECT_EQ(c.expected, delayImpl(0, c.current, c.time, c.delay, 10.0));
  }
  // Expression 1 holds no points, so the current value is returned.
  EXPECT_EQ(5.0, delayImpl(1, 5.0, 2.0, 1.0, 10.0));  // empty history
}

// The termination time is taken from the record's time (1.25), not from the time argument (1.5).
TEST_F(Delay, NegativeDelayEndsTheRun) {
  store(0, {{0, 0}, {1, 10}});
  globalData->timeValue = 1.25;
  try {
    delayImpl(0, 0.0, 1.5, -0.5, 1.0);
    ADD_FAILURE() << "accepted";
  } catch (const TerminateSimulationException& e) {
    EXPECT_EQ("Negative delay requested.\n", e.getMessage());
    EXPECT_EQ(1.25, e.getTime());
  }
}

// A delay equal to its maximum keeps one point before the left one.
TEST_F(Delay, ConstantDelayTrimsTheHistory) {
  // Points at 0..7 with values 10k; at 8 with delay 2.5 the delayed time is 5.5, which gives 55.
  // Point 4 is kept as the one before the left point 5.
  for (int k = 0; k < 8; ++k) store(0, {{double(k), 10.0 * k}});
  EXPECT_EQ(55.0, delayImpl(0, 80.0, 8.0, 2.5, 2.5));
  EXPECT_EQ((std::vector<double>{4, 5, 6, 7}), storedTimes(0));
  // a shorter delay than the maximum trims nothing
  EXPECT_EQ(65.0, delayImpl(0, 80.0, 8.0, 1.5, 2.5));
  EXPECT_EQ(4u, storedTimes(0).size());
}

// The left side of an event is stored after the step that passed it.
TEST_F(Delay, EarlierPointReplacesTheLaterOnes) {
  // Storing 1.5 after 2 drops the point at 2; the delayed time 1.25 then lies between (1,10) and
  // (1.5,15), which gives 12.5.
  store(0, {{0, 0}, {1, 10}, {2, 20}, {1.5, 15}});
  EXPECT_EQ((std::vector<double>{0, 1, 1.5}), storedTimes(0));
  EXPECT_EQ(12.5, delayImpl(0, 30.0, 2.25, 1.0, 5.0));
}

// At an event both sides are stored at its time, so that a delayed jump stays a jump.
TEST_F(Delay, BothSidesOfAJumpAreKept) {
  // (1,0) drops 1.25, and a second point at time 1 is kept as the right side. 0.5 therefore reads
  // 0 and 1.5 reads 10.
  store(0, {{0, 0}, {1.25, 10}, {1, 0}, {1, 10}, {2, 10}});
  EXPECT_EQ((std::vector<double>{0, 1, 1, 2}), storedTimes(0));
  EXPECT_EQ(0.0, delayImpl(0, 10.0, 1.5, 1.0, 5.0));
  EXPECT_EQ(10.0, delayImpl(0, 10.0, 2.5, 1.0, 5.0));
}

// Point 0.5 lies before the start 1.0 and is skipped, and expression -1 stores nothing in
// expression 0.
TEST_F(Delay, NothingIsStoredBeforeTheStartTime) {
  initDelay(1.0);
  store(0, {{0.5, 5}, {1.0, 10}});
  store(-1, {{2.0, 20}});
  EXPECT_EQ((std::vector<double>{1.0}), storedTimes(0));
}

// With 100 slots dequeued, the 1025 appends wrap past the array end. Growth to capacity 2048 must
// keep rb[k] == k in both runs.
TEST(RingBuffer, GrowsWhileKeepingLogicalIndices) {
  for (int trimmed : {0, 100}) {
    SCOPED_TRACE(trimmed);
    ringbuffer<int> rb;
    for (int k = 0; k < trimmed; ++k) rb.append(-1);
    rb.dequeue_n_first(trimmed);
    for (int k = 0; k < 1025; ++k) rb.append(k);
    EXPECT_EQ(2048, rb.capacity());
    ASSERT_EQ(1025, rb.length());
    for (int k = 0; k < 1025; ++k) EXPECT_EQ(k, rb[k]);
  }
}

TEST(RingBufferDeathTest, LimitsAreChecked) {
  ringbuffer<int> rb;
  rb.append(1);
  EXPECT_DEATH(rb[1], "nIndex < num_element");
  EXPECT_DEATH(rb.dequeue_n_first(2), "n <= num_element");
}

using DelayDeathTest = Delay;

// A NaN delay fails the check because every comparison with NaN is false.
TEST_F(DelayDeathTest, ExpressionNumbersAreChecked) {
  EXPECT_DEATH(storeDelayedExpression(2, 0.0), "exprNumber < numDelayExpressionIndex");
  EXPECT_DEATH(delayImpl(-1, 0.0, 1.0, 0.5, 1.0), "exprNumber >= 0");
  store(0, {{0, 0}, {1, 1}});
  EXPECT_DEATH(delayImpl(0, 0.0, 2.0, NAN, 1.0), "delayTime >= 0.0");
}

}  // namespace
