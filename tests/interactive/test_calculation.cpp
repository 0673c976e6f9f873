// The calculation thread over a solver call that records its intervals: the zero step after a
// start, the interval sequence by the method's time rule, pause, stop and a solver failure.
#include <gtest/gtest.h>

#include "worker_fixture.h"

namespace {

constexpr double kZero = 2.220446049250313e-13;

class CalculationTest : public WorkerTest {
 protected:
  /* Runs the thread through n intervals, then shuts it down at its next gate. */
  std::vector<stub::Interval> run(size_t n) {
    stub::onSolve([n](const stub::Interval&) {
      if (stub::intervals().size() == n) setStatus(kShutDown);
      return 0;
    });
    Thread t;
    EXPECT_TRUE(t.Create(threadSimulationCalculation));
    start();
    EXPECT_TRUE(t.Join());
    return stub::intervals();
  }
};

TEST_F(CalculationTest, TimeMethodsAdvanceWithTheModelTime) {
  for (const char* method : {"euler", "rungekutta", "dassl", "dassl2", "dassljac", "dasslnum", ""}) {
    SCOPED_TRACE(method);
    SetUp();
    stub::settings().method = method;
    stub::settings().stepSize = 0.1;
    data_->timeValue = 5.0;  // the thread starts every run at 0
    testing::internal::CaptureStdout();
    const std::vector<stub::Interval> iv = run(4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Calculation:\tFunct.: calculate\tMessage: Calculation end: "
              "calculationInterrupted -> 0\n");
    ASSERT_EQ(iv.size(), 4u);
    EXPECT_EQ(iv[0].start, 0.0);
    EXPECT_EQ(iv[0].stop, kZero);
    EXPECT_EQ(iv[0].step, kZero);
    EXPECT_EQ(iv[1].start, kZero);
    EXPECT_EQ(iv[1].stop, kZero + 0.1);
    for (size_t i = 1; i < iv.size(); ++i) {
      EXPECT_EQ(iv[i].step, 0.1);
      EXPECT_EQ(iv[i].start, iv[i - 1].stop);  // where the model time was left
      EXPECT_EQ(iv[i].stop, iv[i].start + 0.1);
      EXPECT_EQ(iv[i].method, method);
    }
    // Each stored step carries the model time at its interval's end.
    for (const stub::Interval& i : iv) EXPECT_EQ(take().forTimeStep, i.stop);
    EXPECT_EQ(get_stepSize(), 0.1);
    EXPECT_EQ(stub::startDataReads(), 1);
    EXPECT_EQ(stub::delayInits(), 1);
    TearDown();
  }
}

TEST_F(CalculationTest, InlineMethodsGoByTheLastEmittedTime) {
  stub::settings().method = "inline-euler";
  stub::settings().stepSize = 0.5;
  data_->lastEmittedTime = 3.0;  // reset to 0 at the start
  const std::vector<stub::Interval> iv = run(3);
  ASSERT_EQ(iv.size(), 3u);
  EXPECT_EQ(iv[0].stop, kZero);
  // The stand-in leaves lastEmittedTime where it was, so every interval starts at 0.
  EXPECT_EQ(iv[1].start, 0.0);
  EXPECT_EQ(iv[2].start, 0.0);
  EXPECT_EQ(iv[2].stop, 0.5);
  EXPECT_EQ(take().forTimeStep, 0.0);  // stored with lastEmittedTime
}

TEST_F(CalculationTest, StoredStepCarriesTheModelValues) {
  stub::onSolve([this](const stub::Interval& i) {
    data_->states[0] = 10 * i.stop;
    data_->statesDerivatives[0] = -1.0;
    data_->algebraics[0] = 2.0;
    data_->parameters[0] = 3.0;
    if (stub::intervals().size() == 2) setStatus(kShutDown);
    return 0;
  });
  Thread t;
  ASSERT_TRUE(t.Create(threadSimulationCalculation));
  start();
  ASSERT_TRUE(t.Join());
  take();
  const ssd& s = take();
  EXPECT_EQ(s.states[0], 10 * s.forTimeStep);
  EXPECT_EQ(s.statesDerivatives[0], -1.0);
  EXPECT_EQ(s.algebraics[0], 2.0);
  EXPECT_EQ(s.parameters[0], 3.0);
}

TEST_F(CalculationTest, SolverFailureEndsTheThreadWithItsLine) {
  stub::onSolve(
      [](const stub::Interval&) { return stub::intervals().size() == 3 ? 1 : 0; });
  testing::internal::CaptureStdout();
  start();
  EXPECT_EQ(threadSimulationCalculation(nullptr), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Calculation:\tFunct.: calculate\tMessage: tyr_Calculation: error occurred while "
            "calculating\n");
  EXPECT_EQ(stub::intervals().size(), 3u);
  take();
  take();
  EXPECT_FALSE(ghSemaphore_NumberUsedSlots.TryWait());  // the failed interval is not stored
}

TEST_F(CalculationTest, NothingIsComputedBeforeAStartOrWhilePaused) {
  Thread t;
  ASSERT_TRUE(t.Create(threadSimulationCalculation));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(stub::intervals().size(), 0u);  // stopped at program start
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 3) setStatus(kPaused);
    return 0;
  });
  start();
  ASSERT_TRUE(waitForIntervals(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // The start's spare token lets the thread pass one more gate after the pause.
  EXPECT_EQ(stub::intervals().size(), 4u);
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 6) setStatus(kShutDown);
    return 0;
  });
  start();
  ASSERT_TRUE(t.Join());
  EXPECT_EQ(stub::intervals().size(), 6u);
  EXPECT_EQ(stub::intervals()[4].start, stub::intervals()[3].stop);  // no zero step after a pause
}

TEST_F(CalculationTest, StopAndStartComputeTheZeroStepAgain) {
  stub::settings().stepSize = 0.25;
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 3) setStatus(kPaused);
    return 0;
  });
  Thread t;
  ASSERT_TRUE(t.Create(threadSimulationCalculation));
  start();
  ASSERT_TRUE(waitForIntervals(4));  // three, and one more on the spare token
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop();
  EXPECT_EQ(data_->timeValue, kZero);  // the start copy restored
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 6) setStatus(kShutDown);
    return 0;
  });
  start();
  ASSERT_TRUE(t.Join());
  const std::vector<stub::Interval> iv = stub::intervals();
  ASSERT_EQ(iv.size(), 6u);
  EXPECT_EQ(iv[4].start, 0.0);
  EXPECT_EQ(iv[4].stop, kZero);
  EXPECT_EQ(iv[5].start, kZero);
  EXPECT_EQ(iv[5].stop, kZero + 0.25);
  // The store took the zero step as the first step after the reset.
  EXPECT_EQ(take().forTimeStep, kZero);
  EXPECT_EQ(take().forTimeStep, kZero + 0.25);
}

TEST_F(CalculationTest, BlocksWhen20StepsWaitAndResumesWhenOneIsTaken) {
  parkAt(23);
  Thread t;
  ASSERT_TRUE(t.Create(threadSimulationCalculation));
  start();
  ASSERT_TRUE(waitForIntervals(21));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(stub::intervals().size(), 21u);  // the 21st step waits for a free cell
  take();
  ASSERT_TRUE(waitForIntervals(22));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(stub::intervals().size(), 22u);
  take();
  ASSERT_TRUE(waitForIntervals(23));
  take();  // room for the last step, so that the thread reaches its gate
  releaseIntoShutdown();
  ASSERT_TRUE(t.Join());
}

}  // namespace
