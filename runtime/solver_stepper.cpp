// The stepper of each method code and the work vectors that the Runge-Kutta and inline steps
// share with generated code.
#include "solver_stepper.h"

extern "C" {
double** work_states = nullptr;
}

namespace {

// How many vectors work_states holds.
int publishedCount = 0;

}  // namespace

WorkStates::WorkStates(int count, int n) : storage_(count, std::vector<double>(n, 0.0)) {
  for (auto& v : storage_) pointers_.push_back(v.data());
  work_states = count > 0 ? pointers_.data() : nullptr;
  publishedCount = count;
}

WorkStates::~WorkStates() {
  work_states = nullptr;
  publishedCount = 0;
}

int WorkStates::published() { return publishedCount; }

std::unique_ptr<Stepper> createStepper(int method, const RunSettings& settings) {
  switch (method) {
    case SOLVER_DASSL:
      return makeDasslStepper(settings);
    case SOLVER_INLINE:
      return makeInlineStepper();
    case SOLVER_RUNGEKUTTA:
      return makeRungeKuttaStepper();
    default:
      return makeEulerStepper();
  }
}
