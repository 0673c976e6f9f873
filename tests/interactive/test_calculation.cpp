// The calculation thread over a solver call that records its intervals: the zero step after a
// start, the interval sequence by the method's time rule, pause, stop, control operations that
// come between the gate and the solver call, and a solver failure with the operations that
// meet it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

#include "tyr_ControlClient.h"
#include "tyr_ControlOperations.h"
#include "worker_fixture.h"

namespace {

constexpr double kZero = 2.220446049250313e-13;
// How often a thread's state is looked at while waiting for it to sleep.
constexpr auto kStatePoll = std::chrono::milliseconds(1);
constexpr int kStatePolls = 20000;
// The client's reply to the failure of the third interval (see failInterval).
constexpr const char* kThirdIntervalFailure =
    "Error: The simulation failed at time 0.2: Error in Simulation. Solver exit with error.";

// Waits until the thread tid of this process sleeps in the kernel, as one waiting for a lock
// does, seen so at two looks in a row; false after 20 s.
bool waitUntilAsleep(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  for (int i = 0, asleep = 0; i < kStatePolls; ++i) {
    std::ifstream file(path);
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // The state follows the thread's name, which is in parentheses.
    const size_t name = stat.rfind(')');
    asleep = name != std::string::npos && stat.compare(name, 3, ") S") == 0 ? asleep + 1 : 0;
    if (asleep == 2) return true;
    std::this_thread::sleep_for(kStatePoll);
  }
  return false;
}

class CalculationTest : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    afterCalculationGate = nullptr;
    // The control operations' own state after the control server's set-up.
    status = "stop";
    controlCounts = kCounts;
    for (std::string m; tryTakeMessage(m);) {
    }
  }
  void TearDown() override {
    afterCalculationGate = nullptr;
    WorkerTest::TearDown();
  }
  /* The number of steps queued (taken out of the queue's count). */
  static unsigned queued() {
    unsigned n = 0;
    while (ghSemaphore_NumberUsedSlots.TryWait()) ++n;
    return n;
  }

  /* The stand-in solver's answer when interval number failing (counted from 1) fails and the
   * others succeed. */
  static int failInterval(size_t failing) {
    if (stub::intervals().size() != failing) return 0;
    stub::setRunFailure("Error in Simulation. Solver exit with error.\n");
    return 255;
  }

  /* Creates the calculation thread t and starts the simulation with standard output captured;
   * true once n intervals have been computed. */
  bool startCapturedUntil(Thread& t, size_t n) {
    if (!t.Create(threadSimulationCalculation)) return false;
    testing::internal::CaptureStdout();
    startSimulation();
    return waitForIntervals(n);
  }
  /* Shuts the calculation thread t down at its gate, ends the capture of standard output and
   * gives the replies posted until t ended. */
  static std::vector<std::string> endAndTakeReplies(Thread& t) {
    setStatus(kShutDown);
    waitForResume->Post(2);
    EXPECT_TRUE(t.Join());
    testing::internal::GetCapturedStdout();
    std::vector<std::string> replies;
    for (std::string m; tryTakeMessage(m);) replies.push_back(m);
    return replies;
  }

  /* The next reply to the client; empty when none comes within 20 s. */
  static std::string waitForReply() {
    std::string reply;
    for (int i = 0; i < 2000 && !tryTakeMessage(reply); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return reply;
  }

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
    stub::settings().outputSteps = 50;  // the file's, from its start and stop times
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
    // The first interval begins where the zero step began, as a plain run's first step.
    EXPECT_EQ(iv[1].start, 0.0);
    EXPECT_EQ(iv[1].stop, 0.1);
    for (size_t i = 1; i < iv.size(); ++i) {
      EXPECT_EQ(iv[i].step, 0.1);
      if (i > 1) {
        EXPECT_EQ(iv[i].start, iv[i - 1].stop);  // where the model time was left
      }
      EXPECT_EQ(iv[i].stop, iv[i].start + 0.1);
      EXPECT_EQ(iv[i].method, method);
    }
    // Every interval is one output step, the zero step too.
    for (const stub::Interval& i : iv) EXPECT_EQ(i.outputSteps, 1);
    // Nothing but a jump restarts the value history: each interval goes on with the history
    // the one before left.
    EXPECT_TRUE(stub::historyRestarts().empty());
    // Each stored step carries the model time at its interval's end.
    for (const stub::Interval& i : iv) EXPECT_EQ(take().forTimeStep, i.stop);
    EXPECT_EQ(get_stepSize(), 0.1);
    EXPECT_EQ(stub::startDataReads(), 1);
    EXPECT_EQ(stub::delayInits(), 1);
    TearDown();
  }
}

// The zero step's values are sent; then the model data are those it began with again, so that
// the next interval is a plain run's first step. A step size within the zero step would send
// times that go back: that run goes on from the zero step's end.
TEST_F(CalculationTest, FirstIntervalBeginsWithTheValuesTheZeroStepBeganWith) {
  for (const double step : {0.1, kZero, kZero / 2}) {
    SCOPED_TRACE(step);
    SetUp();
    stub::settings().stepSize = step;
    std::vector<double> seen;
    data_->states[0] = 7.0;
    stub::onSolve([this, &seen](const stub::Interval& i) {
      seen.push_back(data_->states[0]);
      data_->states[0] = 10 * i.stop;
      if (stub::intervals().size() == 3) setStatus(kShutDown);
      return 0;
    });
    Thread t;
    ASSERT_TRUE(t.Create(threadSimulationCalculation));
    start();
    ASSERT_TRUE(t.Join());
    const std::vector<stub::Interval> iv = stub::intervals();
    ASSERT_EQ(iv.size(), 3u);
    const bool again = step > kZero;
    EXPECT_EQ(iv[1].start, again ? 0.0 : kZero);
    EXPECT_EQ(seen, (std::vector<double>{7.0, again ? 7.0 : 10 * kZero, 10 * iv[1].stop}));
    EXPECT_EQ(take().states[0], 10 * kZero);
    EXPECT_EQ(take().states[0], 10 * iv[1].stop);
    // Each stored step keeps what the interval after it began with, for a jump back to it.
    for (int k = 0; k < 2; ++k) {
      const ModelState& kept = ssdArray[k].continuation;
      ASSERT_TRUE(kept.kept);
      EXPECT_EQ(kept.time, iv[k + 1].start);
      restoreModelState(kept);
      EXPECT_EQ(data_->states[0], seen[k + 1]);
      EXPECT_EQ(data_->timeValue, iv[k + 1].start);
    }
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
  // The start's spare token lets the thread pass one more gate after the pause, but the pause
  // came first, so it computes nothing.
  EXPECT_EQ(stub::intervals().size(), 3u);
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 5) setStatus(kShutDown);
    return 0;
  });
  start();
  ASSERT_TRUE(t.Join());
  EXPECT_EQ(stub::intervals().size(), 5u);
  EXPECT_EQ(stub::intervals()[3].start, stub::intervals()[2].stop);  // no zero step after a pause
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
  ASSERT_TRUE(waitForIntervals(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop();
  EXPECT_EQ(data_->timeValue, 0.0);  // the start state restored
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 5) setStatus(kShutDown);
    return 0;
  });
  start();
  ASSERT_TRUE(t.Join());
  const std::vector<stub::Interval> iv = stub::intervals();
  ASSERT_EQ(iv.size(), 5u);
  EXPECT_EQ(iv[3].start, 0.0);
  EXPECT_EQ(iv[3].stop, kZero);
  EXPECT_EQ(iv[4].start, 0.0);
  EXPECT_EQ(iv[4].stop, 0.25);
  // The store took the zero step as the first step after the reset.
  EXPECT_EQ(take().forTimeStep, kZero);
  EXPECT_EQ(take().forTimeStep, 0.25);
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

TEST_F(CalculationTest, ChangeOfTimeBetweenGateAndSolverCallTakesEffect) {
  // The thread is held after its fourth gate, where it has not yet read the interval's start.
  Semaphore held(0, 1), go(0, 1);
  int passes = 0;
  afterCalculationGate = [&] {
    if (++passes != 4) return;
    held.Post();
    go.Wait();
  };
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 4) setStatus(kShutDown);
    return 0;
  });
  Thread t;
  ASSERT_TRUE(t.Create(threadSimulationCalculation));
  startSimulation();
  held.Wait();
  changeSimulationTime(0.1);  // pauses, continues from the step at 0.1, starts again
  go.Post();
  ASSERT_TRUE(t.Join());
  const std::vector<stub::Interval> iv = stub::intervals();
  ASSERT_EQ(iv.size(), 4u);
  EXPECT_EQ(iv[3].start, 0.1);  // from the restored step, not where the model was
  // The queue was emptied by the change; the step computed from the restored one is stored.
  expectQueued(iv[3].stop, true);
}

TEST_F(CalculationTest, GatePassedWhileStoppedComputesNothing) {
  std::vector<size_t> computedAtPass;
  Semaphore passedTwice(0, 1);
  afterCalculationGate = [&] {
    computedAtPass.push_back(stub::intervals().size());
    if (computedAtPass.size() == 2) passedTwice.Post();
  };
  stub::onSolve([](const stub::Interval&) {
    setStatus(kShutDown);
    return 0;
  });
  Thread t;
  ASSERT_TRUE(t.Create(threadSimulationCalculation));
  // Tokens that starts left over: the gate is passed twice while stopped.
  waitForResume->Post(2);
  passedTwice.Wait();
  start();
  ASSERT_TRUE(t.Join());
  ASSERT_GE(computedAtPass.size(), 2u);
  EXPECT_EQ(computedAtPass[1], 0u);  // nothing computed after the first pass
  const std::vector<stub::Interval> iv = stub::intervals();
  ASSERT_EQ(iv.size(), 1u);
  EXPECT_EQ(iv[0].stop, kZero);  // the zero step, once, after the start
  EXPECT_EQ(queued(), 1u);
}

TEST_F(CalculationTest, StepComputedBeforeAStopIsNotStoredAfterIt) {
  Semaphore solving(0, 1), go(0, 1);
  stub::onSolve([&](const stub::Interval&) {
    if (stub::intervals().size() == 1) {
      solving.Post();
      go.Wait();
    }
    if (stub::intervals().size() == 2) setStatus(kShutDown);
    return 0;
  });
  Thread t;
  ASSERT_TRUE(t.Create(threadSimulationCalculation));
  start();
  solving.Wait();  // the zero step is being computed
  {
    // The stop holds the store before it waits for the interval, so it resets the store before
    // the interval's step can be offered.
    MutexLock store(ssdMutex);
    go.Post();
    stop();
  }
  start();
  ASSERT_TRUE(t.Join());
  ASSERT_EQ(stub::intervals().size(), 2u);
  EXPECT_EQ(stub::intervals()[1].stop, kZero);
  EXPECT_EQ(queued(), 1u);  // the zero step of the second start only
}

TEST_F(CalculationTest, SolverFailureStopsTheSimulationAndTellsTheClient) {
  stub::onSolve([](const stub::Interval&) { return failInterval(3); });
  Thread t;
  ASSERT_TRUE(startCapturedUntil(t, 3));
  // The steps before the failure are sent before the client hears of it.
  std::string reply;
  EXPECT_FALSE(tryTakeMessage(reply));
  EXPECT_EQ(take().forTimeStep, kZero);
  EXPECT_EQ(take().forTimeStep, 0.1);
  EXPECT_EQ(waitForReply(), kThirdIntervalFailure);
  EXPECT_EQ(data_->timeValue, 0.0);  // the start state restored
  // Counted as stopped, with queue and ring emptied.
  pauseSimulation();
  stopSimulation();
  // The start's line and the failure's line come in either order.
  const std::string console = testing::internal::GetCapturedStdout();
  const std::string failureLine =
      "Calculation:\tFunct.: calculate\tMessage: tyr_Calculation: error occurred while "
      "calculating\n";
  const std::string after =
      "Control:\tFunct.: pauseSimulation\tMessage: already paused or stopped\n"
      "Control:\tFunct.: pauseSimulation\t[-1 - -1]\n"
      "Control:\tFunct.: stopSimulation\tMessage: already stopped\n";
  EXPECT_TRUE(console == "Control:\tFunct.: startSimulation\tMessage: start done\n" +
                             failureLine + after ||
              console == failureLine + "Control:\tFunct.: startSimulation\tMessage: start done\n" +
                             after)
      << console;
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 4) setStatus(kShutDown);
    return 0;
  });
  startSimulation();  // begins again with the zero step
  ASSERT_TRUE(t.Join());
  const std::vector<stub::Interval> iv = stub::intervals();
  ASSERT_EQ(iv.size(), 4u);
  EXPECT_EQ(iv[3].start, 0.0);
  EXPECT_EQ(iv[3].stop, kZero);
  EXPECT_EQ(queued(), 1u);  // the zero step of the new start
  std::string none;
  EXPECT_FALSE(tryTakeMessage(none));  // one reply for the failure
}

// The results computed before a failure are still queued (nobody takes them) when a pause and
// a stop drop them, or when the service shuts down, also after a change to a time not stored
// (which drops nothing): the client hears of the failure once.
TEST_F(CalculationTest, FailureWhoseResultsAreDroppedIsToldOnce) {
  struct Case {
    const char* name;
    void (*drop)();
    std::vector<std::string> replies;
  };
  static constexpr void (*shutDownNow)() = [] {
    setStatus(kShutDown);
    releaseResultStoreWaiters();
  };
  const Case cases[] = {{"pause and stop",
                         [] {
                           pauseSimulation();  // once the failed interval has ended
                           stopSimulation();
                         },
                         {kThirdIntervalFailure}},
                        {"shutdown", shutDownNow, {kThirdIntervalFailure}},
                        {"change to a time not stored, shutdown",
                         [] {
                           pauseSimulation();
                           changeSimulationTime(1e6);
                           shutDownNow();
                         },
                         {kTimeNotStored, kThirdIntervalFailure}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    stub::onSolve([](const stub::Interval&) { return failInterval(3); });
    Thread t;
    ASSERT_TRUE(startCapturedUntil(t, 3));
    c.drop();
    EXPECT_EQ(endAndTakeReplies(t), c.replies);
    TearDown();
  }
}

// The reply to a failure is taken under the data lock: while another thread holds the model
// data, the shutdown's telling of the failure waits for it.
TEST_F(CalculationTest, FailureIsToldUnderTheDataLock) {
  stub::onSolve([](const stub::Interval&) { return failInterval(3); });
  Thread t;
  ASSERT_TRUE(startCapturedUntil(t, 3));
  pauseSimulation();  // once the failed interval has ended; its results stay queued
  Semaphore held(0, 1), letGo(0, 1);
  auto holder = std::async(std::launch::async, [&] {
    MutexLock model(gdMutex);
    held.Post();
    letGo.Wait();
  });
  held.Wait();
  setStatus(kShutDown);
  releaseResultStoreWaiters();
  auto told = std::async(std::launch::async, waitForReply);
  const bool toldWhileHeld = finishesWithin(told, std::chrono::milliseconds(300));
  letGo.Post();
  const std::string reply = told.get();
  const std::vector<std::string> later = endAndTakeReplies(t);
  EXPECT_FALSE(toldWhileHeld) << "told without the data lock";
  EXPECT_EQ(reply, kThirdIntervalFailure);
  EXPECT_TRUE(later.empty());
}

// A change of time drops the results queued before a failure: the client hears of the failure
// once, and the run from the changed time goes on instead of being stopped by it.
TEST_F(CalculationTest, FailureBeforeAChangeOfTimeIsToldOnceAndTheChangedRunGoesOn) {
  stub::onSolve([](const stub::Interval&) {
    if (stub::intervals().size() == 6) setStatus(kShutDown);
    return failInterval(4);
  });
  Thread t;
  ASSERT_TRUE(startCapturedUntil(t, 4));
  changeSimulationTime(0.1);  // pauses until the failed interval has ended
  const bool wentOn = waitForIntervals(6);
  if (!wentOn) {
    setStatus(kShutDown);
    waitForResume->Post(2);
  }
  ASSERT_TRUE(t.Join());
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(wentOn) << "the run was stopped";
  const std::vector<stub::Interval> iv = stub::intervals();
  EXPECT_EQ(iv[4].start, 0.1);  // from the restored step
  std::vector<std::string> replies;
  for (std::string m; tryTakeMessage(m);) replies.push_back(m);
  EXPECT_EQ(replies, (std::vector<std::string>{"Error: The simulation failed at time 0.3: Error in "
                                               "Simulation. Solver exit with error."}));
  // The changed run's steps are stored: it was not reset by the failure.
  EXPECT_EQ(take().forTimeStep, iv[4].stop);
}

// A stop, change of time or change of values that drops the results queued before a failure
// answers after the failure's reply. The store is held from just before the interval fails
// until the operation has been answered, as a calculation thread slow to go on would find it.
TEST_F(CalculationTest, FailureIsToldBeforeTheAnswerOfTheOperationThatDropsItsResults) {
  struct Case {
    const char* name;
    void (*operation)();
  };
  const Case cases[] = {{"stop", stopSimulation},
                        {"changetime", [] { changeSimulationTime(0.1); }},
                        {"changevalue", [] {
                           fillSimDataNames_AND_SimDataNamesFilter_WithValuesFromGlobalData(
                               p_simDataNames_SimulationResult, p_simDataNamesFilterForTransfer);
                           changeParameterValues(0.1, "k=2");
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Semaphore storeHeld(0, 1);
    stub::onSolve([&storeHeld](const stub::Interval&) {
      if (stub::intervals().size() == 3) storeHeld.Wait();
      return failInterval(3);
    });
    Thread t;
    ASSERT_TRUE(startCapturedUntil(t, 3));
    {
      MutexLock store(ssdMutex);
      storeHeld.Post();
      pauseSimulation();  // once the failed interval has ended
      c.operation();
      createMessage("done#7#end");  // as the parser answers it
    }
    EXPECT_EQ(endAndTakeReplies(t),
              (std::vector<std::string>{kThirdIntervalFailure, "done#7#end"}));
    TearDown();
  }
}

// A failure that stops the simulation while a change is under way (here between the change's
// pause and its end, where the results before the failure are taken) leaves it stopped: the
// change starts no run from the start values.
TEST_F(CalculationTest, FailureThatStopsTheSimulationDuringAChangeKeepsItStopped) {
  stub::onSolve([](const stub::Interval&) { return failInterval(3); });
  Thread t;
  ASSERT_TRUE(startCapturedUntil(t, 3));
  std::string reply;
  changeWhilePaused([&] {
    take();
    take();
    reply = waitForReply();
  });
  const std::string word = status;
  const int after = workerStatus();
  releaseResultStoreWaiters();  // a run started meanwhile may wait for a free cell
  EXPECT_TRUE(endAndTakeReplies(t).empty());
  EXPECT_EQ(reply, kThirdIntervalFailure);
  EXPECT_EQ(word, "stop");
  EXPECT_EQ(after, kStopped);
  EXPECT_EQ(stub::intervals().size(), 3u);
}

// A pause, also the one a change makes, that meets the stop of a failed interval counts the
// simulation as stopped, and the change starts no run. The stop is made by a stand-in of the
// calculation thread, held inside the store's lock until the operation waits for that lock:
// the operation has seen the simulation running and finds it stopped once it has the lock.
TEST_F(CalculationTest, PauseThatMeetsTheStopOfAFailureCountsItAsStopped) {
  struct Case {
    const char* name;
    void (*operation)();
  };
  const Case cases[] = {{"pause", pauseSimulation},
                        {"change", [] { changeWhilePaused([] {}); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    testing::internal::CaptureStdout();
    startSimulation();
    const pid_t control = gettid();
    std::atomic<bool> storeHeld{false};
    auto failureStop = std::async(std::launch::async, [&] {
      MutexLock store(ssdMutex);
      storeHeld = true;
      const bool waited = waitUntilAsleep(control);
      stopAfterSolverFailure(storeGeneration());
      return waited;
    });
    // Not asleep meanwhile, so that only the wait for the store's lock counts.
    while (!storeHeld) std::this_thread::yield();
    c.operation();
    const bool operationWaited = failureStop.get();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(operationWaited);
    EXPECT_EQ(status, "stop");
    EXPECT_EQ(workerStatus(), kStopped);
    TearDown();
  }
}

// A start whose step size is refused stops the simulation, also after a stop has made the
// store's data a later generation: one refusal, then stopped.
TEST_F(CalculationTest, RefusedStepSizeAfterAStopStopsTheSimulation) {
  stub::settings().stepSize = -0.1;
  stop();
  Thread t;
  ASSERT_TRUE(t.Create(threadSimulationCalculation));
  testing::internal::CaptureStdout();
  startSimulation();
  const std::string reply = waitForReply();
  const int after = workerStatus();  // told after the stop
  EXPECT_TRUE(endAndTakeReplies(t).empty());
  EXPECT_EQ(reply, "Error: The step size -0.1 is negative or not a finite number");
  EXPECT_EQ(after, kStopped);
  EXPECT_TRUE(stub::intervals().empty());
}

// A failure's stop comes too late once the service shuts down: the shutdown stays.
TEST_F(CalculationTest, FailureDoesNotStopAServiceThatShutsDown) {
  setStatus(kShutDown);
  EXPECT_FALSE(stopAfterSolverFailure(storeGeneration()));
  MutexLock hold(*mutexSimulationStatus);
  EXPECT_EQ(simulationStatus, kShutDown);
}

TEST(SolverFailureReply, NamesTheFailureOnOneLineWithoutSplittingPoints) {
  struct Case {
    double time;
    std::string message, reply;
  };
  const Case cases[] = {
      {0.2, "Error in Simulation. Solver exit with error.\n",
       "Error: The simulation failed at time 0.2: Error in Simulation. Solver exit with error."},
      {0.0, "Unrecognized solver: x; valid solvers are dassl.\n",
       "Error: The simulation failed at time 0: Unrecognized solver: x; valid solvers are dassl."},
      {1.25, "first line\nsecond line\n\n",
       "Error: The simulation failed at time 1.25: first line second line"},
      {3.0, "Error: the step size -1 is negative; done#1#end\n",
       "Error: The simulation failed at time 3: Error - the step size -1 is negative; done #1#end"},
      {0.5, "", "Error: The simulation failed at time 0.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(solverFailureReply(c.time, c.message), c.reply);
}

}  // namespace
