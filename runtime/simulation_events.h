/* State events (zero crossings located by bisection, the event iteration) and the relation
 * helpers of generated code; with the time events and the report of asserts and terminate
 * requests, which have headers of their own. */
#ifndef SIMULATION_EVENTS_H
#define SIMULATION_EVENTS_H

#include "simulation_runtime.h"
#include "simulation_samples.h"
#include "simulation_termination.h"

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
 * row before the event, and the event iteration. A crossing whose latched relation did not
 * switch at its last event counts again once its function moves on beyond its value there.
 * Clears *sampleactived (and the activation of due sample entries) when a state event wins
 * over a sample instant. Returns 1 when a state event was handled, else 0. */
int CheckForNewEvent(int* sampleactived);
/* Locates the listed crossings in [oldTime, timeValue]; writes the event time, emits the row
 * at the left side, and leaves the states at the right side. */
void FindRoot(double* EventTime);
/* Event iteration: flag 0 for a state event, 1 for a sample event; other flags only close the
 * event, which notes each relation whose latched value is left behind its function. Returns 0;
 * raises TerminateSimulationException when the iteration does not settle. */
int EventHandle(int flag);

/* Event iteration of the discrete equations: functionDAE until no discrete variable changes
 * and no reinit asks for another pass. Raises TerminateSimulationException when it does not
 * settle within IterationMax + 1 passes. */
void update_DAEsystem(void);

/* Diagnostics. */
void printAllPreValues(void);
void debugPrintHelpVars(void);

#ifdef __cplusplus
} /* extern "C" */

/* Ends the run of an event iteration that did not settle within IterationMax + 1 passes. */
[[noreturn]] void eventIterationNotSettled();

/* What an event iteration does besides re-evaluating functionDAE. */
struct EventIteration {
  bool withAliases = false;      // functionAliasEquations after each pass
  bool withTraceRows = true;     // a diagnostic row after each pass at LOG_EVENTS
  bool checkWhenReinit = false;  // checkForDiscreteChanges also while a reinit asks for a pass
};

/* Re-evaluates the discrete equations after a first functionDAE until nothing changes. passes
 * counts the re-evaluations and may continue from an earlier iteration of the same event; the
 * run ends (eventIterationNotSettled) when it reaches IterationMax + 1. */
void iterateDiscreteEquations(int& needToIterate, int& passes, EventIteration how);

/* 1 when a listed crossing changed sign between gout_old and gout; the crossings found are put
 * into tmpEventList (which is emptied first). */
int CheckZeroCrossings(std::list<int>* tmpEventList);
/* Bisection of [*a, *b] on linearly interpolated states until it is no longer than the time
 * tolerance; narrows both ends and their state copies. Returns the midpoint of the final
 * interval; tmpEventList holds the crossings of the last halving. */
double BiSection(double* a, double* b, double* states_a, double* states_b,
                 std::list<int>* tmpEventList);
#endif

#endif
