/* The result step store between the calculation thread (producer) and the transfer thread
 * (consumer): a ring of the last 200 computed steps for lookups by time, a queue of at most
 * 20 steps not yet sent, the copy of the first step stored, the filters that pick the first
 * step stored after a stop or a change of time, and the name tables and counts of the run. */
#ifndef KSV_TYR_RESULT_MANAGER_H
#define KSV_TYR_RESULT_MANAGER_H

#include <atomic>

#include "tyr_SharedState.h"

constexpr int kRingSlots = 200;
constexpr int kQueueCells = 20;

/* End time of the zero step after a start: 125 * 2^-49, a thousand machine epsilons. */
extern const double VALID_TIME_AFTER_RESET;
/* Tolerance of compareDouble. */
extern const double EPSILON;

extern ssd ssdArray[kRingSlots];
/* The slot the next store overwrites: empty before the ring wraps, the oldest after. */
extern ssd* p_ssdArray_NextFreeSlot;
extern ssd* p_ssdArray_LastSlot;

/* Queue cells point into the ring; head is the next to send, tail receives the next step. */
extern ssd* srdfArrayOfPointer[kQueueCells];
extern ssd** pp_srdfArray_FirstQueueElement;
extern ssd** pp_srdfArray_NextFreeSlot;
extern ssd** pp_srdfArray_LastSlot;

/* Guards ring, queue, their pointers and the store filters. Taken before gdMutex. */
extern Mutex ssdMutex;
extern Semaphore ghSemaphore_NumberUsedSlots;  // one token per queued step (0, 20)
extern Semaphore ghSemaphore_NumberFreeSlots;  // one token per free cell (20, 20)
/* Guards the counts as the workers start, and the transfer filter's slots: a writer of the
 * filter holds it too. */
extern Mutex sdnMutex;
extern Mutex* p_sdnMutex;

/* The first step stored in the life of the process (the state a stop restores). */
extern ssd simulationStartSSD;
extern ssd* p_simulationStartSSD;
extern bool firstRun;

/* Store filters: after a stop only a step at 0.0 or VALID_TIME_AFTER_RESET is stored; after a
 * change of time only one within EPSILON of VALID_TIME_AFTER_CHANGETIME. */
extern bool simulationReset;
extern std::atomic<bool> simulationChangetime;
extern double VALID_TIME_AFTER_CHANGETIME;

extern sdNames simDataNames_SimulationResult;
extern sdNames* p_simDataNames_SimulationResult;
extern sdNamesForTransfer simDataNamesFilterForTransfer;
extern sdNamesForTransfer* p_simDataNamesFilterForTransfer;
extern simdatanumbers simDataNumbers;
extern simdatanumbers* p_simdatanumbers;

/* Sizes and empties ring, queue, start copy, name tables and filter for the counts; true. */
bool initializeSSD_AND_SRDF(long nStates, long nAlgebraic, long nParameters);
/* Gives every ring slot room for a continuation of the given size (modelStateSize), so that
 * storing a step allocates nothing. */
void reserveContinuations(size_t bytes);
/* Producer: waits for a free cell, then stores and queues a copy of step unless a filter
 * drops it (a dropped step gives its cell back). False when the store was closed (nothing
 * stored) or its lock could not be released. */
bool setResultData(ssd* step);
/* Counts the control side's changes of the model data that make the steps computed before
 * them stale: a stop (resetSSDArrayWithNullSSD) and a change of time or value
 * (setSimulationTimeReversed), whose callers hold gdMutex too. Read under gdMutex as an
 * interval begins, it names the data the interval is computed from. */
unsigned long storeGeneration();
/* setResultData for a step computed in the given generation: a step of an earlier one is
 * dropped as a filter drops it, so that no step computed before a stop or a change is stored
 * after it. */
bool setResultData(ssd* step, unsigned long generation);
void addDataToSSD(ssd* step);
void pushSRDF();
/* Consumer: waits for a queued step and copies it into dest. False when the queue was
 * emptied meanwhile or the store was closed (dest unchanged, nothing to send this turn). */
bool getResultData(ssd* dest);
void popSRDF(ssd* dest);
/* The stored step at time for the step size h: the latest stored step s of the current
 * history with s <= time + 1e-4 h. The not-found record (time -1.0, no values) for a time more
 * than 1e-4 h outside the stored history, an empty ring, or a time or h that is not a finite
 * number (h must be positive). The record found stays in the ring; callers may edit its
 * values. */
ssd* getResultDataForTime(double stepSize, double time);
/* Empties the queue; every queued step's token goes back to the free cells. */
void resetSRDFAfterChangetime();
/* Empties the ring (arrays sized anew) and sets the reset filter; a pending change-of-time
 * filter is cleared. */
void resetSSDArrayWithNullSSD(long nStates, long nAlgebraic, long nParameters);
/* Sets the change-of-time filter to the step at time: a step is accepted within tolerance of
 * it (EPSILON without one). */
void setSimulationTimeReversed(double time);
void setSimulationTimeReversed(double time, double tolerance);
/* Prints "fabs(a - b): <d>"; true when d < tolerance (EPSILON without one). */
bool compareDouble(double a, double b);
bool compareDouble(double a, double b, double tolerance);
/* For the producer: waits until every queued step has been taken, by the consumer or by an
 * emptying of the queue. False when the store was closed meanwhile. */
bool waitUntilQueueTaken();
/* For the shutdown: wakes a producer waiting for a free cell and a consumer waiting for a
 * step; from now on both return false at once without storing or taking anything. */
void releaseResultStoreWaiters();
ssd* getResultDataFirstStart();
/* Time of the next free slot (-1.0 before the ring wraps) and of the newest slot. */
double getMinTime_inSSD();
double getMaxTime_inSSD();
void lockMutexSSD();
void releaseMutexSSD();
simdatanumbers* getSimDataNumbers();
/* A copy of the counts, read under sdnMutex (as a worker thread starts). */
simdatanumbers readSimDataNumbers();
/* Cyclic advance of the ring's next free slot, the queue tail and the queue head. */
ssd* pointNextFreeSSDSlot();
ssd** pointNextFreeSRDFSlot();
ssd** pointNextUsedSRDFSlot();
/* Releases the values of every ring slot; true. */
bool deInitializeSSD_AND_SRDF();

#endif
