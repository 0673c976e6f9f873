/* One simulation run from its settings: the result writer of the output format and the
 * solver code of the method around the solver loop. callSolver (in simulation_runtime.h) is the
 * interface of the same call for the interactive service. */
#ifndef CALL_SOLVER_H
#define CALL_SOLVER_H

#include "run_settings.h"

/* Creates the writer for the output format (the empty writer in an interactive run, with
 * -noemit and for "empty") as sim_result, maps the method to a solver code and runs the solver
 * loop. Returns 0 for a completed run; 1 for a refused output grid, an unknown format or
 * method, a tolerance the dassl methods cannot use, a result file that is the start-value
 * file, or a writer that failed; -1 for refused initialization choices or when the solver loop
 * failed. Everything refused is refused before the result file is opened. Every failure of
 * the run is reported here; the rows written so far are kept. A failure that ends the program
 * passes through. sim_result is null again when it returns. */
int runSimulation(const RunSettings& settings);

/* Keeps the message of the failure that ends the run in progress, for lastRunFailure. */
void noteRunFailure(const std::string& message);

#endif
