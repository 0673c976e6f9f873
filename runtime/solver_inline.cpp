// The model's own inline step, on the work vectors it asks for.
#include "runtime_internal.h"
#include "solver_stepper.h"

namespace {

class InlineStepper final : public Stepper {
 public:
  InlineStepper() : work_(inline_work_states_ndims, globalData->nStates) {}
  int step(double) override { return functionODE_inline(); }

 private:
  WorkStates work_;
};

}  // namespace

std::unique_ptr<Stepper> makeInlineStepper() { return std::make_unique<InlineStepper>(); }
