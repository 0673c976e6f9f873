// The DAE integrator step of the dassl methods: DASRT over one output step on the model's
// residual, its work arrays for the run, its outcome rules, and the Jacobian routines.
#include "solver_dasrt.h"

#include "dassl.h"
#include "ksv_check.h"
#include "solver_main.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kInfoLength = 15;
constexpr int kCounters = 5;
// DASRT's IWORK slots (0-based) of its counters, in the order the loop expects them.
constexpr int kStepsSlot = 10;
constexpr int kResidualsSlot = 11;
constexpr int kJacobiansSlot = 12;
constexpr int kErrorTestFailuresSlot = 13;
constexpr int kConvergenceFailuresSlot = 14;
// RWORK slots (0-based) traced after each call.
constexpr int kNextStepSlot = 2;
constexpr int kReachedTimeSlot = 3;
constexpr int kLastStepSlot = 6;
// A step not longer than this is not worth an integrator call.
constexpr double kTinyStep = 1e-13;
// After a zero error weight the absolute tolerance becomes this, at most this many times + 1.
constexpr double kAtolAfterZeroWeight = 1e-6;
constexpr int kMaxZeroWeightRetries = 10;
// Relative (and smallest absolute) increment of the difference Jacobian.
constexpr double kDifferenceIncrement = 1e-10;

// IDID values that end the run, with their messages.
struct Failure {
  fortran_integer idid;
  const char* text;
};
constexpr Failure kFailures[] = {
    {-2, "The error tolerances are too stringent."},
    {-6, "DDASSL had repeated error test failures on the last attempted step."},
    {-7, "The corrector could not converge."},
    {-8, "The matrix of partial derivatives is singular."},
    {-9, "The corrector could not converge. There were repeated error test failures in this "
         "step."},
    {-10, "The corrector could not converge because IRES was equal to minus one."},
    {-11, "IRES equal to -2 was encountered and control is being returned to the calling "
          "program."},
    {-12, "DDASSL failed to compute the initial YPRIME."},
    {-33, "The code has encountered trouble from which it cannot recover."},
};
const char* const kZeroWeightFailure =
    "The local error test cannot be satisfied because you specified a zero component in ATOL "
    "and the corresponding computed solution component is zero. Thus, a pure relative error "
    "test is impossible for this component.";

// What DASRT keeps between the calls of one run. The vectors are refilled at the start of
// every run, so their storage is reused rather than grown.
struct Integrator {
  fortran_integer neq = 0;
  fortran_integer info[kInfoLength] = {};
  fortran_integer idid = 0;
  std::vector<double> rwork;
  std::vector<fortran_integer> iwork;
  fortran_integer lrw = 0;
  fortran_integer liw = 0;
  fortran_integer ipar[3] = {};
  std::vector<fortran_integer> jroot;
  fortran_integer ng = 0;  // DASRT's own root finding stays off: the runtime finds events
};
Integrator integrator;
// Retries after a zero error weight in this process; never reset.
int atolZeroIterations = 0;
// The unperturbed derivatives of the difference Jacobian.
std::vector<double> baseDerivatives;

bool tracing(int level) { return sim_verbose >= level; }

void flushStreams() {
  std::fflush(stderr);
  std::fflush(stdout);
}

void reportError(const char* text) { std::fprintf(stderr, "| error | DDASRT: %s\n", text); }

// Evaluates the model at (t, y) for as long as it lives; the record's state pointer and time
// are put back afterwards.
class ModelPoint {
 public:
  ModelPoint(DATA* d, const double* t, double* y)
      : d_(d), states_(d->states), time_(d->timeValue) {
    d->states = y;
    d->timeValue = *t;
  }
  ~ModelPoint() {
    d_->states = states_;
    d_->timeValue = time_;
  }
  ModelPoint(const ModelPoint&) = delete;
  ModelPoint& operator=(const ModelPoint&) = delete;

 private:
  DATA* d_;
  double* states_;
  double time_;
};

// PD = A - cj * I from A in pd.
void subtractOnDiagonal(double* pd, int n, double cj) {
  for (int i = 0; i < n; ++i) pd[i * (n + 1)] -= cj;
}

// Work arrays and options for a new run.
void setUp(const DATA* d) {
  if (tracing(LOG_SOLVER)) std::printf("| info LOG_SOLVER | **Initial DDASSL.\n");
  const int64_t n = d->nStates;
  const int64_t lrw = 52 + 9 * n + n * n + 3 * static_cast<int64_t>(d->nZeroCrossing);
  KSV_CHECK(lrw <= INT32_MAX, "dasrt_step");
  integrator.neq = d->nStates;
  integrator.lrw = static_cast<fortran_integer>(lrw);
  integrator.liw = d->nStates + 20;
  integrator.rwork.assign(integrator.lrw, 0.0);
  integrator.iwork.assign(integrator.liw, 0);
  integrator.jroot.assign(d->nZeroCrossing, 0);
  integrator.ipar[0] = sim_verbose;
  integrator.ipar[1] = LOG_JAC;
  integrator.ipar[2] = LOG_ENDJAC;
  std::fill_n(integrator.info, kInfoLength, 0);
  if (jac_flag || num_jac_flag) integrator.info[4] = 1;
}

ksv_dassl_jac chosenJacobian() {
  if (jac_flag) return Jacobian;
  if (num_jac_flag) return Jacobian_num;
  return dummy_Jacobian;
}

void traceOutcome(const DATA* d) {
  const double* rwork = integrator.rwork.data();
  const fortran_integer* iwork = integrator.iwork.data();
  std::printf("| info LOG_SOLVER | value of idid: %i\n", integrator.idid);
  std::printf("| info LOG_SOLVER | current time value: %0.4g\n", d->timeValue);
  std::printf("| info LOG_SOLVER | current integration time value: %0.4g\n",
              rwork[kReachedTimeSlot]);
  std::printf("| info LOG_SOLVER | step size H to be attempted on next step: %0.4g\n",
              rwork[kNextStepSlot]);
  std::printf("| info LOG_SOLVER | stepsize used on last successful step: %0.4g\n",
              rwork[kLastStepSlot]);
  std::printf("| info LOG_SOLVER | number of steps taken so far: %i\n", iwork[kStepsSlot]);
  std::printf("| info LOG_SOLVER | number of calls of functionODE() : %i\n",
              iwork[kResidualsSlot]);
  std::printf("| info LOG_SOLVER | number of calculation of Jacobian : %i\n",
              iwork[kJacobiansSlot]);
  std::printf("| info LOG_SOLVER | total number of convergence test failures: %i\n",
              iwork[kConvergenceFailuresSlot]);
  std::printf("| info LOG_SOLVER | total number of error test failures: %i\n",
              iwork[kErrorTestFailuresSlot]);
}

}  // namespace

/* Outcomes: 0 when the step reached its end (or was too short to integrate, or a zero error
 * weight is retried at the next call); 1 when the integrator failed (message written). */
int dasrt_step(double* step, double& start, double& stop, bool& reset, int* counters) {
  DATA* d = globalData;
  if (d->timeValue == start) setUp(d);
  KSV_CHECK(integrator.neq == d->nStates && !integrator.rwork.empty(), "dasrt_step");
  if (reset) {
    if (tracing(LOG_EVENTS))
      std::printf("| info LOG_EVENTS | Event-management forced reset of DDASRT.\n");
    integrator.info[0] = 0;
  }
  // A continuation after 500 steps aims at the same output time, so the grid is kept and no
  // row lies past the stop time.
  const double target = d->timeValue + *step;
  const double tout = std::min(target, stop);
  for (;;) {
    if (d->timeValue - tout >= -kTinyStep) {
      if (tracing(LOG_SOLVER))
        std::printf("| info LOG_SOLVER | **Desired step to small try next one.\n");
      d->timeValue = tout;
      return 0;
    }
    if (tracing(LOG_SOLVER))
      std::printf("| info LOG_SOLVER | **Calling DDASRT from %f to %f .\n", d->timeValue, tout);
    std::copy_n(d->statesDerivatives, d->nStates, d->statesDerivativesBackup);
    double toutArgument = tout;
    ddasrt_(functionODE_residual, &integrator.neq, &d->timeValue, d->states,
            d->statesDerivativesBackup, &toutArgument, integrator.info, &reltol, &abstol,
            &integrator.idid, integrator.rwork.data(), &integrator.lrw, integrator.iwork.data(),
            &integrator.liw, d->algebraics, integrator.ipar, chosenJacobian(), dummy_zeroCrossing,
            &integrator.ng, integrator.jroot.data());
    if (tracing(LOG_SOLVER)) traceOutcome(d);
    std::copy_n(integrator.iwork.begin() + kStepsSlot, kCounters, counters);

    const fortran_integer idid = integrator.idid;
    if (idid == -1) {
      flushStreams();
      if (tracing(LOG_SOLVER)) std::printf("| info LOG_SOLVER | DDASRT will try again...\n");
      integrator.info[0] = 1;
    }
    if (!continue_MINE(&integrator.idid, &abstol, &reltol)) {
      // The run-ending failure of the step carries no message of its own.
      std::printf("\n");
      return 1;
    }
    // The lowered tolerance takes effect when the integration continues.
    if (idid == -3) integrator.info[0] = 1;

    functionODE();
    if (idid == -1 && d->timeValue <= stop) continue;
    if (target > stop && tracing(LOG_SOLVER))
      std::printf("| info LOG_SOLVER | DDASRT finished.\n");
    return 0;
  }
}

bool continue_MINE(fortran_integer* idid, double* atol, double* /*rtol*/) {
  if (*idid < 0) flushStreams();
  if (*idid == -1) {
    std::fputs("| warning | DDASRT: A large amount of work has been expended.(About 500 steps). "
               "Trying to continue ...\n",
               stderr);
    return true;
  }
  if (*idid == -3) {
    if (atolZeroIterations > kMaxZeroWeightRetries) {
      reportError(kZeroWeightFailure);
      return false;
    }
    ++atolZeroIterations;
    *atol = kAtolAfterZeroWeight;
    return true;
  }
  for (const Failure& f : kFailures) {
    if (f.idid == *idid) {
      reportError(f.text);
      return false;
    }
  }
  return true;
}

extern "C" {

int Jacobian(double* t, double* y, double* /*yprime*/, double* pd, double* cj,
             double* /*rpar*/, fortran_integer* /*ipar*/) {
  DATA* d = globalData;
  ModelPoint at(d, t, y);
  functionODE();
  functionJacA(pd);
  subtractOnDiagonal(pd, d->nStates, *cj);
  return 0;
}

int Jacobian_num(double* t, double* y, double* /*yprime*/, double* pd, double* cj,
                 double* /*rpar*/, fortran_integer* /*ipar*/) {
  if (JacA_num(t, y, pd)) {
    std::fprintf(stderr, "Error, can not get Matrix A \n");
    return 1;
  }
  subtractOnDiagonal(pd, globalData->nStates, *cj);
  return 0;
}

int JacA_num(double* t, double* y, double* matrix) {
  DATA* d = globalData;
  const int n = d->nStates;
  ModelPoint at(d, t, y);
  functionODE();
  baseDerivatives.assign(d->statesDerivatives, d->statesDerivatives + n);
  for (int i = 0; i < n; ++i) {
    const double original = y[i];
    const double delta = std::max(std::fabs(original) * kDifferenceIncrement,
                                  kDifferenceIncrement);
    y[i] = original + delta;
    functionODE();
    // Put back the very value: original + delta - delta need not be it.
    y[i] = original;
    for (int j = 0; j < n; ++j)
      matrix[i * n + j] = (d->statesDerivatives[j] - baseDerivatives[j]) / delta;
  }
  return 0;
}

int dummy_Jacobian(double* /*t*/, double* /*y*/, double* /*yprime*/, double* /*pd*/,
                   double* /*cj*/, double* /*rpar*/, fortran_integer* /*ipar*/) {
  return 0;
}

int dummy_zeroCrossing(fortran_integer* /*neq*/, double* /*t*/, double* /*y*/,
                       fortran_integer* /*ng*/, double* /*gout*/, double* /*rpar*/,
                       fortran_integer* /*ipar*/) {
  return 0;
}

}  // extern "C"
