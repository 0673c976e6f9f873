// The explicit Euler method.
#include "runtime_internal.h"
#include "solver_stepper.h"

namespace {

class EulerStepper final : public Stepper {
 public:
  int step(double end) override {
    return eulerStepTo(globalData->current_stepsize, end, functionODE);
  }
};

}  // namespace

// Takes the derivatives left by the last evaluation, which must already hold at the step's start.
// f then recomputes them at end for the next step.
int eulerStepTo(double h, double end, int (*f)()) {
  DATA* d = globalData;
  d->timeValue = end;
  for (int i = 0; i < d->nStates; ++i) d->states[i] += d->statesDerivatives[i] * h;
  f();
  return 0;
}

int euler_ex_step(double* step, int (*f)()) {
  // The step ends *step after the present time: at 2.0 with *step 0.5 it ends at 2.5.
  return eulerStepTo(*step, globalData->timeValue + *step, f);
}

std::unique_ptr<Stepper> makeEulerStepper() { return std::make_unique<EulerStepper>(); }
