// The fast forms of the integrator's kernels against the plain step-by-step forms they replace:
// the dense and band factor and solve and the weighted norm must give every bit the same, also
// with zero pivots, zero multipliers, signed zeros, infinities and NaNs (a NaN as any NaN).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dassl_core.h"
#include "dassl_linpack.h"

namespace {

using idx = std::ptrdiff_t;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every bit equal, except that a NaN matches any NaN: the sign and payload of a NaN follow the
// order in which the compiler happens to place the operands of + and *, which it may change.
bool same_bits(double a, double b) {
  return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_bits(a[i], b[i])) return false;
  return true;
}

// y += a*x, skipped for a zero factor, as the routines under test do.
void axpy(idx n, double a, const double* x, double* y) {
  if (a == 0.0) return;
  for (idx i = 0; i < n; ++i) y[i] += a * x[i];
}

idx iamax(idx n, const double* x) {
  idx best = 0;
  for (idx i = 1; i < n; ++i)
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  return best;
}

// Dense elimination one step at a time over all later columns (0-based, pivots 1-based).
int plain_dgefa(std::vector<double>& a, idx n, std::vector<fortran_integer>& ipvt) {
  int info = 0;
  auto at = [&](idx i, idx j) -> double& { return a[i + j * n]; };
  for (idx k = 0; k < n - 1; ++k) {
    const idx l = iamax(n - k, &at(k, k)) + k;
    ipvt[k] = static_cast<fortran_integer>(l + 1);
    if (at(l, k) == 0.0) {
      info = static_cast<int>(k + 1);
      continue;
    }
    if (l != k) std::swap(at(l, k), at(k, k));
    const double t = -1.0 / at(k, k);
    for (idx i = k + 1; i < n; ++i) at(i, k) = t * at(i, k);
    for (idx j = k + 1; j < n; ++j) {
      const double tj = at(l, j);
      if (l != k) std::swap(at(l, j), at(k, j));
      axpy(n - k - 1, tj, &at(k + 1, k), &at(k + 1, j));
    }
  }
  if (n >= 1) {
    ipvt[n - 1] = static_cast<fortran_integer>(n);
    if (at(n - 1, n - 1) == 0.0) info = static_cast<int>(n);
  }
  return info;
}

// A matrix of the given kind: dense random entries with some exact and signed zeros, whole
// zero columns (zero pivots), and a few infinities or NaNs.
std::vector<double> test_matrix(idx n, int kind, std::mt19937& gen) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<double> a(static_cast<size_t>(n * n));
  for (double& v : a) {
    v = value(gen);
    if (kind >= 1 && pick(gen) < 3) v = pick(gen) < 5 ? 0.0 : -0.0;
  }
  if (kind >= 2 && n > 2)
    for (idx i = 0; i < n; ++i) a[static_cast<size_t>(i + (n / 2) * n)] = 0.0;
  if (kind >= 3) {
    a[static_cast<size_t>(gen() % (n * n))] = kInf;
    a[static_cast<size_t>(gen() % (n * n))] = kNaN;
  }
  return a;
}

TEST(KernelsExact, DenseFactorMatchesTheStepByStepForm) {
  std::mt19937 gen(7);
  for (idx n = 1; n <= 70; ++n)
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "n " << n << " kind " << kind);
      const std::vector<double> original = test_matrix(n, kind, gen);
      std::vector<double> plain = original, fast = original;
      std::vector<fortran_integer> plain_pivots(n), fast_pivots(n);
      const int plain_info = plain_dgefa(plain, n, plain_pivots);
      fortran_integer nn = static_cast<fortran_integer>(n), info = -1;
      dgefa_(fast.data(), &nn, &nn, fast_pivots.data(), &info);
      EXPECT_EQ(info, plain_info);
      EXPECT_EQ(fast_pivots, plain_pivots);
      EXPECT_TRUE(same_bits(fast, plain));
    }
}

// Band storage with room for the fill-in: element (i, j) in row i - j + ml + mu of column j.
struct Band {
  fortran_integer n, ml, mu, lda;
  std::vector<double> abd;
  std::vector<fortran_integer> pivots;
  double& at(idx i, idx j) { return abd[static_cast<size_t>(i - j + ml + mu + j * lda)]; }
};

Band random_band(fortran_integer n, fortran_integer ml, fortran_integer mu, bool zeros,
                 std::mt19937& gen) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Band b{n, ml, mu, 2 * ml + mu + 1, {}, std::vector<fortran_integer>(n)};
  b.abd.assign(static_cast<size_t>(b.lda) * n, 0.0);
  for (idx j = 0; j < n; ++j)
    for (idx i = std::max<idx>(0, j - mu); i <= std::min<idx>(n - 1, j + ml); ++i)
      b.at(i, j) = zeros && gen() % 4 == 0 ? (gen() % 2 ? 0.0 : -0.0) : value(gen);
  return b;
}

// The general band back substitution, one step at a time (the form the tridiagonal loop replaces).
void plain_dgbsl(Band& b, std::vector<double>& x) {
  const idx n = b.n, ml = b.ml, m = b.ml + b.mu + 1;
  auto at = [&](idx row, idx k) { return b.abd[static_cast<size_t>(row + k * b.lda)]; };
  for (idx k = 0; k < n - 1 && ml != 0; ++k) {
    const idx lm = std::min<idx>(ml, n - k - 1), l = b.pivots[k] - 1;
    const double t = x[l];
    if (l != k) std::swap(x[l], x[k]);
    if (t != 0.0)
      for (idx i = 0; i < lm; ++i) x[k + 1 + i] += t * at(m + i, k);
  }
  for (idx k = n - 1; k >= 0; --k) {
    x[k] = x[k] / at(m - 1, k);
    const idx lm = std::min<idx>(k + 1, m) - 1;
    const double t = -x[k];
    if (t != 0.0)
      for (idx i = 0; i < lm; ++i) x[k - lm + i] += t * at(m - 1 - lm + i, k);
  }
}

TEST(KernelsExact, BandSolveMatchesTheStepByStepForm) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const fortran_integer widths[][2] = {{1, 1}, {2, 1}, {1, 2}, {0, 1}, {1, 0}, {3, 3}};
  for (fortran_integer n = 1; n <= 40; ++n)
    for (const auto& w : widths)
      for (bool zeros : {false, true}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " ml " << w[0] << " mu " << w[1]);
        Band b = random_band(n, w[0], w[1], zeros, gen);
        fortran_integer info = 0, job = 0;
        dgbfa_(b.abd.data(), &b.lda, &b.n, &b.ml, &b.mu, b.pivots.data(), &info);
        std::vector<double> rhs(static_cast<size_t>(n));
        for (double& v : rhs) v = zeros && gen() % 4 == 0 ? 0.0 : value(gen);
        if (zeros) rhs[gen() % n] = -0.0;
        std::vector<double> plain = rhs, fast = rhs;
        plain_dgbsl(b, plain);
        dgbsl_(b.abd.data(), &b.lda, &b.n, &b.ml, &b.mu, b.pivots.data(), fast.data(), &job);
        EXPECT_TRUE(same_bits(fast, plain));
      }
}

// The root-mean-square norm in two plain passes, returning the first NaN quotient.
double plain_norm(const std::vector<double>& v, const std::vector<double>& wt) {
  double vmax = 0.0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double q = std::fabs(v[i] / wt[i]);
    if (std::isnan(q)) return q;
    if (q > vmax) vmax = q;
  }
  if (vmax <= 0.0) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double q = (v[i] / wt[i]) / vmax;
    sum += q * q;
  }
  return vmax * std::sqrt(sum / static_cast<double>(v.size()));
}

TEST(KernelsExact, WeightedNormMatchesTheTwoPassForm) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> value(-1e-3, 1e-3), weight(1e-8, 1e-4);
  for (int n : {0, 1, 3, 7, 8, 9, 255, 256, 257, 600}) {
    for (int kind = 0; kind < 5; ++kind) {
      SCOPED_TRACE(testing::Message() << "n " << n << " kind " << kind);
      std::vector<double> v(static_cast<size_t>(n)), wt(v.size());
      for (int i = 0; i < n; ++i) v[i] = kind == 1 ? 0.0 : value(gen), wt[i] = weight(gen);
      if (n > 0 && kind == 2) v[gen() % n] = kInf;
      if (n > 0 && kind == 3) v[gen() % n] = -kNaN;
      if (n > 0 && kind == 4) wt[gen() % n] = 0.0;  // 0/0 somewhere is NaN, x/0 infinite
      fortran_integer nn = n;
      const double fast = ddanrm_(&nn, v.data(), wt.data(), nullptr, nullptr);
      const double plain = plain_norm(v, wt);
      EXPECT_TRUE(same_bits(fast, plain)) << fast << " " << plain;
    }
  }
}

}  // namespace
