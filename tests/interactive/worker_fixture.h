/* The calculation and transfer threads over the stand-in runtime: a record with state "x",
 * algebraic "y" and parameter "k", a fresh store, the status stopped, and the control side's
 * status moves as the control operations make them. */
#ifndef INTERACTIVE_WORKER_FIXTURE_H
#define INTERACTIVE_WORKER_FIXTURE_H

#include <atomic>
#include <chrono>
#include <thread>

#include "store_fixture.h"
#include "stub_runtime.h"
#include "tyr_Calculation.h"
#include "tyr_ServiceInterface.h"

class WorkerTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    data_ = stub::makeRecord({"x"}, {"y"}, {"k"});
    initServiceInterfaceData(1, argv_);
    storeStartState();  // as the calculation thread does when it starts
    setStatus(kStopped);
    while (waitForResume->TryWait()) {
    }
    forZero = true;
    set_stepSize(0.0);
  }
  void TearDown() override { stub::reset(); }

  static void setStatus(int status) {
    MutexLock hold(*mutexSimulationStatus);
    simulationStatus = status;
  }
  static int workerStatus() {
    MutexLock hold(*mutexSimulationStatus);
    return simulationStatus;
  }
  /* As "start": running, one token for each worker. */
  static void start() {
    MutexLock hold(*mutexSimulationStatus);
    simulationStatus = kRunning;
    waitForResume->Post(2);
  }
  /* As "stop" on a running simulation: the store and the model data held while the start
   * state is restored, queue and ring are emptied and the next interval becomes the zero step. */
  static void stop() {
    MutexLock store(ssdMutex);
    MutexLock model(gdMutex);
    setStatus(kPaused);
    restoreStartState();
    resetSRDFAfterChangetime();
    resetSSDArrayWithNullSSD(kCounts.nStates, kCounts.nAlgebraic, kCounts.nParameters);
    forZero = true;
    setStatus(kStopped);
  }
  /* Waits until the solver was called n times; false after 20 s. */
  static bool waitForIntervals(size_t n) {
    for (int i = 0; i < 2000; ++i) {
      if (stub::intervals().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  /* Waits until every queued step was taken (all free-cell tokens back); false after 20 s.
   * Meant for a parked producer, which takes no token meanwhile. */
  static bool waitUntilQueueDrained() {
    for (int i = 0; i < 2000; ++i) {
      unsigned free = 0;
      while (ghSemaphore_NumberFreeSlots.TryWait()) ++free;
      ghSemaphore_NumberFreeSlots.Post(free);
      if (free == kQueueCells) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  /* Makes the solver call number n (1-based) wait until releaseIntoShutdown. It lets go of the
   * model data meanwhile (held twice there: for the interval and by the solver call), so that
   * the transfer thread can go on reading the step size. */
  void parkAt(size_t n) {
    stub::onSolve([this, n](const stub::Interval&) {
      if (stub::intervals().size() == n) {
        gdMutex.Unlock();
        gdMutex.Unlock();
        released_.Wait();
        gdMutex.Lock();
        gdMutex.Lock();
      }
      return 0;
    });
  }
  void releaseIntoShutdown() {
    setStatus(kShutDown);
    released_.Post();
  }

  DATA* data_ = nullptr;
  char program_[8] = "program";
  char* argv_[2] = {program_, nullptr};
  Semaphore released_{0, 1};
};

#endif
