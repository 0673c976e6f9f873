// The calculation thread: gate, one solver interval under the global-data lock, the step into
// the result store, again until shutdown. A failed interval stops the simulation and tells the
// controlling client.
#include "tyr_Calculation.h"

#include <cstdio>
#include <optional>
#include <sstream>

#include "run_settings.h"
#include "simulation_delay.h"
#include "simulation_runtime.h"
#include "tyr_ControlOperations.h"
#include "tyr_ResultManager.h"
#include "tyr_ServiceInterface.h"

std::atomic<bool> forZero{true};
ssd simStepData_from_Calculation;
ssd* p_SimStepData_from_Calculation = &simStepData_from_Calculation;
std::function<void()> afterCalculationGate;

namespace {

constexpr int kShutDownResult = 0;

// Run settings before the start-value file is read.
constexpr double kInitialStepSize = 1.0;
constexpr double kInitialTolerance = 0.0001;
// Interval length before the first interval.
constexpr double kInitialInterval = 1.0;
// Every interval, the zero step too, is one output step, as a plain run's step on the same grid:
// the output steps that the file's start and stop times give are not this run's.
constexpr long kOutputStepsPerInterval = 1;

// The settings of every interval, from the start-value file.
struct Settings {
  double stepSize = kInitialStepSize;
  double tolerance = kInitialTolerance;
  std::string method, outputFormat;
  bool byTimeValue = true;
};

enum class Outcome { computed, notRunning, failed, shutDown };

// What became of one interval, and the generation of the model data it was computed from.
struct Interval {
  explicit Interval(Outcome o, unsigned long g = 0) : outcome(o), generation(g) {}
  Outcome outcome;
  unsigned long generation;
};

double intervalStart(bool byTimeValue) {
  return byTimeValue ? get_timeValue() : get_lastEmittedTime();
}

// The client's answer to a step size that cannot move the time on from time; none for a usable
// one.
std::optional<std::string> stepSizeRefusal(double stepSize, double time) {
  const bool negative = negativeOrNotFinite(stepSize);
  if (!negative && advancesTheTime(time, stepSize)) return std::nullopt;
  std::ostringstream reply;
  reply << "Error: The step size " << stepSize;
  if (negative) reply << " is negative or not a finite number";
  else reply << " is too small to advance the time from " << time;
  return reply.str();
}

int currentStatus() {
  MutexLock hold(*mutexSimulationStatus);
  return simulationStatus;
}

// The settings and start values from the start-value file, the model time at 0, and the start
// state that a stop restores, all under one hold of the data lock.
Settings setUpRun() {
  MutexLock model(gdMutex);
  Settings s;
  long fileOutputSteps = 0;
  getSimulationStartData(&s.stepSize, &fileOutputSteps, &s.tolerance, &s.method, &s.outputFormat);
  s.stepSize = outputIntervalOf(s.stepSize);
  s.byTimeValue = advancesWithTimeValue(s.method);
  if (s.byTimeValue) set_timeValue(0.0);
  else set_lastEmittedTime(0.0);
  set_forceEmit(0);
  initDelay(0.0);
  storeStartState();
  return s;
}

// The status is read again, the interval's start taken and the solver run under one hold of the
// data lock, so that a control operation either comes before all of it or after the interval.
// h is the interval's length, which becomes the step size after the first interval. The reply
// to a failed interval is held before the data lock is let go, so that a control operation that
// comes after the interval finds it. Outcomes: shutDown when the service ends (also during the
// interval), notRunning when paused or stopped, failed for a refused step size or a failed
// solver run, else computed.
Interval computeInterval(const Settings& s, double& h) {
  MutexLock model(gdMutex);
  const int status = currentStatus();
  if (status == kShutDown) return Interval(Outcome::shutDown);
  if (status != kRunning) return Interval(Outcome::notRunning);
  Interval interval(Outcome::computed, storeGeneration());
  // The step size is refused before the zero step, whose end the next interval starts from.
  const double from = forZero ? VALID_TIME_AFTER_RESET : intervalStart(s.byTimeValue);
  if (std::optional<std::string> refusal = stepSizeRefusal(s.stepSize, from)) {
    holdSolverFailure(*refusal);
    interval.outcome = Outcome::failed;
    return interval;
  }
  double start, stop;
  const bool zeroStep = forZero.exchange(false);
  if (zeroStep) {
    set_stepSize(VALID_TIME_AFTER_RESET);
    set_lastEmittedTime(0.0);
    set_forceEmit(0);
    storeZeroStepStart();
    start = 0.0;
    stop = h = VALID_TIME_AFTER_RESET;
  } else {
    start = intervalStart(s.byTimeValue);
    stop = start + h;
  }
  const int result = callSolverFromKV(s.method, s.outputFormat, start, stop, h,
                                      kOutputStepsPerInterval, s.tolerance);
  // A shutdown may have cut the interval short.
  if (serviceShutDown()) return Interval(Outcome::shutDown);
  if (result != 0) {
    holdSolverFailure(solverFailureReply(intervalStart(s.byTimeValue), lastRunFailure()));
    interval.outcome = Outcome::failed;
    return interval;
  }
  h = s.stepSize;
  set_stepSize(s.stepSize);
  createSSDEntry(s.method);
  // The zero step only shows the start values. The next interval begins where the zero step
  // began and initializes again, so that its steps are a plain run's from time 0 on the same
  // grid: a solve from the values 2.2e-13 later may find another root (Kinkblend's two roots
  // meet at time 0). A step size within the zero step would send times that go back: such a
  // run goes on from the zero step's end.
  if (zeroStep && s.stepSize > VALID_TIME_AFTER_RESET) restoreZeroStepStart();
  // What the next interval begins with, so that a jump back to this step goes on as the run
  // did from here: a changevalue at the zero step's time initializes again from time 0.
  ssd& record = *p_SimStepData_from_Calculation;
  keepModelState(record.continuation, intervalStart(s.byTimeValue));
  return interval;
}

// The steps computed before the failure are sent first; then the simulation stops and the
// client hears of the failure. A stop or change that drops those steps meanwhile tells the
// client itself, and the run it starts goes on.
void reportFailure(const Interval& interval) {
  std::printf("Calculation:\tFunct.: calculate\tMessage: tyr_Calculation: error occurred "
              "while calculating\n");
  std::fflush(stdout);
  if (waitUntilQueueTaken()) stopAfterSolverFailure(interval.generation);
  tellHeldSolverFailure();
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
  const Settings settings = setUpRun();
  double h = kInitialInterval;
  for (;;) {
    const int status = passGate();
    if (status == kShutDown) break;
    if (status == kStopped) forZero = true;
    if (afterCalculationGate) afterCalculationGate();
    const Interval interval = computeInterval(settings, h);
    if (interval.outcome == Outcome::shutDown) break;
    if (interval.outcome == Outcome::failed) reportFailure(interval);
    if (interval.outcome == Outcome::computed)
      setResultData(p_SimStepData_from_Calculation, interval.generation);
  }
  std::printf("Calculation:\tFunct.: calculate\tMessage: Calculation end: "
              "calculationInterrupted -> 0\n");
  std::fflush(stdout);
  return kShutDownResult;
}
