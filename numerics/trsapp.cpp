// NEWUOA's trust-region step: truncated conjugate gradients on the quadratic model, then
// rotations of the step around the trust-region boundary.
#include <cmath>

#include "newuoa_internal.h"

using ksv::newuoa::Mat;
using ksv::newuoa::Vec;

namespace {

// Stopping tests of the iteration (relative model reduction and gradient size).
constexpr double kSmallReduction = 0.01;
constexpr double kSmallGradient = 1e-4;
// A step whose gradient points this straight back along it cannot be improved by rotation.
constexpr double kAngleLimit = -0.99;

}  // namespace

extern "C" int trsapp_(fortran_integer* n_, fortran_integer* npt_, double* xopt_, double* xpt_,
                       double* gq_, double* hq_, double* pq_, double* delta, double* step_,
                       double* d_, double* g_, double* hd_, double* hs_, double* crvmin) {
  const int n = *n_;
  const int npt = *npt_;
  Vec xopt(xopt_), gq(gq_), hq(hq_), pq(pq_), step(step_), d(d_), g(g_), hd(hd_), hs(hs_);
  Mat xpt(xpt_, npt);

  // hd = (second-derivative matrix of the model)·d
  auto hessian_times_d = [&] {
    for (int i = 1; i <= n; ++i) hd(i) = 0.0;
    for (int k = 1; k <= npt; ++k) {
      double t = 0.0;
      for (int j = 1; j <= n; ++j) t += xpt(k, j) * d(j);
      t *= pq(k);
      for (int i = 1; i <= n; ++i) hd(i) += t * xpt(k, i);
    }
    int ih = 0;
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= j; ++i) {
        ++ih;
        if (i < j) hd(j) += hq(ih) * d(i);
        hd(i) += hq(ih) * d(j);
      }
    }
  };

  const double delsq = *delta * *delta;
  const int itermax = n;
  int iterc = 0;

  // The model gradient at XOPT starts the first search direction.
  for (int i = 1; i <= n; ++i) d(i) = xopt(i);
  hessian_times_d();
  double qred = 0.0;
  double dd = 0.0;
  for (int i = 1; i <= n; ++i) {
    step(i) = 0.0;
    hs(i) = 0.0;
    g(i) = gq(i) + hd(i);
    d(i) = -g(i);
    dd += d(i) * d(i);
  }
  *crvmin = 0.0;
  if (dd == 0.0) return 0;
  double ds = 0.0;
  double ss = 0.0;
  double gg = dd;
  const double ggbeg = gg;

  // Conjugate gradients until the boundary is reached or the step is good enough.
  for (;;) {
    ++iterc;
    double t = delsq - ss;
    const double bstep = t / (ds + std::sqrt(ds * ds + dd * t));
    hessian_times_d();
    double dhd = 0.0;
    for (int j = 1; j <= n; ++j) dhd += d(j) * hd(j);
    double alpha = bstep;
    if (dhd > 0.0) {
      t = dhd / dd;
      if (iterc == 1) *crvmin = t;
      *crvmin = std::fmin(*crvmin, t);
      alpha = std::fmin(alpha, gg / dhd);
    }
    const double qadd = alpha * (gg - 0.5 * alpha * dhd);
    qred += qadd;
    const double ggsav = gg;
    gg = 0.0;
    for (int i = 1; i <= n; ++i) {
      step(i) += alpha * d(i);
      hs(i) += alpha * hd(i);
      gg += (g(i) + hs(i)) * (g(i) + hs(i));
    }
    if (!(alpha < bstep)) break;
    if (qadd <= kSmallReduction * qred || gg <= kSmallGradient * ggbeg || iterc == itermax) return 0;
    t = gg / ggsav;
    dd = ds = ss = 0.0;
    for (int i = 1; i <= n; ++i) {
      d(i) = t * d(i) - g(i) - hs(i);
      dd += d(i) * d(i);
      ds += d(i) * step(i);
      ss += step(i) * step(i);
    }
    if (ds <= 0.0) return 0;
    if (!(ss < delsq)) break;
  }

  // On the boundary: rotate the step in the plane of itself and the model gradient.
  *crvmin = 0.0;
  for (;;) {
    if (gg <= kSmallGradient * ggbeg) return 0;
    double sg = 0.0;
    double shs = 0.0;
    for (int i = 1; i <= n; ++i) {
      sg += step(i) * g(i);
      shs += step(i) * hs(i);
    }
    const double sgk = sg + shs;
    if (sgk / std::sqrt(gg * delsq) <= kAngleLimit) return 0;
    ++iterc;
    const double t = std::sqrt(delsq * gg - sgk * sgk);
    const double tempa = delsq / t;
    const double tempb = sgk / t;
    for (int i = 1; i <= n; ++i) d(i) = tempa * (g(i) + hs(i)) - tempb * step(i);
    hessian_times_d();
    double dg = 0.0;
    double dhd = 0.0;
    double dhs = 0.0;
    for (int i = 1; i <= n; ++i) {
      dg += d(i) * g(i);
      dhd += hd(i) * d(i);
      dhs += hd(i) * step(i);
    }
    const double cf = 0.5 * (shs - dhd);
    const double qbeg = sg + cf;
    auto model_change = [&](double angle) {
      const double cth = std::cos(angle);
      return (sg + cf * cth) * cth + (dg + dhs * cth) * std::sin(angle);
    };
    const double angle = ksv::newuoa::search_circle(
        qbeg, model_change, [](double a, double b) { return a < b; });
    const double cth = std::cos(angle);
    const double sth = std::sin(angle);
    const double reduc = qbeg - (sg + cf * cth) * cth - (dg + dhs * cth) * sth;
    gg = 0.0;
    for (int i = 1; i <= n; ++i) {
      step(i) = cth * step(i) + sth * d(i);
      hs(i) = cth * hs(i) + sth * hd(i);
      gg += (g(i) + hs(i)) * (g(i) + hs(i));
    }
    qred += reduc;
    const double ratio = reduc / qred;
    if (!(iterc < itermax && ratio > kSmallReduction)) return 0;
  }
}
