// The model's own inline step, on the work vectors it asks for.
#include "runtime_internal.h"
#include "solver_stepper.h"

namespace {

class InlineStepper final : public Stepper {
 public:
  InlineStepper() : work_(inline_work_states_ndims, globalData->nStates) {}
  // The model moves the time on by current_stepsize; the grid point is where the step ends.
  int step(double end) override {
    const int result = functionODE_inline();
    if (result == 0) globalData->timeValue = end;
    return result;
  }

 private:
  WorkStates work_;
};

}  // namespace

std::unique_ptr<Stepper> makeInlineStepper() { return std::make_unique<InlineStepper>(); }
