// Initialization: the choice of the unknowns, consistent values from each method and
// optimizer, failures with their messages, and the printed lines at their log levels.
#include "fake_fixture.h"
#include "simulation_events.h"
#include "simulation_init.h"
#include "solver_main.h"
#include "text_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using ksv_test::Contains;
using ksv_test::occurrences;

// Captured standard output and error of one call.
struct Output {
  std::string out, err;
};

template <class F>
Output capture(F&& f) {
  CaptureStdout();
  CaptureStderr();
  f();
  Output o;
  o.err = GetCapturedStderr();
  o.out = GetCapturedStdout();
  return o;
}

// Byte tables of the model below: x, der(x), y, i, b, p, q.
const std::vector<char> kAllFixed = {1, 1, 1, 1, 1, 1, 1};
const std::vector<char> kStateUnfixed = {0, 1, 1, 1, 1, 1, 1};
const std::vector<char> kStateAndQUnfixed = {0, 1, 1, 1, 1, 1, 0};
const std::vector<char> kQUnfixed = {1, 1, 1, 1, 1, 1, 0};

class Initialization : public fake::ModelTest {
 protected:
  // x' = -x with an algebraic y = 2x, an integer, a Boolean and two parameters p and q, so
  // that the parameters sit behind every kind of algebraic variable in the byte tables.
  // Start values x = 2, q = 0.
  static DATA* model(std::vector<char> initFixed = {}, std::vector<char> varAttr = {},
                     int residuals = 0) {
    fake::shape().states = {"x"};
    fake::shape().algebraics = {"y"};
    fake::shape().intAlgebraics = {"i"};
    fake::shape().boolAlgebraics = {"b"};
    fake::shape().parameters = {"p", "q"};
    fake::shape().initFixed = std::move(initFixed);
    fake::shape().varAttr = std::move(varAttr);
    fake::shape().nInitialResiduals = residuals;
    fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = -d->states[0]; };
    fake::hooks().algebraics = [](DATA* d) { d->algebraics[0] = 2.0 * d->states[0]; };
    DATA* d = fake::create();
    d->states[0] = 2.0;
    EXPECT_EQ(0, initializeEventData());
    return d;
  }

  // One unknown, x, with the initial equation x = 3.
  static DATA* oneUnknown() {
    DATA* d = model(kStateUnfixed, {}, 1);
    fake::hooks().initialResidual = [](DATA* d, double) { d->initialResiduals[0] = d->states[0] - 3.0; };
    return d;
  }

  // Two unknowns, x and q, with x + q = 3 (deformed towards x = pre(x) below lambda 1) and
  // x - q = 1: consistent at x = 2, q = 1.
  static DATA* twoUnknowns() {
    DATA* d = model(kStateAndQUnfixed, {}, 2);
    fake::hooks().initialResidual = [](DATA* d, double lambda) {
      const double x = d->states[0], q = d->parameters[1];
      d->initialResiduals[0] = lambda * (x + q - 3.0) + (1.0 - lambda) * (x - d->states_saved[0]);
      d->initialResiduals[1] = x - q - 1.0;
    };
    return d;
  }

  // x = 1 and x = 2 at once: the least value is 0.5 at x = 1.5.
  static DATA* inconsistent() {
    DATA* d = model(kStateUnfixed, {}, 2);
    fake::hooks().initialResidual = [](DATA* d, double) {
      d->initialResiduals[0] = d->states[0] - 1.0;
      d->initialResiduals[1] = d->states[0] - 2.0;
    };
    return d;
  }
};

TEST_F(Initialization, FixedStartValuesNeedNoOptimizer) {
  for (const char* method : {"state", "old"}) {
    SCOPED_TRACE(method);
    fake::reset();
    DATA* d = model();
    d->init = 1;
    sim_verbose = LOG_INIT;
    CaptureStdout();
    EXPECT_EQ(0, initialization(method, nullptr));
    const std::string out = GetCapturedStdout();
    EXPECT_TRUE(Contains(out, std::string("info    | initialization | initialization method: ") +
                                  method + "\ninfo    | initialization | optimization method:   simplex\n"));
    EXPECT_TRUE(Contains(out, "info    | initialize | fixed attribute for states:\n"
                              "info    | initialize | x(fixed=true)\n"
                              "info    | initialize | number of non-fixed variables: 0\n"
                              "info    | no initial values to calculate\n"));
    EXPECT_EQ(0, d->init);
    EXPECT_EQ(1, fake::calls().initial_function);
    EXPECT_EQ(0, fake::calls().initial_residual);
    // start values stand, derivatives and pre values belong to them
    EXPECT_EQ(2.0, d->states[0]);
    EXPECT_EQ(-2.0, d->statesDerivatives[0]);
    EXPECT_EQ(-2.0, d->statesDerivatives_saved[0]);
    EXPECT_EQ(d->timeValue, d->oldTime);
    EXPECT_EQ(2.0, d->states_old[0]);
  }
}

// Below LOG_INIT neither the runtime nor the minimizers print anything on a successful run.
TEST_F(Initialization, QuietBelowTheInitLevel) {
  for (const char* optimizer : {"simplex", "newuoa", "nelder_mead_ex"}) {
    for (const char* method : {"state", "old"}) {
      SCOPED_TRACE(std::string(method) + " " + optimizer);
      fake::reset();
      oneUnknown();
      int result = -2;
      const Output o = capture([&] { result = initialization(method, optimizer); });
      EXPECT_EQ(0, result);
      EXPECT_EQ("", o.out);
      EXPECT_EQ("", o.err);
    }
  }
}

// A real parameter whose start value is not fixed is an unknown only when it is plain Real;
// the initial equation x + q = 7 is solved for whichever is unknown.
TEST_F(Initialization, UnknownsAreUnfixedStatesAndPlainRealParameters) {
  struct Case {
    std::vector<char> initFixed, varAttr;
    const char* lines;
    double x, q;
  };
  const Case cases[] = {
      {kQUnfixed, {1, 1, 1, 1, 1, 20}, "number of non-fixed variables: 0\n", 2.0, 0.0},
      {kQUnfixed, {}, "info    | parameter q is unfixed.\n", 2.0, 5.0},
      {kStateAndQUnfixed, {1, 1, 1, 1, 1, 20}, "info    | state x is unfixed.\n", 7.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    fake::reset();
    DATA* d = model(c.initFixed, c.varAttr, 1);
    fake::hooks().initialResidual = [](DATA* d, double) {
      d->initialResiduals[0] = d->states[0] + d->parameters[1] - 7.0;
    };
    sim_verbose = LOG_INIT;
    int result = -2;
    const Output o = capture([&] { result = initialization("old", nullptr); });
    EXPECT_EQ(0, result);
    EXPECT_TRUE(Contains(o.out, c.lines));
    EXPECT_NEAR(c.x, d->states[0], 1e-5);
    EXPECT_NEAR(c.q, d->parameters[1], 1e-5);
    EXPECT_EQ(0.0, d->parameters[0]);
  }
}

// Lines that show an optimizer at work at LOG_INIT.
std::vector<std::string> progressLines(const std::string& optimizer) {
  if (optimizer == "simplex")
    return {"info    | leastSquare | leastSquare-Value: 1\n",
            " Progress Report every 100 function evaluations\n",
            " EVIDENCE OF CONVERGENCE\n", " Minimum found after", "info    | leastSquare="};
  if (optimizer == "newuoa")
    return {"info    | leastSquare | leastSquare-Value: 1\n", "    New RHO =",
            "    At the return from NEWUOA     Number of function values ="};
  return {"info    | nelderMeadEx_initialization | initialization-nr. 0\n",
          "info    | NelderMeadOptimization | increasing lambda to 0.1 in step ",
          "info    | NelderMeadOptimization | increasing lambda to 1 in step ",
          " / lambda=1 / f=", "info    | nelderMeadEx_initialization | states | 0: 3\n",
          "info    | nelderMeadEx_initialization | leastSquare="};
}

// Every method and optimizer, chosen on the command line, finds the consistent point of one
// and of two unknowns; the first row of the run starts from it.
TEST_F(Initialization, EachMethodAndOptimizerFindsTheConsistentPoint) {
  struct Case {
    std::vector<std::string> flags;
    const char* method;
    const char* optimizer;
  };
  const Case cases[] = {
      {{}, "state", "simplex"},
      {{"-iim", "state", "-iom", "newuoa"}, "state", "newuoa"},
      {{"-iim", "old"}, "old", "simplex"},
      {{"-iim", "old", "-iom", "simplex"}, "old", "simplex"},
      {{"-iim", "old", "-iom", "newuoa"}, "old", "newuoa"},
      {{"-iim", "old", "-iom", "nelder_mead_ex"}, "old", "nelder_mead_ex"},
  };
  for (const Case& c : cases) {
    // the state method runs its own search whatever the optimizer
    const std::string used = std::string(c.method) == "state" ? "nelder_mead_ex" : c.optimizer;
    for (int unknowns : {1, 2}) {
      SCOPED_TRACE(std::string(c.method) + " " + c.optimizer + " " + std::to_string(unknowns));
      fake::reset();
      DATA* d = unknowns == 1 ? oneUnknown() : twoUnknowns();
      fake::Recorder rows;
      rows.install();
      fake::Run run;
      for (const auto& f : c.flags) run.flag(f);
      sim_verbose = LOG_INIT;
      int result = -2;
      const Output o = capture([&] { result = fake::solve(run); });
      ASSERT_EQ(0, result) << o.out << o.err;
      EXPECT_TRUE(Contains(o.out, std::string("info    | initialization | initialization method: ") +
                                      c.method + "\ninfo    | initialization | optimization method:   " +
                                      c.optimizer + "\n"));
      EXPECT_EQ(1u, occurrences(o.out, "info    | initialize | initialization by method: "));
      EXPECT_TRUE(Contains(o.out, "info    | initialize | initialization by method: " + used + "\n"));
      if (unknowns == 1) {
        for (const std::string& line : progressLines(used)) EXPECT_TRUE(Contains(o.out, line));
      }
      EXPECT_EQ("", o.err);

      ASSERT_FALSE(rows.rows.empty());
      const double x = rows.rows[0].states[0];
      EXPECT_NEAR(unknowns == 1 ? 3.0 : 2.0, x, 1e-5);
      EXPECT_EQ(-x, rows.rows[0].derivatives[0]);
      EXPECT_EQ(2.0 * x, rows.rows[0].algebraics[0]);
      if (unknowns == 2) {
        EXPECT_NEAR(1.0, d->parameters[1], 1e-5);
      }
    }
  }
}

// Every plain run initializes, whatever its start time (only an interactive interval that
// continues the one before it does not): its first row holds the consistent values.
TEST_F(Initialization, RunFromAnyStartTimeFindsTheConsistentPoint) {
  for (const double start : {0.0, 1.0, -2.5}) {
    SCOPED_TRACE(start);
    fake::reset();
    oneUnknown();
    fake::Recorder rows;
    rows.install();
    ASSERT_EQ(0, fake::solve(fake::Run().from(start).to(start + 1.0).steps(2)));
    ASSERT_FALSE(rows.rows.empty());
    EXPECT_EQ(start, rows.rows[0].time);
    EXPECT_NEAR(3.0, rows.rows[0].states[0], 1e-5);
    EXPECT_EQ(1, fake::calls().initial_function);
  }
}

// An inconsistent system: each optimizer in turn reports the least value and the residuals,
// the old method gives up, and the run ends before its first row.
TEST_F(Initialization, InconsistentSystemEndsTheRun) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> attempts;
  };
  const Case cases[] = {
      {{}, {"nelder_mead_ex", "simplex", "newuoa"}},
      {{"-iom", "newuoa"}, {"nelder_mead_ex", "newuoa", "simplex"}},
      {{"-iim", "old"}, {"simplex", "newuoa"}},
      {{"-iim", "old", "-iom", "nelder_mead_ex"}, {"nelder_mead_ex"}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& f : c.flags) trace += f + " ";
    SCOPED_TRACE(trace);
    fake::reset();
    DATA* d = inconsistent();
    fake::Recorder rows;
    rows.install();
    fake::Run run;
    for (const auto& f : c.flags) run.flag(f);
    sim_verbose = LOG_INIT;
    int result = 0;
    const Output o = capture([&] { result = fake::solve(run); });
    EXPECT_EQ(-1, result);

    size_t at = 0;
    for (const std::string& a : c.attempts) {
      at = o.out.find("info    | initialize | initialization by method: " + a + "\n", at);
      EXPECT_NE(std::string::npos, at) << a << " missing or out of order";
    }
    EXPECT_EQ(c.attempts.size(),
              occurrences(o.out, "info    | initialize | initialization by method: "));
    EXPECT_EQ(c.attempts.size(),
              occurrences(o.err,
                          "error   | reportResidualValue | error in initialization. System of "
                          "initial equations are not consistent.\n"
                          "error   | reportResidualValue | (Least Square function value is 0.5)\n"
                          "info    | reportResidualValue | residual[0] = 0.5\n"
                          "info    | reportResidualValue | residual[1] = -0.5\n"));
    EXPECT_TRUE(Contains(o.out, "info    | Initialization of the current initial set of equations and "
                                "initial guesses fails!\n        | Try with better Initial guesses "
                                "for the states.\n"));
    EXPECT_TRUE(Contains(o.out, "Error in initialization. Storing results and exiting.\n\n"
                                "Simulation terminated while the initialization. Could not find "
                                "suitable initial values.\n"));
    EXPECT_TRUE(rows.rows.empty());
    EXPECT_NEAR(1.5, d->states[0], 1e-4);
    EXPECT_EQ(0, d->init);
  }
}

// A start point whose value is already at most 1e-16 runs no homotopy search, so the state
// method falls back to the old one; MINIM is skipped only for a value of exactly 0.
TEST_F(Initialization, ConsistentStartFallsBackToTheOldMethod) {
  for (const double start : {3.0, 3.0 + 1e-9}) {
    SCOPED_TRACE(start);
    fake::reset();
    DATA* d = oneUnknown();
    d->states[0] = start;
    fake::hooks().initialFunction = [start](DATA* d) {
      d->states[0] = start;
      return 0;
    };
    sim_verbose = LOG_INIT;
    int result = -2;
    const Output o = capture([&] { result = initialization(nullptr, nullptr); });
    EXPECT_EQ(0, result);
    EXPECT_TRUE(Contains(o.out, "info    | nelderMeadEx_initialization | leastSquare=" +
                                    std::string(start == 3.0 ? "0" : "1e-18") + "\n"
                                    "error   | nelderMeadEx_initialization | lambda = 0\n"));
    EXPECT_TRUE(Contains(o.out, "warning | state_initialization | init. failed! use old initialization method\n"));
    EXPECT_FALSE(Contains(o.out, "initialization-nr."));
    EXPECT_TRUE(Contains(o.out, "info    | initialize | initialization by method: simplex\n"));
    const bool skipped = start == 3.0;
    EXPECT_EQ(skipped, Contains(o.err, "info    | simplex_initialization | Result of leastSquare "
                                       "method = 0. The initial guess fits to the system\n"));
    EXPECT_EQ(!skipped, Contains(o.out, " Progress Report every 100 function evaluations\n"));
    EXPECT_NEAR(3.0, d->states[0], 1e-6);
    EXPECT_EQ(0, d->init);
  }
}

TEST_F(Initialization, UnknownNamesAreRefused) {
  struct Case {
    std::vector<std::string> flags;
    const char* err;
  };
  const Case cases[] = {
      {{"-iim", "new"}, "error   | unrecognized option -iim new\n        | current options are: state or old\n"},
      {{"-iim", "old ", "-iom", "simplex"}, "error   | unrecognized option -iim old \n"},
      {{"-iim", "old", "-iom", "simplex2"},
       "error   | unrecognized option -im simplex2\n        | current options are: simplex or newuoa\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    fake::reset();
    oneUnknown();
    fake::Run run;
    for (const auto& f : c.flags) run.flag(f);
    int result = 0;
    const Output o = capture([&] { result = fake::solve(run); });
    EXPECT_EQ(-1, result);
    EXPECT_TRUE(Contains(o.err, c.err));
    EXPECT_TRUE(Contains(o.out, "Error in initialization. Storing results and exiting.\n"));
  }
}

// The residual report: silent up to 1e-5; above it, or for NaN, the two error lines and each
// residual that is not within 1e-6 of zero, on standard error at any verbosity.
TEST_F(Initialization, ResidualReport) {
  DATA* d = model(kStateUnfixed, {}, 4);
  const double residuals[] = {1e-6, -2e-6, 4e-3, kNaN};
  std::copy(std::begin(residuals), std::end(residuals), d->initialResiduals);
  const std::string listed = "info    | reportResidualValue | residual[1] = -2e-06\n"
                             "info    | reportResidualValue | residual[2] = 0.004\n"
                             "info    | reportResidualValue | residual[3] = nan\n";
  const std::string failed = "error   | reportResidualValue | error in initialization. System of "
                             "initial equations are not consistent.\n";
  struct Case {
    double f;
    int result;
    std::string err;
  };
  const Case cases[] = {
      {0.0, 0, ""},
      {1e-5, 0, ""},
      {2e-5, 1, failed + "error   | reportResidualValue | (Least Square function value is 2e-05)\n" + listed},
      {kNaN, 1, failed + "error   | reportResidualValue | (Least Square function value is nan)\n" + listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    int result = -2;
    const Output o = capture([&] { result = reportResidualValue(c.f); });
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.err, o.err);
    EXPECT_EQ("", o.out);
  }
}

// A NaN least-squares value is never consistent, whichever optimizer ran.
TEST_F(Initialization, NaNResidualIsAFailure) {
  for (const char* optimizer : {"simplex", "newuoa", "nelder_mead_ex"}) {
    SCOPED_TRACE(optimizer);
    fake::reset();
    DATA* d = model(kStateUnfixed, {}, 1);
    fake::hooks().initialResidual = [](DATA* d, double) { d->initialResiduals[0] = kNaN; };
    d->init = 1;
    int result = 0;
    const Output o = capture([&] { result = initialize(optimizer); });
    EXPECT_NE(0, result);
    if (std::string(optimizer) != "nelder_mead_ex") {
      EXPECT_TRUE(Contains(o.err, "(Least Square function value is nan)\n"));
    }
  }
  int result = 0;
  capture([&] { result = initialization(nullptr, nullptr); });
  EXPECT_NE(0, result);
}

// MINIM stopped by its evaluation limit (5000 for one unknown): accepted only when the final
// value is at most 1e-12; a NaN final value is not.
TEST_F(Initialization, SimplexEvaluationLimit) {
  // The driver's first evaluation and MINIM's first 5000 see values that never settle.
  constexpr int kUnsettledCalls = 5001;
  struct Case {
    const char* name;
    bool settles;
    double after;
    int result;
  };
  const Case cases[] = {
      {"never settles", false, 0.0, -1},
      {"NaN at the end", true, kNaN, -1},
      {"zero at the end", true, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    DATA* d = model(kStateUnfixed, {}, 1);
    fake::hooks().initialResidual = [c](DATA* d, double) {
      const int call = fake::calls().initial_residual;
      d->initialResiduals[0] = !c.settles || call <= kUnsettledCalls ? std::sin(1.7 * call) : c.after;
    };
    fortran_integer n = 1;
    double z = d->states[0];
    int result = -2;
    const Output o = capture([&] { result = simplex_initialization(n, &z); });
    EXPECT_EQ(c.result, result);
    EXPECT_GT(fake::calls().initial_residual, kUnsettledCalls);
    EXPECT_EQ(c.result != 0, Contains(o.out, "Error in initialization. Solver iterated 5000 times "
                                             "without finding a solution\n"));
    EXPECT_EQ("", o.err);
  }
}

// The first trial points: MINIM steps a start value 0 by 1 and any other by a thousandth of
// its size; the homotopy search steps by the nominal value of the unknown, or by 1 where that
// is missing, 0 or not finite. Each search still finds x + q = 7.
TEST_F(Initialization, FirstTrialPointsFollowStepAndNominalValue) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* optimizer;
    bool parameter;  // the unknown is q, else x
    double start;
    int nominalIndex;  // -1: none
    double nominal;
    size_t call;       // the evaluation that sees the trial point
    double trial;
  };
  const Case cases[] = {
      {"simplex", false, 0.0, -1, 0.0, 2, 1.0},
      {"simplex", false, -20.0, -1, 0.0, 2, -19.98},
      {"nelder_mead_ex", false, 2.0, -1, 0.0, 1, 3.0},
      {"nelder_mead_ex", false, 2.0, 0, -1000.0, 1, 1002.0},
      {"nelder_mead_ex", false, 2.0, 0, 0.0, 1, 3.0},
      {"nelder_mead_ex", false, 2.0, 0, inf, 1, 3.0},
      {"nelder_mead_ex", false, 2.0, 0, kNaN, 1, 3.0},
      // q's nominal value sits behind the state and the real algebraic y only
      {"nelder_mead_ex", true, 2.0, 3, 100.0, 1, 102.0},
      {"nelder_mead_ex", true, 2.0, 5, 100.0, 1, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.optimizer) + " " + std::to_string(c.start) + " " +
                 std::to_string(c.nominal));
    fake::reset();
    DATA* d = model(c.parameter ? kQUnfixed : kStateUnfixed, {}, 1);
    (c.parameter ? d->parameters[1] : d->states[0]) = c.start;
    if (c.nominalIndex >= 0) {
      hasNominalValue[c.nominalIndex] = 1;
      nominalValue[c.nominalIndex] = c.nominal;
    }
    std::vector<double> seen;
    fake::hooks().initialResidual = [&seen, &c](DATA* d, double) {
      seen.push_back(c.parameter ? d->parameters[1] : d->states[0]);
      d->initialResiduals[0] = d->states[0] + d->parameters[1] - 7.0;
    };
    d->init = 1;
    int result = -2;
    capture([&] { result = initialize(c.optimizer); });
    EXPECT_EQ(0, result);
    ASSERT_GT(seen.size(), c.call);
    EXPECT_EQ(c.start, seen[0]);
    EXPECT_NEAR(c.trial, seen[c.call], 1e-9);
    EXPECT_NEAR(7.0, d->states[0] + d->parameters[1], 1e-6);
  }
}

// The homotopy search leaves its result, not its last trial point, in the model and in the
// pre values, at any verbosity.
TEST_F(Initialization, HomotopyStoresThePreValuesOfItsResult) {
  for (const int verbosity : {0, LOG_INIT}) {
    SCOPED_TRACE(verbosity);
    fake::reset();
    DATA* d = twoUnknowns();
    d->init = 1;
    sim_verbose = verbosity;
    int result = -2;
    capture([&] { result = initialize("nelder_mead_ex"); });
    EXPECT_EQ(0, result);
    const double x = d->states[0];
    EXPECT_NEAR(2.0, x, 1e-6);
    EXPECT_EQ(x, d->states_saved[0]);
    EXPECT_EQ(-x, d->statesDerivatives_saved[0]);
    EXPECT_EQ(2.0 * x, d->algebraics_saved[0]);
  }
}

// Runs repeat with the same record (as the interactive service does); an event iteration that
// does not settle at the search's result ends the run like any other initialization failure.
TEST_F(Initialization, RunsRepeatAndAFailureInsideTheSearchEndsTheRun) {
  oneUnknown();
  bool settles = true;
  fake::hooks().dae = [&settles](DATA* d, int* need) { *need = !settles && d->states[0] > 2.5; };
  for (const bool last : {false, false, true}) {
    settles = !last;
    fake::Recorder rows;
    rows.install();
    int result = -2;
    const Output o = capture([&] { result = fake::solve(fake::Run()); });
    if (!last) {
      EXPECT_EQ(0, result);
      ASSERT_FALSE(rows.rows.empty());
      EXPECT_NEAR(3.0, rows.rows[0].states[0], 1e-6);
    } else {
      EXPECT_EQ(-1, result);
      EXPECT_TRUE(rows.rows.empty());
      EXPECT_TRUE(Contains(o.out, "ERROR: Too many Iteration. System is not consistent!\n\n"
                                  "Simulation terminated while the initialization."));
    }
  }
}

// More unknowns than MINIM's published storage held (20) are passed to it whole; where it
// stalls, NEWUOA takes over. Each state i must become i.
TEST_F(Initialization, SimplexWithManyUnknowns) {
  constexpr int kUnknowns = 25;
  for (int i = 0; i < kUnknowns; ++i) fake::shape().states.push_back("x" + std::to_string(i));
  fake::shape().initFixed.assign(2 * kUnknowns, 1);
  std::fill_n(fake::shape().initFixed.begin(), kUnknowns, 0);
  fake::shape().nInitialResiduals = kUnknowns;
  fake::hooks().initialResidual = [](DATA* d, double) {
    for (int i = 0; i < kUnknowns; ++i) d->initialResiduals[i] = d->states[i] - i;
  };
  DATA* d = fake::create();
  ASSERT_EQ(0, initializeEventData());
  sim_verbose = LOG_INIT;
  int result = -2;
  const Output o = capture([&] { result = initialization("old", "simplex"); });
  EXPECT_EQ(0, result);
  EXPECT_TRUE(Contains(o.out, "info    | initialize | number of non-fixed variables: 25\n"));
  EXPECT_TRUE(Contains(o.out, " Progress Report every 100 function evaluations\n"));
  for (int i = 0; i < kUnknowns; ++i) EXPECT_NEAR(i, d->states[i], 1e-3) << i;
}

}  // namespace
