/* Time events: the table of sample instants built from the model's sample() calls, their
 * activation around a step, and the sample() operator of generated code. */
#ifndef SIMULATION_SAMPLES_H
#define SIMULATION_SAMPLES_H

#include "simulation_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the sorted table of sample instants up to stop from the model's sample() calls.
 * Raises ksv::Failure (status 1, standard error) when an interval is not a positive finite
 * number or the table cannot be sized or allocated. */
void initSample(double start, double stop);
/* 1 when the next step reaches the next sample instant (current_stepsize may be shortened to
 * end on it), else 0. Requires curSampleTimeIx < nSampleTimes. */
int checkForSampleEvent(void);
/* Marks the due entries active; 1 when at least one was activated. */
int activateSampleEvents(void);
/* Ends the active entries (clears their help variables, moves curSampleTimeIx past them),
 * then evaluates the model's sampled equations. */
void deactivateSampleEventsandEquations(void);
/* The sample() operator: 1.0 while the entry of help variable hindex is active, else 0.0. */
double sample(double start, double interval, int hindex);
/* Smooth zero-crossing form of a sample clock. */
double Sample(double t, double start, double interval);
/* The next sample instant, or -1.0 when none remains. */
double getNextSampleTimeFMU(void);

#ifdef __cplusplus
} /* extern "C" */

/* Clears the activation of the consecutive active entries from curSampleTimeIx on. */
void deactivateSampleEvents();
#endif

#endif
