// The control operations: the status moves with their console lines, the stop's reset, the
// jumps to a stored step, the value list of changevalue and the shutdown of the workers.
#include "tyr_ControlOperations.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "tyr_Calculation.h"
#include "tyr_ControlClient.h"
#include "tyr_ResultManager.h"
#include "tyr_ServiceInterface.h"
#include "tyr_Transfer.h"

std::string status;
simdatanumbers controlCounts;
Thread producerThreads;
Thread consumerThreads;

const char* const kTimeNotStored = "Error: Time is not stored anymore";

namespace {

constexpr unsigned kTokensOfAStart = 2;
// How long the shutdown waits for the transfer thread. Its pause ends at the shutdown; only a
// send to a result receiver that takes nothing, or a connection that does not come about, holds
// it longer.
constexpr unsigned kTransferEndWait = 5000;
// A step after a change of time is taken as the announced one within this many step sizes
// (the slack of the lookup by time).
constexpr double kChangetimeTolerance = 1e-4;

bool workersStarted = false;
bool workersLeftRunning = false;

// The reply to a failed interval while the results computed before it wait to be sent; told
// by whoever ends that wait (guarded by gdMutex, which the failed interval holds).
std::optional<std::string> heldFailure;

std::optional<std::string> takeHeldFailure() {
  MutexLock hold(gdMutex);
  std::optional<std::string> reply = std::move(heldFailure);
  heldFailure.reset();
  return reply;
}

void controlLine(const char* function, const std::string& message) {
  std::printf("Control:\tFunct.: %s\tMessage: %s\n", function, message.c_str());
  std::fflush(stdout);
}

void setSimulationStatus(int value) {
  MutexLock hold(*mutexSimulationStatus);
  simulationStatus = value;
}

// A failed interval stops the simulation from the calculation thread, which leaves the state
// word to this thread: each operation takes such a stop over before it decides.
void takeOverStopOfAFailure() {
  MutexLock hold(*mutexSimulationStatus);
  if (simulationStatus == kStopped) status = "stop";
}

// Each occurrence of from in text replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The times of the next free ring slot and of the newest stored step, read together.
void printStoredRange() {
  std::ostringstream line;
  {
    MutexLock hold(ssdMutex);
    line << "Control:\tFunct.: pauseSimulation\t[" << getMinTime_inSSD() << " - "
         << getMaxTime_inSSD() << "]";
  }
  std::printf("%s\n", line.str().c_str());
  std::fflush(stdout);
}

// Under the store's lock and then the data lock: the stored step at time, edited by edit,
// becomes the model data; the queue is emptied and the next step stored is the one computed
// from it. refuseBelowStep also refuses a found step earlier than one step size.
template <class Edit>
void continueFromStoredStep(double time, bool refuseBelowStep, Edit edit) {
  std::optional<std::string> failure;
  {
    MutexLock store(ssdMutex);
    MutexLock model(gdMutex);
    const double h = get_stepSize();
    ssd* step = getResultDataForTime(h, time);
    const double found = step->forTimeStep;
    if (found == -1.0 || (refuseBelowStep && found < h)) {
      createMessage(kTimeNotStored);
      return;
    }
    edit(step);
    setGlobalSimulationValuesFromSimulationStepData(step);
    resetSRDFAfterChangetime();
    // The zero step goes on from time 0, where the interval after it began.
    const double from = step->continuation.kept ? step->continuation.time : found;
    setSimulationTimeReversed(from + h, kChangetimeTolerance * h);
    // The results a failure waited for are dropped: the client hears of it now.
    failure = takeHeldFailure();
  }
  if (failure) createMessage(*failure);
}

// Sets the simulation running, with one token for each worker. With onlyIfPaused, a simulation
// that a failure has stopped meanwhile stays stopped (the stop is taken over). True when it runs.
bool setRunning(bool onlyIfPaused) {
  {
    MutexLock hold(*mutexSimulationStatus);
    if (onlyIfPaused && simulationStatus != kPaused) {
      if (simulationStatus == kStopped) status = "stop";
      return false;
    }
    simulationStatus = kRunning;
    waitForResume->Post(kTokensOfAStart);
  }
  status = "start";
  controlLine("startSimulation", "start done");
  return true;
}

// Pauses a running simulation once its current interval is done. False when it was not running,
// also when that interval failed and stopped it (the stop is taken over).
bool pauseIfRunning() {
  takeOverStopOfAFailure();
  bool paused = false;
  if (status == "start") {
    // Waits for the interval in progress, which holds the data lock throughout.
    MutexLock store(ssdMutex);
    MutexLock model(gdMutex);
    MutexLock hold(*mutexSimulationStatus);
    paused = simulationStatus == kRunning;
    if (paused) simulationStatus = kPaused;
    status = paused ? "pause" : "stop";
  }
  controlLine("pauseSimulation", paused ? "pause done" : "already paused or stopped");
  printStoredRange();
  return paused;
}

// Each item of list (split at ":") into the step as the given type.
void parseItems(ssd* step, char type, const std::string& list) {
  for (const std::string& item : splitItems(list)) setValuesFrom_A_SSD(step, type, item);
}

}  // namespace

void createProducerAndConsumer() {
  std::printf("Creating producers and consumers!\n");
  std::fflush(stdout);
  if (!transferDone || workersStarted) return;
  workersStarted = true;
  producerThreads.Create(threadSimulationCalculation);
  consumerThreads.Create(threadClientTransfer);
}

void startSimulation() {
  takeOverStopOfAFailure();
  if (status == "start") {
    controlLine("startSimulation", "already started");
    return;
  }
  setRunning(false);
}

void pauseSimulation() { pauseIfRunning(); }

void stopSimulation() {
  takeOverStopOfAFailure();
  if (status == "stop") {
    controlLine("stopSimulation", "already stopped");
    return;
  }
  std::optional<std::string> failure;
  {
    // The store is held from the pause to the reset, so that a step computed before the stop
    // cannot be stored in between (it is dropped as one of an earlier generation).
    MutexLock store(ssdMutex);
    pauseSimulation();
    MutexLock model(gdMutex);
    reInitAll();
    // The results a failure waited for are dropped: the client hears of it now.
    failure = takeHeldFailure();
    setSimulationStatus(kStopped);
  }
  if (failure) createMessage(*failure);
  status = "stop";
  controlLine("stopSimulation", "stop done");
}

void reInitAll() {
  // Not the first stored step, whose values are those after the zero step: the next zero step
  // begins at time 0 and must find what the first one found.
  restoreStartState();
  resetSRDFAfterChangetime();
  resetSSDArrayWithNullSSD(controlCounts.nStates, controlCounts.nAlgebraic,
                           controlCounts.nParameters);
  forZero = true;
}

void holdSolverFailure(std::string reply) {
  MutexLock hold(gdMutex);
  heldFailure = std::move(reply);
}

void tellHeldSolverFailure() {
  if (std::optional<std::string> reply = takeHeldFailure()) createMessage(*reply);
}

bool stopAfterSolverFailure(unsigned long generation) {
  MutexLock store(ssdMutex);
  MutexLock model(gdMutex);
  if (generation != storeGeneration()) return false;
  reInitAll();
  MutexLock hold(*mutexSimulationStatus);
  if (simulationStatus == kShutDown) return false;
  simulationStatus = kStopped;
  return true;
}

std::string solverFailureReply(double time, const std::string& message) {
  std::ostringstream reply;
  reply << "Error: The simulation failed at time " << time;
  std::string text = replaced(replaced(message, "\r", ""), "\n", " ");
  text.erase(text.find_last_not_of(' ') + 1);
  text = replaced(replaced(text, "Error: ", "Error - "), "done#", "done #");
  if (!text.empty()) reply << ": " << text;
  return reply.str();
}

void changeWhilePaused(const std::function<void()>& change) {
  takeOverStopOfAFailure();
  // Only a running simulation is paused, and only then are the pause's lines printed.
  const bool paused = status == "start" && pauseIfRunning();
  change();
  if (paused) setRunning(true);
}

void changeSimulationTime(double time) {
  changeWhilePaused([time] { continueFromStoredStep(time, true, [](ssd*) {}); });
}

void changeParameterValues(double time, std::string list) {
  changeWhilePaused([time, &list] {
    continueFromStoredStep(time, false, [&list](ssd* step) { parseParameter(step, list); });
  });
}

void endSimulation() {
  setSimulationStatus(kShutDown);
  announceShutdown();
  if (!workersStarted) return;
  // Wakes a worker waiting at its gate (one token each) or in the result store.
  for (unsigned i = 0; i < kTokensOfAStart; ++i) waitForResume->Post();
  releaseResultStoreWaiters();
  // The model data are released when the service has ended, so the calculation thread must
  // have ended first; it abandons a long interval between two steps, so this is soon.
  producerThreads.Join();
  workersLeftRunning = !consumerThreads.JoinFor(kTransferEndWait);
}

bool workersEnded() { return !workersLeftRunning; }

void parseParameter(ssd* step, std::string list) { parseItems(step, 'p', list); }
void parseAlgebraic(ssd* step, std::string list) { parseItems(step, 'a', list); }
void parseState(ssd* step, std::string list) { parseItems(step, 's', list); }

void setValuesFrom_A_SSD(ssd* step, char type, std::string item) {
  const size_t equals = item.find('=');
  if (equals == std::string::npos) {
    createMessage("Error: Missing '=' between name and value");
    return;
  }
  const std::string name = item.substr(0, equals);
  double value = 0.0;
  if (!convertToDouble(item.substr(equals + 1), value)) {
    createMessage("Error: The value is not a valid double value");
    return;
  }
  const sdNames& names = *p_simDataNames_SimulationResult;
  const std::vector<std::string>& table = type == 'p'   ? names.parametersNames
                                          : type == 'a' ? names.algebraicsNames
                                                        : names.statesNames;
  std::vector<double>& values = type == 'p'   ? step->parameters
                                : type == 'a' ? step->algebraics
                                              : step->states;
  for (size_t i = 0; i < table.size() && i < values.size(); ++i) {
    if (table[i] == name) {
      values[i] = value;
      return;
    }
  }
  createMessage("Error: Parameter " + name + " not found");
}

bool convertToDouble(const std::string& text, double& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double converted = std::strtod(begin, &end);
  if (end != begin + text.size() || !std::isfinite(converted)) return false;
  value = converted;
  return true;
}

std::vector<std::string> splitItems(const std::string& list) {
  std::vector<std::string> items;
  size_t from = 0;
  for (size_t colon; (colon = list.find(':', from)) != std::string::npos; from = colon + 1)
    items.push_back(list.substr(from, colon - from));
  items.push_back(list.substr(from));
  return items;
}
