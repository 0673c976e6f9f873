// Initialization: the road of a model whose start values are all fixed, the choice of the
// unknowns, and the failures when unknowns remain.
#include "fake_model.h"
#include "simulation_events.h"
#include "simulation_init.h"
#include "solver_main.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

class Initialization : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  void TearDown() override { fake::reset(); }

  // x' = -x with an algebraic, an integer, a Boolean and two parameters p and q, so that the
  // parameters sit behind every kind of algebraic variable in the byte tables.
  static DATA* model(std::vector<char> initFixed = {}, std::vector<char> varAttr = {}) {
    fake::spec().states = {"x"};
    fake::spec().algebraics = {"y"};
    fake::spec().intAlgebraics = {"i"};
    fake::spec().boolAlgebraics = {"b"};
    fake::spec().parameters = {"p", "q"};
    fake::spec().initFixed = std::move(initFixed);
    fake::spec().varAttr = std::move(varAttr);
    fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = -d->states[0]; };
    DATA* d = fake::create();
    d->states[0] = 2.0;
    EXPECT_EQ(0, initializeEventData());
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
    // start values stand, derivatives and pre values belong to them
    EXPECT_EQ(2.0, d->states[0]);
    EXPECT_EQ(-2.0, d->statesDerivatives[0]);
    EXPECT_EQ(-2.0, d->statesDerivatives_saved[0]);
    EXPECT_EQ(d->timeValue, d->oldTime);
    EXPECT_EQ(2.0, d->states_old[0]);
  }
}

TEST_F(Initialization, QuietBelowTheInitLevel) {
  model();
  CaptureStdout();
  EXPECT_EQ(0, initialization(nullptr, nullptr));
  EXPECT_EQ("", GetCapturedStdout());
}

// A real parameter whose start value is not fixed is an unknown only when it is plain Real.
TEST_F(Initialization, UnknownsAreUnfixedStatesAndPlainRealParameters) {
  struct Case {
    std::vector<char> initFixed, varAttr;
    bool unknowns;
    const char* line;
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 20}, false, ""},
      {{1, 1, 1, 1, 1, 1, 0}, {}, true, "info    | parameter q is unfixed.\n"},
      {{0, 1, 1, 1, 1, 1, 1}, {}, true, "info    | state x is unfixed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fake::reset();
    model(c.initFixed, c.varAttr);
    sim_verbose = LOG_INIT;
    CaptureStdout();
    CaptureStderr();
    const int result = initialization("old", nullptr);
    const std::string err = GetCapturedStderr();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(c.unknowns, result != 0);
    EXPECT_TRUE(Contains(out, c.line));
    if (c.unknowns) {
      EXPECT_TRUE(Contains(err, "error   | simplex_initialization | this program was built without "
                                "this optimizer"));
      EXPECT_TRUE(Contains(out, "info    | Initialization of the current initial set of equations "
                                "and initial guesses fails!\n        | Try with better Initial "
                                "guesses for the states.\n"));
    }
  }
}

TEST_F(Initialization, UnknownNamesAreRefused) {
  model({0, 1, 1, 1, 1, 1, 1});
  CaptureStderr();
  EXPECT_EQ(-1, initialization("new", nullptr));
  EXPECT_EQ("error   | unrecognized option -iim new\n        | current options are: state or old\n",
            GetCapturedStderr());

  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(-1, initialization("old", "simplex2"));
  EXPECT_EQ("error   | unrecognized option -im simplex2\n        | current options are: simplex or newuoa\n",
            GetCapturedStderr());
  EXPECT_TRUE(Contains(GetCapturedStdout(), "Try with better Initial guesses"));
}

// With unknowns and no optimizer the run ends before its first row.
TEST_F(Initialization, RunWithUnknownsEndsInTheInitialization) {
  model({0, 1, 1, 1, 1, 1, 1});
  fake::Recorder rows;
  rows.install();
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(-1, fake::solve(fake::Run().flag("-iom").flag("newuoa")));
  GetCapturedStderr();
  EXPECT_TRUE(Contains(GetCapturedStdout(),
                       "Error in initialization. Storing results and exiting.\n\n"
                       "Simulation terminated while the initialization. Could not find suitable "
                       "initial values.\n"));
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(nullptr, gout);
}

}  // namespace
