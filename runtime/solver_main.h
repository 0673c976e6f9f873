/* The solver loop: one simulation run over the output grid with any stepper, its events, the
 * asserts and terminate requests, the per-step profiling record and the statistics. */
#ifndef SOLVER_MAIN_H
#define SOLVER_MAIN_H

#include "run_settings.h"
#include "solver_stepper.h"

/* One run from start to stop with the given method code. Returns 0 when the loop reached the
 * stop time or the model's terminate request ended it, and when the interactive service ended
 * meanwhile (the run is abandoned between two steps). In an interactive run only a run that
 * starts at time 0 initializes and starts a value history; a later run goes on with the history
 * the model data hold. Raises ksv::Failure (status -1, ending the run) when the
 * set-up, the initial evaluation, a step or the terminal evaluation failed (an integrator
 * error, a model error, an error-level assert, an event iteration that does not settle); a
 * failure inside the loop is reported, with the statistics, before it is raised, and the rows
 * up to it are emitted. Everything the run allocates is released on every path; result writer
 * exceptions pass through to the caller. */
int solver_main(const RunSettings& settings, int method);

/* Computes the bound parameters at the start time and runs the model's checks of its
 * parameters, which a bound parameter may fail. Raises ksv::Failure (status -1, ending the run)
 * with the report of a failed check, or when the model cannot compute them. Called by the solver
 * loop first, and before a result file is opened, so that a refused value keeps the earlier
 * result. */
void computeBoundParameters(const RunSettings& settings);

#endif
