// DASRT's root finding: the check of the constraint functions over the newest part of the
// integration, and the Illinois secant search for the leftmost root in an interval.
#include <algorithm>
#include <cmath>

#include "dassl_core.h"
#include "dassl_linpack.h"
#include "one_based.h"

using namespace ksv::dassl;
using ksv::Mat1;
using ksv::Vec1;

namespace {

using idx = std::ptrdiff_t;

// Root search resolution, in units of roundoff of |TN| + |H|.
constexpr double kRootResolution = 100.0;

double sign_of(double v) { return v >= 0.0 ? 1.0 : -1.0; }

// Index of the sign change that drives the secant step: the largest |g1/(g1 - g0)| among the
// components whose sign differs (ties keep the lower index); 0 when none differs. Also tells
// whether some g1 is exactly zero.
fortran_integer steepest_sign_change(fortran_integer ng, const double* g0, const double* g1,
                                     bool& zero) {
  fortran_integer imax = 0;
  double tmax = 0.0;
  zero = false;
  for (fortran_integer i = 1; i <= ng; ++i) {
    if (g1[i - 1] == 0.0) {
      zero = true;
    } else if (sign_of(g0[i - 1]) != sign_of(g1[i - 1])) {
      const double t2 = std::fabs(g1[i - 1] / (g1[i - 1] - g0[i - 1]));
      if (t2 > tmax) {
        tmax = t2;
        imax = i;
      }
    }
  }
  return imax;
}

bool any_zero(fortran_integer ng, const double* g) {
  return std::any_of(g, g + ng, [](double v) { return v == 0.0; });
}

}  // namespace

extern "C" {

int drchek_(fortran_integer* job, ksv_dasrt_g g, fortran_integer* ng_, fortran_integer* neq_,
            double* tn_, double* tout_, double* y, double* yp, double* phi_, double* psi,
            fortran_integer* kold, double* g0, double* g1, double* gx, fortran_integer* jroot,
            fortran_integer* irt, double* uround, fortran_integer* /*info3*/, double* rwork_,
            fortran_integer* iwork_, double* rpar, fortran_integer* ipar) {
  const fortran_integer ng = *ng_;
  const idx neq = *neq_;
  const double tn = *tn_, tout = *tout_;
  Vec1<double> rwork(rwork_);
  Vec1<fortran_integer> iwork(iwork_);
  Mat1<double> phi(phi_, neq);
  const double h = psi[0];
  *irt = 0;
  std::fill_n(jroot, ng, 0);
  double hming = (std::fabs(tn) + std::fabs(h)) * *uround * kRootResolution;
  const double hming_step = h >= 0.0 ? hming : -hming;
  double& t0 = rwork(LT0);

  auto interpolate = [&](double at) { ddatrp_(tn_, &at, y, yp, neq_, kold, phi_, psi); };
  auto evaluate = [&](double at, double* gout) {
    g(neq_, &at, y, ng_, gout, rpar, ipar);
    ++iwork(LNGE);
  };
  // Moves the solution a resolution step on along the last step's first difference.
  auto extrapolate_step = [&]() {
    for (idx i = 1; i <= neq; ++i) y[i - 1] += (hming_step / h) * phi(i, 2);
  };

  if (*job == 1) {
    interpolate(t0);
    g(neq_, &t0, y, ng_, g0, rpar, ipar);
    iwork(LNGE) = 1;
    if (!any_zero(ng, g0)) return 0;
    t0 += hming_step;
    extrapolate_step();
    evaluate(t0, g0);
    if (any_zero(ng, g0)) *irt = -1;
    return 0;
  }

  if (*job == 2) {
    if (iwork(LIRFND) != 0) {
      // A root was returned before: g at T0 may still be zero there.
      interpolate(t0);
      evaluate(t0, g0);
      if (any_zero(ng, g0)) {
        t0 += hming_step;
        if ((t0 - tn) * h < 0.0) {
          interpolate(t0);
        } else {
          extrapolate_step();
        }
        evaluate(t0, g0);
        for (fortran_integer i = 0; i < ng; ++i)
          if (g0[i] == 0.0) {
            jroot[i] = 1;
            *irt = 1;
          }
        if (*irt == 1) return 0;
      }
    }
    if (tn == rwork(LTLAST)) return 0;
  }

  // Search the newest part of the integration, up to TOUT.
  double t1;
  if ((tout - tn) * h >= 0.0) {
    t1 = tn;
    for (idx i = 1; i <= neq; ++i) y[i - 1] = phi(i, 1);
  } else {
    t1 = tout;
    if ((t1 - t0) * h <= 0.0) return 0;
    interpolate(t1);
  }
  evaluate(t1, g1);
  fortran_integer jflag = 0;
  double x = 0.0;
  for (;;) {
    droots_(ng_, &hming, &jflag, &t0, &t1, g0, g1, gx, &x, jroot,
            &iwork(LIMAX), &iwork(LLAST), &rwork(LALPHR), &rwork(LX2));
    if (jflag != 1) break;
    interpolate(x);
    evaluate(x, gx);
  }
  t0 = x;
  fortran_integer unit = 1;
  _ksv_dcopy_(ng_, gx, &unit, g0, &unit);
  if (jflag == 4) return 0;
  interpolate(x);
  *irt = 1;
  return 0;
}

int droots_(fortran_integer* ng_, double* hmin_, fortran_integer* jflag, double* x0, double* x1,
            double* g0, double* g1, double* gx, double* x, fortran_integer* jroot,
            fortran_integer* imax, fortran_integer* last, double* alpha, double* x2) {
  const fortran_integer ng = *ng_;
  const double hmin = *hmin_;
  fortran_integer unit = 1;
  auto copy = [&](double* from, double* to) { _ksv_dcopy_(ng_, from, &unit, to, &unit); };
  bool xroot = false;
  fortran_integer nxlast = 0;

  if (*jflag != 1) {
    bool zroot = false;
    *imax = steepest_sign_change(ng, g0, g1, zroot);
    if (*imax == 0) {
      copy(g1, gx);
      *x = *x1;
      if (zroot) {
        for (fortran_integer i = 0; i < ng; ++i) jroot[i] = g1[i] == 0.0 ? 1 : 0;
        *jflag = 3;
      } else {
        *jflag = 4;
      }
      return 0;
    }
    xroot = false;
    nxlast = 0;
    *last = 1;
  } else {
    // GX = g(X2) has come back: keep the half of the bracket where the sign changes.
    const fortran_integer imxold = *imax;
    bool zroot = false;
    *imax = steepest_sign_change(ng, g0, gx, zroot);
    nxlast = *last;
    if (*imax > 0) {
      *x1 = *x2;
      copy(gx, g1);
      *last = 1;
      xroot = false;
    } else {
      *imax = imxold;
      if (zroot) {
        *x1 = *x2;
        copy(gx, g1);
        xroot = true;
      } else {
        copy(gx, g0);
        *x0 = *x2;
        *last = 0;
        xroot = false;
      }
    }
    if (std::fabs(*x1 - *x0) <= hmin) xroot = true;
  }

  if (xroot) {
    *jflag = 2;
    *x = *x1;
    copy(g1, gx);
    for (fortran_integer i = 0; i < ng; ++i)
      jroot[i] = (g1[i] == 0.0 || sign_of(g0[i]) != sign_of(g1[i])) ? 1 : 0;
    return 0;
  }
  // Illinois secant step: halve (or double) the weight of the end that stayed put twice.
  if (nxlast != *last) {
    *alpha = 1.0;
  } else if (*last == 1) {
    *alpha = 0.5 * *alpha;
  } else {
    *alpha = 2.0 * *alpha;
  }
  const fortran_integer im = *imax - 1;
  *x2 = *x1 - (*x1 - *x0) * g1[im] / (g1[im] - *alpha * g0[im]);
  if (std::fabs(*x2 - *x0) < hmin && std::fabs(*x1 - *x0) > 10.0 * hmin)
    *x2 = *x0 + 0.1 * (*x1 - *x0);
  *jflag = 1;
  *x = *x2;
  return 0;
}

}  // extern "C"
