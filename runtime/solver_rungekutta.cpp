// The classical fourth-order Runge-Kutta method on the run's work vectors.
#include "runtime_internal.h"
#include "solver_stepper.h"

extern "C" {
const double rungekutta_c[4] = {0.0, 0.5, 0.5, 1.0};
}

namespace {

// Four stage derivatives and the states at the start of the step.
constexpr int kRungeKuttaWorkStates = 5;

class RungeKuttaStepper final : public Stepper {
 public:
  RungeKuttaStepper() : work_(kRungeKuttaWorkStates, globalData->nStates) {}
  int step(double end) override {
    return rungeKuttaStepTo(globalData->current_stepsize, end, functionODE);
  }

 private:
  WorkStates work_;
};

}  // namespace

int rungeKuttaStepTo(double h, double end, int (*f)()) {
  DATA* d = globalData;
  KSV_CHECK(WorkStates::published() >= kRungeKuttaWorkStates, "solver_main");
  const int n = d->nStates;
  // Every step ends with an output row, which moves oldTime to the current time.
  const double t0 = d->oldTime;
  double* k[4] = {work_states[0], work_states[1], work_states[2], work_states[3]};
  double* x0 = work_states[4];
  for (int j = 0; j < n; ++j) {
    k[0][j] = d->statesDerivatives[j];
    x0[j] = d->states[j];
  }
  for (int i = 1; i < 4; ++i) {
    d->timeValue = i < 3 ? t0 + rungekutta_c[i] * h : end;
    for (int j = 0; j < n; ++j) d->states[j] = x0[j] + rungekutta_c[i] * h * k[i - 1][j];
    f();
    for (int j = 0; j < n; ++j) k[i][j] = d->statesDerivatives[j];
  }
  for (int j = 0; j < n; ++j)
    d->states[j] = x0[j] + h * (k[0][j] / 6.0 + k[1][j] / 3.0 + k[2][j] / 3.0 + k[3][j] / 6.0);
  f();
  return 0;
}

int rungekutta_step(double* step, int (*f)()) {
  return rungeKuttaStepTo(*step, globalData->oldTime + *step, f);
}

std::unique_ptr<Stepper> makeRungeKuttaStepper() { return std::make_unique<RungeKuttaStepper>(); }
