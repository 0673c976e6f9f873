// NEWUOA's model step: a step of length DELTA from XOPT that makes the modulus of the Lagrange
// function of interpolation point KNEW large, found by rotations in two-dimensional planes.
#include <cmath>

#include "newuoa_internal.h"

using ksv::newuoa::Mat;
using ksv::newuoa::Vec;

namespace {

// Steps more parallel than this (squared cosine) give no usable search plane.
constexpr double kParallel = 0.99;
constexpr double kNearlyParallel = 1e-8;
// The iteration stops once a rotation gains less than this factor on the start value.
constexpr double kGainFactor = 1.1;

}  // namespace

extern "C" int biglag_(fortran_integer* n_, fortran_integer* npt_, double* xopt_, double* xpt_,
                       double* bmat_, double* zmat_, fortran_integer* idz_, fortran_integer* ndim_,
                       fortran_integer* knew_, double* delta_, double* d_, double* alpha,
                       double* hcol_, double* gc_, double* gd_, double* s_, double* w_) {
  const int n = *n_;
  const int npt = *npt_;
  const int nptm = npt - n - 1;
  const int knew = *knew_;
  const int idz = *idz_;
  const double delta = *delta_;
  Vec xopt(xopt_), d(d_), hcol(hcol_), gc(gc_), gd(gd_), s(s_), w(w_);
  Mat xpt(xpt_, npt), bmat(bmat_, *ndim_), zmat(zmat_, npt);

  const double delsq = delta * delta;
  int iterc = 0;

  // Column KNEW of the leading block of H: the Lagrange function's curvature weights.
  ksv::newuoa::omega_column(zmat, npt, nptm, idz, knew, hcol);
  *alpha = hcol(knew);

  // Gradient of the Lagrange function at XOPT (gc) and its curvature along d (gd).
  double dd = 0.0;
  for (int i = 1; i <= n; ++i) {
    d(i) = xpt(knew, i) - xopt(i);
    gc(i) = bmat(knew, i);
    gd(i) = 0.0;
    dd += d(i) * d(i);
  }
  for (int k = 1; k <= npt; ++k) {
    double t = 0.0;
    double sum = 0.0;
    for (int j = 1; j <= n; ++j) {
      t += xpt(k, j) * xopt(j);
      sum += xpt(k, j) * d(j);
    }
    t *= hcol(k);
    sum *= hcol(k);
    for (int i = 1; i <= n; ++i) {
      gc(i) += t * xpt(k, i);
      gd(i) += sum * xpt(k, i);
    }
  }

  double gg = 0.0;
  double sp = 0.0;
  double dhd = 0.0;
  for (int i = 1; i <= n; ++i) {
    gg += gc(i) * gc(i);
    sp += d(i) * gc(i);
    dhd += d(i) * gd(i);
  }
  double scale = delta / std::sqrt(dd);
  if (sp * dhd < 0.0) scale = -scale;
  double t = 0.0;
  if (sp * sp > kParallel * dd * gg) t = 1.0;
  const double tau0 = scale * (std::fabs(sp) + 0.5 * scale * std::fabs(dhd));
  if (gg * delsq < 0.01 * tau0 * tau0) t = 1.0;
  for (int i = 1; i <= n; ++i) {
    d(i) = scale * d(i);
    gd(i) = scale * gd(i);
    s(i) = gc(i) + t * gd(i);
  }

  for (;;) {
    ++iterc;
    dd = sp = 0.0;
    double ss = 0.0;
    for (int i = 1; i <= n; ++i) {
      dd += d(i) * d(i);
      sp += d(i) * s(i);
      ss += s(i) * s(i);
    }
    t = dd * ss - sp * sp;
    if (t <= kNearlyParallel * dd * ss) return 0;
    const double denom = std::sqrt(t);
    for (int i = 1; i <= n; ++i) {
      s(i) = (dd * s(i) - sp * d(i)) / denom;
      w(i) = 0.0;
    }
    for (int k = 1; k <= npt; ++k) {
      double sum = 0.0;
      for (int j = 1; j <= n; ++j) sum += xpt(k, j) * s(j);
      sum *= hcol(k);
      for (int i = 1; i <= n; ++i) w(i) += sum * xpt(k, i);
    }
    double cf1 = 0.0, cf2 = 0.0, cf3 = 0.0, cf4 = 0.0, cf5 = 0.0;
    for (int i = 1; i <= n; ++i) {
      cf1 += s(i) * w(i);
      cf2 += d(i) * gc(i);
      cf3 += s(i) * gc(i);
      cf4 += d(i) * gd(i);
      cf5 += s(i) * gd(i);
    }
    cf1 *= 0.5;
    cf4 = 0.5 * cf4 - cf1;
    // Change of the Lagrange function from XOPT to XOPT + cos(θ)·d + sin(θ)·s.
    auto lagrange_change = [&](double angle) {
      const double cth = std::cos(angle);
      return cf1 + (cf2 + cf4 * cth) * cth + (cf3 + cf5 * cth) * std::sin(angle);
    };
    const double taubeg = cf1 + cf2 + cf4;
    const double angle = ksv::newuoa::search_circle(
        taubeg, lagrange_change, [](double a, double b) { return std::fabs(a) > std::fabs(b); });
    const double cth = std::cos(angle);
    const double sth = std::sin(angle);
    const double tau = cf1 + (cf2 + cf4 * cth) * cth + (cf3 + cf5 * cth) * sth;
    for (int i = 1; i <= n; ++i) {
      d(i) = cth * d(i) + sth * s(i);
      gd(i) = cth * gd(i) + sth * w(i);
      s(i) = gc(i) + gd(i);
    }
    if (std::fabs(tau) <= kGainFactor * std::fabs(taubeg) || iterc >= n) return 0;
  }
}
