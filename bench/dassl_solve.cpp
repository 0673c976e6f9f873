// Our DASRT driver on a benchmark problem: work arrays sized for the matrix type, continued
// through every 500-step return, residual calls counted in the callback.
#include <string>

#include "dassl.h"
#include "integrators.h"
#include "ksv_failure.h"

namespace ksv::bench {
namespace {

// Entries of INFO and IWORK, 0-based.
constexpr int kInfoContinue = 0, kInfoVectorTolerances = 1, kInfoAnalyticJacobian = 4,
              kInfoBanded = 5, kInfoLength = 15;
constexpr int kIworkLower = 0, kIworkUpper = 1, kIworkSteps = 10, kIworkJacobians = 12;
// Fixed parts of the work arrays and the vectors per equation at the maximum order 5.
constexpr long long kRworkFixed = 50, kRworkPerEquation = 9, kIworkFixed = 20;
constexpr int kIdidTooManySteps = -1;

// The callbacks reach the problem through this: the integrator runs one problem at a time.
struct Current {
  const Problem* problem = nullptr;
  long long residuals = 0;
  MatrixView layout{nullptr, 0, MatrixView::kDense};
} current;

int residual(double* t, double* y, double* yp, double* delta, fortran_integer*, double*,
             fortran_integer*) {
  ++current.residuals;
  current.problem->residual(*t, y, yp, delta);
  return 0;
}

int jacobian(double* t, double* y, double* yp, double* pd, double* cj, double*, fortran_integer*) {
  current.problem->jacobian(*t, y, yp, *cj, {pd, current.layout.ld, current.layout.diag});
  return 0;
}

}  // namespace

Outcome solve_dassl(const Problem& problem, const Tolerances& tolerances, JacobianKind kind) {
  fortran_integer neq = problem.size(), ng = 0, idid = 0;
  std::vector<double> y, yp;
  problem.start(y, yp);
  std::vector<double> rtol(y.size(), tolerances.rtol), atol = tolerances.atol;
  std::vector<fortran_integer> info(kInfoLength, 0);
  info[kInfoVectorTolerances] = 1;
  info[kInfoAnalyticJacobian] = kind == JacobianKind::analytic ? 1 : 0;

  const std::optional<int> band = problem.bandwidth();
  long long lenpd = static_cast<long long>(neq) * neq, save = 0;
  current.layout = {nullptr, neq, MatrixView::kDense};
  if (band) {
    info[kInfoBanded] = 1;
    lenpd = (3LL * *band + 1) * neq;
    if (kind == JacobianKind::differences) save = 2 * (neq / (2 * *band + 1) + 1);
    current.layout = {nullptr, 3LL * *band + 1, 2LL * *band};
  }
  fortran_integer lrw = static_cast<fortran_integer>(kRworkFixed + kRworkPerEquation * neq + lenpd +
                                                     save),
                  liw = static_cast<fortran_integer>(kIworkFixed + neq);
  std::vector<double> rwork(static_cast<std::size_t>(lrw), 0.0);
  std::vector<fortran_integer> iwork(static_cast<std::size_t>(liw), 0), jroot(1);
  if (band) iwork[kIworkLower] = iwork[kIworkUpper] = *band;
  fortran_integer ipar[3] = {0, 8, 16};  // verbosity below both matrix-dump levels
  double rpar = 0.0;

  current.problem = &problem;
  current.residuals = 0;
  Outcome outcome;
  double t = 0.0;
  for (double tout : problem.output_times()) {
    do {
      if (idid == kIdidTooManySteps) info[kInfoContinue] = 1;
      ddasrt_(residual, &neq, &t, y.data(), yp.data(), &tout, info.data(), rtol.data(), atol.data(),
              &idid, rwork.data(), &lrw, iwork.data(), &liw, &rpar, ipar, jacobian, nullptr, &ng,
              jroot.data());
    } while (idid == kIdidTooManySteps);
    if (idid < 0)
      throw Failure(1, Stream::err,
                    "dassl stopped with IDID " + std::to_string(idid) +
                        " at t = " + std::to_string(t) + "\n");
    outcome.outputs.push_back(y);
  }
  outcome.counts = {iwork[kIworkSteps], current.residuals, iwork[kIworkJacobians]};
  return outcome;
}

}  // namespace ksv::bench
