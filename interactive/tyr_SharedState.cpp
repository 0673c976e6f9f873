// The shared records' storage helpers, the simulation status with its gate, and the flags.
#include "tyr_SharedState.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "interactive.h"
#include "ksv_check.h"

namespace {

// One token for each worker that passGate serves.
constexpr unsigned kResumeMaximum = 2;

Mutex statusMutex;
Semaphore resumeSemaphore(0, kResumeMaximum);

// The shutdown signal is set under this lock, so that a pause cannot miss it between its test
// and its wait.
std::mutex shutdownLock;
std::condition_variable shutdownAnnounced;

}  // namespace

// Starts stopped, so a worker's first passGate blocks until a start posts a token.
int simulationStatus = kStopped;
Mutex* mutexSimulationStatus = &statusMutex;
Semaphore* waitForResume = &resumeSemaphore;

bool clientDone = false;
bool transferDone = false;
std::atomic<bool> shutDownSignal{false};

void allocateSSD(ssd& step, const simdatanumbers& counts) {
  step.forTimeStep = -1.0;
  step.states.assign(static_cast<size_t>(counts.nStates), 0.0);
  step.statesDerivatives.assign(static_cast<size_t>(counts.nStates), 0.0);
  step.algebraics.assign(static_cast<size_t>(counts.nAlgebraic), 0.0);
  step.parameters.assign(static_cast<size_t>(counts.nParameters), 0.0);
  // The continuation is marked unkept. Clearing its bytes keeps their capacity for the next
  // keepModelState.
  step.continuation.kept = false;
  step.continuation.bytes.clear();
}

// Only the time and the four value arrays are copied. The destination's continuation is left as it
// was.
void copySSD(ssd& to, const ssd& from) {
  KSV_CHECK(to.states.size() == from.states.size() &&
                to.statesDerivatives.size() == from.statesDerivatives.size() &&
                to.algebraics.size() == from.algebraics.size() &&
                to.parameters.size() == from.parameters.size(),
            "tyr_SharedState");
  to.forTimeStep = from.forTimeStep;
  std::copy(from.states.begin(), from.states.end(), to.states.begin());
  std::copy(from.statesDerivatives.begin(), from.statesDerivatives.end(),
            to.statesDerivatives.begin());
  std::copy(from.algebraics.begin(), from.algebraics.end(), to.algebraics.begin());
  std::copy(from.parameters.begin(), from.parameters.end(), to.parameters.begin());
}

bool serviceShutDown() { return shutDownSignal; }

void announceShutdown() {
  {
    std::lock_guard<std::mutex> hold(shutdownLock);
    // Setting the flag under shutdownLock means a pauseUnlessShutDown cannot test it false and
    // then miss the notify.
    shutDownSignal = true;
  }
  shutdownAnnounced.notify_all();
}

void pauseUnlessShutDown(unsigned milliseconds) {
  std::unique_lock<std::mutex> hold(shutdownLock);
  // The predicate returns at once when shutdown is already set, and spurious wakes re-test it.
  shutdownAnnounced.wait_for(hold, std::chrono::milliseconds(milliseconds),
                             [] { return shutDownSignal.load(); });
}

int passGate() {
  mutexSimulationStatus->Lock();
  const int status = simulationStatus;
  if (status == kShutDown) {
    mutexSimulationStatus->Unlock();
    return status;
  }
  // While running, the worker posts the token it then takes itself. When paused or stopped, it
  // waits for a start's post.
  if (status == kRunning) waitForResume->Post();
  mutexSimulationStatus->Unlock();
  waitForResume->Wait();
  // A shutdown wakes the waiting workers; they end here instead of running once more.
  MutexLock hold(*mutexSimulationStatus);
  // The status is re-read after the wait, so a shutdown during the wait is reported instead of the
  // status found before it.
  return simulationStatus == kShutDown ? kShutDown : status;
}
