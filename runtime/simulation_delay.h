/* Delay buffers: the history of every delay() expression of the model as (time, value)
 * points, and the delayed value read from it by linear interpolation. */
#ifndef SIMULATION_DELAY_H
#define SIMULATION_DELAY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Creates one empty history per delay expression (numDelayExpressionIndex of the model);
 * nothing earlier than startTime is stored. Histories of an earlier call are released. */
void initDelay(double startTime);
/* Releases every history. */
void deinitDelay(void);
/* Appends (timeValue, value) to history exprNumber. Stored points later than the new one are
 * dropped first, so stored times stay ascending. */
void storeDelayedExpression(int exprNumber, double value);
/* The value of expression exprNumber delayTime seconds before time; currentValue is its value
 * at time. Raises TerminateSimulationException for a negative delay. */
double delayImpl(int exprNumber, double currentValue, double time, double delayTime,
                 double maxDelayTime);

#ifdef __cplusplus
} /* extern "C" */

#include "ringbuffer.h"

#include <vector>

/* One point of a delay history. */
struct _TimeAndValue {
  double time;
  double value;
};

/* Start time of the histories, and one history per delay expression. */
extern double tStart;
extern std::vector<ringbuffer<_TimeAndValue>> delayStructure;
#endif

#endif
