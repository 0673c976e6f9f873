// The homotopy Nelder-Mead search on plain objectives (the lambda walk, the simplex step, the
// scale, the limits and the progress lines), and its driver on a model that never settles.
#include "fake_fixture.h"
#include "simulation_events.h"
#include "simulation_init.h"
#include "text_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using ksv_test::occurrences;

// Every point and lambda the objectives below are asked for.
struct Evaluation {
  std::vector<double> point;
  double lambda;
};
std::vector<Evaluation> evaluations;

void record(long n, const double* p, double lambda) { evaluations.push_back({{p, p + n}, lambda}); }

double constant(long n, const double* p, const double*, double lambda) {
  record(n, p, lambda);
  return 0.0;
}

// (x - 3)^2 in one unknown, (x - 1)^2 + 10 (y + 2)^2 in two, in unscaled coordinates.
double quadratic(long n, const double* p, const double* scale, double lambda) {
  record(n, p, lambda);
  const double x = p[0] * (scale ? scale[0] : 1.0);
  if (n == 1) return (x - 3.0) * (x - 3.0);
  const double y = p[1] * (scale ? scale[1] : 1.0);
  return (x - 1.0) * (x - 1.0) + 10.0 * (y + 2.0) * (y + 2.0);
}

// Around the start simplex (1,0), (0,1), (0,0): values 1, 3, 3 -- two vertices tie for worst.
double ties(long n, const double* p, const double*, double lambda) {
  record(n, p, lambda);
  if (p[0] == 1.0 && p[1] == 0.0) return 1.0;
  if (p[0] == 0.0 && (p[1] == 1.0 || p[1] == 0.0)) return 3.0;
  return 2.0;
}

class HomotopySearch : public fake::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    evaluations.clear();
  }
};

// A simplex whose values agree raises lambda once per iteration without moving: after ten
// additions of 0.1 lambda is just below 1, the eleventh is capped to exactly 1.0.
TEST_F(HomotopySearch, LambdaWalksToExactlyOne) {
  double x[2] = {5.0, 7.0};
  double lambda = -1.0;
  long iterations = 0;
  sim_verbose = LOG_INIT;
  CaptureStdout();
  NelderMeadOptimization(2, x, nullptr, 0.1, 1e-16, 1000, 0, &lambda, &iterations, constant);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(1.0, lambda);
  EXPECT_EQ(11, iterations);
  EXPECT_EQ(11u, occurrences(out, "info    | NelderMeadOptimization | increasing lambda to "));
  EXPECT_NE(std::string::npos,
            out.find("info    | NelderMeadOptimization | increasing lambda to 0.1 in step 1 at f=0\n"));
  EXPECT_NE(std::string::npos,
            out.find("info    | NelderMeadOptimization | increasing lambda to 1 in step 11 at f=0\n"));
  // nothing moved
  for (const Evaluation& e : evaluations)
    EXPECT_TRUE(e.point == std::vector<double>({6.0, 7.0}) || e.point == std::vector<double>({5.0, 8.0}) ||
                e.point == std::vector<double>({5.0, 7.0}));

  // below LOG_INIT the walk is silent and needs no extra evaluations
  evaluations.clear();
  sim_verbose = 0;
  CaptureStdout();
  NelderMeadOptimization(2, x, nullptr, 0.1, 1e-16, 1000, 0, nullptr, nullptr, constant);
  EXPECT_EQ("", GetCapturedStdout());
  ASSERT_EQ(33u, evaluations.size());
  // the vertices of the last iteration were evaluated just below 1
  EXPECT_EQ(0.9999999999999999, evaluations.back().lambda);
  EXPECT_LT(evaluations.back().lambda, 1.0);
}

// The search works in scaled coordinates: the objective multiplies back.
TEST_F(HomotopySearch, FindsTheMinimumInScaledCoordinates) {
  struct Case {
    long n;
    std::vector<double> scale;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {1, {}, {3.0}},
      {2, {}, {1.0, -2.0}},
      {2, {10.0, 0.5}, {0.1, -4.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale.size());
    std::vector<double> x(c.n, 0.0);
    double lambda = 0.0;
    long iterations = 0;
    NelderMeadOptimization(c.n, x.data(), c.scale.empty() ? nullptr : c.scale.data(), 0.1, 1e-16,
                           10000 * c.n, 0, &lambda, &iterations, quadratic);
    EXPECT_EQ(1.0, lambda);
    EXPECT_LT(iterations, 10000 * c.n);
    for (long i = 0; i < c.n; ++i) EXPECT_NEAR(c.expected[i], x[i], 1e-7);
    EXPECT_LE(quadratic(c.n, x.data(), c.scale.empty() ? nullptr : c.scale.data(), 1.0), 1e-16);
  }
}

// One unknown: the simplex is x + 1 and x, and the centroid is the vertex that is not worst.
// From 0 on (x - 3)^2: values 4 and 9, reflection of 0 through 1 gives 2, expansion 3.
TEST_F(HomotopySearch, FirstStepInOneUnknown) {
  double x = 0.0;
  NelderMeadOptimization(1, &x, nullptr, 0.1, 1e-16, 1, 0, nullptr, nullptr, quadratic);
  ASSERT_EQ(4u, evaluations.size());
  const double expected[] = {1.0, 0.0, 2.0, 3.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], evaluations[i].point[0]) << i;
}

// Of two vertices with the worst value the first stays worst and the other becomes second:
// the reflection is of (0,1) through the middle of (1,0) and (0,0).
TEST_F(HomotopySearch, TiedWorstVertices) {
  double x[2] = {0.0, 0.0};
  NelderMeadOptimization(2, x, nullptr, 0.1, 1e-16, 1, 0, nullptr, nullptr, ties);
  ASSERT_GE(evaluations.size(), 4u);
  EXPECT_EQ(std::vector<double>({1.0, -1.0}), evaluations[3].point);
}

// The iteration limit ends the search before lambda moved; the progress line comes every
// reportInterval iterations with the value at vertex 0.
TEST_F(HomotopySearch, IterationLimitAndProgressLines) {
  for (const long interval : {0L, 2L}) {
    SCOPED_TRACE(interval);
    double x = 0.0;
    double lambda = -1.0;
    long iterations = 0;
    CaptureStdout();
    NelderMeadOptimization(1, &x, nullptr, 0.1, 1e-16, 5, interval, &lambda, &iterations, quadratic);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(0.0, lambda);
    EXPECT_EQ(5, iterations);
    if (interval == 0) {
      EXPECT_EQ("", out);
    } else {
      EXPECT_EQ(2u, occurrences(out, "info    | NelderMeadOptimization | lambda=0 / step="));
      EXPECT_NE(std::string::npos, out.find("info    | NelderMeadOptimization | lambda=0 / step=2 / f="));
      EXPECT_NE(std::string::npos, out.find("info    | NelderMeadOptimization | lambda=0 / step=4 / f="));
    }
  }
}

// Residuals that never settle keep lambda at 0 through all 100 attempts: the driver fails
// with -1 and its error line, and each attempt restarted from the previous result.
TEST(HomotopyDriver, LambdaThatNeverReachesOneFails) {
  fake::reset();
  fake::shape().states = {"x"};
  fake::shape().initFixed = {0, 1};
  fake::shape().nInitialResiduals = 1;
  fake::hooks().initialResidual = [](DATA* d, double) {
    d->initialResiduals[0] = std::sin(1.7 * fake::calls().initial_residual);
  };
  DATA* d = fake::create();
  ASSERT_EQ(0, initializeEventData());
  d->init = 1;
  sim_verbose = LOG_INIT;
  CaptureStdout();
  const int result = initialize("nelder_mead_ex");
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(-1, result);
  EXPECT_EQ(100u, occurrences(out, "info    | nelderMeadEx_initialization | iteration=10000 / "
                                   "lambda=0 / f="));
  EXPECT_NE(std::string::npos, out.find("info    | nelderMeadEx_initialization | initialization-nr. 99\n"));
  EXPECT_EQ(std::string::npos, out.find("initialization-nr. 100"));
  EXPECT_NE(std::string::npos, out.find("error   | nelderMeadEx_initialization | lambda = 0\n"));
  fake::reset();
}

}  // namespace
