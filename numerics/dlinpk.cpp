// LINPACK dense and band factor/solve routines and the level-1 BLAS subset they stand on.
#include "dassl_linpack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "one_based.h"

namespace {

using ksv::Mat1;
using ksv::Vec1;
using idx = std::ptrdiff_t;

// Bounds of the scaled Euclidean norm: squares below CUTLO may underflow, above CUTHI overflow.
constexpr double kNrm2CutLow = 8.232e-11;
constexpr double kNrm2CutHigh = 1.304e19;

// Unit-stride kernels; the factor and solve routines call these directly.
void axpy(idx n, double a, const double* x, double* y) {
  if (n <= 0 || a == 0.0) return;
  for (idx i = 0; i < n; ++i) y[i] += a * x[i];
}

void scal(idx n, double a, double* x) {
  for (idx i = 0; i < n; ++i) x[i] = a * x[i];
}

double dot(idx n, const double* x, const double* y) {
  double sum = 0.0;
  for (idx i = 0; i < n; ++i) sum += x[i] * y[i];
  return sum;
}

// 1-based index of the first element of largest magnitude; 0 for an empty vector.
idx iamax(idx n, const double* x, idx inc) {
  if (n < 1 || inc <= 0) return 0;
  idx best = 1;
  double dmax = std::fabs(x[0]);
  for (idx i = 2; i <= n; ++i) {
    const double v = std::fabs(x[(i - 1) * inc]);
    if (v > dmax) {
      best = i;
      dmax = v;
    }
  }
  return best;
}

// Start offset of a strided walk: negative increments run from the far end, as in the BLAS.
idx first_of(idx n, idx inc) { return inc < 0 ? (1 - n) * inc : 0; }

}  // namespace

extern "C" {

int _ksv_dcopy_(fortran_integer* n, double* dx, fortran_integer* incx, double* dy,
                fortran_integer* incy) {
  const idx nn = *n, ix = *incx, iy = *incy;
  if (nn <= 0) return 0;
  for (idx i = 0, px = first_of(nn, ix), py = first_of(nn, iy); i < nn; ++i, px += ix, py += iy)
    dy[py] = dx[px];
  return 0;
}

int _ksv_internal_dlinpk_daxpy_(fortran_integer* n, double* da, double* dx, fortran_integer* incx,
                                double* dy, fortran_integer* incy) {
  const idx nn = *n, ix = *incx, iy = *incy;
  const double a = *da;
  if (nn <= 0 || a == 0.0) return 0;
  for (idx i = 0, px = first_of(nn, ix), py = first_of(nn, iy); i < nn; ++i, px += ix, py += iy)
    dy[py] += a * dx[px];
  return 0;
}

int _ksv_internal_dlinpk_dscal_(fortran_integer* n, double* da, double* dx, fortran_integer* incx) {
  const idx nn = *n, ix = *incx;
  if (nn <= 0 || ix <= 0) return 0;
  for (idx i = 0; i < nn; ++i) dx[i * ix] = *da * dx[i * ix];
  return 0;
}

double _ksv_internal_dlinpk_ddot_(fortran_integer* n, double* dx, fortran_integer* incx,
                                  double* dy, fortran_integer* incy) {
  const idx nn = *n, ix = *incx, iy = *incy;
  double sum = 0.0;
  if (nn <= 0) return sum;
  for (idx i = 0, px = first_of(nn, ix), py = first_of(nn, iy); i < nn; ++i, px += ix, py += iy)
    sum += dx[px] * dy[py];
  return sum;
}

fortran_integer _ksv_internal_dlinpk_idamax_(fortran_integer* n, double* dx,
                                             fortran_integer* incx) {
  return static_cast<fortran_integer>(iamax(*n, dx, *incx));
}

double _ksv_dnrm2_(fortran_integer* n, double* dx, fortran_integer* incx) {
  const idx nn = *n, inc = *incx;
  if (nn <= 0 || inc <= 0) return 0.0;
  // Phases: 1 only zeros so far, 2 small elements scaled by XMAX, 3 mid range unscaled,
  // 4 large elements scaled by XMAX.
  int phase = 0;
  double sum = 0.0, xmax = 0.0;
  // The overflow bound is divided by N in single precision, as the reference does.
  const double hitest = kNrm2CutHigh / static_cast<double>(static_cast<float>(nn));
  auto scaled_update = [&](double x) {
    if (std::fabs(x) > xmax) {
      sum = 1.0 + sum * (xmax / x) * (xmax / x);
      xmax = std::fabs(x);
    } else {
      sum += (x / xmax) * (x / xmax);
    }
  };
  for (idx i = 0; i < nn; ++i) {
    const double x = dx[i * inc];
    const double ax = std::fabs(x);
    if (phase == 0) {
      if (ax > kNrm2CutLow) {
        phase = 3;
      } else {
        phase = 1;
        xmax = 0.0;
      }
    }
    if (phase == 1) {
      if (x == 0.0) continue;
      if (ax > kNrm2CutLow) {
        phase = 3;
      } else {
        xmax = ax;
        sum += (x / xmax) * (x / xmax);
        phase = 2;
        continue;
      }
    } else if (phase == 2) {
      if (ax > kNrm2CutLow) {
        sum = (sum * xmax) * xmax;
        phase = 3;
      } else {
        scaled_update(x);
        continue;
      }
    } else if (phase == 4) {
      scaled_update(x);
      continue;
    }
    // Phase 3.
    if (ax < hitest) {
      sum += x * x;
    } else {
      sum = (sum / x) / x;
      xmax = ax;
      sum += (x / xmax) * (x / xmax);
      phase = 4;
    }
  }
  if (phase == 3) return std::sqrt(sum);
  return xmax * std::sqrt(sum);
}

int dgefa_(double* a_, fortran_integer* lda, fortran_integer* n_, fortran_integer* ipvt_,
           fortran_integer* info) {
  const idx n = *n_;
  Mat1<double> a(a_, *lda);
  Vec1<fortran_integer> ipvt(ipvt_);
  *info = 0;
  for (idx k = 1; k <= n - 1; ++k) {
    const idx l = iamax(n - k + 1, a.at(k, k), 1) + k - 1;
    ipvt(k) = static_cast<fortran_integer>(l);
    if (a(l, k) == 0.0) {
      *info = static_cast<fortran_integer>(k);
      continue;
    }
    if (l != k) std::swap(a(l, k), a(k, k));
    scal(n - k, -1.0 / a(k, k), a.at(k + 1, k));
    for (idx j = k + 1; j <= n; ++j) {
      const double t = a(l, j);
      if (l != k) {
        a(l, j) = a(k, j);
        a(k, j) = t;
      }
      axpy(n - k, t, a.at(k + 1, k), a.at(k + 1, j));
    }
  }
  if (n >= 1) {
    ipvt(n) = static_cast<fortran_integer>(n);
    if (a(n, n) == 0.0) *info = static_cast<fortran_integer>(n);
  }
  return 0;
}

int dgesl_(double* a_, fortran_integer* lda, fortran_integer* n_, fortran_integer* ipvt_,
           double* b_, fortran_integer* job) {
  const idx n = *n_;
  Mat1<double> a(a_, *lda);
  Vec1<fortran_integer> ipvt(ipvt_);
  Vec1<double> b(b_);
  if (*job == 0) {
    for (idx k = 1; k <= n - 1; ++k) {
      const idx l = ipvt(k);
      const double t = b(l);
      if (l != k) {
        b(l) = b(k);
        b(k) = t;
      }
      axpy(n - k, t, a.at(k + 1, k), b.at(k + 1));
    }
    for (idx k = n; k >= 1; --k) {
      b(k) = b(k) / a(k, k);
      axpy(k - 1, -b(k), a.at(1, k), b.at(1));
    }
  } else {
    for (idx k = 1; k <= n; ++k) {
      const double t = dot(k - 1, a.at(1, k), b.at(1));
      b(k) = (b(k) - t) / a(k, k);
    }
    for (idx k = n - 1; k >= 1; --k) {
      b(k) = b(k) + dot(n - k, a.at(k + 1, k), b.at(k + 1));
      const idx l = ipvt(k);
      if (l != k) std::swap(b(l), b(k));
    }
  }
  return 0;
}

int dgbfa_(double* abd_, fortran_integer* lda, fortran_integer* n_, fortran_integer* ml_,
           fortran_integer* mu_, fortran_integer* ipvt_, fortran_integer* info) {
  const idx n = *n_, ml = *ml_, mu = *mu_;
  const idx m = ml + mu + 1;
  Mat1<double> abd(abd_, *lda);
  Vec1<fortran_integer> ipvt(ipvt_);
  *info = 0;
  // Clear the fill-in rows of the first columns.
  const idx j1 = std::min(n, m) - 1;
  for (idx jz = mu + 2; jz <= j1; ++jz)
    for (idx i = m + 1 - jz; i <= ml; ++i) abd(i, jz) = 0.0;
  idx jz = j1;
  idx ju = 0;
  for (idx k = 1; k <= n - 1; ++k) {
    ++jz;
    if (jz <= n)
      for (idx i = 1; i <= ml; ++i) abd(i, jz) = 0.0;
    const idx lm = std::min(ml, n - k);
    idx l = iamax(lm + 1, abd.at(m, k), 1) + m - 1;
    ipvt(k) = static_cast<fortran_integer>(l + k - m);
    if (abd(l, k) == 0.0) {
      *info = static_cast<fortran_integer>(k);
      continue;
    }
    if (l != m) std::swap(abd(l, k), abd(m, k));
    scal(lm, -1.0 / abd(m, k), abd.at(m + 1, k));
    ju = std::min(std::max(ju, mu + static_cast<idx>(ipvt(k))), n);
    idx mm = m;
    for (idx j = k + 1; j <= ju; ++j) {
      --l;
      --mm;
      const double t = abd(l, j);
      if (l != mm) {
        abd(l, j) = abd(mm, j);
        abd(mm, j) = t;
      }
      axpy(lm, t, abd.at(m + 1, k), abd.at(mm + 1, j));
    }
  }
  if (n >= 1) {
    ipvt(n) = static_cast<fortran_integer>(n);
    if (abd(m, n) == 0.0) *info = static_cast<fortran_integer>(n);
  }
  return 0;
}

int dgbsl_(double* abd_, fortran_integer* lda, fortran_integer* n_, fortran_integer* ml_,
           fortran_integer* mu_, fortran_integer* ipvt_, double* b_, fortran_integer* job) {
  const idx n = *n_, ml = *ml_, mu = *mu_;
  const idx m = ml + mu + 1;
  Mat1<double> abd(abd_, *lda);
  Vec1<fortran_integer> ipvt(ipvt_);
  Vec1<double> b(b_);
  if (*job == 0) {
    if (ml != 0) {
      for (idx k = 1; k <= n - 1; ++k) {
        const idx lm = std::min(ml, n - k);
        const idx l = ipvt(k);
        const double t = b(l);
        if (l != k) {
          b(l) = b(k);
          b(k) = t;
        }
        axpy(lm, t, abd.at(m + 1, k), b.at(k + 1));
      }
    }
    for (idx k = n; k >= 1; --k) {
      b(k) = b(k) / abd(m, k);
      const idx lm = std::min(k, m) - 1;
      axpy(lm, -b(k), abd.at(m - lm, k), b.at(k - lm));
    }
  } else {
    for (idx k = 1; k <= n; ++k) {
      const idx lm = std::min(k, m) - 1;
      const double t = dot(lm, abd.at(m - lm, k), b.at(k - lm));
      b(k) = (b(k) - t) / abd(m, k);
    }
    if (ml != 0) {
      for (idx k = n - 1; k >= 1; --k) {
        const idx lm = std::min(ml, n - k);
        b(k) = b(k) + dot(lm, abd.at(m + 1, k), b.at(k + 1));
        const idx l = ipvt(k);
        if (l != k) std::swap(b(l), b(k));
      }
    }
  }
  return 0;
}

}  // extern "C"
