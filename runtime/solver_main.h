/* The solver loop: one simulation run over the output grid with the explicit Euler, the
 * Runge-Kutta, the DAE integrator or the model's inline step, and the event iteration of the
 * discrete equations. */
#ifndef SOLVER_MAIN_H
#define SOLVER_MAIN_H

#include "simulation_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Tolerances handed to the DAE integrator; both are set to the run's tolerance at the start
 * of every run, and the integrator may lower abstol. */
extern double reltol;
extern double abstol;

/* Work vectors of nStates doubles for the Runge-Kutta step (five) or the model's inline step
 * (inline_work_states_ndims); null outside a run that uses them. */
extern double** work_states;

/* Stage time fractions of the classical Runge-Kutta step. */
extern const double rungekutta_c[4];

/* Event iteration of the discrete equations: functionDAE until no discrete variable changes
 * and no reinit asks for another pass. Raises TerminateSimulationException when it does not
 * settle within IterationMax + 1 passes. */
void update_DAEsystem(void);

#ifdef __cplusplus
} /* extern "C" */

/* Method codes handed from callSolver to solver_main. */
enum {
  SOLVER_EULER = 1,
  SOLVER_RUNGEKUTTA = 2,
  SOLVER_DASSL = 3,
  SOLVER_INLINE = 4
};

/* One run from start to stop. Returns 0 when the loop completed, also when a failure inside
 * the loop was reported and ended it early; -1 when the set-up or the initial evaluation
 * failed, or when a loop failure meets a nonzero modelTermination. May change stepSize (it is
 * derived from outputSteps). Everything the run allocates is released on every path; result
 * writer exceptions pass through to the caller. */
int solver_main(int argc, char** argv, double& start, double& stop, double& stepSize,
                long& outputSteps, double& tolerance, int method);

/* One step of the given method over current_stepsize. Returns the step's result: nonzero
 * from the integrator or the inline step means failure. */
int solver_main_step(int method, double& start, double& stop, bool& reset, int* counters);

/* Explicit Euler and classical Runge-Kutta steps of length *step with the given derivative
 * function; both return 0. The Runge-Kutta step needs the run's work_states. */
int euler_ex_step(double* step, int (*f)());
int rungekutta_step(double* step, int (*f)());

/* One output step of the DAE integrator (method 3). counters receives the integrator's five
 * counters (steps, residual evaluations, Jacobian evaluations, error-test failures,
 * convergence-test failures). Returns 0 when the step was done, 1 when it failed. */
int dasrt_step(double* step, double& start, double& stop, bool& reset, int* counters);

#endif

#endif
