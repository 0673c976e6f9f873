// Shared pieces of the NEWUOA routines: 1-based views of the caller's arrays (matrices by
// columns) and the search for the best angle on a circle of trial steps.
#ifndef KSV_NEWUOA_INTERNAL_H
#define KSV_NEWUOA_INTERNAL_H

#include <cstddef>
#include <numbers>

#include "ksv_types.h"

namespace ksv::newuoa {

class Vec {
 public:
  explicit Vec(double* data) : data_(data) {}
  double& operator()(int i) const { return data_[i - 1]; }

 private:
  double* data_;
};

class Mat {
 public:
  Mat(double* data, fortran_integer rows) : data_(data), rows_(rows) {}
  double& operator()(int i, int j) const {
    return data_[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * rows_];
  }

 private:
  double* data_;
  fortran_integer rows_;
};

// Column k of the leading NPT×NPT block of H, Σ_m s_m·ZMAT(k,m)·ZMAT(·,m) with s_m = -1 for
// m < idz and +1 otherwise, into out(1..npt).
inline void omega_column(const Mat& zmat, int npt, int nptm, int idz, int k, const Vec& out) {
  for (int i = 1; i <= npt; ++i) out(i) = 0.0;
  for (int m = 1; m <= nptm; ++m) {
    const double t = m < idz ? -zmat(k, m) : zmat(k, m);
    for (int i = 1; i <= npt; ++i) out(i) += t * zmat(i, m);
  }
}

// Grid of the circle searches: angles i·2π/50 for i = 1..49 besides the start at 0.
inline constexpr int kCircleGrid = 49;

// Returns the angle whose value is best (better(a, b): a beats b) on the grid, refined by the
// parabola through the best grid value and its two neighbours (the circle wraps around).
template <typename ValueAt, typename Better>
double search_circle(double value_at_zero, ValueAt value_at, Better better) {
  const double step = 2.0 * std::numbers::pi / (kCircleGrid + 1);
  double best = value_at_zero;
  double previous = value_at_zero;
  double value = value_at_zero;
  double before = 0.0;
  double after = 0.0;
  int isave = 0;
  for (int i = 1; i <= kCircleGrid; ++i) {
    value = value_at(i * step);
    if (better(value, best)) {
      best = value;
      isave = i;
      before = previous;
    } else if (i == isave + 1) {
      after = value;
    }
    previous = value;
  }
  if (isave == 0) before = value;
  if (isave == kCircleGrid) after = value_at_zero;
  double offset = 0.0;
  if (before != after) {
    before -= best;
    after -= best;
    offset = 0.5 * (before - after) / (before + after);
  }
  return step * (isave + offset);
}

}  // namespace ksv::newuoa

#endif
