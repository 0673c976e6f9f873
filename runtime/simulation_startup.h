/* The program's start-up: the data record and the global flags from the command line, one
 * non-interactive run, and the interactive branch. _main_SimulationRuntime (in
 * simulation_runtime.h) drives them and reports a failure that ends the program. */
#ifndef SIMULATION_STARTUP_H
#define SIMULATION_STARTUP_H

#include "run_settings.h"

/* The usage line, with the program's name. */
void printUsage(const char* program);

/* Has the model create the record (globalData), allocates its arrays and sets the global
 * flags and the verbosity. Raises ksv::Failure (status 1) when the model gives no record or
 * has no variables; the record is released then. */
void initRuntimeAndSimulation(const CommandLine& commandLine);

/* One run from the start-value file; returns the run's status. A failure that ends the
 * program (an unusable start-value file, a linear model that cannot be written) is raised. */
int startNonInteractiveSimulation(const CommandLine& commandLine);

/* The interactive run; returns -1. */
int startInteractiveSimulation(const CommandLine& commandLine);

#endif
