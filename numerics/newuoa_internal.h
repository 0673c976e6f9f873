// NEWUOA's subroutines behind newuoa_ (published argument lists, every argument by address),
// and the pieces they share: their 1-based views of the caller's arrays and the search for the
// best angle on a circle of trial steps.
#ifndef KSV_NEWUOA_INTERNAL_H
#define KSV_NEWUOA_INTERNAL_H

#include <numbers>

#include "minimizers.h"
#include "one_based.h"

extern "C" {

/* The iteration of NEWUOA on the pieces of W that newuoa_ cuts. */
int newuob_(fortran_integer* n, fortran_integer* npt, double* x, double* rhobeg, double* rhoend,
            fortran_integer* iprint, fortran_integer* maxfun, double* xbase, double* xopt,
            double* xnew, double* xpt, double* fval, double* gq, double* hq, double* pq,
            double* bmat, double* zmat, fortran_integer* ndim, double* d, double* vlag, double* w,
            ksv_objective* calfun);

/* Trust-region step of the quadratic model (truncated conjugate gradients, then rotations). */
int trsapp_(fortran_integer* n, fortran_integer* npt, double* xopt, double* xpt, double* gq,
            double* hq, double* pq, double* delta, double* step, double* d, double* g, double* hd,
            double* hs, double* crvmin);

/* Update of the factored inverse interpolation matrix when point KNEW moves. */
int update_(fortran_integer* n, fortran_integer* npt, double* bmat, double* zmat, fortran_integer* idz,
            fortran_integer* ndim, double* vlag, double* beta, fortran_integer* knew, double* w);

/* Model step that makes the Lagrange function of point KNEW large. */
int biglag_(fortran_integer* n, fortran_integer* npt, double* xopt, double* xpt, double* bmat,
            double* zmat, fortran_integer* idz, fortran_integer* ndim, fortran_integer* knew,
            double* delta, double* d, double* alpha, double* hcol, double* gc, double* gd, double* s,
            double* w);

/* Model step that makes the denominator of the coming update large. */
int bigden_(fortran_integer* n, fortran_integer* npt, double* xopt, double* xpt, double* bmat,
            double* zmat, fortran_integer* idz, fortran_integer* ndim, fortran_integer* kopt,
            fortran_integer* knew, double* d, double* w, double* vlag, double* beta, double* s,
            double* wvec, double* prod);

}  // extern "C"

namespace ksv::newuoa {

using Vec = Vec1<double>;
using Mat = Mat1<double>;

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
