// The DASSL layer: weighted norm (with NaN kept visible), interpolation, difference increments,
// and the iteration-matrix dump driven by IPAR: every matrix at LOG_JAC, the first one and the
// stop of the run at LOG_ENDJAC, nothing at other levels or for band matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dassl_core.h"
#include "test_dassl_support.h"

namespace {

using dassl_test::captured_stdout;
using dassl_test::decay;
using dassl_test::Driver;
using dassl_test::Integration;
using dassl_test::kLogEndJac;
using dassl_test::kLogJac;
using dassl_test::oscillator;
using dassl_test::oscillator_jac;

double norm(std::vector<double> v, std::vector<double> wt) {
  fortran_integer n = static_cast<fortran_integer>(v.size());
  return ddanrm_(&n, v.data(), wt.data(), nullptr, nullptr);
}

TEST(DasslCore, WeightedNorm) {
  EXPECT_EQ(norm({0.0, 0.0}, {1.0, 1.0}), 0.0);
  EXPECT_EQ(norm({-3.0}, {0.5}), 6.0);
  EXPECT_DOUBLE_EQ(norm({3.0, 4.0}, {1.0, 2.0}), std::sqrt((9.0 + 4.0) / 2.0));
  // Squares of these quotients overflow; the scaled sum does not.
  EXPECT_DOUBLE_EQ(norm({1e200, 1e200}, {1.0, 1.0}), 1e200);
  // A NaN anywhere makes the norm NaN, so no test compares it as passed.
  EXPECT_TRUE(std::isnan(norm({std::nan(""), 0.0}, {1.0, 1.0})));
  EXPECT_TRUE(std::isnan(norm({1.0, std::nan("")}, {1.0, 1.0})));
  // Among zeros nothing else makes the norm NaN: the NaN must survive the search for the
  // largest quotient, also in the lanes of the long vectors' wide pass.
  for (size_t n : {2, 63, 64, 72, 257}) {
    for (size_t at : {size_t{0}, n - 1}) {
      std::vector<double> v(n, 0.0);
      v[at] = std::nan("");
      EXPECT_TRUE(std::isnan(norm(v, std::vector<double>(n, 1.0)))) << n << " at " << at;
    }
  }
}

TEST(DasslCore, InterpolationAtTheEndOfTheStep) {
  // Two equations, order 2: PHI has three columns.
  std::vector<double> phi = {1.0, 2.0, 0.5, -0.25, 0.125, 0.0625};
  std::vector<double> psi = {0.1, 0.3, 0.6, 0, 0, 0};
  std::vector<double> y(2), yp(2);
  fortran_integer n = 2, kold = 2;
  double x = 3.0;
  ddatrp_(&x, &x, y.data(), yp.data(), &n, &kold, phi.data(), psi.data());
  EXPECT_EQ(y, (std::vector<double>{1.0, 2.0}));
  EXPECT_DOUBLE_EQ(yp[0], 0.5 / 0.1 + 0.125 / 0.3);
  EXPECT_DOUBLE_EQ(yp[1], -0.25 / 0.1 + 0.0625 / 0.3);
  kold = 0;
  double later = 3.5;
  ddatrp_(&x, &later, y.data(), yp.data(), &n, &kold, phi.data(), psi.data());
  EXPECT_EQ(y, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(yp, (std::vector<double>{0.0, 0.0}));
}

std::vector<double> g_seen;

int recording(double*, double* y, double* yp, double* delta, fortran_integer*, double*,
              fortran_integer*) {
  g_seen.push_back(y[0]);
  delta[0] = -y[0] - yp[0];
  return 0;
}

TEST(DasslCore, DifferenceIncrementFollowsTheLargestScale) {
  struct Case { double y, yprime, h, wt, expected; };
  const double squr = std::sqrt(std::numeric_limits<double>::epsilon());
  for (const Case c : {Case{0.0, 0.0, 1.0, 1e-6, squr * 1e-6}, Case{2.0, 0.0, 1.0, 1e-6, squr * 2.0},
                       Case{0.0, -3.0, 1.0, 1e-6, -squr * 3.0}}) {
    fortran_integer neq = 1, ier = -1, ires = 0, ntemp = 2;
    std::vector<fortran_integer> iwm(21, 0);
    iwm[3] = 2;  // dense by differences
    std::vector<double> y = {c.y}, yp = {c.yprime}, delta = {-c.y - c.yprime}, e(1), wm(3);
    double x = 0.0, cj = 1.0, h = c.h, wt = c.wt, uround = std::numeric_limits<double>::epsilon();
    std::array<fortran_integer, 3> ipar{0, kLogJac, kLogEndJac};
    g_seen.clear();
    ddajac_(&neq, &x, y.data(), yp.data(), delta.data(), &cj, &h, &ier, &wt, e.data(), wm.data(),
            iwm.data(), recording, &ires, &uround, nullptr, nullptr, ipar.data(), &ntemp);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_DOUBLE_EQ(g_seen[0] - c.y, c.expected);
    EXPECT_EQ(y[0], c.y);  // restored
    EXPECT_EQ(ier, 0);
    EXPECT_NEAR(wm[0], -1.0 - cj, 1e-6);
  }
}

// y' = -y through the dense difference matrix, with the verbosity in IPAR(1).
Integration dumped_decay(fortran_integer verbosity) {
  Integration p = dassl_test::decay_problem();
  p.ipar = {verbosity, kLogJac, kLogEndJac};
  return p;
}

const char* const kFirstDump =
    "cj: 1e+06 and the states\n"
    "0.999999 numerical jacobian\n"
    "at point in time : 1e-06 \n"
    "-1e+06  \n";

TEST(DasslCore, EveryMatrixIsPrintedAtLogJac) {
  for (Driver d : {Driver::dasrt, Driver::dassl}) {
    Integration p = dumped_decay(kLogJac);
    const std::string out = captured_stdout([&] { p.call(d, decay, 1.0); });
    EXPECT_EQ(p.idid, 3);
    EXPECT_EQ(out.substr(0, std::string(kFirstDump).size()), kFirstDump);
    const auto lines = ksv_test::lines(out);
    EXPECT_EQ(lines.size(), 4u * p.jacobians());
    EXPECT_GT(p.jacobians(), 1);
  }
}

TEST(DasslCore, OtherLevelsAndBandMatricesPrintNothing) {
  for (fortran_integer verbosity : {0, 1, 24, 255}) {
    Integration p = dumped_decay(verbosity);
    EXPECT_EQ(captured_stdout([&] { p.call(Driver::dasrt, decay, 1.0); }), "") << verbosity;
    EXPECT_EQ(p.idid, 3);
  }
  Integration p = dumped_decay(kLogJac);
  p.info[5] = 1;  // band, ML = MU = 0
  EXPECT_EQ(captured_stdout([&] { p.call(Driver::dasrt, decay, 1.0); }), "");
  EXPECT_EQ(p.idid, 3);
}

TEST(DasslCore, AnalyticMatrixIsPrintedColumnByColumn) {
  Integration p(2);
  p.info[4] = 1;
  p.y = {1.0, 0.0};
  p.yprime = {0.0, -1.0};
  p.ipar = {kLogJac, kLogJac, kLogEndJac};
  const auto lines = ksv_test::lines(
      captured_stdout([&] { p.call(Driver::dasrt, oscillator, 1.0, oscillator_jac); }));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 4), "cj: ");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 20), " analytical jacobian");
  EXPECT_EQ(lines[2].substr(0, 19), "at point in time : ");
  // Column 1 is (-cj, -1), column 2 (1, -cj).
  const std::string cj = lines[0].substr(4, lines[0].find(' ', 4) - 4);
  EXPECT_EQ(lines[3], "-" + cj + "  -1  ");
  EXPECT_EQ(lines[4], "1  -" + cj + "  ");
}

TEST(DasslCore, LogEndJacPrintsTheFirstMatrixAndStopsTheRun) {
  for (Driver d : {Driver::dasrt, Driver::dassl}) {
    Integration p = dumped_decay(kLogEndJac);
    EXPECT_EQ(dassl_test::stopped_output([&] { p.call(d, decay, 1.0); }), kFirstDump)
        << dassl_test::driver_name(d);
  }
}

}  // namespace
