// Cost of the DAE integrator on two stiff problems at rtol 1e-6: Robertson's kinetics as a DAE
// over twelve decades of time (dense matrix by differences) and a heat equation on 200 points
// (band matrix by differences). Reports steps, residual and matrix evaluations per run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dassl.h"

namespace {

struct Run {
  fortran_integer steps = 0, residuals = 0, jacobians = 0;
};

int robertson(double*, double* y, double* yp, double* delta, fortran_integer*, double*,
              fortran_integer*) {
  delta[0] = -0.04 * y[0] + 1e4 * y[1] * y[2] - yp[0];
  delta[1] = 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1] - yp[1];
  delta[2] = y[0] + y[1] + y[2] - 1.0;
  return 0;
}

constexpr int kHeatPoints = 200;

int heat(double*, double* u, double* up, double* delta, fortran_integer*, double* rpar,
         fortran_integer*) {
  for (int i = 0; i < kHeatPoints; ++i) {
    const double left = i > 0 ? u[i - 1] : 0.0, right = i + 1 < kHeatPoints ? u[i + 1] : 0.0;
    delta[i] = rpar[0] * (left - 2.0 * u[i] + right) - up[i];
  }
  return 0;
}

int no_jacobian(double*, double*, double*, double*, double*, double*, fortran_integer*) {
  return 0;
}

// Integrates through the output times, continuing after each 500-step return.
Run integrate(ksv_dassl_res res, std::vector<double> y, std::vector<double> yp,
              std::vector<double> rtol, std::vector<double> atol, fortran_integer band,
              const std::vector<double>& touts, std::vector<double> rpar) {
  fortran_integer neq = static_cast<fortran_integer>(y.size()), ng = 0, idid = 0;
  std::vector<fortran_integer> info(15, 0);
  info[1] = rtol.size() > 1 ? 1 : 0;
  long long lenpd = static_cast<long long>(neq) * neq, save = 0;
  if (band >= 0) {
    info[5] = 1;
    lenpd = (3LL * band + 1) * neq;
    save = 2 * (neq / (2 * band + 1) + 1);
  }
  fortran_integer lrw = static_cast<fortran_integer>(50 + 9LL * neq + lenpd + save), liw = 20 + neq;
  std::vector<double> rwork(static_cast<std::size_t>(lrw), 0.0);
  std::vector<fortran_integer> iwork(static_cast<std::size_t>(liw), 0), jroot(1);
  if (band >= 0) iwork[0] = iwork[1] = band;
  fortran_integer ipar[3] = {0, 8, 16};
  double t = 0.0;
  for (double tout : touts) {
    do {
      if (idid == -1) info[0] = 1;
      ddasrt_(res, &neq, &t, y.data(), yp.data(), &tout, info.data(), rtol.data(), atol.data(),
              &idid, rwork.data(), &lrw, iwork.data(), &liw, rpar.data(), ipar, no_jacobian,
              nullptr, &ng, jroot.data());
    } while (idid == -1);
    if (idid < 0) return {};
  }
  return {iwork[10], iwork[11], iwork[12]};
}

void report(benchmark::State& state, const Run& run) {
  state.counters["steps"] = run.steps;
  state.counters["residuals"] = run.residuals;
  state.counters["jacobians"] = run.jacobians;
}

void BM_Robertson(benchmark::State& state) {
  std::vector<double> touts;
  for (int k = 0; k <= 11; ++k) touts.push_back(0.4 * std::pow(10.0, k));
  Run run;
  for (auto _ : state) {
    run = integrate(robertson, {1.0, 0.0, 0.0}, {-0.04, 0.04, 0.0}, {1e-6, 1e-6, 1e-6},
                    {1e-8, 1e-12, 1e-8}, -1, touts, {0.0});
    benchmark::DoNotOptimize(run);
  }
  if (run.steps == 0) state.SkipWithError("integration failed");
  report(state, run);
}
BENCHMARK(BM_Robertson)->Unit(benchmark::kMillisecond);

void BM_HeatEquationBand(benchmark::State& state) {
  const double dx = 1.0 / (kHeatPoints + 1);
  std::vector<double> u(kHeatPoints), up(kHeatPoints);
  const double lambda = -4.0 / (dx * dx) * std::pow(std::sin(std::numbers::pi * dx / 2), 2);
  for (int i = 0; i < kHeatPoints; ++i) {
    u[i] = std::sin(std::numbers::pi * (i + 1) * dx);
    up[i] = lambda * u[i];
  }
  Run run;
  for (auto _ : state) {
    run = integrate(heat, u, up, {1e-6}, {1e-6}, 1, {0.1, 0.5, 1.0}, {1.0 / (dx * dx)});
    benchmark::DoNotOptimize(run);
  }
  if (run.steps == 0) state.SkipWithError("integration failed");
  report(state, run);
}
BENCHMARK(BM_HeatEquationBand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
