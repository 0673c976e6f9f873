// The standard problems through both drivers, each against its closed form or a reference
// solution within a bound scaled to the tolerance: exponential decay, the harmonic oscillator
// (dense matrix by differences and from JAC), Robertson's kinetics as a DAE with vector
// tolerances, a stiff heat equation through the band solver, and the statistics of a van der
// Pol oscillator, which pin the step-size and order control and the error test.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "test_dassl_support.h"

namespace {

using dassl_test::Driver;
using dassl_test::Integration;

class Problems : public testing::TestWithParam<Driver> {};

INSTANTIATE_TEST_SUITE_P(BothDrivers, Problems, testing::Values(Driver::dasrt, Driver::dassl),
                         [](const auto& info) { return dassl_test::driver_name(info.param); });

TEST_P(Problems, ExponentialDecayFollowsTheClosedForm) {
  for (double tol : {1e-5, 1e-8, 1e-11}) {
    Integration p = dassl_test::decay_problem(tol);
    double worst = 0.0;
    for (int k = 1; k <= 10; ++k) {
      p.call(GetParam(), dassl_test::decay, k);
      ASSERT_EQ(p.idid, 3) << "tol " << tol << " t " << k;
      ASSERT_EQ(p.t, k);
      worst = std::max(worst, std::fabs(p.y[0] - std::exp(-p.t)));
      EXPECT_NEAR(p.yprime[0], -p.y[0], 100 * tol);
    }
    EXPECT_LT(worst, 20 * tol) << "tol " << tol;
  }
}

TEST_P(Problems, HarmonicOscillatorStaysOnTheCircle) {
  for (fortran_integer user_jac : {0, 1}) {
    const double tol = 1e-9;
    Integration p(2);
    p.info[4] = user_jac;
    p.rtol = {tol};
    p.atol = {tol};
    p.y = {1.0, 0.0};
    p.yprime = {0.0, -1.0};
    dassl_test::oscillator_jac_calls = 0;
    double worst = 0.0;
    for (int k = 1; k <= 20; ++k) {
      const double tout = 0.5 * k;
      p.call(GetParam(), dassl_test::oscillator, tout, dassl_test::oscillator_jac);
      ASSERT_EQ(p.idid, 3);
      worst = std::max({worst, std::fabs(p.y[0] - std::cos(tout)),
                        std::fabs(p.y[1] + std::sin(tout))});
    }
    // The error test bounds each step's local error by about 2*tol; the oscillator neither damps
    // nor amplifies them.
    EXPECT_LT(worst, 2 * tol * p.steps()) << "JAC " << user_jac;
    EXPECT_GT(worst, 0.0);
    EXPECT_EQ(dassl_test::oscillator_jac_calls, user_jac ? p.jacobians() : 0);
  }
}

// Robertson's kinetics, the third equation the conservation law.
int robertson(double*, double* y, double* yp, double* delta, fortran_integer*, double*,
              fortran_integer*) {
  delta[0] = -0.04 * y[0] + 1e4 * y[1] * y[2] - yp[0];
  delta[1] = 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1] - yp[1];
  delta[2] = y[0] + y[1] + y[2] - 1.0;
  return 0;
}

int robertson_jac(double*, double* y, double*, double* pd, double* cj, double*,
                  fortran_integer*) {
  pd[0] = -0.04 - *cj;
  pd[1] = 0.04;
  pd[2] = 1.0;
  pd[3] = 1e4 * y[2];
  pd[4] = -1e4 * y[2] - 6e7 * y[1] - *cj;
  pd[5] = 1.0;
  pd[6] = 1e4 * y[1];
  pd[7] = -1e4 * y[1];
  pd[8] = 1.0;
  return 0;
}

TEST_P(Problems, RobertsonDaeMatchesTheReferenceSolution) {
  // Reference values at t = 40 of the classical test set.
  const double reference[3] = {0.7158270687193e+00, 0.9185534764529e-05, 0.2841637457629e+00};
  // Tight tolerances need the analytic matrix: a difference increment scaled by a tiny ATOL on
  // the zero component is lost against the conservation law's 1.
  // The last case starts from a zero derivative and lets the integrator make it consistent.
  struct Case { double rtol; fortran_integer user_jac, compute_yprime; };
  for (const Case c : {Case{1e-6, 0, 0}, Case{1e-6, 1, 0}, Case{1e-10, 1, 0}, Case{1e-6, 1, 1}}) {
    const double rtol = c.rtol;
    Integration p(3);
    p.info[1] = 1;  // vector tolerances
    p.info[4] = c.user_jac;
    p.info[10] = c.compute_yprime;
    p.rtol = {rtol, rtol, rtol};
    p.atol = {rtol * 1e-2, rtol * 1e-6, rtol * 1e-2};
    p.y = {1.0, 0.0, 0.0};
    p.yprime = c.compute_yprime ? std::vector<double>{0.0, 0.0, 0.0}
                                : std::vector<double>{-0.04, 0.04, 0.0};
    // Output times spread over the decades keep each call below its 500 steps.
    for (double tout : {1e-3, 1e-2, 1e-1, 1.0, 10.0, 40.0}) {
      p.call(GetParam(), robertson, tout, robertson_jac);
      ASSERT_EQ(p.idid, 3) << "rtol " << rtol << " JAC " << c.user_jac << " YPRIME "
                           << c.compute_yprime << " tout " << tout;
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(p.y[i] / reference[i], 1.0, 20 * rtol) << "component " << i << " rtol " << rtol;
    EXPECT_NEAR(p.y[0] + p.y[1] + p.y[2], 1.0, 1e-12);
  }
}

long g_res_calls = 0;
long g_jac_calls = 0;

// u_t = u_xx on (0, 1) with zero boundary values; rpar holds 1/dx^2 and the number of points.
int heat(double*, double* u, double* up, double* delta, fortran_integer*, double* rpar,
         fortran_integer*) {
  ++g_res_calls;
  const int n = static_cast<int>(rpar[1]);
  for (int i = 0; i < n; ++i) {
    const double left = i > 0 ? u[i - 1] : 0.0, right = i + 1 < n ? u[i + 1] : 0.0;
    delta[i] = rpar[0] * (left - 2.0 * u[i] + right) - up[i];
  }
  return 0;
}

int heat_band_jac(double*, double*, double*, double* pd, double* cj, double* rpar,
                  fortran_integer*) {
  ++g_jac_calls;
  // ML = MU = 1: leading dimension 4, diagonal in row 3.
  const int n = static_cast<int>(rpar[1]);
  for (int j = 0; j < n; ++j) {
    if (j > 0) pd[1 + 4 * j] = rpar[0];
    pd[2 + 4 * j] = -2.0 * rpar[0] - *cj;
    if (j + 1 < n) pd[3 + 4 * j] = rpar[0];
  }
  return 0;
}

TEST_P(Problems, StiffHeatEquationThroughTheBandSolver) {
  // The grid function sin(pi x) is an eigenvector of the discrete Laplacian, so the
  // semi-discrete solution is that vector times exp(lambda t).
  const int n = 60;
  const double dx = 1.0 / (n + 1);
  const double lambda = -4.0 / (dx * dx) * std::pow(std::sin(std::numbers::pi * dx / 2), 2);
  for (fortran_integer user_jac : {0, 1}) {
    const double tol = 1e-7;
    Integration p(n);
    p.info[4] = user_jac;
    p.info[5] = 1;
    p.ml = p.mu = 1;
    p.rtol = {tol};
    p.atol = {tol};
    p.rpar = {1.0 / (dx * dx), static_cast<double>(n)};
    for (int i = 0; i < n; ++i) {
      p.y[i] = std::sin(std::numbers::pi * (i + 1) * dx);
      p.yprime[i] = lambda * p.y[i];
    }
    g_res_calls = g_jac_calls = 0;
    double worst = 0.0;
    for (double tout : {0.01, 0.05, 0.1, 0.2}) {
      p.call(GetParam(), heat, tout, heat_band_jac);
      ASSERT_EQ(p.idid, 3);
      for (int i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(p.y[i] - std::sin(std::numbers::pi * (i + 1) * dx) *
                                                        std::exp(lambda * tout)));
    }
    EXPECT_LT(worst, 20 * tol) << "JAC " << user_jac;
    // Differences cost ML + MU + 1 = 3 residual calls per matrix, not NEQ.
    const long per_matrix = user_jac ? 0 : 3;
    EXPECT_EQ(g_res_calls, p.residuals() + per_matrix * p.jacobians());
    EXPECT_EQ(g_jac_calls, user_jac ? p.jacobians() : 0);
    EXPECT_GT(p.jacobians(), 0);
    // Stiff: far fewer steps than an explicit method's stability limit would need.
    EXPECT_LT(p.steps(), 200);
  }
}

// x'' = mu (1 - x^2) x' - x as a first-order system; mu in rpar[3].
int van_der_pol(double*, double* y, double* yp, double* delta, fortran_integer*, double* rpar,
                fortran_integer*) {
  delta[0] = y[1] - yp[0];
  delta[1] = rpar[3] * (1.0 - y[0] * y[0]) * y[1] - y[0] - yp[1];
  return 0;
}

// The integrator is deterministic: its counts on a problem with several rejected steps change
// with any change to the error test, the step-size and order selection or the corrector.
TEST_P(Problems, VanDerPolStatisticsArePinned) {
  Integration p(2);
  p.rtol = {1e-3};
  p.atol = {1e-3};
  p.y = {2.0, 0.0};
  p.yprime = {0.0, -2.0};
  p.rpar[3] = 10.0;
  for (int k = 1; k <= 10; ++k) {
    p.call(GetParam(), van_der_pol, k);
    ASSERT_EQ(p.idid, 3) << "tout " << k;
  }
  EXPECT_EQ(p.steps(), 106);
  EXPECT_EQ(p.error_test_failures(), 8);
  EXPECT_EQ(p.convergence_failures(), 0);
  EXPECT_EQ(p.residuals(), 202);
  EXPECT_EQ(p.jacobians(), 27);
  EXPECT_DOUBLE_EQ(p.y[0], -1.9629535895285113);
}

}  // namespace
