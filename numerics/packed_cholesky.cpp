// The Cholesky factor (AS 6) and the inverse (AS 7) of a packed symmetric positive
// semi-definite matrix, as MINIM's quadratic fit uses them.
#include <cmath>

#include "minimizers.h"
#include "one_based.h"

namespace {

// Relative accuracy of the factorization (2^-52) and its zero-pivot margin.
constexpr double kEta = 0x1p-52;
constexpr double kPivotMargin = 5.0;

}  // namespace

extern "C" int chola_(double* a, fortran_integer* n_, double* u, fortran_integer* nullty,
                      fortran_integer* ifault, double* rmax, double* r) {
  const int n = *n_;
  if (n < 1) {
    *ifault = 1;
    return 0;
  }
  *ifault = 2;
  *nullty = 0;
  *rmax = kEta;
  r[0] = kEta;
  // U may be A: each element of A is read before its place is written.
  const ksv::Sym1<double> av(a), uv(u);
  for (int icol = 1; icol <= n; ++icol) {
    for (int irow = 1; irow <= icol; ++irow) {
      const double a_elem = av(icol, irow);
      double w = a_elem;
      double rsq = 0.0;
      if (irow == icol) rsq = (a_elem * kEta) * (a_elem * kEta);
      for (int i = 1; i < irow; ++i) {
        w -= uv(icol, i) * uv(irow, i);
        if (irow == icol) {
          const double t = uv(icol, i) * uv(icol, i) * r[i - 1];
          rsq += t * t;
        }
      }
      if (irow < icol) {
        const double pivot = uv(irow, irow);
        if (pivot != 0.0) {
          uv(icol, irow) = w / pivot;
        } else {
          uv(icol, irow) = 0.0;
          if (std::fabs(w) > std::fabs(*rmax * a_elem)) return 0;
        }
        continue;
      }
      rsq = std::sqrt(rsq);
      if (std::fabs(w) <= kPivotMargin * rsq) {
        uv(icol, icol) = 0.0;
        ++*nullty;
      } else {
        if (w < 0.0) return 0;
        uv(icol, icol) = std::sqrt(w);
        r[icol - 1] = rsq / w;
        if (r[icol - 1] > *rmax) *rmax = r[icol - 1];
      }
    }
  }
  *ifault = 0;
  return 0;
}

extern "C" int syminv_(double* a, fortran_integer* n_, double* ainv, double* w,
                       fortran_integer* nullty, fortran_integer* ifault, double* rmax) {
  const int n = *n_;
  if (n < 1) {
    *ifault = 1;
    return 0;
  }
  *ifault = 0;
  chola_(a, n_, ainv, nullty, ifault, rmax, w);
  if (*ifault != 0) return 0;
  // (U⁻¹)ᵀ·U⁻¹ from the last row up; a zero pivot zeroes its row and column.
  const ksv::Sym1<double> c(ainv);
  for (int irow = n; irow >= 1; --irow) {
    if (c(irow, irow) == 0.0) {
      for (int j = irow; j <= n; ++j) c(j, irow) = 0.0;
      continue;
    }
    for (int j = irow; j <= n; ++j) w[j - 1] = c(j, irow);
    for (int icol = n; icol >= irow; --icol) {
      double x = icol == irow ? 1.0 / w[irow - 1] : 0.0;
      for (int k = n; k > irow; --k) x -= w[k - 1] * c(k, icol);
      c(icol, irow) = x / w[irow - 1];
    }
  }
  return 0;
}
