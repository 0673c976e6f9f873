// The event iteration: the model's discrete equations evaluated again until no discrete
// variable changes and no reinit asks for another pass.
#include "simulation_events.h"

#include <cstdio>

#include "runtime_internal.h"

extern "C" {
const int IterationMax = 200;
}

// Loops until a pass neither sees a discrete change nor has needToIterate set by functionDAE;
// passes keeps counting across calls, since the caller owns it.
void iterateDiscreteEquations(int& needToIterate, int& passes, EventIteration how) {
  for (;;) {
    // With checkWhenReinit false, a pending reinit skips the discrete check and counts as no
    // change.
    const bool changed =
        (how.checkWhenReinit || !needToIterate) && checkForDiscreteChanges() != 0;
    if (!changed && !needToIterate) return;
    if (ksv::tracing(LOG_EVENTS))
      std::printf(needToIterate ? "| info LOG_EVENTS | reinit call. Iteration needed!\n"
                                : "| info LOG_EVENTS | discrete Var changed. Iteration needed!\n");
    saveall();
    functionDAE(&needToIterate);
    if (how.withAliases) functionAliasEquations();
    // Diagnostic rows of the iteration.
    if (how.withTraceRows && ksv::tracing(LOG_EVENTS)) ksv::emitRow();
    // Starting from 0, the 201st pass ends the run through eventIterationNotSettled, which throws.
    if (++passes >= IterationMax + 1) eventIterationNotSettled();
  }
}

extern "C" void update_DAEsystem(void) {
  int needToIterate = 0;
  int passes = 0;
  // One evaluation comes first, so that needToIterate reflects a reinit before the iteration
  // starts.
  functionDAE(&needToIterate);
  iterateDiscreteEquations(needToIterate, passes,
                           {.withAliases = false, .withTraceRows = false, .checkWhenReinit = true});
}

void eventIterationNotSettled() {
  throw TerminateSimulationException(globalData->timeValue,
                                     "ERROR: Too many Iteration. System is not consistent!\n");
}
