/* The simulation control operations behind the commands start, pause, stop, shutdown,
 * changetime and changevalue, and the start of the calculation and transfer threads. All run
 * on the control server thread and print their "Control:" console lines. */
#ifndef KSV_TYR_CONTROL_OPERATIONS_H
#define KSV_TYR_CONTROL_OPERATIONS_H

#include <functional>
#include <string>
#include <vector>

#include "tyr_SharedState.h"

/* The operations' own state word: "stop" after start-up, then "start", "pause" or "stop". */
extern std::string status;
/* The control module's copies of the model's counts, set once the client has connected. */
extern simdatanumbers controlCounts;
extern Thread producerThreads;
extern Thread consumerThreads;

/* The error text of a change at a time for which no step is stored. */
extern const char* const kTimeNotStored;

/* Prints "Creating producers and consumers!"; once transferDone is set, starts the
 * calculation thread and then the transfer thread (only the first time). */
void createProducerAndConsumer();
/* Status running, one resume token for each worker; "already started" when running. */
void startSimulation();
/* A running simulation is paused once its current interval is done (one that this interval
 * stops by its failure counts as stopped); the range line of the stored steps follows in every
 * case. */
void pauseSimulation();
/* Pauses, restores the start state (the model data as they were before the first start),
 * empties queue and ring and makes the next interval the zero step; "already stopped" when
 * stopped. */
void stopSimulation();
/* The stop's restore and reset; the caller holds the store's lock and the data lock. */
void reInitAll();
/* On the calculation thread, in an interval that failed (under the global-data lock): holds the
 * client's reply to it while the results computed before it wait to be sent. A stop or change
 * of time or value that empties their queue meanwhile posts the held reply (before its own
 * answer); otherwise tellHeldSolverFailure does, once they have been sent or the service shuts
 * down. */
void holdSolverFailure(std::string reply);
/* Posts the held reply, unless a control operation has posted it already. */
void tellHeldSolverFailure();
/* On the calculation thread, after a solver call of the given generation (storeGeneration)
 * failed: the simulation stops as by "stop" (the control operations see it stopped from then
 * on). False when the service is shutting down, or when a stop or a change of the model data
 * came after the interval began (the failure belongs to the past then and nothing changes). */
bool stopAfterSolverFailure(unsigned long generation);
/* The client's answer to a failed interval: "Error: The simulation failed at time <time>", then
 * ": " and the failure's message on one line, without anything a client would split the reply
 * stream at ("Error: ", "done#"). */
std::string solverFailureReply(double time, const std::string& message);
/* Runs change, a change of the model data, with a running simulation paused, and starts it
 * again afterwards, unless a failure has stopped it meanwhile: after a failure the simulation
 * counts as stopped whatever operation meets it. */
void changeWhilePaused(const std::function<void()>& change);
/* Continues the simulation from the stored step at time: posts kTimeNotStored when there is
 * none, or when it lies below one step size. A running simulation is paused for the change
 * and started again. */
void changeSimulationTime(double time);
/* Writes the name=value items of list into the parameters of the stored step at time (each
 * item's error posted, the others still applied) and continues from that step. Posts
 * kTimeNotStored when no step is stored for time. A running simulation is paused for the
 * change and started again. */
void changeParameterValues(double time, std::string list);
/* Status shut down; wakes the workers wherever they wait and waits for both to end: for the
 * calculation thread until it has, for the transfer thread a bounded time (it may be sending
 * to a result receiver that takes nothing). */
void endSimulation();
/* False when endSimulation had to leave the transfer thread running. */
bool workersEnded();

/* The name=value items of list (separated by ":") into the step's parameters, algebraics or
 * states. */
void parseParameter(ssd* step, std::string list);
void parseAlgebraic(ssd* step, std::string list);
void parseState(ssd* step, std::string list);
/* One item into the step: type 'p', 'a' or 's'. Posts "Error: Missing '=' between name and
 * value", "Error: The value is not a valid double value" or "Error: Parameter <name> not
 * found" and changes nothing on an error. */
void setValuesFrom_A_SSD(ssd* step, char type, std::string item);

/* The items of a list separated by ":", from left to right; empty items are kept. */
std::vector<std::string> splitItems(const std::string& list);

/* A time or value text: true with the number when the whole text converts (leading white
 * space allowed; the empty text is 0) to a finite number. */
bool convertToDouble(const std::string& text, double& value);

#endif
