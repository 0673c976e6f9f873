// The vector routines of the DASSL layer: error weights, the weighted root-mean-square norm, and
// the solution and derivative interpolated from the divided-difference history.
#include <algorithm>
#include <cmath>

#include "dassl_core.h"
#include "one_based.h"
#include "wide_vectors.h"

using ksv::Mat1;
using ksv::Vec1;
using idx = std::ptrdiff_t;

namespace {
// Independent maxima of the norm's first pass, and the elements squared per block of its second.
constexpr idx kNormLanes = 8;
constexpr idx kNormBlock = 256;
// Shorter vectors take the plain passes, where the set-up of the wide ones costs more.
constexpr idx kNormWide = 64;

// The norm of a long vector: the same operations on every element as the plain two passes, the
// first vectorised, the squares of the second formed a block at a time.
KSV_WIDE_VECTORS double wide_norm(idx n, const double* v, const double* wt) {
  // Largest |v/wt|: the maximum of non-negative numbers is exact in any order, so the lanes
  // take turns and no early exit stops the vectorisation; a NaN is looked up afterwards.
  double lane_max[kNormLanes] = {};
  long long nan_seen = 0;
  idx i = 0;
  for (; i + kNormLanes <= n; i += kNormLanes)
    for (idx l = 0; l < kNormLanes; ++l) {
      const double q = std::fabs(v[i + l] / wt[i + l]);
      lane_max[l] = q > lane_max[l] ? q : lane_max[l];
      nan_seen |= q != q;
    }
  double vmax = 0.0;
  for (; i < n; ++i) {
    const double q = std::fabs(v[i] / wt[i]);
    vmax = q > vmax ? q : vmax;
    nan_seen |= q != q;
  }
  // A NaN would otherwise drop out of the maximum and let a failed evaluation pass a test.
  if (nan_seen != 0)
    for (i = 0; i < n; ++i) {
      const double q = std::fabs(v[i] / wt[i]);
      if (std::isnan(q)) return q;
    }
  for (double m : lane_max) vmax = m > vmax ? m : vmax;
  if (vmax <= 0.0) return 0.0;
  // The squares are formed a block at a time (vectorised); their sum stays in element order.
  double sum = 0.0;
  for (idx start = 0; start < n; start += kNormBlock) {
    const idx length = std::min<idx>(kNormBlock, n - start);
    double squares[kNormBlock];
    for (idx j = 0; j < length; ++j) {
      const double q = (v[start + j] / wt[start + j]) / vmax;
      squares[j] = q * q;
    }
    for (idx j = 0; j < length; ++j) sum += squares[j];
  }
  return vmax * std::sqrt(sum / static_cast<double>(n));
}
}  // namespace

extern "C" {

int ddawts_(fortran_integer* neq, fortran_integer* iwt, double* rtol, double* atol, double* y,
            double* wt, double* /*rpar*/, fortran_integer* /*ipar*/) {
  for (idx i = 0; i < *neq; ++i) {
    const idx j = *iwt != 0 ? i : 0;
    wt[i] = rtol[j] * std::fabs(y[i]) + atol[j];
  }
  return 0;
}

double ddanrm_(fortran_integer* neq, double* v, double* wt, double* /*rpar*/,
               fortran_integer* /*ipar*/) {
  const idx n = *neq;
  if (n >= kNormWide) return wide_norm(n, v, wt);
  double vmax = 0.0;
  for (idx i = 0; i < n; ++i) {
    const double q = std::fabs(v[i] / wt[i]);
    // A NaN would otherwise drop out of the maximum and let a failed evaluation pass a test.
    if (std::isnan(q)) return q;
    if (q > vmax) vmax = q;
  }
  if (vmax <= 0.0) return 0.0;
  double sum = 0.0;
  for (idx i = 0; i < n; ++i) {
    const double q = (v[i] / wt[i]) / vmax;
    sum += q * q;
  }
  return vmax * std::sqrt(sum / static_cast<double>(n));
}

int ddatrp_(double* x, double* xout, double* yout, double* ypout, fortran_integer* neq,
            fortran_integer* kold, double* phi_, double* psi_) {
  const idx n = *neq;
  Mat1<double> phi(phi_, n);
  Vec1<double> psi(psi_);
  const double temp1 = *xout - *x;
  for (idx i = 1; i <= n; ++i) {
    yout[i - 1] = phi(i, 1);
    ypout[i - 1] = 0.0;
  }
  double c = 1.0, d = 0.0, gamma = temp1 / psi(1);
  for (idx j = 2; j <= *kold + 1; ++j) {
    d = d * gamma + c / psi(j - 1);
    c = c * gamma;
    gamma = (temp1 + psi(j - 1)) / psi(j);
    for (idx i = 1; i <= n; ++i) {
      yout[i - 1] += c * phi(i, j);
      ypout[i - 1] += d * phi(i, j);
    }
  }
  return 0;
}

}  // extern "C"
