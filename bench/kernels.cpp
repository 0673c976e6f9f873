// The integrator's hot kernels one at a time, at the sizes where they dominate a run: the
// weighted norm and the band factor and solve at N = 10^4 (tridiagonal), the dense factor and
// solve at N = 200, and LAPACK's blocked factor of the same matrix as a yardstick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dassl_core.h"
#include "dassl_linpack.h"

extern "C" int dgetrf_(fortran_integer* m, fortran_integer* n, double* a, fortran_integer* lda,
                       fortran_integer* ipiv, fortran_integer* info);

namespace {

constexpr int kBandSize = 10000, kDenseSize = 200;
constexpr unsigned kSeed = 13;

std::vector<double> uniform(std::size_t n, double low, double high) {
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> draw(low, high);
  std::vector<double> v(n);
  for (double& x : v) x = draw(random);
  return v;
}

void BM_WeightedNorm(benchmark::State& state) {
  fortran_integer n = kBandSize;
  std::vector<double> v = uniform(n, -1e-6, 1e-6), wt = uniform(n, 1e-7, 1e-6);
  for (auto _ : state) benchmark::DoNotOptimize(ddanrm_(&n, v.data(), wt.data(), nullptr, nullptr));
}
BENCHMARK(BM_WeightedNorm)->Name("kernel/weighted_norm/N:10000");

// A general dense matrix; factoring it pivots.
std::vector<double> dense_matrix() { return uniform(std::size_t{kDenseSize} * kDenseSize, -1, 1); }

// Factors a fresh copy of the matrix every iteration; only the factorization is timed.
template <class Factor>
void time_dense_factor(benchmark::State& state, Factor factor) {
  const std::vector<double> matrix = dense_matrix();
  std::vector<double> a(matrix.size());
  std::vector<fortran_integer> pivots(kDenseSize);
  for (auto _ : state) {
    state.PauseTiming();
    a = matrix;
    state.ResumeTiming();
    factor(a.data(), pivots.data());
    benchmark::ClobberMemory();
  }
}

void BM_DenseFactor(benchmark::State& state) {
  time_dense_factor(state, [](double* a, fortran_integer* pivots) {
    fortran_integer n = kDenseSize, info = 0;
    dgefa_(a, &n, &n, pivots, &info);
  });
}
BENCHMARK(BM_DenseFactor)->Name("kernel/dense_factor/N:200");

void BM_LapackFactor(benchmark::State& state) {
  time_dense_factor(state, [](double* a, fortran_integer* pivots) {
    fortran_integer n = kDenseSize, info = 0;
    dgetrf_(&n, &n, a, &n, pivots, &info);
  });
}
BENCHMARK(BM_LapackFactor)->Name("kernel/lapack_dgetrf/N:200");

void BM_DenseSolve(benchmark::State& state) {
  fortran_integer n = kDenseSize, info = 0, job = 0;
  std::vector<double> a = dense_matrix();
  const std::vector<double> rhs = uniform(kDenseSize, -1, 1);
  std::vector<double> b(rhs.size());
  std::vector<fortran_integer> pivots(kDenseSize);
  dgefa_(a.data(), &n, &n, pivots.data(), &info);
  // The right-hand side is restored every time (a small part of the time), so that repeated
  // solves neither overflow nor run into subnormal numbers.
  for (auto _ : state) {
    b = rhs;
    dgesl_(a.data(), &n, &n, pivots.data(), b.data(), &job);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DenseSolve)->Name("kernel/dense_solve/N:200");

// A diagonally dominant tridiagonal matrix in band storage with room for the fill-in row.
struct Band {
  fortran_integer n = kBandSize, ml = 1, mu = 1, lda = 2 * 1 + 1 + 1;
  std::vector<double> abd;
  std::vector<fortran_integer> pivots = std::vector<fortran_integer>(kBandSize);

  Band() : abd(uniform(std::size_t(lda) * kBandSize, -1, 1)) {
    for (int j = 0; j < n; ++j) abd[std::size_t(j) * lda + ml + mu] += 4.0;
  }
};

void BM_BandFactor(benchmark::State& state) {
  const Band band;
  Band work;
  fortran_integer info = 0;
  for (auto _ : state) {
    state.PauseTiming();
    work.abd = band.abd;
    state.ResumeTiming();
    dgbfa_(work.abd.data(), &work.lda, &work.n, &work.ml, &work.mu, work.pivots.data(), &info);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BandFactor)->Name("kernel/band_factor/N:10000");

void BM_BandSolve(benchmark::State& state) {
  Band band;
  fortran_integer info = 0, job = 0;
  dgbfa_(band.abd.data(), &band.lda, &band.n, &band.ml, &band.mu, band.pivots.data(), &info);
  const std::vector<double> rhs = uniform(kBandSize, -1, 1);
  std::vector<double> b(rhs.size());
  for (auto _ : state) {
    b = rhs;  // restored as for the dense solve
    dgbsl_(band.abd.data(), &band.lda, &band.n, &band.ml, &band.mu, band.pivots.data(), b.data(),
           &job);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BandSolve)->Name("kernel/band_solve/N:10000");

}  // namespace
