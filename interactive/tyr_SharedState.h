/* What the four threads of an interactive run share: the step, name, filter and count
 * records, the simulation status with its mutex and the resume gate, and the set-up and
 * shutdown flags. */
#ifndef KSV_INTERACTIVE_SHARED_STATE_H
#define KSV_INTERACTIVE_SHARED_STATE_H

#include <atomic>
#include <string>
#include <vector>

#include "thread.h"

/* Every value of the model data that a solver run reads or carries on (keepModelState), as it
 * was at one moment, and the model time the next interval begins at from there. */
struct ModelState {
  bool kept = false;
  double time = 0.0;
  std::vector<unsigned char> bytes;
};

/* One computed output step. forTimeStep -1.0 marks an empty slot or a step not found. The
 * arrays are sized once for the run's counts; copying a step copies the values only.
 * continuation is the model data the calculation went on from after the step, which a jump
 * back to the step restores; the ring's steps and the calculation's own record keep one. */
struct ssd {
  double forTimeStep = -1.0;
  std::vector<double> states;
  std::vector<double> statesDerivatives;
  std::vector<double> algebraics;
  std::vector<double> parameters;
  ModelState continuation;
};

/* The model's variable names, index i of each table being variable i of the model data. */
struct sdNames {
  std::vector<std::string> statesNames;
  std::vector<std::string> stateDerivativesNames;
  std::vector<std::string> algebraicsNames;
  std::vector<std::string> parametersNames;
};

/* The transfer filter: variablesNames has a slot per state, then per algebraic;
 * parametersNames a slot per parameter. An empty slot is not sent; a filled one holds the
 * name written into the result message. */
struct sdNamesForTransfer {
  std::vector<std::string> variablesNames;
  std::vector<std::string> parametersNames;
};

struct simdatanumbers {
  long nStates = 0;
  long nAlgebraic = 0;
  long nParameters = 0;
};

/* Sizes the four arrays of a step for the counts, all zero; the time becomes -1.0 and the
 * continuation is dropped (its storage is kept for the next one). */
void allocateSSD(ssd& step, const simdatanumbers& counts);
/* Copies time and values of from into to, whose arrays have the same sizes. */
void copySSD(ssd& to, const ssd& from);

/* ---- Simulation status, seen by the worker threads ---- */

enum SimulationStatus { kRunning = 0, kPaused = 1, kStopped = 2, kShutDown = 3 };

/* Guarded by *mutexSimulationStatus; moved only by the control operations. */
extern int simulationStatus;
extern Mutex* mutexSimulationStatus;
/* Initial 0, maximum 2: a start posts one token for each worker. */
extern Semaphore* waitForResume;

/* A worker's gate before each interval or message: while running it posts the token it then
 * takes itself; while paused or stopped it waits for a start. Returns the status it found,
 * or kShutDown when the status was shut down before or after the wait; the caller ends then. */
int passGate();

/* ---- Set-up and shutdown flags of the control side ---- */

/* Written and read on the control server thread only. */
extern bool clientDone;
extern bool transferDone;
/* Ends the control server and control client loops. */
extern std::atomic<bool> shutDownSignal;

/* Sets shutDownSignal and ends every pauseUnlessShutDown under way. */
void announceShutdown();
/* Sleeps for milliseconds, or until announceShutdown when that comes first: a worker's pause
 * must not hold up the end of the service. */
void pauseUnlessShutDown(unsigned milliseconds);

#endif
