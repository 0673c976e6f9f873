// NEWUOA: the standard test problems, its edge cases and messages, the exactness of the initial
// model, and its subroutines against the properties they must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "minimizers.h"
#include "newuoa_internal.h"
#include "text_match.h"

namespace {

using ksv_test::matches;
using Point = std::vector<double>;

// The objective as a plain function for the C interface; every call is recorded.
struct Objective {
  // Static members let the plain function pointer Objective::call reach the current lambda, since
  // the C interface passes no context.
  static inline std::function<double(const Point&)> fn;
  // Every evaluated point with its value, in call order; run_newuoa clears it, State::build does
  // not.
  static inline std::vector<std::pair<Point, double>> calls;
  // Copies *n components from x, writes the value through f and records the pair.
  static void call(fortran_integer* n, double* x, double* f) {
    Point p(x, x + *n);
    *f = fn(p);
    calls.emplace_back(p, *f);
  }
};

struct Result {
  Point x;
  std::string output;
};

// Sets the objective for this run and clears the record, so the tests that inspect
// Objective::calls afterwards see only this run's evaluations. x is taken by value and handed to
// newuoa_ by pointer, so the returned copy holds whatever newuoa_ left in it, together with
// everything printed during the call.
Result run_newuoa(std::function<double(const Point&)> fn, Point x, int npt, double rhobeg,
                  double rhoend, int iprint, int maxfun) {
  Objective::fn = std::move(fn);
  Objective::calls.clear();
  const int n = static_cast<int>(x.size());
  fortran_integer n_ = n, npt_ = npt, iprint_ = iprint, maxfun_ = maxfun;
  // Work space of (NPT+13)(NPT+N) + 3N(N+3)/2 + 1 doubles; N(N+3) is always even, so the division
  // is exact. For N = 2, NPT = 5: 18·7 + 15 + 1 = 142.
  std::vector<double> w(static_cast<std::size_t>((npt + 13) * (npt + n) + 3 * n * (n + 3) / 2 + 1));
  testing::internal::CaptureStdout();
  newuoa_(&n_, &npt_, x.data(), &rhobeg, &rhoend, &iprint_, &maxfun_, w.data(), Objective::call);
  // Flushes the C stdio buffer so that all text printed during the call is in the capture.
  std::fflush(stdout);
  return {x, testing::internal::GetCapturedStdout()};
}

// The returned point must be the best one evaluated (the first of equal values).
void expect_best_evaluated(const Point& x) {
  ASSERT_FALSE(Objective::calls.empty());
  // The comparison is strict, so among equal values the earliest evaluation wins.
  auto best = std::min_element(Objective::calls.begin(), Objective::calls.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_EQ(x, best->first);
}

// Chebyquad: y[i] sums T_i(2x_j − 1) over all components, and f adds the squares of y[i]/n plus
// 1/(i² − 1) for even i. At x = (1/3, 2/3): y[1] = 0, y[2] = −14/9, so f = (−7/9 + 1/3)² = 16/81.
double chebyquad(const Point& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> y(static_cast<std::size_t>(n) + 1, 0.0);
  for (double xj : x) {
    // y1 = T_0 = 1 and y2 = T_1 = 2x − 1; y3 is the constant factor 2u of the recurrence.
    double y1 = 1.0, y2 = 2.0 * xj - 1.0;
    const double y3 = 2.0 * y2;
    y[1] += y2;
    for (int i = 2; i <= n; ++i) {
      // T_i = 2u·T_{i−1} − T_{i−2}; for x = 0.5 (u = 0) this gives T_2 = −1.
      const double t = y3 * y2 - y1;
      y[i] += t;
      y1 = y2;
      y2 = t;
    }
  }
  double f = 0.0;
  for (int i = 1; i <= n; ++i) {
    double t = y[i] / n;
    // For i = 2 this adds 1/3.
    if (i % 2 == 0) t += 1.0 / (i * i - 1.0);
    f += t * t;
  }
  return f;
}

double rosenbrock(const Point& x) {
  // Its minimum is 0 at (1, 1).
  return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
}

TEST(NewuoaStandardProblems, ChebyquadReachesTheKnownMinima) {
  struct Case {
    int n;
    double minimum;
    int max_evaluations;
  };
  for (const Case& c : {Case{2, 0.0, 60}, Case{4, 0.0, 150}, Case{6, 0.0, 300},
                        Case{8, 3.516873725677e-3, 450}}) {
    Point x0(static_cast<std::size_t>(c.n));
    // x0_i = i/(N+1), e.g. (1/3, 2/3) for N = 2; the start step 0.2·x0[0] is 0.2/(N+1).
    for (int i = 0; i < c.n; ++i) x0[i] = (i + 1.0) / (c.n + 1);
    const Result r = run_newuoa(chebyquad, x0, 2 * c.n + 1, 0.2 * x0[0], 1e-6, 0, 5000);
    EXPECT_NEAR(chebyquad(r.x), c.minimum, 1e-9) << "N = " << c.n;
    // More evaluations than the 2N+1 of the initial set show that the run went past its initial
    // phase.
    EXPECT_GT(static_cast<int>(Objective::calls.size()), 2 * c.n + 1) << "N = " << c.n;
    EXPECT_LE(static_cast<int>(Objective::calls.size()), c.max_evaluations) << "N = " << c.n;
    expect_best_evaluated(r.x);
    // IPRINT 0 prints nothing at all.
    EXPECT_EQ(r.output, "");
  }
}

TEST(NewuoaStandardProblems, RosenbrockAndTheInitializationSettings) {
  // NPT = 5 is 2N+1 for N = 2.
  Result r = run_newuoa(rosenbrock, {-1.2, 1.0}, 5, 0.5, 1e-8, 0, 5000);
  EXPECT_NEAR(r.x[0], 1.0, 1e-6);
  EXPECT_NEAR(r.x[1], 1.0, 1e-6);
  EXPECT_LE(Objective::calls.size(), 300u);
  expect_best_evaluated(r.x);

  // One unknown with NPT = 2N+1, RHOBEG 10, RHOEND 1e-6, as initialization calls it.
  r = run_newuoa([](const Point& x) { return (x[0] - 3.0) * (x[0] - 3.0); }, {0.0}, 3, 10.0, 1e-6,
                 0, 50000);
  EXPECT_NEAR(r.x[0], 3.0, 1e-5);
  EXPECT_LE(Objective::calls.size(), 100u);
  expect_best_evaluated(r.x);
}

// For N = 2, NPT 3 lies below N+2 and 7 above (N+1)(N+2)/2; for N = 0 the interval [2, 1] is
// empty, so NPT 1 is refused as well.
TEST(NewuoaEdgeCases, NptOutsideItsRangeIsRefusedWithoutEvaluation) {
  struct Case {
    Point x;
    int npt;
  };
  for (const Case& c : {Case{{0.5, 0.5}, 3}, Case{{0.5, 0.5}, 7}, Case{{}, 1}}) {
    const Result r = run_newuoa(rosenbrock, c.x, c.npt, 0.1, 1e-6, 0, 100);
    // The message appears even at IPRINT 0.
    EXPECT_EQ(r.output, "\n    Return from NEWUOA because NPT is not in the required interval\n")
        << "NPT = " << c.npt;
    EXPECT_TRUE(Objective::calls.empty());
    // X comes back unchanged.
    EXPECT_EQ(r.x, c.x);
  }
}

TEST(NewuoaEdgeCases, SpentBudgetReturnsTheBestPointEvaluated) {
  const auto bowl = [](const Point& x) { return std::pow(x[0] - 0.3, 2) + std::pow(x[1] + 0.2, 2); };
  const std::string budget =
      "\n    Return from NEWUOA because CALFUN has been called MAXFUN times.\n"
      "\n    At the return from NEWUOA     Number of function values =";
  // MAXFUN below 1 acts as 1; below NPT the run ends inside the initial phase.
  for (int maxfun : {-5, 0, 3, 12}) {
    // IPRINT 1 makes the return message appear.
    const Result r = run_newuoa(bowl, {0.0, 0.0}, 5, 0.5, 1e-8, 1, maxfun);
    // −5 and 0 both give a single call; 3 stops inside the five initial evaluations, 12 stops
    // after them.
    EXPECT_EQ(static_cast<int>(Objective::calls.size()), std::max(maxfun, 1));
    expect_best_evaluated(r.x);
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(r.output.rfind(budget, 0), 0u) << r.output;
  }
}

TEST(NewuoaEdgeCases, NaNValuesNeverMakeAPointBest) {
  const Point start = {0.25, -0.5};
  const auto nan_away = [&](const Point& x) {
    // Only the start has a finite value; every other point yields NaN.
    return x == start ? 1.0 : std::numeric_limits<double>::quiet_NaN();
  };
  const Result r = run_newuoa(nan_away, start, 5, 0.5, 1e-6, 0, 60);
  EXPECT_EQ(r.x, start);
  // No NaN ever ends the run early: the whole budget of 60 is spent, and the start is still
  // returned.
  EXPECT_EQ(Objective::calls.size(), 60u);
}

TEST(NewuoaPrinting, LinesFollowTheirFormatsAtEachPrintLevel) {
  const auto bowl = [](const Point& x) { return std::pow(x[0] - 1.0, 2) + std::pow(x[1] - 2.0, 2); };
  const char* function_line = "    Function number[ 0-9]{6}    F =.{18}    The corresponding X is:";
  // A point line holds one to five components; here N = 2, so there are two.
  const char* point_line = "  (  [ -][0-9][.][0-9]{6}E[-+][0-9]{2}){1,5}";
  const char* rho_line = "    New RHO = [0-9][.][0-9]{4}E[-+][0-9]{2}     Number of function values =[ 0-9]{6}";
  const char* least_line =
      "    Least value of F = [ -][0-9][.][0-9]{15}E[-+][0-9]{2}         The corresponding X is:";
  const char* return_line = "    At the return from NEWUOA     Number of function values =[ 0-9]{6}";

  for (int iprint : {1, 2, 3, 4}) {
    const Result r = run_newuoa(bowl, {0.0, 0.0}, 5, 0.5, 1e-3, iprint, 500);
    const std::vector<std::string> lines = ksv_test::lines(r.output);
    int function_lines = 0, rho_lines = 0, return_lines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (matches(l, function_line)) {
        ++function_lines;
        EXPECT_EQ(lines[i - 1], "");
      } else if (matches(l, rho_line)) {
        ++rho_lines;
        ASSERT_GE(i, 1u);
        EXPECT_EQ(lines[i - 1], "");
        EXPECT_EQ(i >= 2 && lines[i - 2].empty(), iprint >= 3) << "the extra empty line is IPRINT 3's";
      } else if (matches(l, return_line)) {
        ++return_lines;
      } else {
        EXPECT_TRUE(l.empty() || matches(l, point_line) || matches(l, least_line))
            << "IPRINT " << iprint << ": " << l;
      }
    }
    // Only IPRINT 3 prints a line for each evaluation; IPRINT 4 prints none of them.
    EXPECT_EQ(function_lines, iprint == 3 ? static_cast<int>(Objective::calls.size()) : 0);
    // rho falls 0.5 -> 0.05 -> sqrt(50)·1e-3 -> 1e-3.
    EXPECT_EQ(rho_lines, iprint >= 2 ? 3 : 0);
    EXPECT_EQ(return_lines, 1);
  }

  const Result r = run_newuoa(bowl, {0.0, 0.0}, 5, 0.5, 1e-3, 3, 500);
  // F at the start (0, 0) is (0−1)² + (0−2)² = 5.
  EXPECT_EQ(r.output.substr(0, 113),
            "\n    Function number     1    F =  5.0000000000E+00    The corresponding X is:\n"
            "     0.000000E+00   0.000000E+00\n\n");
  // The first reduction is from RHOBEG 0.5 to 0.05.
  EXPECT_NE(r.output.find("\n    New RHO = 5.0000E-02     Number of function values ="),
            std::string::npos);
}

TEST(NewuoaPrinting, PointsTakeFiveComponentsToALine) {
  const auto bowl = [](const Point& x) {
    double s = 0.0;
    for (double v : x) s += (v - 1.0) * (v - 1.0);
    return s;
  };
  // N = 7 with NPT 15 = 2N+1 and MAXFUN 1, so only the start is evaluated, with F = 7·(0−1)² = 7.
  // Its seven components print as a line of five and a line of two.
  const Result r = run_newuoa(bowl, Point(7, 0.0), 15, 0.5, 1e-1, 1, 1);
  EXPECT_EQ(r.output,
            "\n    Return from NEWUOA because CALFUN has been called MAXFUN times.\n"
            "\n    At the return from NEWUOA     Number of function values =     1\n"
            "    Least value of F =  7.000000000000000E+00         The corresponding X is:\n"
            "     0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00\n"
            "     0.000000E+00   0.000000E+00\n");
}

// The pieces of the work array that newuoa_ hands to newuob_, as separate arrays.
struct State {
  // ndim = NPT+N is the number of rows of BMAT, and nptm = NPT−N−1 the number of columns of ZMAT.
  int n, npt, ndim, nptm;
  Point x, xbase, xopt, xnew, xpt, fval, gq, hq, pq, bmat, zmat, d, vlag, w;
  // With IDZ 1 no column of ZMAT gets the sign −1 in omega.
  fortran_integer idz = 1;

  State(int n_, int npt_)
      : n(n_), npt(npt_), ndim(npt_ + n_), nptm(npt_ - n_ - 1), x(n_), xbase(n_), xopt(n_),
        xnew(n_), xpt(npt_ * n_), fval(npt_), gq(n_), hq(n_ * (n_ + 1) / 2), pq(npt_),
        bmat((npt_ + n_) * n_), zmat(npt_ * (npt_ - n_ - 1)), d(n_), vlag(npt_ + n_),
        w(11 * (npt_ + n_)) {}

  // One-based, column-major accessors: XPT is NPT×N, BMAT is NDIM×N and ZMAT is NPT×NPTM.
  double& XPT(int k, int j) { return xpt[(k - 1) + (j - 1) * npt]; }
  double& BMAT(int i, int j) { return bmat[(i - 1) + (j - 1) * ndim]; }
  double& ZMAT(int k, int m) { return zmat[(k - 1) + (m - 1) * npt]; }
  // HQ holds the upper triangle packed by columns: (1,1) at index 0, (1,2) at 1, (2,2) at 2.
  // Elements below the diagonal are mirrored.
  double HQ(int i, int j) { return i <= j ? hq[i - 1 + j * (j - 1) / 2] : HQ(j, i); }
  // Element (k, l) of Z·S·Zᵀ, where S is −1 on the first IDZ−1 columns and +1 on the rest; this is
  // the leading NPT×NPT block of H.
  double omega(int k, int l) {
    double s = 0.0;
    for (int m = 1; m <= nptm; ++m) s += (m < idz ? -1.0 : 1.0) * ZMAT(k, m) * ZMAT(l, m);
    return s;
  }

  // The initial interpolation set and model: newuob_ with a budget of exactly NPT values.
  void build(std::function<double(const Point&)> fn, Point start, double rhobeg) {
    Objective::fn = std::move(fn);
    x = start;
    // MAXFUN = NPT ends the run once the initial points are evaluated, leaving the initial model
    // in the arrays. RHOEND equal to RHOBEG stops any reduction of RHO.
    fortran_integer n_ = n, npt_ = npt, iprint = 0, maxfun = npt, ndim_ = ndim;
    double rhoend = rhobeg;
    newuob_(&n_, &npt_, x.data(), &rhobeg, &rhoend, &iprint, &maxfun, xbase.data(), xopt.data(),
            xnew.data(), xpt.data(), fval.data(), gq.data(), hq.data(), pq.data(), bmat.data(),
            zmat.data(), &ndim_, d.data(), vlag.data(), w.data(), Objective::call);
  }

  // Change of the Lagrange function of point k from y to z (displacements from XBASE).
  double lagrange_change(int k, const Point& y, const Point& z) {
    double change = 0.0;
    // The linear part is row k of BMAT dotted with z − y.
    for (int j = 1; j <= n; ++j) change += BMAT(k, j) * (z[j - 1] - y[j - 1]);
    for (int i = 1; i <= npt; ++i) {
      double xy = 0.0, xz = 0.0;
      for (int j = 1; j <= n; ++j) {
        xy += XPT(i, j) * y[j - 1];
        xz += XPT(i, j) * z[j - 1];
      }
      // The quadratic part is ½ Σ_i ω_ki ((x_i·z)² − (x_i·y)²).
      change += 0.5 * omega(k, i) * (xz * xz - xy * xy);
    }
    return change;
  }

  Point row(int k) {
    Point r(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) r[j - 1] = XPT(k, j);
    return r;
  }

  // Every Lagrange function is 1 at its own point and 0 at the others.
  void expect_lagrange_conditions() {
    for (int k = 1; k <= npt; ++k) {
      for (int j = 2; j <= npt; ++j) {
        // Changes are measured from point 1, so the value expected is δ_kj − δ_k1: for k = 1, j =
        // 3 it is −1; for k = j = 3 it is 1; for k = 2, j = 3 it is 0. j starts at 2 because j = 1
        // gives zero change trivially.
        const double expected = (k == j ? 1.0 : 0.0) - (k == 1 ? 1.0 : 0.0);
        EXPECT_NEAR(lagrange_change(k, row(1), row(j)), expected, 1e-9) << "k " << k << " j " << j;
      }
    }
  }

  // VLAG = H·w and beta for the step d from XOPT, by the updating formula's definitions.
  void vlag_and_beta(const Point& step, int kopt, Point& w_out, Point& vlag_out, double& beta) {
    w_out.assign(static_cast<std::size_t>(ndim), 0.0);
    double xoptsq = 0.0, dx = 0.0, dsq = 0.0;
    for (int j = 1; j <= n; ++j) {
      xoptsq += xopt[j - 1] * xopt[j - 1];
      dx += step[j - 1] * xopt[j - 1];
      dsq += step[j - 1] * step[j - 1];
    }
    for (int k = 1; k <= npt; ++k) {
      double a = 0.0, b = 0.0;
      for (int j = 1; j <= n; ++j) {
        a += XPT(k, j) * step[j - 1];
        b += XPT(k, j) * xopt[j - 1];
      }
      // w_k = (x_k·d)(½ x_k·d + x_k·xopt); the last N entries of w are d itself.
      w_out[k - 1] = a * (0.5 * a + b);
    }
    for (int j = 1; j <= n; ++j) w_out[npt + j - 1] = step[j - 1];
    vlag_out.assign(static_cast<std::size_t>(ndim), 0.0);
    double hw_dot_w = 0.0;
    for (int r = 1; r <= ndim; ++r) {
      for (int c = 1; c <= ndim; ++c) {
        double h;  // element (r, c) of H without the row and column of the constant
        // The leading block comes from ZMAT, the right columns from BMAT, and the lower-left block
        // is BMAT transposed, which keeps H symmetric.
        if (r <= npt && c <= npt) {
          h = omega(r, c);
        } else if (c > npt) {
          h = BMAT(r, c - npt);
        } else {
          h = BMAT(c, r - npt);
        }
        vlag_out[r - 1] += h * w_out[c - 1];
      }
      hw_dot_w += vlag_out[r - 1] * w_out[r - 1];
    }
    // β = (d·xopt)² + |d|²(|xopt|² + 2 d·xopt + ½|d|²) − wᵀHw.
    beta = dx * dx + dsq * (xoptsq + 2.0 * dx + 0.5 * dsq) - hw_dot_w;
    // The 1 is added only after wᵀHw is summed, so it does not enter β.
    vlag_out[kopt - 1] += 1.0;
  }

  int kopt() {
    // One-based index of the least FVAL; the first one wins on ties.
    return static_cast<int>(std::min_element(fval.begin(), fval.end()) - fval.begin()) + 1;
  }
};

// A quadratic with cross terms whose values are lower on the minus side of every axis.
double tilted_quadratic(const Point& x) {
  const double a[3][3] = {{4.0, 1.0, -0.5}, {1.0, 3.0, 0.25}, {-0.5, 0.25, 2.0}};
  double f = 0.0;
  for (int i = 0; i < 3; ++i) {
    f += 5.0 * (i + 1) * x[i];
    for (int j = 0; j < 3; ++j) f += 0.5 * a[i][j] * x[i] * x[j];
  }
  return f;
}

TEST(NewuoaInitialModel, FullInterpolationReproducesAQuadratic) {
  // NPT = (N+1)(N+2)/2 > 2N+1: each pair of axes is sampled on the side where F was lower
  // along both; the quadratic and its mirror image are lower on opposite sides.
  constexpr double rhobeg = 0.5;
  const double a[3][3] = {{4.0, 1.0, -0.5}, {1.0, 3.0, 0.25}, {-0.5, 0.25, 2.0}};
  for (const double lower : {-1.0, 1.0}) {
    SCOPED_TRACE(lower < 0 ? "lower on the minus sides" : "lower on the plus sides");
    // lower = −1 gives the quadratic itself; lower = 1 evaluates it at −x, which flips the
    // gradient and keeps the Hessian A.
    const auto f = [lower](const Point& x) {
      return tilted_quadratic({-lower * x[0], -lower * x[1], -lower * x[2]});
    };
    // N = 3 with NPT 10 = (N+1)(N+2)/2, so the initial model is fully quadratic.
    State s(3, 10);
    s.build(f, {0.0, 0.0, 0.0}, rhobeg);
    // Points 8 to 10, beyond 2N+1 = 7, cover the three pairs of axes.
    for (int k = 2 * s.n + 2; k <= s.npt; ++k) {
      int used = 0;
      for (int j = 1; j <= s.n; ++j) {
        if (s.XPT(k, j) == 0.0) continue;
        ++used;
        // Each nonzero coordinate must be on the lower side, lower·rhobeg = ±0.5.
        EXPECT_EQ(s.XPT(k, j), lower * rhobeg) << "point " << k << ", axis " << j;
      }
      EXPECT_EQ(used, 2) << "point " << k;
    }
    for (int i = 1; i <= 3; ++i) {
      double gradient = -lower * 5.0 * i;
      for (int j = 1; j <= 3; ++j) {
        double g = s.HQ(i, j);
        // The model Hessian is the explicit HQ plus the implicit Σ_k pq_k x_k x_kᵀ.
        for (int k = 1; k <= s.npt; ++k) g += s.pq[k - 1] * s.XPT(k, i) * s.XPT(k, j);
        EXPECT_NEAR(g, a[i - 1][j - 1], 1e-9) << i << "," << j;
        gradient += a[i - 1][j - 1] * s.xbase[j - 1];
      }
      // GQ is compared with the gradient of F at XBASE, g + A·XBASE.
      EXPECT_NEAR(s.gq[i - 1], gradient, 1e-9);
    }
    s.expect_lagrange_conditions();
  }
}

TEST(NewuoaSubroutines, TrsappStepsForTypicalModels) {
  struct Case {
    const char* name;
    double hq[3];  // packed (1,1), (1,2), (2,2)
    double gq[2];
    double delta;
    double step[2];
    bool boundary;
  };
  // Newton inside: −H⁻¹g = (−0.2/2, −0.4/4) = (−0.1, −0.1), of length about 0.14 < 1. Newton
  // outside: −(4/2, 0) has length 2 > Δ, so the step stops at (−1, 0). Negative curvature runs
  // against the gradient to the boundary.
  const Case cases[] = {
      {"zero gradient", {1.0, 0.0, 1.0}, {0.0, 0.0}, 1.0, {0.0, 0.0}, false},
      {"negative curvature", {-1.0, 0.0, -1.0}, {1.0, 0.0}, 1.0, {-1.0, 0.0}, true},
      {"Newton step inside", {2.0, 0.0, 4.0}, {0.2, 0.4}, 1.0, {-0.1, -0.1}, false},
      {"Newton step outside", {2.0, 0.0, 2.0}, {4.0, 0.0}, 1.0, {-1.0, 0.0}, true},
  };
  for (const Case& c : cases) {
    fortran_integer n = 2, npt = 5;
    // With XPT and PQ all zero the model Hessian is HQ alone.
    Point xopt(2, 0.0), xpt(10, 0.0), pq(5, 0.0), step(2), d(2), g(2), hd(2), hs(2);
    Point hq(c.hq, c.hq + 3), gq(c.gq, c.gq + 2);
    // CRVMIN starts at −1 so that a value written by trsapp_ can be seen.
    double delta = c.delta, crvmin = -1.0;
    trsapp_(&n, &npt, xopt.data(), xpt.data(), gq.data(), hq.data(), pq.data(), &delta,
            step.data(), d.data(), g.data(), hd.data(), hs.data(), &crvmin);
    EXPECT_NEAR(step[0], c.step[0], 1e-12) << c.name;
    EXPECT_NEAR(step[1], c.step[1], 1e-12) << c.name;
    // On the boundary, and for a zero gradient, CRVMIN is expected to be 0.
    if (c.boundary || c.gq[0] == 0.0) {
      EXPECT_EQ(crvmin, 0.0) << c.name;
    } else {
      EXPECT_GE(crvmin, 2.0 - 1e-12) << c.name;  // between the least and greatest curvature
      EXPECT_LE(crvmin, 4.0 + 1e-12) << c.name;
    }
  }
}

double bumpy(const Point& x) {
  double f = 0.0;
  // Cosines make F non-quadratic, and the term 0.2·x[0]·x.back() couples the first and last
  // components; for one component it is 0.2·x[0]².
  for (std::size_t i = 0; i < x.size(); ++i) f += std::cos(1.0 + i + 2.0 * x[i]) + 0.3 * x[i] * x[i] * (i + 1.0);
  return f + 0.2 * x[0] * x.back();
}

TEST(NewuoaSubroutines, UpdateKeepsTheLagrangeConditions) {
  // Each KNEW replaces a different point, starting from a fresh State each time.
  for (int knew = 1; knew <= 7; ++knew) {
    State s(3, 7);
    s.build(bumpy, {0.1, -0.2, 0.3}, 0.4);
    s.expect_lagrange_conditions();
    const int kopt = s.kopt();
    const Point step = {0.05 * knew, -0.1, 0.07};
    Point w, vlag;
    double beta;
    // Builds VLAG and BETA from their definitions for the step from XOPT, as update_ takes them.
    s.vlag_and_beta(step, kopt, w, vlag, beta);
    fortran_integer n = s.n, npt = s.npt, ndim = s.ndim, knew_ = knew;
    // update_ changes BMAT, ZMAT and IDZ in place.
    update_(&n, &npt, s.bmat.data(), s.zmat.data(), &s.idz, &ndim, vlag.data(), &beta, &knew_,
            s.w.data());
    // XPT is moved only after the update, so the following check runs on the new interpolation
    // set.
    for (int j = 1; j <= s.n; ++j) s.XPT(knew, j) = s.xopt[j - 1] + step[j - 1];
    SCOPED_TRACE("knew " + std::to_string(knew));
    s.expect_lagrange_conditions();
    for (int i = 1; i <= s.n; ++i) {
      // The last N rows of BMAT must stay a symmetric N×N block.
      for (int j = 1; j < i; ++j) EXPECT_EQ(s.BMAT(s.npt + i, j), s.BMAT(s.npt + j, i));
    }
  }
}

TEST(NewuoaSubroutines, ModelStepsKeepTheirLengthAndTheirUpdateParameters) {
  for (int n : {1, 3}) {
    const int npt = 2 * n + 1;
    State s(n, npt);
    Point start(static_cast<std::size_t>(n), 0.1);
    s.build(bumpy, start, 0.4);
    // KNEW = NPT picks the last interpolation point for replacement.
    fortran_integer n_ = n, npt_ = npt, ndim = s.ndim, knew = npt, kopt = s.kopt();
    double dstep = 0.25, alpha = 0.0;
    Point hcol(npt), gc(n), gd(n), sdir(n), wscratch(n);
    biglag_(&n_, &npt_, s.xopt.data(), s.xpt.data(), s.bmat.data(), s.zmat.data(), &s.idz, &ndim,
            &knew, &dstep, s.d.data(), &alpha, hcol.data(), gc.data(), gd.data(), sdir.data(),
            wscratch.data());
    SCOPED_TRACE("N = " + std::to_string(n));
    auto length = [&] {
      double dd = 0.0;
      for (double v : s.d) dd += v * v;
      return std::sqrt(dd);
    };
    // The step from biglag_ has exactly the length DSTEP.
    EXPECT_NEAR(length(), dstep, 1e-12);
    // ALPHA is the KNEW-th diagonal entry of the leading block of H.
    EXPECT_NEAR(alpha, s.omega(npt, npt), 1e-12);

    const Point from_biglag = s.d;
    Point w(s.ndim), vlag(s.ndim), xnew(n), wvec(5 * s.ndim), prod(5 * s.ndim);
    double beta = 0.0;
    bigden_(&n_, &npt_, s.xopt.data(), s.xpt.data(), s.bmat.data(), s.zmat.data(), &s.idz, &ndim,
            &kopt, &knew, s.d.data(), w.data(), vlag.data(), &beta, xnew.data(), wvec.data(),
            prod.data());
    EXPECT_NEAR(length(), dstep, 1e-12);
    if (n == 1) {
      EXPECT_EQ(s.d, from_biglag) << "no second direction: D stays";
    }
    Point w_ref, vlag_ref;
    double beta_ref;
    s.vlag_and_beta(s.d, kopt, w_ref, vlag_ref, beta_ref);
    // The tolerance on BETA scales with its magnitude.
    EXPECT_NEAR(beta, beta_ref, 1e-10 * (1.0 + std::fabs(beta_ref)));
    for (int k = 0; k < s.ndim; ++k) {
      EXPECT_NEAR(w[k], w_ref[k], 1e-12) << k;
      EXPECT_NEAR(vlag[k], vlag_ref[k], 1e-9 * (1.0 + std::fabs(vlag_ref[k]))) << k;
    }
  }
}

}  // namespace
