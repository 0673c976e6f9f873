// The control operations over the stand-in runtime, without worker threads: the state table
// of start, pause, stop and shutdown with their console lines, the stop's restore, the jumps
// to a stored step with their filters and errors, the value list of changevalue, and the
// transfer filter.
#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "tyr_Calculation.h"
#include "tyr_ControlClient.h"
#include "tyr_ControlOperations.h"
#include "tyr_ControlServer.h"
#include "tyr_TransferFilter.h"
#include "worker_fixture.h"

namespace {

constexpr double kZero = 2.220446049250313e-13;

const std::string kStartDone = "Control:\tFunct.: startSimulation\tMessage: start done\n";
const std::string kAlreadyStarted = "Control:\tFunct.: startSimulation\tMessage: already started\n";
const std::string kPauseDone = "Control:\tFunct.: pauseSimulation\tMessage: pause done\n";
const std::string kAlreadyPaused =
    "Control:\tFunct.: pauseSimulation\tMessage: already paused or stopped\n";
const std::string kAlreadyStopped = "Control:\tFunct.: stopSimulation\tMessage: already stopped\n";
const std::string kStopDone = "Control:\tFunct.: stopSimulation\tMessage: stop done\n";

std::string rangeLine(double oldest, double newest) {
  std::ostringstream s;
  s << "Control:\tFunct.: pauseSimulation\t[" << oldest << " - " << newest << "]\n";
  return s.str();
}

class ControlOperationsTest : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    initialize();
    shutDownSignal = false;
    messages();
  }

  /* Stores steps at kZero + k * 0.1 for k < n with value k (parameter 2k), taken again, and
   * sets the step size 0.1. */
  void storeSteps(int n) {
    for (int k = 0; k < n; ++k) {
      offer(kZero + k * 0.1, k);
      take();
    }
    set_stepSize(0.1);
  }
  /* The answers posted since the last call. */
  static std::vector<std::string> messages() {
    std::vector<std::string> all;
    for (std::string m; tryTakeMessage(m);) all.push_back(m);
    return all;
  }
  template <class F>
  static std::string console(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  /* Resume tokens available (taken). */
  static unsigned tokens() {
    unsigned n = 0;
    while (waitForResume->TryWait()) ++n;
    return n;
  }
};

// The state table; a change of time or values leaves a paused or a stopped simulation so and
// prints nothing.
TEST_F(ControlOperationsTest, StateTableWithConsoleLines) {
  struct Case {
    const char* from;
    void (*command)();
    const char* to;
    int workers;
    unsigned tokens;  // resume tokens the command posts
    std::string lines;
  };
  static constexpr void (*changetime)() = [] { changeSimulationTime(0.1); };
  static constexpr void (*changevalue)() = [] { changeParameterValues(0.1, "k=5"); };
  const std::string range = rangeLine(-1, kZero + 0.2);
  const Case cases[] = {
      {"stop", startSimulation, "start", kRunning, 2, kStartDone},
      {"stop", pauseSimulation, "stop", kStopped, 0, kAlreadyPaused + range},
      {"stop", stopSimulation, "stop", kStopped, 0, kAlreadyStopped},
      {"stop", endSimulation, "stop", kShutDown, 0, ""},
      {"stop", changetime, "stop", kStopped, 0, ""},
      {"stop", changevalue, "stop", kStopped, 0, ""},
      {"start", startSimulation, "start", kRunning, 0, kAlreadyStarted},
      {"start", pauseSimulation, "pause", kPaused, 0, kPauseDone + range},
      {"start", stopSimulation, "stop", kStopped, 0, kPauseDone + range + kStopDone},
      {"start", endSimulation, "start", kShutDown, 0, ""},
      {"pause", startSimulation, "start", kRunning, 2, kStartDone},
      {"pause", pauseSimulation, "pause", kPaused, 0, kAlreadyPaused + range},
      {"pause", stopSimulation, "stop", kStopped, 0, kAlreadyPaused + range + kStopDone},
      {"pause", endSimulation, "pause", kShutDown, 0, ""},
      {"pause", changetime, "pause", kPaused, 0, ""},
      {"pause", changevalue, "pause", kPaused, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(&c - cases + 1) + ": " + c.from + " then " + c.to);
    SetUp();
    storeSteps(3);
    console([&] {
      if (std::string(c.from) != "stop") startSimulation();
      if (std::string(c.from) == "pause") pauseSimulation();
    });
    tokens();
    EXPECT_EQ(console(c.command), c.lines);
    EXPECT_EQ(status, c.to);
    EXPECT_EQ(workerStatus(), c.workers);
    EXPECT_EQ(tokens(), c.tokens);
    EXPECT_EQ(shutDownSignal, c.workers == kShutDown);
    EXPECT_TRUE(messages().empty());
    TearDown();
  }
}

TEST_F(ControlOperationsTest, StopRestoresTheStartStateNotTheFirstStoredStep) {
  data_->states[0] = 7.0;
  data_->statesDerivatives[0] = 1.0;
  data_->algebraics[0] = 2.0;
  data_->parameters[0] = 3.0;
  storeStartState();
  storeSteps(3);  // the first stored step, at kZero, holds other values
  data_->states[0] = 9.0;
  data_->parameters[0] = 4.0;
  data_->timeValue = 0.3;
  console([] {
    startSimulation();
    stopSimulation();
  });
  EXPECT_EQ(data_->timeValue, 0.0);
  EXPECT_EQ(data_->states[0], 7.0);
  EXPECT_EQ(data_->statesDerivatives[0], 1.0);
  EXPECT_EQ(data_->algebraics[0], 2.0);
  EXPECT_EQ(data_->parameters[0], 3.0);
  EXPECT_TRUE(forZero);
  EXPECT_EQ(getMaxTime_inSSD(), -1.0);  // ring emptied
  offer(kZero + 0.1);
  expectQueued(kZero + 0.1, false);  // only the zero step starts the new run
  offer(kZero);
  expectQueued(kZero, true);
}

TEST_F(ControlOperationsTest, StopDropsAPendingChangeOfTime) {
  storeSteps(4);
  changeSimulationTime(0.1);
  console([] {
    startSimulation();
    stopSimulation();
  });
  offer(kZero);
  expectQueued(kZero, true);
  offer(kZero + 0.1);  // not the time announced before the stop
  expectQueued(kZero + 0.1, true);
}

TEST_F(ControlOperationsTest, ChangeTimeContinuesFromTheStepFound) {
  storeSteps(6);
  offer(kZero + 0.6, 6);  // computed, not yet sent
  const double found = kZero + 0.2;
  changeSimulationTime(0.25);  // between two stored steps: the earlier one
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(data_->timeValue, found);
  // The value history of the time the run left is not the found step's.
  EXPECT_EQ(stub::historyRestarts(), std::vector<double>{found});
  EXPECT_EQ(data_->states[0], 2.0);
  EXPECT_EQ(data_->parameters[0], 4.0);
  EXPECT_FALSE(ghSemaphore_NumberUsedSlots.TryWait());  // the queue was emptied
  EXPECT_EQ(status, "stop");  // a stopped simulation stays so
  // The next step stored is the one after the step found, within 1e-4 step sizes.
  offer(kZero + 0.7);
  expectQueued(kZero + 0.7, false);
  offer(found + 0.1 + 2e-5);
  expectQueued(found + 0.1 + 2e-5, false);
  offer(found + 0.1);
  expectQueued(found + 0.1, true);
}

// A step stored by the calculation keeps the model data the run went on from after it: a jump
// gives back all of them and its parameters, which a changevalue edits, and the next step
// stored is the one after the time they begin at (the zero step's is 0).
TEST_F(ControlOperationsTest, JumpGivesBackWhatTheRunWentOnFromAndTheEditedParameters) {
  storeSteps(2);
  data_->timeValue = 0.0;
  data_->states[0] = 7.0;
  data_->parameters[0] = 3.0;
  data_->forceEmit = 1;  // one of the values no step record holds
  step_.forTimeStep = kZero + 0.2;
  step_.states[0] = 2.0;
  step_.parameters[0] = 3.0;
  constexpr double kContinuesFrom = 0.15;
  keepModelState(step_.continuation, kContinuesFrom);
  setResultData(&step_);
  take();
  data_->states[0] = 9.0;
  data_->parameters[0] = 4.0;
  data_->forceEmit = 0;
  changeParameterValues(0.2, "k=5");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(data_->timeValue, 0.0);
  EXPECT_EQ(data_->states[0], 7.0);
  EXPECT_EQ(data_->forceEmit, 1);
  EXPECT_EQ(data_->parameters[0], 5.0);
  EXPECT_TRUE(stub::historyRestarts().empty());  // the step's own history came back
  offer(kZero + 0.3);
  expectQueued(kZero + 0.3, false);
  offer(kContinuesFrom + 0.1);
  expectQueued(kContinuesFrom + 0.1, true);
}

TEST_F(ControlOperationsTest, ChangesAtTimesNotStoredAreRefused) {
  storeSteps(3);
  struct Case {
    double time;
    bool changetime;  // else changevalue
    bool refused;
  };
  const Case cases[] = {
      {5.0, true, true},   {5.0, false, true},    {-0.1, true, true},
      {kZero, true, true},  // the zero step lies below one step size
      {kZero, false, false}, {0.1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.time) + (c.changetime ? " changetime" : " changevalue"));
    data_->timeValue = 9.0;
    const size_t restarts = stub::historyRestarts().size();
    if (c.changetime) changeSimulationTime(c.time);
    else changeParameterValues(c.time, "k=1");
    EXPECT_EQ(messages(), c.refused ? std::vector<std::string>{kTimeNotStored}
                                    : std::vector<std::string>{});
    EXPECT_EQ(data_->timeValue != 9.0, !c.refused);
    EXPECT_EQ(stub::historyRestarts().size(), restarts + (c.refused ? 0 : 1));
  }
}

TEST_F(ControlOperationsTest, ChangeValueAppliesEveryItemAndAnswersEachError) {
  storeSteps(3);
  changeParameterValues(0.1, "k=5:m=x:q=1:k:=3:k=inf:k= 6");
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Error: The value is not a valid double value",
                            "Error: Parameter q not found",
                            "Error: Missing '=' between name and value",
                            "Error: Parameter  not found",
                            "Error: The value is not a valid double value",
                        }));
  EXPECT_EQ(data_->parameters[0], 6.0);
  EXPECT_EQ(data_->timeValue, kZero + 0.1);
  EXPECT_EQ(data_->states[0], 1.0);

  // The edited step stays in the ring.
  changeSimulationTime(0.1);
  EXPECT_EQ(data_->parameters[0], 6.0);

  // The same item syntax for algebraics and states.
  ssd step;
  allocateSSD(step, kCounts);
  parseAlgebraic(&step, "y=1.5:x=2");
  parseState(&step, "x=2.5");
  EXPECT_EQ(step.algebraics[0], 1.5);
  EXPECT_EQ(step.states[0], 2.5);
  EXPECT_EQ(messages(), std::vector<std::string>{"Error: Parameter x not found"});
}

TEST_F(ControlOperationsTest, ChangeTimeOnARunningSimulationPausesAndStartsAgain) {
  storeSteps(4);
  console(startSimulation);
  tokens();
  EXPECT_EQ(console([] { changeSimulationTime(0.1); }),
            kPauseDone + rangeLine(-1, kZero + 0.3) + kStartDone);
  EXPECT_EQ(status, "start");
  EXPECT_EQ(workerStatus(), kRunning);
  EXPECT_EQ(tokens(), 2u);
  EXPECT_EQ(data_->timeValue, kZero + 0.1);
}

// An interval in progress holds the model data: pause returns only once it has ended, and
// the calculation thread starts no later interval.
TEST_F(ControlOperationsTest, PauseWaitsForTheIntervalInProgress) {
  constexpr size_t kBlocked = 2;
  stub::onSolve([this](const stub::Interval&) {
    if (stub::intervals().size() == kBlocked) released_.Wait();
    return 0;
  });
  Thread producer;
  ASSERT_TRUE(producer.Create(threadSimulationCalculation));
  console(startSimulation);
  ASSERT_TRUE(waitForIntervals(kBlocked));
  tokens();  // the transfer thread's, which is not running here

  testing::internal::CaptureStdout();
  auto pause = std::async(std::launch::async, pauseSimulation);
  const bool early = finishesWithin(pause, std::chrono::milliseconds(200));
  released_.Post();
  const bool paused = finishesWithin(pause, kPatience);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(early) << "pause returned while the interval was being computed";
  ASSERT_TRUE(paused);
  EXPECT_EQ(out.rfind(kPauseDone, 0), 0u) << out;
  EXPECT_EQ(workerStatus(), kPaused);

  setStatus(kShutDown);
  waitForResume->Post();
  ASSERT_TRUE(producer.JoinFor(std::chrono::milliseconds(kPatience).count()));
  EXPECT_EQ(stub::intervals().size(), kBlocked);
}

TEST_F(ControlOperationsTest, NumbersOfTimesAndValues) {
  struct Case {
    const char* text;
    bool valid;
    double value;
  };
  const Case cases[] = {{"", true, 0.0},       {"1.5", true, 1.5},   {" 2", true, 2.0},
                        {"-3e2", true, -300.0}, {"2 ", false, 0.0},  {"abc", false, 0.0},
                        {"nan", false, 0.0},    {"inf", false, 0.0}, {"1e400", false, 0.0},
                        {" ", false, 0.0}};
  for (const Case& c : cases) {
    double v = 0.0;
    EXPECT_EQ(convertToDouble(c.text, v), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST_F(ControlOperationsTest, TransferFilterOnlyGrows) {
  stub::makeRecord({"x", "x"}, {"x", "z"}, {"k", "p"});
  initialize();
  struct Step {
    const char* attribute;
    std::vector<std::string> variables;
    std::vector<std::string> parameters;
  };
  const Step steps[] = {
      {"x:z#k", {"x", "", "", "z"}, {"k", ""}},
      {"x#", {"x", "x", "", "z"}, {"k", ""}},        // the next state of that name
      {"x:x#k", {"x", "x", "x", "z"}, {"k", ""}},    // then the algebraic; then nothing
      {"p", {"x", "x", "x", "z"}, {"k", "p"}},       // no "#": parameters
      {"#", {"x", "x", "x", "z"}, {"k", "p"}},
      {"nosuch::#", {"x", "x", "x", "z"}, {"k", "p"}},
  };
  for (const Step& s : steps) {
    setFilterForTransfer(s.attribute);
    EXPECT_EQ(p_simDataNamesFilterForTransfer->variablesNames, s.variables) << s.attribute;
    EXPECT_EQ(p_simDataNamesFilterForTransfer->parametersNames, s.parameters) << s.attribute;
  }
  EXPECT_TRUE(messages().empty());
}

}  // namespace
