// Kinkblend's nonlinear and mixed system solved by MINPACK through our int32 wrapper: the
// wrapper itself on a system with a known root, and the model over the output grid of a run.
#include "kinkblend_fixture.h"

#include "ksv_hybrd.h"
#include "simulation_events.h"
#include "solver_main.h"

#include <cmath>

namespace {

using kinkblend::Vec3;

int g_residualCalls = 0;

// x0^2 = 2, x0 * x1 = 1.
void knownRoot(const fortran_integer* n, const double* x, double* fvec, fortran_integer* iflag) {
  EXPECT_EQ(*n, 2);
  EXPECT_GE(*iflag, 0);
  g_residualCalls++;
  fvec[0] = x[0] * x[0] - 2.0;
  fvec[1] = x[0] * x[1] - 1.0;
}

TEST(KsvHybrd, SolvesWithInt32ArgumentsAndCountsResidualCalls) {
  const fortran_integer n = 2, maxfev = 200, ml = 1, mu = 1, mode = 1, nprint = 0, ldfjac = 2,
                        lr = 3;
  const double xtol = 1e-12, epsfcn = 0.0, factor = 100.0;
  double x[2] = {1.0, 1.0}, fvec[2], diag[2], fjac[4], r[3], qtf[2], wa1[2], wa2[2], wa3[2],
         wa4[2];
  fortran_integer info = -7, nfev = -7;
  g_residualCalls = 0;
  _ksv_hybrd_(knownRoot, &n, x, fvec, &xtol, &maxfev, &ml, &mu, &epsfcn, diag, &mode, &factor,
              &nprint, &info, &nfev, fjac, &ldfjac, r, &lr, qtf, wa1, wa2, wa3, wa4);
  EXPECT_EQ(info, 1);
  EXPECT_EQ(nfev, g_residualCalls);
  EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(x[1], 1.0 / std::sqrt(2.0), 1e-12);
}

TEST(KsvHybrd, ReportsImproperInput) {
  const fortran_integer n = 2, maxfev = 200, ml = 1, mu = 1, mode = 1, nprint = 0, lr = 3;
  const fortran_integer ldfjacTooSmall = 1;
  const double xtol = 1e-12, epsfcn = 0.0, factor = 100.0;
  double x[2] = {1.0, 1.0}, fvec[2], diag[2], fjac[4], r[3], qtf[2], wa1[2], wa2[2], wa3[2],
         wa4[2];
  fortran_integer info = -7, nfev = -7;
  _ksv_hybrd_(knownRoot, &n, x, fvec, &xtol, &maxfev, &ml, &mu, &epsfcn, diag, &mode, &factor,
              &nprint, &info, &nfev, fjac, &ldfjacTooSmall, r, &lr, qtf, wa1, wa2, wa3, wa4);
  EXPECT_EQ(info, 0);
}

/* Tolerances of the checks below: the residuals that an accepted solve leaves, and |x|, which
 * the squared equations determine only to about the square root of that. */
constexpr double kResidualTol = 1e-9;
constexpr double kMagnitudeTol = 1e-6;

class KinkblendWithMinpack : public kinkblend::ModelTest,
                             public ::testing::WithParamInterface<double> {
 protected:
  /* The model's equations written out once more: with a false (y+z)^2 = t, (x+z)^2 = 0,
   * (x+y)^2 = 0; with a true the time moves to (x+y)^2. */
  void expectSolved(double t) {
    const double yv = data->algebraics[kinkblend::kY], xv = data->algebraics[kinkblend::kX],
                 zv = data->algebraics[kinkblend::kZ];
    const double timeInYZ = a() ? 0.0 : t, timeInXY = a() ? t : 0.0;
    EXPECT_NEAR((yv + zv) * (yv + zv), timeInYZ, kResidualTol);
    EXPECT_NEAR((xv + zv) * (xv + zv), 0.0, kResidualTol);
    EXPECT_NEAR((xv + yv) * (xv + yv), timeInXY, kResidualTol);
    EXPECT_NEAR(4.0 * xv * xv, t, kMagnitudeTol);  // |x| = sqrt(t)/2 on every branch
    EXPECT_EQ(a(), xv < -1.0);
    EXPECT_EQ(modelErrorCode, 0);
  }
};

// Over the output grid of the shipped experiment, as the solver loop drives the model: the
// initial event iteration, then after each step the algebraic solve, the event iteration when
// x crossed -1, and the history shift of the output row. Non-zero start values used to end in
// y = x = z = 0 for the whole run, which hybrd reported as converged.
TEST_P(KinkblendWithMinpack, FollowsTheSolutionSetOverTheRun) {
  const double start = GetParam();
  data->timeValue = data->oldTime = 0.0;
  setYXZ({start, start, start});
  update_DAEsystem();
  saveall();
  storeExtrapolationDataEvent();
  expectSolved(0.0);

  int aEvents = 0;
  for (int step = 1; step <= 50 && !HasFailure(); step++) {
    const double t = 0.1 * step;
    SCOPED_TRACE(t);
    data->timeValue = t;
    functionAlgebraics();
    if ((data->algebraics[kinkblend::kX] < -1.0) != a()) {
      update_DAEsystem();
      saveall();
      storeExtrapolationDataEvent();
      aEvents++;
    } else {
      storeExtrapolationData();
    }
    expectSolved(t);
  }
  EXPECT_LE(aEvents, 1);
}

INSTANTIATE_TEST_SUITE_P(StartValues, KinkblendWithMinpack,
                         ::testing::Values(0.0, 0.5, 1.0, -0.3, 2.0));

}  // namespace
