// Swaybody's values bound to parameters: the parameters whose declarations bind them to other
// parameters and the time-invariant shape values of the visualization. Nothing is computed
// here yet, so the values of the start-value file stand.
#include "Swaybody_model.h"

extern "C" int bound_parameters(void) {
  const state mark = get_memory_state();
  restore_memory_state(mark);
  return 0;
}
