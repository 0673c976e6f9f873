/* The solver loop: one simulation run over the output grid with any stepper, its events, the
 * asserts and terminate requests, the per-step profiling record and the statistics. */
#ifndef SOLVER_MAIN_H
#define SOLVER_MAIN_H

#include "run_settings.h"
#include "solver_stepper.h"

/* One run from start to stop with the given method code. Returns 0 when the loop completed,
 * also when a failure inside the loop was reported and ended it early, and when the
 * interactive service ended meanwhile (the run is abandoned between two steps). In an
 * interactive run only a run that starts at time 0 initializes. Raises ksv::Failure
 * (status -1, ending the run) when the set-up or the initial evaluation failed, or when a loop
 * failure meets a nonzero modelTermination. Everything the run allocates is released on every
 * path; result writer exceptions pass through to the caller. */
int solver_main(const RunSettings& settings, int method);

#endif
