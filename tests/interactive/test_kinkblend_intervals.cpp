// The real Kinkblend model through the calculation thread: 2,000 output intervals, one
// callSolver each, with the heap in use no larger after them than after the first hundred.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "simulation_runtime.h"
#include "simulation_startup.h"
#include "tyr_Calculation.h"
#include "tyr_ResultManager.h"
#include "tyr_ServiceInterface.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's own allocator keeps the count (its header is not installed with the compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

constexpr int kIntervals = 2000;
// Measured after the first runs have filled the caches of the libraries and streams.
constexpr int kWarmIntervals = 100;
// Bytes the heap in use may differ by between the two measurements (allocator rounding).
constexpr long kAllowedGrowth = 16 * 1024;
// The shipped file's output interval.
constexpr double kInterval = 0.1;

long heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

// Heap in use while no solver run is in progress (a run holds the model-data lock).
long heapBetweenRuns() {
  denied_work_on_GD();
  const long bytes = heapInUse();
  allow_work_on_GD();
  return bytes;
}

void setStatus(int status, unsigned tokens = 0) {
  MutexLock hold(*mutexSimulationStatus);
  simulationStatus = status;
  if (tokens) waitForResume->Post(tokens);
}

TEST(KinkblendIntervals, HeapDoesNotGrowOver2000Intervals) {
  std::string init = std::string(KSV_BIN_DIR) + "/Kinkblend_init.xml";
  char program[] = "Kinkblend", interactive[] = "-interactive", file[] = "-f";
  char* argv[] = {program, interactive, file, init.data(), nullptr};
  const int argc = 4;
  ASSERT_NO_THROW(initRuntimeAndSimulation(readCommandLine(argc, argv)));
  initServiceInterfaceData(argc, argv);
  initializeSSD_AND_SRDF(get_NStates(), get_NAlgebraic(), get_NParameters());
  reserveContinuations(modelStateSize());
  fillSimDataNames_AND_SimDataNamesFilter_WithValuesFromGlobalData(
      p_simDataNames_SimulationResult, p_simDataNamesFilterForTransfer);

  Thread producer;
  ASSERT_TRUE(producer.Create(threadSimulationCalculation));
  std::atomic<bool> stopTaking{false};
  long warm = 0, end = 0;
  double lastTime = -1.0;
  std::thread consumer([&] {
    ssd step;
    allocateSSD(step, *p_simdatanumbers);
    for (int taken = 0; !stopTaking;) {
      if (!getResultData(&step)) continue;
      ++taken;
      lastTime = step.forTimeStep;
      if (taken == kWarmIntervals) warm = heapBetweenRuns();
      if (taken == kIntervals) {
        end = heapBetweenRuns();
        setStatus(kShutDown);
      }
    }
  });
  setStatus(kRunning, 2);
  ASSERT_TRUE(producer.Join());
  stopTaking = true;
  ghSemaphore_NumberUsedSlots.Post();  // wakes the consumer if it waits for a step
  consumer.join();

  // Every interval advanced the model.
  EXPECT_GT(lastTime, 0.9 * (kIntervals - 1) * kInterval);
  RecordProperty("heap_after_warm_up", std::to_string(warm));
  RecordProperty("heap_after_all", std::to_string(end));
  std::printf("heap in use after %d intervals: %ld bytes, after %d: %ld bytes\n",
              kWarmIntervals, warm, kIntervals, end);
  EXPECT_LE(end - warm, kAllowedGrowth);

  deInitializeDataStruc2(globalData);
  std::free(globalData);
  globalData = nullptr;
}

}  // namespace
