/* State events (zero crossings located by bisection, event iteration), time events (the
 * sample table), the relation helpers of generated code, and the report of model asserts and
 * terminate requests with the exception that ends a simulation run. */
#ifndef SIMULATION_EVENTS_H
#define SIMULATION_EVENTS_H

#include "simulation_runtime.h"

#ifdef __cplusplus
#include <list>
#include <string>
extern "C" {
#endif

/* ---- Zero crossings and event iteration ---- */

/* Limit of every event iteration: at most IterationMax + 1 re-evaluations. */
extern const int IterationMax;

/* Zero-crossing values at the current and at the previous accepted point (nZeroCrossing). */
extern double* gout;
extern double* gout_old;
/* Expected sign of each zero-crossing function: 1, -1, or 0 while not yet known. */
extern int32_t* zeroCrossingEnabled;
/* One latched relation value per zero crossing, written by functionDAE, read by functionODE. */
extern modelica_boolean* backuprelations;
/* Set by functionDAE while it runs outside the initialization. */
extern int inUpdate;

/* Zero-crossing functions of a < b, a <= b, a > b, a >= b: negative while the relation
 * holds. The strict forms are shifted by the machine epsilon. */
double Less(double a, double b);
double LessEq(double a, double b);
double Greater(double a, double b);
double GreaterEq(double a, double b);

/* Allocates the zero-crossing arrays and the pre-value arrays of globalData, zero-filled, and
 * empties the event lists. Returns 0, or -1 (with a message) when an allocation failed. */
int initializeEventData(void);
/* Frees what initializeEventData allocated and sets each pointer to null; safe to repeat. */
void deinitializeEventData(void);

/* Copies the current values into the pre-value (_saved) arrays. */
void saveall(void);
/* Sets every help variable to 0. */
void restoreHelpVars(void);
/* gout_old := gout, then gout := the values at the current time. */
void SaveZeroCrossings(void);
/* gout := the values at the current time, then gout_old := gout. */
void SaveZeroCrossingsAfterEvent(void);
/* Gives every unknown direction the sign of its current value. */
void initializeZeroCrossings(void);
/* Turns every direction that contradicts its current value. */
void correctDirectionZeroCrossings(void);

/* Detection after an accepted step; when a crossing is found: location by bisection, the
 * row before the event, and the event iteration. Clears *sampleactived (and the activation of
 * due sample entries) when a state event wins over a sample instant. Returns 1 when a state
 * event was handled, else 0. */
int CheckForNewEvent(int* sampleactived);
/* Locates the listed crossings in [oldTime, timeValue]; writes the event time, emits the row
 * at the left side, and leaves the states at the right side. */
void FindRoot(double* EventTime);
/* Event iteration: flag 0 for a state event, 1 for a sample event; other flags only close the
 * event. Returns 0; raises TerminateSimulationException when the iteration does not settle. */
int EventHandle(int flag);

/* Diagnostics. */
void printAllPreValues(void);
void debugPrintHelpVars(void);

/* ---- Sample events ---- */

/* Builds the sorted table of sample instants up to stop from the model's sample() calls.
 * Raises TerminateSimulationException when an interval is not a positive finite number or the
 * table cannot be sized or allocated. */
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

/* ---- Asserts, terminate and their report ---- */

/* Position of the last failed assert or terminate; generated code copies a whole record. */
extern ksv_fileInfo TermInfo;
extern int terminationAssert;
extern int terminationTerminate;
extern int warningLevelAssert;

/* TermMsg := a copy of msg; a null msg gives the empty text. */
void setTermMsg(const char* msg);
/* Reports a recorded assert or terminate request; raises TerminateSimulationException for an
 * error-level assert or a terminate. Changes none of the flags. */
void checkTermination(void);

#ifdef __cplusplus
} /* extern "C" */

/* Message of the last failed assert or terminate. */
extern std::string TermMsg;

/* Ends a simulation run: the time at which it happened and the message to print. */
class TerminateSimulationException {
 public:
  TerminateSimulationException();
  explicit TerminateSimulationException(const std::string& msg);
  explicit TerminateSimulationException(double time);
  TerminateSimulationException(double time, const std::string& msg);
  virtual ~TerminateSimulationException();

  const std::string& getMessage() const { return errorMessage; }
  double getTime() const { return currentTime; }

 protected:
  double currentTime;
  std::string errorMessage;
};

/* Ends the run of an event iteration that did not settle within IterationMax + 1 passes. */
[[noreturn]] void eventIterationNotSettled();

/* 1 when a listed crossing changed sign between gout_old and gout; the crossings found are put
 * into tmpEventList (which is emptied first). */
int CheckZeroCrossings(std::list<int>* tmpEventList);
/* Bisection of [*a, *b] on linearly interpolated states until it is no longer than the time
 * tolerance; narrows both ends and their state copies. Returns the midpoint of the final
 * interval; tmpEventList holds the crossings of the last halving. */
double BiSection(double* a, double* b, double* states_a, double* states_b,
                 std::list<int>* tmpEventList);
/* Clears the activation of the consecutive active entries from curSampleTimeIx on. */
void deactivateSampleEvents();
#endif

#endif
