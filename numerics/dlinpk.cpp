// LINPACK dense and band factor/solve routines and the level-1 BLAS subset they stand on.
#include "dassl_linpack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "one_based.h"
#include "wide_vectors.h"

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

// Half-bandwidth of a tridiagonal matrix, whose band solve has its own loops.
constexpr idx kTridiagonalHalf = 1;

// Steps of the dense factorization per block, and columns updated together within a block.
constexpr idx kLuBlock = 16;
constexpr idx kLuTile = 4;

// Step k of the dense elimination on column j: the pivot row l swapped in, then the column
// below row k updated with the multipliers of column k (not when the pivot row holds zero).
void eliminate(const Mat1<double>& a, idx n, idx k, idx l, idx j) {
  const double t = a(l, j);
  if (l != k) {
    a(l, j) = a(k, j);
    a(k, j) = t;
  }
  axpy(n - k, t, a.at(k + 1, k), a.at(k + 1, j));
}

// The same step on the kLuTile columns from j, reading each multiplier once for all of them.
KSV_WIDE_VECTORS void eliminate_tile(const Mat1<double>& a, idx n, idx k, idx l, idx j) {
  double t[kLuTile];
  bool all_nonzero = true;
  for (idx c = 0; c < kLuTile; ++c) {
    t[c] = a(l, j + c);
    if (l != k) {
      a(l, j + c) = a(k, j + c);
      a(k, j + c) = t[c];
    }
    all_nonzero = all_nonzero && t[c] != 0.0;
  }
  if (!all_nonzero) {
    for (idx c = 0; c < kLuTile; ++c) axpy(n - k, t[c], a.at(k + 1, k), a.at(k + 1, j + c));
    return;
  }
  const double* __restrict x = a.at(k + 1, k);
  double* __restrict y0 = a.at(k + 1, j);
  double* __restrict y1 = a.at(k + 1, j + 1);
  double* __restrict y2 = a.at(k + 1, j + 2);
  double* __restrict y3 = a.at(k + 1, j + 3);
  for (idx i = 0; i < n - k; ++i) {
    const double xi = x[i];
    y0[i] += t[0] * xi;
    y1[i] += t[1] * xi;
    y2[i] += t[2] * xi;
    y3[i] += t[3] * xi;
  }
}

// The band solve (job 0) of a factored tridiagonal matrix: the operations of the general loops
// in their order, with the elements that the next step reads carried in registers.
void solve_tridiagonal(const double* abd_, idx lda, idx n, const fortran_integer* ipvt_,
                       double* x) {
  // Rows of the factored band: second upper diagonal, upper, diagonal, multipliers.
  constexpr idx kUpper2 = 0, kUpper = 1, kDiagonal = 2, kMultiplier = 3;
  const auto at = [&](idx row, idx k) { return abd_[row + (k - 1) * lda]; };
  if (n >= 2) {
    double current = x[0];
    for (idx k = 1; k <= n - 1; ++k) {
      // The pivot row is k or k + 1; row k + 1 is still untouched by earlier steps.
      double next = x[k];
      double t = current;
      if (ipvt_[k - 1] != k) {
        t = next;
        next = current;
      }
      x[k - 1] = t;
      if (t != 0.0) next += t * at(kMultiplier, k);
      current = next;
    }
    x[n - 1] = current;
  }
  // Back substitution: step k divides row k and updates rows k - 1 and k - 2.
  double below = n >= 1 ? x[n - 1] : 0.0, below2 = n >= 2 ? x[n - 2] : 0.0;
  for (idx k = n; k >= 1; --k) {
    const double bk = below / at(kDiagonal, k);
    x[k - 1] = bk;
    const double a = -bk;
    below = below2;
    below2 = k >= 3 ? x[k - 3] : 0.0;
    if (a != 0.0) {
      if (k >= 3) below2 += a * at(kUpper2, k);
      if (k >= 2) below += a * at(kUpper, k);
    }
  }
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
  // Gaussian elimination by blocks of steps: a block's steps run first on its own columns (the
  // pivots need them), then on every later column in step order while the block's multipliers
  // stay in the cache. Each element gets the same updates in the same order as step by step.
  for (idx k0 = 1; k0 <= n - 1; k0 += kLuBlock) {
    const idx k1 = std::min(n - 1, k0 + kLuBlock - 1);
    bool zero_pivot[kLuBlock];
    for (idx k = k0; k <= k1; ++k) {
      const idx l = iamax(n - k + 1, a.at(k, k), 1) + k - 1;
      ipvt(k) = static_cast<fortran_integer>(l);
      zero_pivot[k - k0] = a(l, k) == 0.0;
      if (zero_pivot[k - k0]) {
        *info = static_cast<fortran_integer>(k);
        continue;
      }
      if (l != k) std::swap(a(l, k), a(k, k));
      scal(n - k, -1.0 / a(k, k), a.at(k + 1, k));
      for (idx j = k + 1; j <= k1; ++j) eliminate(a, n, k, l, j);
    }
    idx j = k1 + 1;
    for (; j + kLuTile - 1 <= n; j += kLuTile)
      for (idx k = k0; k <= k1; ++k)
        if (!zero_pivot[k - k0]) eliminate_tile(a, n, k, ipvt(k), j);
    for (; j <= n; ++j)
      for (idx k = k0; k <= k1; ++k)
        if (!zero_pivot[k - k0]) eliminate(a, n, k, ipvt(k), j);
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
    // The bounds of each step's update are hoisted: full length ml (or m - 1) inside, shorter
    // only at the ends.
    double* const x = b.at(1);
    auto forward = [&](idx k, idx lm) {
      const idx l = ipvt(k);
      const double t = b(l);
      if (l != k) {
        b(l) = b(k);
        b(k) = t;
      }
      axpy(lm, t, abd.at(m + 1, k), x + k);
    };
    if (ml == kTridiagonalHalf && mu == kTridiagonalHalf) {
      solve_tridiagonal(abd_, *lda, n, ipvt_, x);
      return 0;
    }
    if (ml != 0) {
      const idx inner_end = n - ml;
      for (idx k = 1; k <= inner_end; ++k) forward(k, ml);
      for (idx k = std::max<idx>(inner_end + 1, 1); k <= n - 1; ++k) forward(k, n - k);
    }
    auto backward = [&](idx k, idx lm) {
      const double bk = x[k - 1] / abd(m, k);
      x[k - 1] = bk;
      axpy(lm, -bk, abd.at(m - lm, k), x + (k - 1 - lm));
    };
    for (idx k = n; k >= m; --k) backward(k, m - 1);
    for (idx k = std::min(n, m - 1); k >= 1; --k) backward(k, k - 1);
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
