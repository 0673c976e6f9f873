/* The calculation thread: the producer that computes one output interval at a time through
 * the locked solver call and hands each step to the result step store. */
#ifndef KSV_TYR_CALCULATION_H
#define KSV_TYR_CALCULATION_H

#include <atomic>
#include <functional>
#include <string>

#include "tyr_SharedState.h"

/* The next interval is the zero step [0, VALID_TIME_AFTER_RESET]. Set when the thread finds
 * the status stopped and by a stop of the control side; cleared by the zero step. */
extern std::atomic<bool> forZero;

extern ssd simStepData_from_Calculation;
extern ssd* p_SimStepData_from_Calculation;

/* A seam for tests: when set (before the thread starts), runs on the calculation thread after
 * each gate it passes and before the interval begins. */
extern std::function<void()> afterCalculationGate;

/* Thread entry: reads the counts, sizes its step record and runs calculate; returns its
 * result. Ends the process on a fatal failure (the start-value file, the socket layer). */
unsigned long threadSimulationCalculation(void* unused);
/* Fills the thread's step record from the model data (time by the method's time rule). */
void createSSDEntry(std::string method);

#endif
