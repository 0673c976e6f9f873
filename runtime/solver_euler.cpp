// The explicit Euler method.
#include "runtime_internal.h"
#include "solver_stepper.h"

namespace {

class EulerStepper final : public Stepper {
 public:
  int step(double) override { return euler_ex_step(&globalData->current_stepsize, functionODE); }
};

}  // namespace

int euler_ex_step(double* step, int (*f)()) {
  DATA* d = globalData;
  d->timeValue += *step;
  for (int i = 0; i < d->nStates; ++i) d->states[i] += d->statesDerivatives[i] * *step;
  f();
  return 0;
}

std::unique_ptr<Stepper> makeEulerStepper() { return std::make_unique<EulerStepper>(); }
