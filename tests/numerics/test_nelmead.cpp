// MINIM: minimization and the quadratic-surface fit on quadratics (also beyond 20 unknowns),
// its faults, the bounded fit on flat objectives, its printed report, and the Cholesky helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "minimizers.h"
#include "text_match.h"

namespace {

using ksv_test::matches;
using Point = std::vector<double>;

// The callback has a Fortran signature with no user-data argument, so the objective and the call
// counter live in static members. run_minim resets both before each run, and tests read calls
// after the run.
struct Objective {
  static inline std::function<double(const Point&)> fn;
  static inline int calls = 0;
  // Counts each evaluation and copies the n coordinates into a Point for the objective.
  static void call(fortran_integer* n, double* x, double* f) {
    ++calls;
    *f = fn(Point(x, x + *n));
  }
};

// The defaults suit the quadratic tests. IPRINT -1 keeps the run silent.
struct Settings {
  int max = 5000;
  int iprint = -1;
  double stopcr = 1e-12;
  int nloop = 0;  // 0: the number of unknowns
  int iquad = 1;
  double simp = 1e-8;
};

// var starts at -1 (see run_minim), so a test can tell whether the fit wrote the variances.
struct Result {
  Point p, step, var;
  double func = 0.0;
  fortran_integer ifault = -1;
  std::string output;
};

// p and step are copied into the result and passed as in/out arrays, so the result holds the final
// point, steps, value, variances and fault code. Stdout is captured around the call, and the flush
// before reading the capture pulls in output still buffered by C stdio.
Result run_minim(std::function<double(const Point&)> fn, Point p, Point step, Settings s = {}) {
  Objective::fn = std::move(fn);
  Objective::calls = 0;
  Result r;
  r.p = p;
  r.step = step;
  r.var.assign(p.size(), -1.0);
  // An nloop above 0 is passed as given, 0 becomes the number of unknowns, and a negative value
  // becomes 0, which the fault tests use.
  fortran_integer nop = static_cast<fortran_integer>(p.size()), max = s.max, iprint = s.iprint,
                  nloop = s.nloop > 0 ? s.nloop : nop, iquad = s.iquad;
  if (s.nloop < 0) nloop = 0;
  testing::internal::CaptureStdout();
  nelmead_(r.p.data(), r.step.data(), &nop, &r.func, &max, &iprint, &s.stopcr, &nloop, &iquad,
           &s.simp, r.var.data(), Objective::call, &r.ifault);
  std::fflush(stdout);
  r.output = testing::internal::GetCapturedStdout();
  return r;
}

// f = (x-1)² + 2(y-2)² + (x-1)(y-2) + 3: Hessian [[2,1],[1,4]], inverse [[4,-1],[-1,2]]/7.
double tilted(const Point& x) {
  // At the start (0,0) f = 1 + 8 + 2 + 3 = 14, at (1,0) f = 11 and at (0,1) f = 7. The printing
  // tests expect these three values.
  const double a = x[0] - 1.0, b = x[1] - 2.0;
  return a * a + 2.0 * b * b + a * b + 3.0;
}

TEST(NelmeadQuadratic, ReachesTheMinimumAndTheFitGivesTheVariances) {
  const Result r = run_minim(tilted, {0.0, 0.0}, {1.0, 1.0});
  EXPECT_EQ(r.ifault, 0);
  EXPECT_NEAR(r.p[0], 1.0, 1e-5);
  EXPECT_NEAR(r.p[1], 2.0, 1e-5);
  EXPECT_NEAR(r.func, 3.0, 1e-10);
  // The variances are the diagonal of the inverse Hessian: 4/7 and 2/7.
  EXPECT_NEAR(r.var[0], 4.0 / 7.0, 1e-6);
  EXPECT_NEAR(r.var[1], 2.0 / 7.0, 1e-6);
  EXPECT_EQ(r.output, "");  // IPRINT -1 prints nothing

  // A coordinate with step 0 stays where it is and has no variance.
  const Result fixed = run_minim([](const Point& x) { return tilted(x) + (x[2] - 5.0) * (x[2] - 5.0); },
                                 {0.0, 0.0, 0.5}, {1.0, 1.0, 0.0});
  EXPECT_EQ(fixed.ifault, 0);
  // The coordinate stays at exactly 0.5, although its own term is smallest at 5.
  EXPECT_EQ(fixed.p[2], 0.5);
  EXPECT_NEAR(fixed.var[0], 4.0 / 7.0, 1e-6);
  EXPECT_NEAR(fixed.var[1], 2.0 / 7.0, 1e-6);
  EXPECT_EQ(fixed.var[2], 0.0);
}

TEST(NelmeadQuadratic, WorksOnMoreThanTwentyUnknowns) {
  const int n = 25;
  // Coordinate i is smallest at 0.1(i+1) with curvature 2(1 + 0.1i), so its variance is 1/(2(1 +
  // 0.1i)).
  const auto bowl = [](const Point& x) {
    double f = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double t = x[i] - 0.1 * (i + 1.0);
      f += (1.0 + 0.1 * i) * t * t;
    }
    return f;
  };
  Settings s;
  // The evaluation limit grows with n, and the stop criterion is tighter than the default.
  s.max = 5000 * n;
  s.stopcr = 1e-14;
  const Result r = run_minim(bowl, Point(n, 0.0), Point(n, 0.5), s);
  EXPECT_EQ(r.ifault, 0);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(r.p[i], 0.1 * (i + 1.0), 1e-4) << i;
    EXPECT_NEAR(r.var[i], 1.0 / (2.0 * (1.0 + 0.1 * i)), 1e-6) << i;
  }
}

TEST(NelmeadFaults, BadArgumentsAreReportedWithoutEvaluation) {
  struct Case {
    Point p;
    int nloop;
    int ifault;
  };
  // An empty point gives fault 3. An nloop of 0 gives fault 4, and when both are bad the code
  // reported is 4.
  for (const Case& c : {Case{{}, 1, 3}, Case{{1.0}, -1, 4}, Case{{}, -1, 4}}) {
    Settings s;
    s.nloop = c.nloop;
    const Result r = run_minim(tilted, c.p, Point(c.p.size(), 1.0), s);
    EXPECT_EQ(r.ifault, c.ifault);
    // Arguments found bad before the search begin mean no evaluation at all.
    EXPECT_EQ(Objective::calls, 0);
  }
}

TEST(NelmeadFaults, AllStepsZeroEvaluatesTheStartOnce) {
  Settings s;
  s.iprint = 10;
  const Result r = run_minim(tilted, {0.0, 0.0}, {0.0, 0.0}, s);
  EXPECT_EQ(r.ifault, 0);
  EXPECT_EQ(Objective::calls, 1);
  // The one evaluation is at the start: tilted(0,0) = 14.
  EXPECT_EQ(r.func, 14.0);
  // With IPRINT 10, only the header is printed and no progress lines follow.
  EXPECT_EQ(r.output,
            " Progress Report every  10 function evaluations\n"
            " EVAL.   FUNC.VALUE.          PARAMETER VALUES\n");
}

TEST(NelmeadFaults, EvaluationLimitEndsAtTheCentroid) {
  Settings s;
  s.max = 20;
  s.iprint = 0;
  s.nloop = 2;
  const Result r = run_minim(tilted, {0.0, 0.0}, {1.0, 1.0}, s);
  // The limit is passed, so IFAULT is 1. The returned value is the objective at the returned
  // point.
  EXPECT_EQ(r.ifault, 1);
  EXPECT_EQ(r.func, tilted(r.p));
  // More than 20 calls are made, because evaluation goes on after the limit is passed.
  EXPECT_GT(Objective::calls, 20);
  EXPECT_EQ(r.output.rfind(" No. of function evaluations >    20\n"
                           " RMS of function values of last simplex =", 0), 0u);
  EXPECT_NE(r.output.find(" Centroid of last simplex =\n"), std::string::npos);
  EXPECT_NE(r.output.find(" Function value at centroid ="), std::string::npos);
  // The variances keep their preset -1, which shows the fit did not run.
  EXPECT_EQ(r.var, Point(2, -1.0)) << "no fit after the limit";
}

TEST(NelmeadFaults, FailedFitRestartsTheSearchWhateverIprintSays) {
  // Concave on each side of its minimum: the fitted curvature comes out negative.
  const auto cusp = [](const Point& x) { return std::sqrt(std::fabs(x[0])) + std::sqrt(std::fabs(x[1])); };
  const Result r = run_minim(cusp, {0.3, -0.2}, {0.1, 0.1});
  EXPECT_NE(r.output.find("\n          Search restarting\n\n"), std::string::npos);
  std::string rest = r.output;
  // Each restart block is removed, so anything else printed at IPRINT -1 would remain and fail the
  // next check.
  for (std::size_t at; (at = rest.find("\n          Search restarting\n\n")) != std::string::npos;) {
    rest.erase(at, 31);
  }
  EXPECT_EQ(rest, "") << "only the restart lines at IPRINT -1";
  EXPECT_LT(r.step[0], 0.1) << "steps are halved for the restart";
  EXPECT_NEAR(r.func, 0.0, 1e-6);
}

TEST(NelmeadFit, FlatObjectivesEndTheVertexMovesAndTheFitGoesOn) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::function<double(const Point&)> flat[] = {
      [](const Point&) { return 1.0; },
      [inf](const Point& x) { return std::fabs(x[0]) + std::fabs(x[1]) < 1e6 ? 1.0 : inf; },
  };
  for (const auto& fn : flat) {
    Settings s;
    // SIMP = 1.0 sets the step of the quadratic fit. The second objective is infinite outside a
    // large diamond.
    s.simp = 1.0;
    const Result r = run_minim(fn, {0.0, 0.0}, {1.0, 1.0}, s);
    EXPECT_EQ(r.ifault, 0);
    // The call bound shows that a constant function still ends the vertex moves instead of
    // looping.
    EXPECT_LT(Objective::calls, 1000);
    EXPECT_TRUE(std::isfinite(r.var[0]) && std::isfinite(r.var[1]));
    EXPECT_EQ(r.func, 1.0);
  }
}

TEST(NelmeadPrinting, ProgressEveryIprintEvaluationsThenTheSummaries) {
  Settings s;
  s.iprint = 100;
  // IQUAD 0 skips the fit, so only the progress lines and the convergence summaries are printed.
  s.iquad = 0;
  const Result r = run_minim(tilted, {0.0, 0.0}, {1.0, 1.0}, s);
  const std::vector<std::string> lines = ksv_test::lines(r.output);
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], " Progress Report every 100 function evaluations");
  EXPECT_EQ(lines[1], " EVAL.   FUNC.VALUE.          PARAMETER VALUES");
  // One line for each vertex of the start simplex, each after an empty line.
  EXPECT_EQ(lines[2], "");
  // The vertices are the start point and the start point plus each step: f = 14, 11 and 7 at
  // evaluations 1, 2 and 3.
  EXPECT_EQ(lines[3], "    1    14.000         .000       .000    ");
  EXPECT_EQ(lines[5], "    2    11.000        1.000       .000    ");
  EXPECT_EQ(lines[7], "    3    7.0000         .000      1.000    ");
  int later_progress = 0;
  for (std::size_t i = 8; i < lines.size(); ++i) {
    // A progress line is a space, an evaluation count right-justified in four columns, then two
    // spaces.
    if (matches(lines[i], " [ 0-9]{3}[0-9]  .*")) {
      EXPECT_EQ(std::stoi(lines[i].substr(1, 4)) % 100, 0) << lines[i];
      ++later_progress;
    }
  }
  // Each later progress line falls at a multiple of 100 evaluations, so their count is calls/100.
  EXPECT_EQ(later_progress, Objective::calls / 100);
  EXPECT_NE(r.output.find("\n EVIDENCE OF CONVERGENCE\n Centroid of last simplex =\n"), std::string::npos);
  EXPECT_NE(r.output.find("\n\n\n Minimum found after"), std::string::npos);
  EXPECT_NE(r.output.find(" Function value at minimum =   3.00000    \n"), std::string::npos);
}

TEST(NelmeadPrinting, LongPointsContinueOnIndentedLines) {
  Settings s;
  s.iprint = 1;
  // MAX 1 stops after the start simplex, which is enough to see the layout of the progress lines.
  s.max = 1;
  s.iquad = 0;
  const Result r = run_minim([](const Point&) { return 0.5; }, Point(7, 0.25), Point(7, 1.0), s);
  const std::vector<std::string> lines = ksv_test::lines(r.output);
  ASSERT_GE(lines.size(), 5u);
  // A progress line holds five parameter values. The other two continue on a line indented by 21
  // spaces.
  EXPECT_EQ(lines[3], "    1    .50000        .2500      .2500      .2500      .2500      .2500    ");
  EXPECT_EQ(lines[4], std::string(21, ' ') + "  .2500      .2500    ");
}

// The form of a number follows its value rounded to the field's digits; the exponent form
// has a zero before the point.
TEST(NelmeadPrinting, NumbersTakeTheFormOfTheirRoundedValue) {
  Settings s;
  s.iprint = 1;
  s.max = 1;
  s.iquad = 0;
  const Result r = run_minim([](const Point&) { return 0.99999999; }, {5.01525e-14, 9999.99999},
                             {1.0, 1.0}, s);
  const std::vector<std::string> lines = ksv_test::lines(r.output);
  ASSERT_GE(lines.size(), 4u);
  // 0.99999999 rounds to 1.0000 and prints in fixed form. 9999.99999 rounds to 10^4 at four digits
  // and takes the exponent form 0.1000E+05.
  EXPECT_EQ(lines[3], "    1    1.0000       0.5015E-13 0.1000E+05");
}

TEST(NelmeadPrinting, FitReportsTheMatricesInOrder) {
  Settings s;
  s.iprint = 0;
  const Result r = run_minim(tilted, {0.0, 0.0}, {1.0, 1.0}, s);
  std::size_t at = 0;
  // The parts are found in order, each search starting where the previous one was found.
  for (const char* part : {" Fitting quadratic surface about supposed minimum\n\n",
                           " Minimum of quadratic surface =   3.00000     at\n",
                           " IF THIS DIFFERS BY MUCH FROM THE MINIMUM ESTIMATED FROM THE MINIMIZATION,\n",
                           " Rank of information matrix =  2\n Inverse of information matrix:-\n"
                           "    .57143    \n   -.14286       .28571    \n\n\n\n",
                           " this matrix must be multiplied by twice the estimated residual variance\n",
                           " INFORMATION MATRIX:-\n\n",
                           "\n\n CORRELATION MATRIX:-\n    1.0000    \n   -.35355       1.0000    \n\n\n\n",
                           " A further"}) {
    const std::size_t found = r.output.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found;
  }
}

TEST(NelmeadCholesky, FactorsAndInvertsPackedMatrices) {
  struct Case {
    Point a;
    int ifault, nullty;
    Point u;
  };
  // The packed lower triangle is stored row by row as (1,1), (2,1), (2,2). For {4,2,1}: 2, then
  // 2/2 = 1, then 1 - 1 = 0, so nullity 1. For {1,2,1}: 1 - 4 < 0 gives fault 2. For {4,2,5}: 2, 1
  // and sqrt(5 - 1) = 2.
  const Case cases[] = {{{4.0, 2.0, 1.0}, 0, 1, {2.0, 1.0, 0.0}},
                        {{1.0, 2.0, 1.0}, 2, 0, {}},
                        {{4.0, 2.0, 5.0}, 0, 0, {2.0, 1.0, 2.0}}};
  for (const Case& c : cases) {
    Point u(3), r(2);
    fortran_integer n = 2, nullty = -1, ifault = -1;
    double rmax = 0.0;
    chola_(Point(c.a).data(), &n, u.data(), &nullty, &ifault, &rmax, r.data());
    EXPECT_EQ(ifault, c.ifault);
    if (c.ifault == 0) {
      EXPECT_EQ(nullty, c.nullty);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(u[i], c.u[i], 1e-15);
    }
  }
  fortran_integer zero = 0, nullty = 0, ifault = -1;
  double rmax = 0.0, a = 1.0, w = 0.0;
  // Both routines report fault 1 for order 0.
  chola_(&a, &zero, &a, &nullty, &ifault, &rmax, &w);
  EXPECT_EQ(ifault, 1);
  syminv_(&a, &zero, &a, &w, &nullty, &ifault, &rmax);
  EXPECT_EQ(ifault, 1);

  // In place: the inverse of a positive definite matrix, the generalised inverse of a singular one.
  auto at = [](const Point& m, int i, int j) { return i >= j ? m[i * (i - 1) / 2 + j - 1] : m[j * (j - 1) / 2 + i - 1]; };
  // The at lambda reads element (i,j) from row-packed storage at i(i-1)/2 + j - 1 for i >= j and
  // mirrors it for i < j. product returns element (i,j) of the full 3×3 product.
  auto product = [&](const Point& x, const Point& y, int i, int j) {
    double s = 0.0;
    for (int k = 1; k <= 3; ++k) s += at(x, i, k) * at(y, k, j);
    return s;
  };
  const Point definite = {4.0, 1.0, 3.0, 0.5, 0.25, 2.0};
  Point inverse = definite, work(3);
  fortran_integer n = 3;
  // The input and output arrays are the same here, so the inverse is formed in place.
  syminv_(inverse.data(), &n, inverse.data(), work.data(), &nullty, &ifault, &rmax);
  EXPECT_EQ(ifault, 0);
  EXPECT_EQ(nullty, 0);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(product(definite, inverse, i, j), i == j ? 1.0 : 0.0, 1e-14);
  }
  // A = [[1,1,0],[1,1,0],[0,0,2]]. A generalised inverse G must satisfy A·G·A = A, which the loop
  // checks element by element.
  const Point singular = {1.0, 1.0, 1.0, 0.0, 0.0, 2.0};  // rows 1 and 2 equal
  Point ginv = singular;
  syminv_(ginv.data(), &n, ginv.data(), work.data(), &nullty, &ifault, &rmax);
  EXPECT_EQ(ifault, 0);
  EXPECT_EQ(nullty, 1);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double aga = 0.0;  // (A·G·A)(i, j)
      for (int k = 1; k <= 3; ++k) aga += product(singular, ginv, i, k) * at(singular, k, j);
      EXPECT_NEAR(aga, at(singular, i, j), 1e-14);
    }
  }
}

}  // namespace
