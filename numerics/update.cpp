// NEWUOA's update of the factored inverse H of the interpolation matrix (ZMAT, IDZ, BMAT)
// when interpolation point KNEW moves to a new point.
#include <cmath>

#include "newuoa_internal.h"

using ksv::newuoa::Mat;
using ksv::newuoa::Vec;

extern "C" int update_(fortran_integer* n_, fortran_integer* npt_, double* bmat_, double* zmat_,
                       fortran_integer* idz_, fortran_integer* ndim_, double* vlag_, double* beta_,
                       fortran_integer* knew_, double* w_) {
  const int n = *n_;
  const int npt = *npt_;
  const int nptm = npt - n - 1;
  const int knew = *knew_;
  const double beta = *beta_;
  // IDZ is bound by reference, so any change made to it below goes back to the caller.
  int& idz = *idz_;
  // BMAT needs NDIM rows, at least NPT+N, because rows NPT+1 to NPT+N are written below; ZMAT has
  // NPT rows, and the loop uses its first NPT-N-1 columns.
  Mat bmat(bmat_, *ndim_), zmat(zmat_, npt);
  Vec vlag(vlag_), w(w_);

  // Rotations leave at most two nonzeros in row KNEW of ZMAT, one per sign of the columns.
  int jl = 1;
  for (int j = 2; j <= nptm; ++j) {
    // Columns before IDZ are rotated into column 1, and columns after IDZ into column IDZ, so the
    // two groups are never mixed.
    if (j == idz) {
      jl = idz;
    } else if (zmat(knew, j) != 0.0) {
      const double r = std::sqrt(zmat(knew, jl) * zmat(knew, jl) + zmat(knew, j) * zmat(knew, j));
      const double c = zmat(knew, jl) / r;
      const double s = zmat(knew, j) / r;
      for (int i = 1; i <= npt; ++i) {
        const double t = c * zmat(i, jl) + s * zmat(i, j);
        zmat(i, j) = c * zmat(i, j) - s * zmat(i, jl);
        zmat(i, jl) = t;
      }
      zmat(knew, j) = 0.0;
    }
  }

  // Column KNEW of the leading block of H.
  double tempa = zmat(knew, 1);
  // Column 1 enters this product with a minus sign when IDZ is 2 or more.
  if (idz >= 2) tempa = -tempa;
  const double tempb = jl > 1 ? zmat(knew, jl) : 0.0;
  for (int i = 1; i <= npt; ++i) {
    w(i) = tempa * zmat(i, 1);
    if (jl > 1) w(i) += tempb * zmat(i, jl);
  }
  const double alpha = w(knew);
  const double tau = vlag(knew);
  const double tausq = tau * tau;
  const double denom = alpha * beta + tausq;
  // TAU has already kept the old value, and the column updates below use the reduced VLAG.
  vlag(knew) -= 1.0;

  bool swap_sign_columns = false;
  if (jl == 1) {
    const double t = std::sqrt(std::fabs(denom));
    const double a = tau / t;
    const double b = tempa / t;
    for (int i = 1; i <= npt; ++i) zmat(i, 1) = a * zmat(i, 1) - b * vlag(i);
    if (idz >= 2) swap_sign_columns = true;
  } else {
    // JA and JB are columns 1 and JL in some order: with JL=3, a nonnegative BETA gives JA=3 and
    // JB=1, and a negative BETA gives JA=1 and JB=3.
    const int ja = beta >= 0.0 ? jl : 1;
    const int jb = jl + 1 - ja;
    double t = zmat(knew, jb) / denom;
    const double ta = t * beta;
    const double tb = t * tau;
    t = zmat(knew, ja);
    const double scala = 1.0 / std::sqrt(std::fabs(beta) * t * t + tausq);
    const double scalb = scala * std::sqrt(std::fabs(denom));
    for (int i = 1; i <= npt; ++i) {
      zmat(i, ja) = scala * (tau * zmat(i, ja) - t * vlag(i));
      zmat(i, jb) = scalb * (zmat(i, jb) - ta * w(i) - tb * vlag(i));
    }
    // A nonpositive DENOM changes the split: a negative BETA raises IDZ, while a nonnegative BETA
    // lowers it through the swap below.
    if (denom <= 0.0) {
      if (beta < 0.0) ++idz;
      if (beta >= 0.0) swap_sign_columns = true;
    }
  }
  if (swap_sign_columns) {
    // IDZ is lowered first, so column 1 trades places with the new column IDZ.
    --idz;
    for (int i = 1; i <= npt; ++i) {
      const double t = zmat(i, 1);
      zmat(i, 1) = zmat(i, idz);
      zmat(i, idz) = t;
    }
  }

  // BMAT, keeping its trailing N×N block symmetric.
  for (int j = 1; j <= n; ++j) {
    const int jp = npt + j;
    w(jp) = bmat(knew, j);
    const double a = (alpha * vlag(jp) - tau * w(jp)) / denom;
    const double b = (-beta * w(jp) - tau * vlag(jp)) / denom;
    for (int i = 1; i <= jp; ++i) {
      bmat(i, j) += a * vlag(i) + b * w(i);
      if (i > npt) bmat(jp, i - npt) = bmat(i, j);
    }
  }
  return 0;
}
