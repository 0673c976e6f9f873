// Our DAE integrator side by side with SUNDIALS IDA on stiff problems: Robertson's kinetics
// (dense, N = 3) over a tolerance sweep, the heat equation (band) at N = 10^2 to 10^5 and a
// nonlinear diffusion DAE (dense, N = 100 and 200), each with difference-quotient and analytic
// Jacobians. Reports time, steps, residual calls (all of them), Jacobian evaluations and the
// error against a reference, then the ratios ours / IDA's. With --record_states=FILE or
// --compare_states=FILE it only solves each case once with ours and writes or checks its exact
// results (the check that a faster build changes no bit).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integrators.h"
#include "ksv_failure.h"
#include "ratio_reporter.h"
#include "state_record.h"

namespace ksv::bench {
namespace {

constexpr double kRtol = 1e-6;
const double kRobertsonSweep[] = {1e-4, 1e-6, 1e-8};
const int kHeatSizes[] = {100, 1000, 10000, 100000};
const int kDiffusionSizes[] = {100, 200};

// Problems without an exact solution are measured against IDA with all tolerances this much
// tighter than the benchmark's.
constexpr double kReferenceTightening = 1e-5;
// Largest size whose analytic Jacobian is checked against differences (as a dense matrix).
constexpr int kLargestCheckedSize = 1000;
constexpr double kJacobianAgreement = 1e-6;

// A problem with its reference solution, made on first use and shared by every case.
class Subject {
 public:
  explicit Subject(std::unique_ptr<Problem> problem) : problem_(std::move(problem)) {}
  const Problem& problem() const { return *problem_; }
  const Trajectory& reference() {
    if (!reference_) {
      reference_ = problem_->exact();
      if (!reference_) {
        Tolerances tight = problem_->tolerances(kRtol);
        tight.rtol *= kReferenceTightening;
        for (double& atol : tight.atol) atol *= kReferenceTightening;
        reference_ = solve_ida(*problem_, tight, JacobianKind::analytic).outputs;
      }
    }
    return *reference_;
  }

 private:
  std::unique_ptr<Problem> problem_;
  std::optional<Trajectory> reference_;
};

// Largest deviation from the reference in units of the asked accuracy; NaN when a value is.
double error(const Trajectory& solution, const Trajectory& reference, const Tolerances& tol) {
  double worst = 0.0;
  for (std::size_t k = 0; k < reference.size(); ++k)
    for (std::size_t i = 0; i < reference[k].size(); ++i) {
      const double scale = tol.rtol * std::abs(reference[k][i]) + tol.atol[i];
      const double deviation = std::abs(solution[k][i] - reference[k][i]) / scale;
      if (std::isnan(deviation)) return deviation;
      worst = std::max(worst, deviation);
    }
  return worst;
}

// Largest difference between the analytic iteration matrix and central differences at the
// start point, relative to the matrix's largest element.
double jacobian_mismatch(const Problem& problem) {
  constexpr double cj = 1.0;
  const int n = problem.size();
  std::vector<double> y, yp, analytic(static_cast<std::size_t>(n) * n, 0.0), plus(n), minus(n);
  problem.start(y, yp);
  problem.jacobian(0.0, y.data(), yp.data(), cj, {analytic.data(), n, MatrixView::kDense});
  double largest = 0.0, worst = 0.0;
  for (double a : analytic) largest = std::max(largest, std::abs(a));
  for (int j = 0; j < n; ++j) {
    const double y0 = y[j], yp0 = yp[j], h = 1e-6 * std::max(1.0, std::abs(y0));
    y[j] = y0 + h, yp[j] = yp0 + cj * h;
    problem.residual(0.0, y.data(), yp.data(), plus.data());
    y[j] = y0 - h, yp[j] = yp0 - cj * h;
    problem.residual(0.0, y.data(), yp.data(), minus.data());
    y[j] = y0, yp[j] = yp0;
    for (int i = 0; i < n; ++i) {
      const double difference = (plus[i] - minus[i]) / (2.0 * h);
      worst = std::max(worst, std::abs(difference - analytic[static_cast<std::size_t>(j) * n + i]));
    }
  }
  return worst / largest;
}

void run_case(benchmark::State& state, Subject* subject, double rtol, JacobianKind kind,
              bool ours) {
  const Problem& problem = subject->problem();
  const Tolerances tolerances = problem.tolerances(rtol);
  Outcome outcome;
  try {
    const Trajectory& reference = subject->reference();
    for (auto _ : state) {
      outcome =
          ours ? solve_dassl(problem, tolerances, kind) : solve_ida(problem, tolerances, kind);
      benchmark::DoNotOptimize(outcome);
    }
    state.counters[kError] = error(outcome.outputs, reference, tolerances);
  } catch (const Failure& failure) {
    state.SkipWithError(failure.message().c_str());
    return;
  }
  state.counters[kSteps] = static_cast<double>(outcome.counts.steps);
  state.counters[kResiduals] = static_cast<double>(outcome.counts.residuals);
  state.counters[kJacobians] = static_cast<double>(outcome.counts.jacobians);
}

void register_cases(RatioReporter& reporter, std::vector<RecordedCase>& recorded,
                    Subject* subject, double rtol) {
  char prefix[128];
  std::snprintf(prefix, sizeof prefix, "%s/N:%d/rtol:%g/", subject->problem().name().c_str(),
                subject->problem().size(), rtol);
  for (JacobianKind kind : {JacobianKind::differences, JacobianKind::analytic}) {
    const std::string key =
        std::string(prefix) + (kind == JacobianKind::analytic ? "analytic" : "dq");
    reporter.add_case(key);
    recorded.push_back({&subject->problem(), rtol, kind});
    for (bool ours : {true, false}) {
      const std::string name = key + "/" + (ours ? kOurs : kIda);
      benchmark::RegisterBenchmark(name.c_str(), run_case, subject, rtol, kind, ours)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

// The value of --NAME=VALUE among the arguments, removed from them; empty when absent.
std::string take_option(int& argc, char** argv, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with(prefix)) {
      std::string value = argv[i] + prefix.size();
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      return value;
    }
  return {};
}

}  // namespace
}  // namespace ksv::bench

int main(int argc, char** argv) {
  using namespace ksv::bench;
  const std::string record_path = take_option(argc, argv, "record_states");
  const std::string compare_path = take_option(argc, argv, "compare_states");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<std::unique_ptr<Subject>> subjects;
  auto add = [&](std::unique_ptr<Problem> problem) {
    if (problem->size() <= kLargestCheckedSize) {
      const double mismatch = jacobian_mismatch(*problem);
      if (!(mismatch < kJacobianAgreement)) {
        std::fprintf(stderr, "%s: analytic Jacobian differs from differences by %g\n",
                     problem->name().c_str(), mismatch);
        std::exit(1);
      }
    }
    return subjects.emplace_back(std::make_unique<Subject>(std::move(problem))).get();
  };
  RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_ColorTabular
                                               : RatioReporter::OO_Tabular);
  std::vector<RecordedCase> recorded;
  Subject* kinetics = add(robertson());
  for (double rtol : kRobertsonSweep) register_cases(reporter, recorded, kinetics, rtol);
  for (int n : kHeatSizes) register_cases(reporter, recorded, add(heat_equation(n)), kRtol);
  for (int n : kDiffusionSizes)
    register_cases(reporter, recorded, add(nonlinear_diffusion(n)), kRtol);
  if (!record_path.empty()) return record_states(recorded, record_path);
  if (!compare_path.empty()) return compare_states(recorded, compare_path);

  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
