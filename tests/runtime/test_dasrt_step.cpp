// The DAE integrator step with the fake model: accuracy with each Jacobian choice, the
// Jacobian routines, short steps, long steps, retries, integrator errors, the iteration-matrix
// dump and the storage of repeated runs.
#include "fake_fixture.h"
#include "ksv_failure.h"
#include "text_match.h"
#include "watchdog.h"
#include "solver_dassl.h"
#include "solver_jacobian.h"
#include "solver_main.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the bytes in use.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr double kTolerance = 1e-6;

using ksv_test::Contains;
using ksv_test::occurrences;

// Freed blocks that the C library keeps cached, and the odd lazy allocation of the test
// framework, count as in use; well below what five runs' work arrays would add (~30 kB).
constexpr size_t kAllocatorSlack = 4096;

size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

class DasrtStep : public fake::RecordingTest {
 protected:
  static DATA* decay() { return fake::decay(); }

  // The decay again, for the next case of a table: a fresh model and no rows.
  DATA* freshDecay() {
    fresh();
    return decay();
  }

  // x' = 0, x(0) = 0: a zero solution component.
  static DATA* still() {
    fake::shape().states = {"x"};
    fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = 0.0; };
    return fake::create();
  }

  // Runs use the tolerance kTolerance.
  static fake::Run dassl() { return fake::Run().with(SOLVER_DASSL); }

  // One step of the test's dassl stepper as the solver loop makes it, after a restart when
  // asked; the counters are kept in `counters`.
  int stepOnce(double step, double stop, bool restart = false) {
    if (!stepper) {
      RunSettings settings;
      settings.tolerance = kTolerance;
      stepper = makeDasslStepper(settings);
    }
    if (restart) stepper->restart();
    globalData->current_stepsize = step;
    const int result = stepper->step(std::min(globalData->timeValue + step, stop));
    std::copy_n(stepper->counters(), kStepperCounters, counters);
    return result;
  }

  // Bisections and integrator retries that never end fail here instead of hanging.
  ksv_test::Watchdog watchdog;
  std::unique_ptr<Stepper> stepper;
  int counters[kStepperCounters] = {0, 0, 0, 0, 0};
};

// x' = -x against exp(-t) on the grid, with the integrator's own difference matrix, the
// model's Jacobian (also one that writes nothing, so that PD = -cj * I) and our differences.
TEST_F(DasrtStep, DecayFollowsTheExponentialWithEachJacobian) {
  struct Case {
    const char* name;
    int jac, numJac;
    bool modelWritesJacobian;
    bool usesModelJacobian;
  };
  for (const Case& c : {Case{"dassl", 0, 0, false, false}, Case{"dassljac", 1, 0, true, true},
                        Case{"dassljac, nothing written", 1, 0, false, true},
                        Case{"dasslnum", 0, 1, false, false}}) {
    SCOPED_TRACE(c.name);
    freshDecay();
    jac_flag = c.jac;
    num_jac_flag = c.numJac;
    if (c.modelWritesJacobian)
      fake::hooks().jacA = [](DATA*, double* a) {
        a[0] = -1.0;
        return 0;
      };
    ASSERT_EQ(0, fake::solve(dassl().steps(10)));
    // The initial row, one row at each tenth, the terminal row.
    ASSERT_EQ(12u, rows.rows.size());
    for (size_t k = 0; k < rows.rows.size(); ++k) {
      const auto& r = rows.rows[k];
      EXPECT_EQ(r.time, std::min(static_cast<double>(k) / 10, 1.0)) << k;
      EXPECT_NEAR(r.states[0], std::exp(-r.time), 20 * kTolerance) << r.time;
      EXPECT_DOUBLE_EQ(r.derivatives[0], -r.states[0]) << r.time;
    }
    EXPECT_EQ(c.usesModelJacobian, fake::calls().functionJacA > 0);
    EXPECT_GT(fake::calls().functionODE_residual, 10);
  }
}

// PD = A - cj * I from the model's A and from differences, evaluated at the integrator's point;
// the record's state pointer and time are back afterwards.
TEST_F(DasrtStep, JacobianRoutinesFormTheIterationMatrix) {
  fake::shape().states = {"a", "b"};
  static double seenTime;
  static const double* seenStates;
  // f = A y with A = [-2 1; 3 -4] (column by column: -2, 3, 1, -4).
  fake::hooks().ode = [](DATA* d) {
    seenTime = d->timeValue;
    seenStates = d->states;
    d->statesDerivatives[0] = -2.0 * d->states[0] + 1.0 * d->states[1];
    d->statesDerivatives[1] = 3.0 * d->states[0] - 4.0 * d->states[1];
  };
  fake::hooks().jacA = [](DATA*, double* a) {
    const double columns[4] = {-2.0, 3.0, 1.0, -4.0};
    std::copy_n(columns, 4, a);
    return 0;
  };
  DATA* d = fake::create();
  double* ownStates = d->states;
  d->timeValue = 0.25;
  double t = 0.5, cj = 10.0;
  double y[2] = {0.5, -1.5}, yprime[2] = {0.0, 0.0};
  const double expected[4] = {-12.0, 3.0, 1.0, -14.0};
  struct Routine {
    const char* name;
    decltype(&Jacobian) jac;
    double within;
  };
  for (const Routine& r : {Routine{"Jacobian", Jacobian, 0.0},
                           Routine{"Jacobian_num", Jacobian_num, 1e-5}}) {
    SCOPED_TRACE(r.name);
    double pd[4] = {0.0, 0.0, 0.0, 0.0};
    fortran_integer ipar[3] = {0, LOG_JAC, LOG_ENDJAC};
    EXPECT_EQ(0, r.jac(&t, y, yprime, pd, &cj, nullptr, ipar));
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(pd[k], expected[k], r.within) << k;
    EXPECT_EQ(seenTime, 0.5);
    EXPECT_EQ(seenStates, y);
    EXPECT_EQ(d->states, ownStates);
    EXPECT_EQ(d->timeValue, 0.25);
  }
}

// The increment is 1e-10 relative, at least 1e-10; each element is put back exactly, also one
// so small that adding and subtracting the increment would lose it.
TEST_F(DasrtStep, DifferenceJacobianIncrementsAndRestoresEachState) {
  fake::shape().states = {"a", "b", "c"};
  static std::vector<std::vector<double>> seen;
  seen.clear();
  // f = (2b, 0, 0): only row 0 of column 1 is nonzero.
  fake::hooks().ode = [](DATA* d) {
    seen.emplace_back(d->states, d->states + 3);
    d->statesDerivatives[0] = 2.0 * d->states[1];
    d->statesDerivatives[1] = d->statesDerivatives[2] = 0.0;
  };
  fake::create();
  double t = 0.0;
  double y[3] = {0.0, 1e6, 1e-30};
  ASSERT_NE((y[2] + 1e-10) - 1e-10, y[2]);  // what the exact restore guards against
  double matrix[9];
  EXPECT_EQ(0, JacA_num(&t, y, matrix));

  ASSERT_EQ(4u, seen.size());  // the base point, then one evaluation per state
  EXPECT_EQ(seen[1][0] - y[0], 1e-10);
  EXPECT_NEAR(seen[2][1] - y[1], 1e-4, 1e-9);
  EXPECT_EQ(seen[3][2], 1e-10);
  // One element at a time.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (j != i) {
        EXPECT_EQ(seen[i + 1][j], y[j]) << i << j;
      }
    }
  }
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 1e6);
  EXPECT_EQ(y[2], 1e-30);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(matrix[k], k == 3 ? 2.0 : 0.0, 1e-5) << k;
}

TEST_F(DasrtStep, TinyStepMovesTheTimeWithoutTheIntegrator) {
  DATA* d = decay();
  sim_verbose = LOG_SOLVER;
  CaptureStdout();
  const int result = stepOnce(1e-14, 1.0);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(0, result);
  EXPECT_EQ(d->timeValue, 1e-14);
  EXPECT_EQ(d->states[0], 1.0);
  EXPECT_EQ(0, fake::calls().functionODE_residual);
  EXPECT_TRUE(Contains(out, "| info LOG_SOLVER | **Desired step to small try next one.\n"));
  EXPECT_FALSE(Contains(out, "Calling DDASRT"));
}

// The trace of one call, and the counters handed to the loop; a restart starts them afresh.
TEST_F(DasrtStep, TracesCallsAndRestartsAfterAnEvent) {
  DATA* d = decay();
  sim_verbose = LOG_EVENTS;
  reltol = abstol = kTolerance;
  CaptureStdout();
  int result = stepOnce(0.1, 1.0);
  std::string out = GetCapturedStdout();
  ASSERT_EQ(0, result);
  EXPECT_TRUE(Contains(out, "| info LOG_SOLVER | **Initial DDASSL.\n"
                            "| info LOG_SOLVER | **Calling DDASRT from 0.000000 to 0.100000 .\n"
                            "| info LOG_SOLVER | value of idid: 3\n"
                            "| info LOG_SOLVER | current time value: 0.1\n"));
  EXPECT_TRUE(Contains(out, "| info LOG_SOLVER | number of steps taken so far: " +
                                std::to_string(counters[0]) + "\n"));
  EXPECT_EQ(d->timeValue, 0.1);
  EXPECT_NEAR(d->states[0], std::exp(-0.1), 10 * kTolerance);
  EXPECT_EQ(d->statesDerivatives[0], -d->states[0]);

  CaptureStdout();
  result = stepOnce(0.1, 1.0);
  const int stepsWithoutRestart = counters[0];
  result += stepOnce(0.1, 1.0, true);
  out = GetCapturedStdout();
  ASSERT_EQ(0, result);
  EXPECT_EQ(1u, occurrences(out, "| info LOG_EVENTS | Event-management forced reset of DDASRT.\n"));
  EXPECT_EQ(0u, occurrences(out, "**Initial DDASSL."));
  EXPECT_LT(counters[0], stepsWithoutRestart);
  EXPECT_NEAR(d->timeValue, 0.3, 1e-15);
  EXPECT_NEAR(d->states[0], std::exp(-0.3), 10 * kTolerance);
}

// A kink in the derivative fails error tests; each kind of failure is traced under its name.
TEST_F(DasrtStep, TraceNamesEachKindOfFailure) {
  fake::shape().states = {"x"};
  fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = d->timeValue < 0.05 ? 0.0 : 1.0; };
  fake::create();
  sim_verbose = LOG_SOLVER;
  reltol = abstol = kTolerance;
  CaptureStdout();
  const int result = stepOnce(0.1, 1.0);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(0, result);
  ASSERT_GT(counters[3], 0);
  ASSERT_NE(counters[3], counters[4]);
  EXPECT_TRUE(Contains(out, "| info LOG_SOLVER | total number of convergence test failures: " +
                                std::to_string(counters[4]) +
                                "\n| info LOG_SOLVER | total number of error test failures: " +
                                std::to_string(counters[3]) + "\n"));
}

// Far more than 500 steps per output step: the integration continues to the same output
// time, so every row lies on the grid and none past the stop time.
TEST_F(DasrtStep, LongStepsContinueToTheOutputTime) {
  constexpr double w = 400.0;
  fake::shape().states = {"x", "v"};
  fake::hooks().ode = [](DATA* d) {
    d->statesDerivatives[0] = d->states[1];
    d->statesDerivatives[1] = -w * w * d->states[0];
  };
  DATA* d = fake::create();
  d->states[0] = 1.0;
  sim_verbose = LOG_SOLVER;
  CaptureStdout();
  CaptureStderr();
  const int result = fake::solve(dassl().to(0.9).step(0.5).steps(0));
  const std::string err = GetCapturedStderr();
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(0, result);
  EXPECT_GE(occurrences(err, "| warning | DDASRT: A large amount of work has been expended.(About "
                             "500 steps). Trying to continue ...\n"),
            2u);
  EXPECT_EQ(occurrences(err, "| warning |"), occurrences(out, "DDASRT will try again...\n"));
  // Each continuation aims at the step's end.
  EXPECT_GE(occurrences(out, "to 0.500000 .\n"), 3u);
  EXPECT_GE(occurrences(out, "to 0.900000 .\n"), 3u);
  // The extra row before the initial event iteration, the initial row, two steps, the end.
  const std::vector<double> expected = {0.0, 0.0, 0.5, 0.9, 0.9};
  EXPECT_EQ(rows.times(), expected);
  EXPECT_NEAR(rows.rows.back().states[0], std::cos(w * 0.9), 0.05);
}

TEST_F(DasrtStep, IntegratorErrorEndsTheRunWithItsMessage) {
  struct Case {
    const char* name;
    double tolerance;
    const char* message;
  };
  for (const Case& c : {Case{"tolerances below the machine precision", 1e-30,
                             "| error | DDASRT: The error tolerances are too stringent.\n"},
                        Case{"zero tolerances", 0.0,
                             "| error | DDASRT: The code has encountered trouble from which it "
                             "cannot recover.\n"}}) {
    SCOPED_TRACE(c.name);
    freshDecay();
    fake::Run run = dassl();
    run.tolerance = c.tolerance;
    CaptureStdout();
    CaptureStderr();
    const int result = fake::solve(run);
    const std::string err = GetCapturedStderr();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(err, c.message);
    EXPECT_TRUE(Contains(out, "\n\nError in Simulation. Solver exit with error.\n"));
    // The initial row and the row of the failed step; the run ends there.
    EXPECT_EQ(2u, rows.rows.size());
  }
}

// A weight that became zero (no absolute tolerance, a zero component) is retried with
// abstol 1e-6, and the integration continues from where it stopped; the twelfth time in a
// run ends the run.
TEST_F(DasrtStep, ZeroErrorWeightIsRetriedElevenTimes) {
  DATA* d = still();
  reltol = abstol = kTolerance;
  // What went wrong, told once the output is back.
  std::vector<std::string> faults;
  CaptureStdout();
  CaptureStderr();
  if (stepOnce(1e-3, 1e300) != 0) faults.push_back("first step");
  for (int retry = 1; retry <= 11 && faults.empty(); ++retry) {
    // Far enough that the integrator has to step again.
    const double far = 10.0 * (d->timeValue + 1.0);
    abstol = 0.0;
    const double before = d->timeValue;
    if (stepOnce(far, 1e300) != 0 || abstol != 1e-6 || d->timeValue >= before + far)
      faults.push_back("retry " + std::to_string(retry));
    // The lowered tolerance lets the next call go on.
    const double tout = d->timeValue + 1.0;
    if (stepOnce(1.0, 1e300) != 0 || d->timeValue != tout)
      faults.push_back("step after retry " + std::to_string(retry));
  }
  abstol = 0.0;
  const int last = stepOnce(10.0 * (d->timeValue + 1.0), 1e300);
  const std::string err = GetCapturedStderr();
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(1, last);
  EXPECT_EQ(err,
            "| error | DDASRT: The local error test cannot be satisfied because you specified a "
            "zero component in ATOL and the corresponding computed solution component is zero. "
            "Thus, a pure relative error test is impossible for this component.\n");
  EXPECT_EQ(12u, occurrences(out, "SOME ELEMENT OF WT"));
  EXPECT_EQ(out.back(), '\n');
}

TEST(ContinueMine, OutcomeOfEachStatus) {
  struct Case {
    fortran_integer idid;
    bool goOn;
    const char* err;
  };
  const Case cases[] = {
      {3, true, ""},
      {4, true, ""},
      {-4, true, ""},
      {-40, true, ""},
      {-1, true,
       "| warning | DDASRT: A large amount of work has been expended.(About 500 steps). Trying "
       "to continue ...\n"},
      {-6, false,
       "| error | DDASRT: DDASSL had repeated error test failures on the last attempted step.\n"},
      {-7, false, "| error | DDASRT: The corrector could not converge.\n"},
      {-8, false, "| error | DDASRT: The matrix of partial derivatives is singular.\n"},
      {-9, false,
       "| error | DDASRT: The corrector could not converge. There were repeated error test "
       "failures in this step.\n"},
      {-10, false,
       "| error | DDASRT: The corrector could not converge because IRES was equal to minus "
       "one.\n"},
      {-11, false,
       "| error | DDASRT: IRES equal to -2 was encountered and control is being returned to the "
       "calling program.\n"},
      {-12, false, "| error | DDASRT: DDASSL failed to compute the initial YPRIME.\n"},
  };
  for (const Case& c : cases) {
    fortran_integer idid = c.idid;
    double atol = 0.5, rtol = 0.5;
    int zeroWeightRetries = 0;
    CaptureStderr();
    const bool goOn = continue_MINE(&idid, &atol, &rtol, zeroWeightRetries);
    EXPECT_EQ(GetCapturedStderr(), c.err) << c.idid;
    EXPECT_EQ(c.goOn, goOn) << c.idid;
    EXPECT_EQ(atol, 0.5);
  }
}

// At exactly LOG_JAC every dense iteration matrix is printed and the run goes on; other
// verbosities print none.
TEST_F(DasrtStep, IterationMatrixIsPrintedAtExactlyLogJac) {
  struct Case {
    int verbosity;
    int jac;
    const char* label;
  };
  for (const Case& c : {Case{LOG_JAC, 0, " numerical jacobian\n"},
                        Case{LOG_JAC, 1, " analytical jacobian\n"},
                        Case{LOG_JAC | LOG_STATS, 0, nullptr}, Case{LOG_JAC | LOG_ENDJAC, 0, nullptr}}) {
    SCOPED_TRACE(c.verbosity * 10 + c.jac);
    freshDecay();
    sim_verbose = c.verbosity;
    jac_flag = c.jac;
    CaptureStdout();
    const int result = fake::solve(dassl().steps(4));
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(0, result);
    EXPECT_NEAR(rows.rows.back().time, 1.0, 1e-12);
    if (!c.label) {
      EXPECT_FALSE(Contains(out, "cj: "));
      continue;
    }
    EXPECT_TRUE(Contains(out, "cj: "));
    EXPECT_EQ(occurrences(out, "cj: "), occurrences(out, c.label));
    EXPECT_EQ(occurrences(out, "cj: "), occurrences(out, std::string(c.label) + "at point in time : "));
  }
}

TEST_F(DasrtStep, LogEndJacStopsAfterTheFirstMatrix) {
  decay();
  sim_verbose = LOG_ENDJAC;
  CaptureStdout();
  CaptureStderr();
  try {
    fake::solve(dassl());
    ADD_FAILURE() << "run completed";
  } catch (const ksv::Failure& f) {
    EXPECT_EQ(f.status(), 0);
    EXPECT_EQ(f.message(), "");
  }
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(occurrences(GetCapturedStdout(), "cj: "), 1u);
}

// Runs of one model reuse the integrator's storage: interactive runs, which start a run for
// every output interval, do not grow. One run's work arrays here take about 6 kB.
TEST_F(DasrtStep, RepeatedRunsDoNotGrowTheHeap) {
  constexpr int n = 20;
  sim_result = nullptr;
  fake::shape().states.resize(n, "x");
  fake::hooks().ode = [](DATA* d) {
    for (int i = 0; i < n; ++i) d->statesDerivatives[i] = -(i + 1.0) * d->states[i];
  };
  DATA* d = fake::create();
  num_jac_flag = 1;
  auto run = [d] {
    std::fill_n(d->states, n, 1.0);
    return fake::solve(dassl().steps(5));
  };
  // Two runs settle what the C library keeps of freed blocks.
  ASSERT_EQ(0, run());
  ASSERT_EQ(0, run());
  const size_t before = allocatedBytes();
  for (int k = 0; k < 5; ++k) ASSERT_EQ(0, run());
  EXPECT_LE(allocatedBytes(), before + kAllocatorSlack);
}

}  // namespace
