// The calculation thread: gate, one solver interval under the global-data lock, the step into
// the result store, again until shutdown or a solver failure.
#include "tyr_Calculation.h"

#include <cstdio>

#include "simulation_delay.h"
#include "tyr_ResultManager.h"
#include "tyr_ServiceInterface.h"

std::atomic<bool> forZero{true};
ssd simStepData_from_Calculation;
ssd* p_SimStepData_from_Calculation = &simStepData_from_Calculation;

namespace {

constexpr int kShutDownResult = 0;
constexpr int kSolverFailureResult = 1;

// Run settings before the start-value file is read.
constexpr double kInitialStepSize = 1.0;
constexpr long kInitialOutputSteps = 1;
constexpr double kInitialTolerance = 0.0001;
// Interval length before the first interval.
constexpr double kInitialInterval = 1.0;

double intervalStart(bool byTimeValue) {
  return byTimeValue ? get_timeValue() : get_lastEmittedTime();
}

}  // namespace

unsigned long threadSimulationCalculation(void*) {
  return runWorker([] {
    allocateSSD(simStepData_from_Calculation, readSimDataNumbers());
    return static_cast<unsigned long>(calculate());
  });
}

void createSSDEntry(std::string method) {
  fillSimulationStepDataWithValuesFromGlobalData(method, p_SimStepData_from_Calculation);
  std::fflush(stdout);
}

int calculate() {
  double stepSize = kInitialStepSize;
  long outputSteps = kInitialOutputSteps;
  double tolerance = kInitialTolerance;
  std::string method, outputFormat;
  getSimulationStartData(&stepSize, &outputSteps, &tolerance, &method, &outputFormat);
  const bool byTimeValue = advancesWithTimeValue(method);

  if (byTimeValue) set_timeValue(0.0);
  else set_lastEmittedTime(0.0);
  set_forceEmit(0);
  initDelay(0.0);

  double h = kInitialInterval;
  for (;;) {
    const int status = passGate();
    if (status == kShutDown) break;
    if (status == kStopped) forZero = true;

    double start, stop;
    if (forZero.exchange(false)) {
      set_stepSize(VALID_TIME_AFTER_RESET);
      set_lastEmittedTime(0.0);
      set_forceEmit(0);
      start = 0.0;
      stop = h = VALID_TIME_AFTER_RESET;
    } else {
      start = intervalStart(byTimeValue);
      stop = start + h;
    }
    if (callSolverFromKV(method, outputFormat, start, stop, h, outputSteps, tolerance) != 0) {
      std::printf("Calculation:\tFunct.: calculate\tMessage: tyr_Calculation: error occurred "
                  "while calculating\n");
      std::fflush(stdout);
      return kSolverFailureResult;
    }
    h = stepSize;
    set_stepSize(stepSize);
    createSSDEntry(method);
    setResultData(p_SimStepData_from_Calculation);
  }
  std::printf("Calculation:\tFunct.: calculate\tMessage: Calculation end: "
              "calculationInterrupted -> 0\n");
  std::fflush(stdout);
  return kShutDownResult;
}
