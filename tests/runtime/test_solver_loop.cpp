// The solver loop with the fake model: the fixed-step methods, the output grid and the step
// after an event, failures inside and around the loop, and what a run leaves behind.
#include "fake_fixture.h"
#include "text_match.h"
#include "simulation_events.h"
#include "solver_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <functional>
#include <sstream>
#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using ksv_test::Contains;

class SolverLoop : public fake::RecordingTest {
 protected:
  static DATA* decay() { return fake::decay(); }

  // x' = 1, so that x equals the time; one zero crossing per given time.
  static DATA* clock(std::vector<double> crossings) {
    fake::shape().states = {"x"};
    fake::shape().nZeroCrossing = static_cast<int>(crossings.size());
    fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = 1.0; };
    fake::hooks().zeroCrossings = [crossings](DATA* d, double* g) {
      for (size_t i = 0; i < crossings.size(); ++i) g[i] = Less(d->timeValue, crossings[i]);
    };
    return fake::create();
  }

  const fake::Recorder::Row& rowAt(double time) const {
    for (const auto& r : rows.rows)
      if (r.time == time) return r;
    ADD_FAILURE() << "no row at " << time;
    return rows.rows.back();
  }
};

// Ten steps of 0.1: Euler's factor 0.9 and the Runge-Kutta factor per step, up to the rounding
// of steps that end on the grid points k/10.
TEST_F(SolverLoop, FixedStepMethodsIntegrateTheDecay) {
  struct Case {
    int method;
    double atStop;
  };
  for (const Case& c : {Case{SOLVER_EULER, std::pow(0.9, 10)},
                        Case{SOLVER_RUNGEKUTTA,
                             std::pow(1 - 0.1 + 0.01 / 2 - 0.001 / 6 + 0.0001 / 24, 10)}}) {
    SCOPED_TRACE(c.method);
    fresh();
    decay();
    ASSERT_EQ(0, fake::solve(fake::Run().with(c.method)));
    // initial row, ten steps, the terminal row
    ASSERT_EQ(12u, rows.rows.size());
    EXPECT_EQ(1.0, rows.rows.back().time);
    EXPECT_NEAR(c.atStop, rowAt(1.0).states[0], 1e-15);
    EXPECT_EQ(rows.rows[10].states[0], rows.rows[11].states[0]);
  }
}

// Every row lies on its grid point start + k * (stop - start) / N, however the span is offset,
// with each method: one row per point, the stop time itself as the last, and the terminal row.
TEST_F(SolverLoop, RowsLieOnTheGridPointsComputedAfresh) {
  struct Case {
    double start, stop;
    long steps;
  };
  for (const Case& c : {Case{0, 1, 10}, Case{0, 1, 100}, Case{1000, 1000.3, 3},
                        Case{-0.3, 0.0594, 5}, Case{-0.7, -0.4, 3}, Case{0, 5, 500},
                        Case{1e6, 1e6 + 1, 7}}) {
    for (int method : {SOLVER_EULER, SOLVER_RUNGEKUTTA, SOLVER_DASSL, SOLVER_INLINE}) {
      SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop << " in " << c.steps
                                      << ", method " << method);
      fresh();
      decay();
      // A generated inline step: one Euler step that moves the time on by the step size, whose
      // sum with the time is not always the grid point.
      fake::hooks().inlineStep = [](DATA* d) {
        d->states[0] -= d->current_stepsize * d->states[0];
        d->timeValue += d->current_stepsize;
        return 0;
      };
      ASSERT_EQ(0, fake::solve(fake::Run().from(c.start).to(c.stop).steps(c.steps).with(method)));
      const std::vector<double> t = rows.times();
      ASSERT_EQ(static_cast<size_t>(c.steps) + 2, t.size());
      const double h = (c.stop - c.start) / static_cast<double>(c.steps);
      const double rounding =
          4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(c.start), std::fabs(c.stop));
      for (long k = 0; k <= c.steps; ++k) {
        EXPECT_NEAR(c.start + static_cast<double>(k) * h, t[k], rounding) << k;
        if (k > 0) {
          EXPECT_LT(t[k - 1], t[k]) << k;
        }
      }
      EXPECT_EQ(c.stop, t[c.steps]);
      EXPECT_EQ(c.stop, t[c.steps + 1]);
    }
  }
  // The times the sum of the steps used to miss.
  fresh();
  decay();
  ASSERT_EQ(0, fake::solve(fake::Run().steps(100).with(SOLVER_EULER)));
  EXPECT_EQ(0.3, rows.times()[30]);
  EXPECT_EQ(0.47, rows.times()[47]);
}

TEST_F(SolverLoop, StepSizeComesFromTheOutputSteps) {
  struct Case {
    long outputSteps;
    double stepSize;
    double expected;
  };
  for (const Case& c : {Case{4, 0.0, 0.25}, Case{0, 0.0, 0.001}, Case{0, 0.1, 0.1}}) {
    fresh();
    decay();
    double used = -1;
    ASSERT_EQ(0, fake::solve(fake::Run().steps(c.outputSteps).step(c.stepSize),
                             &used));
    EXPECT_EQ(c.expected, used);
  }
}

TEST_F(SolverLoop, StartAtStopGivesTheInitialAndTheTerminalRowOnly) {
  decay();
  sim_verbose = LOG_STATS;
  CaptureStdout();
  EXPECT_EQ(0, fake::solve(fake::Run().from(2.0).to(2.0)));
  EXPECT_FALSE(Contains(GetCapturedStdout(), "Statistics"));
  EXPECT_EQ((std::vector<double>{2.0, 2.0}), rows.times());
  EXPECT_EQ(0, fake::calls().functionODE_inline);
}

TEST_F(SolverLoop, VerboseSolverTraceWritesTheStartTimeTwice) {
  decay();
  sim_verbose = LOG_SOLVER;
  CaptureStdout();
  EXPECT_EQ(0, fake::solve(fake::Run().to(0.2).steps(2)));
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(Contains(out, "| info LOG_SOLVER | Start numerical solver from 0.000000 to 0.200000\n"));
  EXPECT_TRUE(Contains(out, "| info LOG_SOLVER |** Step to  0.100000 Done!\n"));
  ASSERT_GE(rows.rows.size(), 2u);
  EXPECT_EQ(0.0, rows.rows[0].time);
  EXPECT_EQ(0.0, rows.rows[1].time);
}

// After an event the next step ends on the grid again, measured from the end of the last
// step without an event.
TEST_F(SolverLoop, StepAfterAnEventEndsOnTheOutputGrid) {
  clock({0.45, 0.48});
  ASSERT_EQ(0, fake::solve(fake::Run().to(0.6).steps(6)));
  const std::vector<double> t = rows.times();
  // 0, 0.1 .. 0.4, left of 0.45, after 0.45, left of 0.48, after 0.48, 0.5, 0.6, terminal
  ASSERT_EQ(12u, t.size());
  EXPECT_NEAR(0.45, t[5], 1e-9);
  EXPECT_NEAR(0.45, t[6], 1e-9);
  EXPECT_NEAR(0.48, t[7], 1e-9);
  EXPECT_NEAR(0.48, t[8], 1e-9);
  EXPECT_NEAR(0.5, t[9], 1e-15);
  EXPECT_NEAR(0.6, t[10], 1e-15);
}

// An event in the first step of a run that does not start at 0: the next step ends on the
// next grid point, and so does every later one.
TEST_F(SolverLoop, StepAfterAnEventInTheFirstStepEndsOnTheGrid) {
  for (double start : {-10.0, 0.3, 10.0}) {
    SCOPED_TRACE(start);
    fresh();
    clock({start + 0.5});
    globalData->states[0] = start;
    ASSERT_EQ(0, fake::solve(fake::Run().from(start).to(start + 3).steps(3)));
    const std::vector<double> t = rows.times();
    // start, left of the event, after it, the three grid points, terminal
    ASSERT_EQ(7u, t.size());
    EXPECT_NEAR(start + 0.5, t[2], 1e-8);
    EXPECT_EQ((std::vector<double>{start + 1, start + 2, start + 3, start + 3}),
              std::vector<double>(t.begin() + 3, t.end()));
  }
}

TEST_F(SolverLoop, InlineStepUsesTheWorkStatesAndItsFailureEndsTheRun) {
  decay();
  double** seen = nullptr;
  fake::hooks().inlineStep = [&seen](DATA* d) {
    seen = work_states;
    work_states[fake::kInlineWorkStates - 1][0] = 1.0;  // the vectors exist for every state
    d->timeValue += d->current_stepsize;
    return d->timeValue > 0.25 ? 1 : 0;
  };
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run().with(SOLVER_INLINE)));
  EXPECT_TRUE(Contains(GetCapturedStdout(), "Error in Simulation. Solver exit with error.\n"));
  EXPECT_NE(nullptr, seen);
  EXPECT_EQ(nullptr, work_states);
  EXPECT_EQ(3, fake::calls().functionODE_inline);
}

TEST_F(SolverLoop, SetUpFailuresEndTheRunWithTheirMessage) {
  decay();
  fake::hooks().boundParameters = [](DATA*) { return 1; };
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run()));
  EXPECT_EQ("Error calculating bound parameters\n", GetCapturedStdout());
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(nullptr, gout);
  EXPECT_EQ(nullptr, globalData->states_saved);
}

// A check that the bound parameters fail is reported as a failed assert, and the run ends
// before its initialization with the status of a failed set-up; a warning is reported and
// the run goes on; a record an earlier run left behind does not count.
TEST_F(SolverLoop, FailedBoundParameterCheckEndsTheRunBeforeItsInitialization) {
  decay();
  fake::hooks().boundParameters = [](DATA*) {
    terminationAssert = 1;
    setTermMsg("Variable m out of limit");
    TermInfo = {"Fake.mo", 3, 1, 3, 20, 0};
    return 0;
  };
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run().from(0.5)));
  EXPECT_EQ("[Fake.mo:3:1-3:20:writable] | model error | Simulation call assert() at time "
            "0.500000\nLevel : error\nMessage : Variable m out of limit\n",
            GetCapturedStdout());
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(0, fake::calls().initial_function);
  EXPECT_EQ(0, fake::calls().functionODE);
  EXPECT_EQ(nullptr, gout);

  warningLevelAssert = 1;
  CaptureStdout();
  EXPECT_EQ(0, fake::solve(fake::Run()));
  EXPECT_TRUE(Contains(GetCapturedStdout(), "| model warning | Simulation call assert() at time "
                                            "0.000000\nLevel : warning\nMessage : Variable m"));
  EXPECT_EQ(1.0, rows.rows.back().time);
  warningLevelAssert = 0;

  fake::hooks().boundParameters = nullptr;
  rows.rows.clear();
  terminationAssert = 1;
  CaptureStdout();
  EXPECT_EQ(0, fake::solve(fake::Run()));
  EXPECT_EQ("", GetCapturedStdout());
  EXPECT_EQ(1.0, rows.rows.back().time);
}

TEST_F(SolverLoop, ModelErrorEndsTheLoopAfterItsStep) {
  DATA* d = decay();
  fake::hooks().algebraics = [](DATA* d) {
    if (d->timeValue > 0.25 && !d->terminal) modelErrorCode = ERROR_NONLINSYS;
  };
  sim_verbose = LOG_STATS;
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run()));
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(Contains(out, "Error in Simulation. Solver exit with error.\n\n"));
  // The statistics of the failed run follow its message.
  EXPECT_TRUE(Contains(out, "| info LOG_STATS| State Events: 0\n"));
  EXPECT_EQ(1, fake::calls().checkForAsserts);
  // rows up to the failing step; the terminal evaluation writes none
  EXPECT_EQ(0.3, rows.rows.back().time);
  EXPECT_EQ(0, d->terminal);

  fresh();
  decay();
  fake::hooks().algebraics = [](DATA*) { modelErrorCode = ERROR_LINSYS; };
  modelTermination = 1;
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run()));
  EXPECT_TRUE(Contains(GetCapturedStdout(), "Error in Simulation. Solver exit with error.\n\n"
                        "| model terminate | Simulation terminated at time 0.100000\n"));
}

// One failed solve ends its own run only: the next run (the next interactive interval) starts
// without the error.
TEST_F(SolverLoop, ModelErrorOfAnEarlierRunIsCleared) {
  decay();
  fake::hooks().algebraics = [](DATA* d) {
    if (d->timeValue > 0.25 && !d->terminal) modelErrorCode = ERROR_NONLINSYS;
  };
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run()));
  EXPECT_TRUE(Contains(GetCapturedStdout(), "Error in Simulation. Solver exit with error."));
  ASSERT_EQ(ERROR_NONLINSYS, modelErrorCode);

  fake::hooks().algebraics = nullptr;
  rows.rows.clear();
  CaptureStdout();
  EXPECT_EQ(0, fake::solve(fake::Run()));
  EXPECT_EQ(std::string::npos, GetCapturedStdout().find("Solver exit with error"));
  EXPECT_EQ(1.0, rows.rows.back().time);
}

// The terminal evaluation after a failure may fail again: its message is printed too and the
// run still ends with the statistics and the status of the first failure.
TEST_F(SolverLoop, SecondFailureInTheTerminalEvaluationIsReported) {
  decay();
  fake::hooks().algebraics = [](DATA* d) {
    if (d->timeValue > 0.15) modelErrorCode = ERROR_NONLINSYS;
  };
  fake::hooks().discreteChanges = [](DATA* d) { return d->terminal; };
  sim_verbose = LOG_STATS;
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run()));
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(Contains(out, "ERROR: Too many Iteration. System is not consistent!\n\n"
                             "Error in Simulation. Solver exit with error.\n\n"));
  EXPECT_TRUE(Contains(out, "| info LOG_STATS| ##### Statistics #####\n"));
  EXPECT_EQ(0, globalData->terminal);
}

// terminate() is recorded during a step; the asserts that are re-evaluated after the step
// must not make the loop forget it. It ends the run normally, also after a warning, but not
// when an error-level assert fails in the same step: that one is reported instead.
TEST_F(SolverLoop, TerminateRequestEndsTheRunAtItsStep) {
  struct Case {
    const char* name;
    int assertLevel;  // 0 none, 1 warning, 2 error
    int status;
    const char* report;
  };
  const Case cases[] = {
      {"terminate", 0, 0,
       "[:-1:-1--1:-1:readonly] | model terminate | Simulation call terminate() at time "
       "0.400000\nMessage : enough\n"},
      {"warning, terminate", 1, 0,
       "Level : warning\nMessage : enough| model terminate | Simulation call terminate() at time "
       "0.400000\nMessage : enough\n"},
      {"error, terminate", 2, -1,
       "| model error | Simulation call assert() at time 0.400000\nLevel : error\nMessage : "
       "enough\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    decay();
    const int level = c.assertLevel;
    fake::hooks().algebraics = [](DATA* d) {
      if (d->timeValue > 0.35 && !d->terminal) {
        terminationTerminate = 1;
        setTermMsg("enough");
      }
    };
    fake::hooks().asserts = [level](DATA* d) {
      if (level == 0 || d->timeValue < 0.35) return;
      terminationAssert = 1;
      warningLevelAssert = level == 1;
    };
    CaptureStdout();
    EXPECT_EQ(c.status, fake::solve(fake::Run()));
    EXPECT_TRUE(Contains(GetCapturedStdout(), c.report));
    EXPECT_DOUBLE_EQ(0.4, rows.rows.back().time);
    EXPECT_EQ(0, terminationTerminate);
  }
}

// At a start time that is already the stop time only the terminal evaluation runs; when it
// fails, so does the run, and so does a run whose start stored a model error, as after a step.
TEST_F(SolverLoop, FailedTerminalEvaluationAtTheStopTimeFailsTheRun) {
  struct Case {
    const char* name;
    std::function<void(DATA*)> algebraics;
    std::function<int(DATA*)> discreteChanges;
    const char* out;
  };
  const Case cases[] = {
      {"terminal evaluation", nullptr, [](DATA* d) { return d->terminal; },
       "ERROR: Too many Iteration. System is not consistent!\n\n"},
      {"model error at the start", [](DATA*) { modelErrorCode = ERROR_NONLINSYS; }, nullptr,
       "Error in Simulation. Solver exit with error.\n\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    decay();
    fake::hooks().algebraics = c.algebraics;
    fake::hooks().discreteChanges = c.discreteChanges;
    CaptureStdout();
    EXPECT_EQ(-1, fake::solve(fake::Run().from(2.0).to(2.0)));
    EXPECT_EQ(c.out, GetCapturedStdout());
    EXPECT_EQ((std::vector<double>{2.0}), rows.times());
    EXPECT_EQ(0, globalData->terminal);
  }
}

TEST_F(SolverLoop, FailedAssertPrintsItsSourcePositionAndEndsTheRun) {
  decay();
  fake::hooks().asserts = [](DATA* d) {
    if (d->states[0] < 0.75) {
      terminationAssert = 1;
      setTermMsg("x >= 0.75");
      TermInfo = {"Decay.mo", 12, 3, 12, 40, 0};
    }
  };
  // The model records the failure during the step; after the step it is evaluated again.
  fake::hooks().algebraics = [](DATA* d) {
    if (d->states[0] < 0.75 && !d->terminal) terminationAssert = 1;
  };
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run()));
  EXPECT_TRUE(Contains(GetCapturedStdout(), "[Decay.mo:12:3-12:40:writable] | model error | Simulation call assert() "
                        "at time 0.300000\nLevel : error\nMessage : x >= 0.75\n"));
  EXPECT_EQ(4u, rows.rows.size());
}

// A writer that fails at a given row.
class FailingWriter : public fake::Recorder {
 public:
  explicit FailingWriter(size_t failAt) : failAt_(failAt) {}
  void emit() override {
    if (rows.size() == failAt_) throw SimulationResultFileCloseException();
    fake::Recorder::emit();
  }

 private:
  size_t failAt_;
};

// The interactive service runs one interval after another: nothing of a run may stay behind,
// whether it ends normally or a writer exception passes through.
TEST_F(SolverLoop, RunsCanBeRepeatedAndReleaseTheirWorkData) {
  decay();
  ASSERT_EQ(0, fake::solve(fake::Run().with(SOLVER_RUNGEKUTTA)));
  const double first = rows.rows.back().states[0];
  EXPECT_EQ(nullptr, work_states);
  EXPECT_EQ(nullptr, gout);
  EXPECT_EQ(nullptr, globalData->states_saved);

  globalData->states[0] = 1.0;
  rows.rows.clear();
  ASSERT_EQ(0, fake::solve(fake::Run().with(SOLVER_RUNGEKUTTA)));
  EXPECT_EQ(first, rows.rows.back().states[0]);

  FailingWriter failing(3);
  failing.install();
  globalData->states[0] = 1.0;
  EXPECT_THROW(fake::solve(fake::Run().with(SOLVER_RUNGEKUTTA)), SimulationResultFileCloseException);
  EXPECT_EQ(nullptr, work_states);
  EXPECT_EQ(nullptr, gout);
  EXPECT_EQ(nullptr, globalData->states_saved);
  EXPECT_EQ(0, globalData->terminal);
}

// Generated code extrapolates its solver start values from the value history (old, old2 and
// their times). A run that starts where an earlier one did not end (the interactive service's
// stop or jump back in time) must not extrapolate from the earlier run's last rows.
TEST_F(SolverLoop, EveryRunStartsItsValueHistoryAtItsStart) {
  fake::shape().states = {"x"};
  fake::shape().algebraics = {"y"};
  fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = 1.0; };
  fake::hooks().algebraics = [](DATA* d) { d->algebraics[0] = d->states[0]; };
  struct History {
    double oldTime, oldTime2, yOld, yOld2, x;
  };
  static std::vector<History> seen;
  seen.clear();
  fake::hooks().boundParameters = [](DATA* d) {
    seen.push_back({d->oldTime, d->oldTime2, d->algebraics_old[0], d->algebraics_old2[0],
                    d->states[0]});
    return 0;
  };
  DATA* d = fake::create();
  ASSERT_EQ(0, fake::solve(fake::Run().to(4.0).steps(4)));
  d->states[0] = 0.0;  // back to the start values, as a stop does
  d->algebraics[0] = 0.0;
  ASSERT_EQ(0, fake::solve(fake::Run().to(1.0).steps(4)));
  ASSERT_EQ(2u, seen.size());
  for (const History& h : seen) {
    EXPECT_EQ(0.0, h.oldTime);
    EXPECT_EQ(0.0, h.oldTime2);
    EXPECT_EQ(h.x, h.yOld);
    EXPECT_EQ(h.x, h.yOld2);
  }
}

// An interactive interval after the zero step goes on with the run before it: its first step
// extrapolates on the line through the last two rows, as the step after an output point of
// one run does, not from the present values alone.
TEST_F(SolverLoop, InteractiveIntervalGoesOnWithTheValueHistoryTheOneBeforeLeft) {
  interactiveSimulation = 1;
  fake::shape().states = {"x"};
  fake::shape().algebraics = {"y"};
  fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = 1.0; };
  struct History {
    double time, oldTime, oldTime2, yOld, yOld2;
  };
  static std::vector<History> seen;
  seen.clear();
  fake::hooks().algebraics = [](DATA* d) {
    seen.push_back({d->timeValue, d->oldTime, d->oldTime2, d->algebraics_old[0],
                    d->algebraics_old2[0]});
    d->algebraics[0] = d->states[0];
  };
  fake::create();
  ASSERT_EQ(0, fake::solve(fake::Run().to(0.5).steps(1)));
  ASSERT_EQ(0, fake::solve(fake::Run().from(0.5).to(1.0).steps(1)));
  const auto step = std::find_if(seen.begin(), seen.end(),
                                 [](const History& h) { return h.time == 1.0; });
  ASSERT_NE(step, seen.end());
  EXPECT_EQ(step->oldTime, 0.5);
  EXPECT_EQ(step->oldTime2, 0.0);
  EXPECT_EQ(step->yOld, 0.5);
  EXPECT_EQ(step->yOld2, 0.0);
}

TEST_F(SolverLoop, StatisticsCountTheEvents) {
  clock({0.25, 0.55});
  sim_verbose = LOG_STATS;
  CaptureStdout();
  EXPECT_EQ(0, fake::solve(fake::Run()));
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(Contains(out, "| info LOG_STATS| Events: 2\n| info LOG_STATS| State Events: 2\n"
                             "| info LOG_STATS| Sample Events: 0\n"));
  EXPECT_TRUE(Contains(out, "| info LOG_STATS| The number of steps taken: 0\n"));
}

// One record per step: step number, time, step time, then N call counts and N times.
TEST_F(SolverLoop, ProfilingRecordHasOneRecordPerStep) {
  fake::shape().filePrefix = testing::TempDir() + "solver_loop_profile";
  fake::shape().functions = {"f"};
  fake::shape().equations = {"SES_SIMPLE_ASSIGN 1"};
  fake::shape().profileBlocks = {0};
  decay();
  measure_time_flag = 1;
  ASSERT_EQ(0, fake::solve(fake::Run().steps(4)));
  std::ifstream in(fake::shape().filePrefix + "_prof.data", std::ios::binary);
  ASSERT_TRUE(in);
  constexpr size_t kRecord = 4 + 8 + 8 + 2 * (4 + 8);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(4 * kRecord, bytes.size());
  for (uint32_t step = 0; step < 4; ++step) {
    uint32_t number;
    double time;
    std::memcpy(&number, bytes.data() + step * kRecord, 4);
    std::memcpy(&time, bytes.data() + step * kRecord + 4, 8);
    EXPECT_EQ(step, number);
    EXPECT_DOUBLE_EQ(0.25 * (step + 1), time);
  }
  std::remove((fake::shape().filePrefix + "_prof.data").c_str());
}

}  // namespace

namespace {

// x' = t on a grid of eighths, so that the times and Euler's sums are exact: Euler takes each
// derivative at the start of its step, x(t_n) = h^2 n(n-1)/2; the classical Runge-Kutta step is
// exact for it only when each stage is evaluated at its own time (t, t + h/2, t + h/2, t + h).
TEST_F(SolverLoop, FixedStepMethodsTakeEachDerivativeAtItsOwnTime) {
  constexpr double h = 0.125;
  struct Case {
    int method;
    double (*expected)(double t);
    double tolerance;
  };
  for (const Case& c :
       {Case{SOLVER_EULER, [](double t) { return t * (t - h) / 2; }, 0.0},
        Case{SOLVER_RUNGEKUTTA, [](double t) { return t * t / 2; }, 1e-15}}) {
    SCOPED_TRACE(c.method);
    fresh();
    fake::shape().states = {"x"};
    fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = d->timeValue; };
    fake::create();
    ASSERT_EQ(0, fake::solve(fake::Run().steps(8).with(c.method)));
    // initial row, eight steps, the terminal row
    ASSERT_EQ(10u, rows.rows.size());
    for (const auto& r : rows.rows)
      EXPECT_NEAR(c.expected(r.time), r.states[0], c.tolerance) << r.time;
  }
}

// time >= 0.5 turns true exactly at a grid time: one event there, with the row before it and
// the row after it, and no second event at the next step. The model latches the relation, which
// holds where its function is 0.
TEST_F(SolverLoop, NonStrictRelationOnAGridTimeGivesOneEvent) {
  fake::shape().states = {"x"};
  fake::shape().boolAlgebraics = {"b"};
  fake::shape().nZeroCrossing = 1;
  fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = 1.0; };
  fake::hooks().zeroCrossings = [](DATA* d, double* g) { g[0] = GreaterEq(d->timeValue, 0.5); };
  fake::hooks().dae = [](DATA* d, int*) {
    backuprelations[0] = d->timeValue >= 0.5;
    d->boolVariables.algebraics[0] = backuprelations[0];
  };
  fake::hooks().discreteChanges = [](DATA* d) {
    return d->boolVariables.algebraics[0] != d->boolVariables.algebraics_saved[0];
  };
  fake::create();
  sim_verbose = LOG_STATS;
  CaptureStdout();
  ASSERT_EQ(0, fake::solve(fake::Run().steps(10)));
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(Contains(out, "| info LOG_STATS| State Events: 1\n"));
  // the row left of the located event, then the step's row at 0.5 after the event iteration
  const std::vector<double> expected = {0.0, 0.1, 0.2, 0.3, 0.4, 0.49999999925494193, 0.5,
                                        0.6, 0.7, 0.8, 0.9, 1.0, 1.0};
  EXPECT_EQ(expected, rows.times());
}

// The integrator's counters restart at every event; the statistics add up all restarts: the
// last count traced before each restart plus the last count of the run.
TEST_F(SolverLoop, DasslStatisticsSumTheCountersOverTheRestartsAtEvents) {
  clock({0.25, 0.55});
  sim_verbose = LOG_EVENTS;
  CaptureStdout();
  EXPECT_EQ(0, fake::solve(fake::Run().with(SOLVER_DASSL)));
  std::istringstream out(GetCapturedStdout());
  const std::string soFar = "| info LOG_SOLVER | number of steps taken so far: ";
  const std::string total = "| info LOG_STATS| The number of steps taken: ";
  long sum = 0, last = 0, restarts = 0, reported = -1;
  for (std::string line; std::getline(out, line);) {
    if (line.rfind(soFar, 0) == 0) last = std::stol(line.substr(soFar.size()));
    if (line.find("forced reset of DDASRT") != std::string::npos) {
      sum += last;
      last = 0;
      ++restarts;
    }
    if (line.rfind(total, 0) == 0) reported = std::stol(line.substr(total.size()));
  }
  EXPECT_EQ(2, restarts);
  EXPECT_GT(sum, 0);
  EXPECT_EQ(sum + last, reported);
}

}  // namespace
