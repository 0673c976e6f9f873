// Helpers of the integrator tests: work arrays sized by the published formulas, a driver call
// that runs either integrator, capture of what the routines print on standard output, and of
// the ksv::Failure with which they end a run.
#ifndef KSV_TEST_DASSL_SUPPORT_H
#define KSV_TEST_DASSL_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dassl.h"
#include "ksv_failure.h"
#include "text_match.h"

namespace dassl_test {

// The iteration-matrix dump levels the runtime passes in IPAR(2) and IPAR(3).
constexpr fortran_integer kLogJac = 8;
constexpr fortran_integer kLogEndJac = 16;

enum class Driver { dasrt, dassl };

inline const char* driver_name(Driver d) { return d == Driver::dasrt ? "DASRT" : "DASSL"; }

// One integration problem with its work arrays. Set the INFO options and band widths before
// the first call; lengths follow the drivers' formulas for NG constraints.
struct Integration {
  Integration(fortran_integer n, fortran_integer constraints = 0)
      : neq(n), ng(constraints), y(n), yprime(n), jroot(constraints > 0 ? constraints : 1) {}

  // Sizes RWORK and IWORK for the present options (dense or banded, differences or JAC).
  void size_work() {
    const long long n = neq;
    const long long maxord = info[8] == 1 ? iwork_head[2] : 5;
    long long lenpd = n * n, save = 0;
    if (info[5] == 1) {  // illegal band widths are sized as if they were 0
      lenpd = (2LL * std::max(ml, 0) + std::max(mu, 0) + 1) * n;
      if (info[4] == 0) save = 2 * (n / (std::max(ml, 0) + std::max(mu, 0) + 1) + 1);
    }
    lrw = static_cast<fortran_integer>(50 + (maxord + 4) * n + lenpd + 3LL * ng + save);
    liw = 20 + neq;
    rwork.assign(static_cast<std::size_t>(lrw), 0.0);
    iwork.assign(static_cast<std::size_t>(liw), 0);
    iwork[0] = ml;
    iwork[1] = mu;
    iwork[2] = iwork_head[2];
  }

  void call(Driver d, ksv_dassl_res res, double t_out, ksv_dassl_jac jac = nullptr,
            ksv_dasrt_g g = nullptr) {
    if (rwork.empty()) size_work();
    tout = t_out;
    if (d == Driver::dasrt) {
      ddasrt_(res, &neq, &t, y.data(), yprime.data(), &tout, info.data(), rtol.data(),
              atol.data(), &idid, rwork.data(), &lrw, iwork.data(), &liw, rpar.data(),
              ipar.data(), jac, g, &ng, jroot.data());
    } else {
      ddassl_(res, &neq, &t, y.data(), yprime.data(), &tout, info.data(), rtol.data(),
              atol.data(), &idid, rwork.data(), &lrw, iwork.data(), &liw, rpar.data(),
              ipar.data(), jac);
    }
  }

  // Statistics from IWORK (1-based slots 11..15).
  fortran_integer steps() const { return iwork[10]; }
  fortran_integer residuals() const { return iwork[11]; }
  fortran_integer jacobians() const { return iwork[12]; }
  fortran_integer error_test_failures() const { return iwork[13]; }
  fortran_integer convergence_failures() const { return iwork[14]; }

  fortran_integer neq, ng;
  double t = 0.0, tout = 0.0;
  std::vector<double> y, yprime;
  std::array<fortran_integer, 15> info{};
  std::vector<double> rtol{1e-6}, atol{1e-6};
  fortran_integer idid = 0;
  fortran_integer ml = 0, mu = 0;
  std::array<fortran_integer, 3> iwork_head{0, 0, 5};
  fortran_integer lrw = 0, liw = 0;
  std::vector<double> rwork;
  std::vector<fortran_integer> iwork;
  std::vector<double> rpar{0.0, 0.0, 0.0, 0.0};
  std::array<fortran_integer, 3> ipar{0, kLogJac, kLogEndJac};
  std::vector<fortran_integer> jroot;
};

// y' = -y. With rpar[0] > 0 the residual misbehaves beyond that time, as rpar[1] says:
// 1 IRES = -1, 2 IRES = -2, 3 NaN, 4 a constant residual (so a singular matrix).
inline int decay(double* t, double* y, double* yp, double* delta, fortran_integer* ires,
                 double* rpar, fortran_integer*) {
  delta[0] = -y[0] - yp[0];
  if (rpar[0] > 0.0 && *t > rpar[0]) {
    switch (static_cast<int>(rpar[1])) {
      case 1: *ires = -1; break;
      case 2: *ires = -2; break;
      case 3: delta[0] = std::nan(""); break;
      case 4: delta[0] = 1.0; break;
      default: break;
    }
  }
  return 0;
}

// y(0) = 1, consistent derivative, scalar tolerances.
inline Integration decay_problem(double tol = 1e-6, fortran_integer ng = 0) {
  Integration p(1, ng);
  p.rtol = {tol};
  p.atol = {tol};
  p.y = {1.0};
  p.yprime = {-1.0};
  return p;
}

// A decay whose residual refuses every point (IRES = -2), with a consistent YPRIME to be
// computed: the initial derivative fails at once. RWORK(3) holds a value to be overwritten.
inline Integration failing_initial_derivative() {
  Integration p = decay_problem();
  p.info[10] = 1;
  p.rpar[0] = 1e-300;
  p.rpar[1] = 2;
  p.size_work();
  p.rwork[2] = 12345.0;
  return p;
}

// y1' = y2, y2' = -y1, with its iteration matrix dG/dy + cj dG/dy' (column-major).
inline long oscillator_jac_calls = 0;
inline int oscillator(double*, double* y, double* yp, double* delta, fortran_integer*, double*,
                      fortran_integer*) {
  delta[0] = y[1] - yp[0];
  delta[1] = -y[0] - yp[1];
  return 0;
}
inline int oscillator_jac(double*, double*, double*, double* pd, double* cj, double*,
                          fortran_integer*) {
  ++oscillator_jac_calls;
  pd[0] = -*cj;
  pd[1] = -1.0;
  pd[2] = 1.0;
  pd[3] = -*cj;
  return 0;
}

// Runs `body` with standard output captured and returns what it printed.
template <class Body>
std::string captured_stdout(Body&& body) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Runs `body`, which must end the run the way the numerical routines do: a ksv::Failure with
// status 0 and no message of its own. Returns what was printed on standard output till then.
template <class Body>
std::string stopped_output(Body&& body) {
  bool stopped = false;
  const std::string out = captured_stdout([&] {
    try {
      body();
    } catch (const ksv::Failure& f) {
      stopped = true;
      EXPECT_EQ(f.status(), 0);
      EXPECT_EQ(f.stream(), ksv::Stream::out);
      EXPECT_EQ(f.message(), "");
    }
  });
  EXPECT_TRUE(stopped) << "the run went on";
  return out;
}

}  // namespace dassl_test

#endif
