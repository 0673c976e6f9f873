// The dassl methods: DASRT over one output step on the model's residual. The stepper owns the
// integrator's work arrays, options and retry counter for the length of one run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dassl.h"
#include "runtime_internal.h"
#include "solver_dassl.h"
#include "solver_jacobian.h"
#include "solver_stepper.h"

extern "C" {
double reltol = 1e-5;
double abstol = 1e-5;
}

namespace {

using ksv::tracing;

constexpr int kInfoLength = 15;
// DASRT's IWORK slots (0-based) of its counters, in the order of the stepper's counters.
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

void flushStreams() {
  std::fflush(stderr);
  std::fflush(stdout);
}

void reportError(const char* text) { std::fprintf(stderr, "| error | DDASRT: %s\n", text); }

ksv_dassl_jac chosenJacobian() {
  if (jac_flag) return Jacobian;
  if (num_jac_flag) return Jacobian_num;
  return dummy_Jacobian;
}

class DasslStepper final : public Stepper {
 public:
  explicit DasslStepper(double tolerance) { reltol = abstol = tolerance; }
  int step(double end) override;
  void restart() override { restart_ = true; }
  const int* counters() const override { return counters_; }

 private:
  void setUp();
  void traceOutcome() const;

  bool started_ = false;
  bool restart_ = false;
  fortran_integer neq_ = 0;
  fortran_integer info_[kInfoLength] = {};
  fortran_integer idid_ = 0;
  std::vector<double> rwork_;
  std::vector<fortran_integer> iwork_;
  fortran_integer lrw_ = 0;
  fortran_integer liw_ = 0;
  fortran_integer ipar_[3] = {};
  std::vector<fortran_integer> jroot_;
  fortran_integer ng_ = 0;  // DASRT's own root finding stays off: the runtime finds events
  int zeroWeightRetries_ = 0;
  int counters_[kStepperCounters] = {};
};

// Work arrays and options at the first step of the run.
void DasslStepper::setUp() {
  const DATA* d = globalData;
  if (tracing(LOG_SOLVER)) std::printf("| info LOG_SOLVER | **Initial DDASSL.\n");
  const int64_t n = d->nStates;
  const int64_t lrw = 52 + 9 * n + n * n + 3 * static_cast<int64_t>(d->nZeroCrossing);
  KSV_CHECK(lrw <= INT32_MAX, "dasrt_step");
  neq_ = d->nStates;
  lrw_ = static_cast<fortran_integer>(lrw);
  liw_ = d->nStates + 20;
  rwork_.assign(lrw_, 0.0);
  iwork_.assign(liw_, 0);
  jroot_.assign(d->nZeroCrossing, 0);
  ipar_[0] = sim_verbose;
  ipar_[1] = LOG_JAC;
  ipar_[2] = LOG_ENDJAC;
  if (jac_flag || num_jac_flag) info_[4] = 1;
  started_ = true;
}

void DasslStepper::traceOutcome() const {
  std::printf("| info LOG_SOLVER | value of idid: %i\n", idid_);
  std::printf("| info LOG_SOLVER | current time value: %0.4g\n", globalData->timeValue);
  std::printf("| info LOG_SOLVER | current integration time value: %0.4g\n",
              rwork_[kReachedTimeSlot]);
  std::printf("| info LOG_SOLVER | step size H to be attempted on next step: %0.4g\n",
              rwork_[kNextStepSlot]);
  std::printf("| info LOG_SOLVER | stepsize used on last successful step: %0.4g\n",
              rwork_[kLastStepSlot]);
  std::printf("| info LOG_SOLVER | number of steps taken so far: %i\n", iwork_[kStepsSlot]);
  std::printf("| info LOG_SOLVER | number of calls of functionODE() : %i\n",
              iwork_[kResidualsSlot]);
  std::printf("| info LOG_SOLVER | number of calculation of Jacobian : %i\n",
              iwork_[kJacobiansSlot]);
  std::printf("| info LOG_SOLVER | total number of convergence test failures: %i\n",
              iwork_[kConvergenceFailuresSlot]);
  std::printf("| info LOG_SOLVER | total number of error test failures: %i\n",
              iwork_[kErrorTestFailuresSlot]);
}

/* Outcomes: 0 when the step reached its end (or was too short to integrate, or a zero error
 * weight is retried at the next call); 1 when the integrator failed (message written). */
int DasslStepper::step(double tout) {
  DATA* d = globalData;
  if (!started_) setUp();
  KSV_CHECK(neq_ == d->nStates, "dasrt_step");
  if (restart_) {
    if (tracing(LOG_EVENTS))
      std::printf("| info LOG_EVENTS | Event-management forced reset of DDASRT.\n");
    info_[0] = 0;
    restart_ = false;
  }
  // A continuation after 500 steps aims at the same output time, so the grid is kept and no
  // row lies past the stop time.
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
    ddasrt_(functionODE_residual, &neq_, &d->timeValue, d->states, d->statesDerivativesBackup,
            &toutArgument, info_, &reltol, &abstol, &idid_, rwork_.data(), &lrw_, iwork_.data(),
            &liw_, d->algebraics, ipar_, chosenJacobian(), dummy_zeroCrossing, &ng_,
            jroot_.data());
    if (tracing(LOG_SOLVER)) traceOutcome();
    std::copy_n(iwork_.begin() + kStepsSlot, kStepperCounters, counters_);

    const fortran_integer idid = idid_;
    if (idid == -1) {
      flushStreams();
      if (tracing(LOG_SOLVER)) std::printf("| info LOG_SOLVER | DDASRT will try again...\n");
      info_[0] = 1;
    }
    if (!continue_MINE(&idid_, &abstol, &reltol, zeroWeightRetries_)) {
      // The run-ending failure of the step carries no message of its own.
      std::printf("\n");
      return 1;
    }
    // The lowered tolerance takes effect when the integration continues.
    if (idid == -3) info_[0] = 1;

    functionODE();
    if (idid == -1) continue;
    return 0;
  }
}

}  // namespace

bool continue_MINE(fortran_integer* idid, double* atol, double* /*rtol*/, int& zeroWeightRetries) {
  if (*idid < 0) flushStreams();
  if (*idid == -1) {
    std::fputs("| warning | DDASRT: A large amount of work has been expended.(About 500 steps). "
               "Trying to continue ...\n",
               stderr);
    return true;
  }
  if (*idid == -3) {
    if (zeroWeightRetries > kMaxZeroWeightRetries) {
      reportError(ksv_dasrt_zero_weight_text());
      return false;
    }
    ++zeroWeightRetries;
    *atol = kAtolAfterZeroWeight;
    return true;
  }
  if (const char* failure = ksv_dasrt_failure_text(*idid)) {
    reportError(failure);
    return false;
  }
  return true;
}

std::unique_ptr<Stepper> makeDasslStepper(const RunSettings& settings) {
  return std::make_unique<DasslStepper>(settings.tolerance);
}
