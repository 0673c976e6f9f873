// The homotopy Nelder-Mead search of initialization: a simplex search whose initial residuals
// are deformed from lambda 0 to the real problem at lambda 1, repeated until consistent.
#include "simulation_init.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime_internal.h"

using ksv::tracing;

namespace {

// The simplex counts as collapsed, and lambda is raised, when the variance of its vertex
// values falls below this.
constexpr double kCollapsedSpread = 1e-12;

constexpr double kLambdaStep = 0.1;
constexpr double kTolerance = 1e-16;
constexpr long kIterationsPerUnknown = 10000;
constexpr long kReportInterval = 100000;
constexpr int kMaxAttempts = 100;

/* One simplex of n + 1 vertices of n coordinates and its work points. */
class Simplex {
 public:
  Simplex(long n, const double* x)
      : n_(n), vertices_((n + 1) * n), centroid_(n), reflected_(n), expanded_(n), contracted_(n) {
    for (long i = 0; i <= n; ++i) {
      std::copy(x, x + n, vertex(i));
      if (i < n) vertex(i)[i] += 1.0;
    }
  }

  double* vertex(long i) { return vertices_.data() + i * n_; }

  /* One reflection, expansion, contraction or shrink over the vertex values f of this
   * iteration. Returns the index of the best vertex. */
  long step(const std::vector<double>& f, const double* scale, double lambda,
            homotopy_objective* objective) {
    long best = 0;
    for (long i = 1; i <= n_; ++i)
      if (f[i] < f[best]) best = i;
    long worst = best;
    long second = best;
    for (long i = 0; i <= n_; ++i) {
      if (f[i] > f[worst]) {
        second = worst;
        worst = i;
      } else if (f[i] > f[second] && i != worst) {
        second = i;
      }
    }

    const double* w = vertex(worst);
    std::fill(centroid_.begin(), centroid_.end(), 0.0);
    for (long i = 0; i <= n_; ++i) {
      if (i == worst) continue;
      for (long j = 0; j < n_; ++j) centroid_[j] += vertex(i)[j];
    }
    for (double& c : centroid_) c /= static_cast<double>(n_);

    const double* c = centroid_.data();
    along(reflected_, c, c, w, 1.0);
    const double fr = objective(n_, reflected_.data(), scale, lambda);
    if (fr < f[best]) {
      along(expanded_, c, reflected_.data(), c, 2.0);
      const double fe = objective(n_, expanded_.data(), scale, lambda);
      take(worst, fe < fr ? expanded_ : reflected_);
    } else if (fr <= f[second]) {
      take(worst, reflected_);
    } else {
      if (fr >= f[worst]) along(contracted_, c, w, c, 0.5);
      else along(contracted_, c, reflected_.data(), c, 0.5);
      const double fk = objective(n_, contracted_.data(), scale, lambda);
      if (fk < f[worst]) take(worst, contracted_);
      else shrinkTowards(best);
    }
    return best;
  }

 private:
  // out = base + factor·(to - from)
  void along(std::vector<double>& out, const double* base, const double* to, const double* from,
             double factor) {
    for (long j = 0; j < n_; ++j) out[j] = base[j] + factor * (to[j] - from[j]);
  }

  void take(long i, const std::vector<double>& point) { std::copy(point.begin(), point.end(), vertex(i)); }

  void shrinkTowards(long best) {
    const double* b = vertex(best);
    for (long i = 0; i <= n_; ++i) {
      if (i == best) continue;
      for (long j = 0; j < n_; ++j) vertex(i)[j] = (vertex(i)[j] + b[j]) * 0.5;
    }
  }

  long n_;
  std::vector<double> vertices_;
  std::vector<double> centroid_, reflected_, expanded_, contracted_;
};

}  // namespace

void NelderMeadOptimization(long n, double* x, const double* scale, double lambdaStep,
                            double tolerance, long maxIterations, long reportInterval,
                            double* lambdaOut, long* iterationsOut, homotopy_objective* objective) {
  Simplex simplex(n, x);
  std::vector<double> f(n + 1);
  double lambda = 0.0;
  long iteration = 0;
  long best = 0;
  do {
    ++iteration;
    if (reportInterval != 0 && iteration % reportInterval == 0)
      printf("info    | NelderMeadOptimization | lambda=%g / step=%ld / f=%g\n", lambda, iteration,
             objective(n, simplex.vertex(0), scale, lambda));
    for (long i = 0; i <= n; ++i) f[i] = objective(n, simplex.vertex(i), scale, lambda);

    double mean = 0.0;
    for (double v : f) mean += v;
    mean /= static_cast<double>(n + 1);
    double spread = 0.0;
    for (double v : f) spread += (v - mean) * (v - mean);
    spread /= static_cast<double>(n);

    if (spread < kCollapsedSpread && lambda < 1.0) {
      lambda = std::min(lambda + lambdaStep, 1.0);
      if (tracing(LOG_INIT))
        printf("info    | NelderMeadOptimization | increasing lambda to %g in step %ld at f=%g\n",
               lambda, iteration, objective(n, simplex.vertex(0), scale, lambda));
      continue;
    }
    best = simplex.step(f, scale, lambda, objective);
  } while ((lambda < 1.0 || f[best] > tolerance) && iteration < maxIterations);

  std::copy(simplex.vertex(best), simplex.vertex(best) + n, x);
  if (lambdaOut) *lambdaOut = lambda;
  if (iterationsOut) *iterationsOut = iteration;
}

/* Up to 100 searches from the current unknowns, each followed by an event iteration at its
 * result that makes the result the pre values. -1 when lambda never reached 1 (also when the
 * start point was already consistent and no search ran), else the residual report. */
int nelderMeadEx_initialization(fortran_integer& n, double* z, const double* scale) {
  const long count = n;
  const bool trace = tracing(LOG_INIT);
  double f = leastSquareWithLambda(count, z, nullptr, 1.0);
  double lambda = 0.0;
  for (int attempt = 0; f > kTolerance && attempt < kMaxAttempts; ++attempt) {
    if (trace) printf("info    | nelderMeadEx_initialization | initialization-nr. %d\n", attempt);
    for (long i = 0; i < count; ++i) z[i] /= scale[i];
    long iterations = 0;
    NelderMeadOptimization(count, z, scale, kLambdaStep, kTolerance, kIterationsPerUnknown * count,
                           trace ? kReportInterval : 0, &lambda, &iterations, leastSquareWithLambda);
    for (long i = 0; i < count; ++i) z[i] *= scale[i];

    // The search leaves its last trial point in the model; the pre values must be the result.
    const double found = leastSquareWithLambda(count, z, nullptr, lambda);
    if (trace) {
      printf("info    | nelderMeadEx_initialization | iteration=%ld / lambda=%g / f=%g\n", iterations,
             lambda, found);
      for (long i = 0; i < count; ++i)
        printf("info    | nelderMeadEx_initialization | states | %ld: %g\n", i, z[i]);
    }
    settleAndStorePreValues();
    f = leastSquareWithLambda(count, z, nullptr, 1.0);
  }
  if (trace) printf("info    | nelderMeadEx_initialization | leastSquare=%g\n", f);
  if (lambda < 1.0) {
    if (trace) printf("error   | nelderMeadEx_initialization | lambda = %g\n", lambda);
    return -1;
  }
  return reportResidualValue(f);
}
