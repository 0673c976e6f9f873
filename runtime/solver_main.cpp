// The solver loop: set-up, initial evaluation, the steps over the output grid with their
// events and termination checks, the terminal evaluation and the closing statistics.
#include "solver_main.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "call_solver.h"
#include "interactive.h"
#include "output_grid.h"
#include "rtclock.h"
#include "runtime_internal.h"
#include "simulation_events.h"
#include "simulation_init.h"
#include "solver_step_profile.h"

namespace {

using ksv::emitRow;
using ksv::tracing;

// Status of a run that failed: in its set-up, its initial evaluation or its loop.
constexpr int kRunFailed = -1;

const char* const kSolverError = "Error in Simulation. Solver exit with error.\n";

[[noreturn]] void failRun(std::string message) {
  throw ksv::Failure(kRunFailed, ksv::Stream::out, std::move(message), ksv::Ends::run);
}

// Releases the event data however the run ends.
struct EventDataScope {
  EventDataScope() = default;
  EventDataScope(const EventDataScope&) = delete;
  EventDataScope& operator=(const EventDataScope&) = delete;
  ~EventDataScope() { deinitializeEventData(); }
};

// The terminal evaluation at the stop time; terminal is 1 only while it runs.
void terminalEvaluation(bool withRow) {
  struct TerminalScope {
    TerminalScope() { globalData->terminal = 1; }
    ~TerminalScope() { globalData->terminal = 0; }
  } scope;
  update_DAEsystem();
  if (withRow) emitRow();
}

// Events of the run and the integrator counters summed over its restarts.
struct SolverStatistics {
  long accumulated[kStepperCounters] = {0, 0, 0, 0, 0};
  int stateEvents = 0;
  int sampleEvents = 0;

  void add(const int* counters) {
    for (int k = 0; k < kStepperCounters; ++k) accumulated[k] += counters[k];
  }

  void print(const int* current) const {
    if (!tracing(LOG_STATS)) return;
    rt_accumulate(RT_CLOCK_TOTAL);
    std::printf("| info LOG_STATS| ##### Statistics #####\n");
    std::printf("| info LOG_STATS| Simulationtime : %f\n", rt_accumulated(RT_CLOCK_TOTAL));
    std::printf("| info LOG_STATS| Events: %d\n", stateEvents + sampleEvents);
    std::printf("| info LOG_STATS| State Events: %d\n", stateEvents);
    std::printf("| info LOG_STATS| Sample Events: %d\n", sampleEvents);
    std::printf("| info LOG_STATS| ##### Solver Statistics #####\n");
    static const char* const kLabels[kStepperCounters] = {
        "The number of steps taken", "The number of calls to functionODE",
        "The evaluations of Jacobian", "The number of error test failures",
        "The number of convergence test failures"};
    for (int k = 0; k < kStepperCounters; ++k)
      std::printf("| info LOG_STATS| %s: %d\n", kLabels[k],
                  static_cast<int>(accumulated[k] + current[k]));
  }
};

/* After a step that recorded an assert, a terminate request or a model error: the model
 * re-evaluates its asserts, then the report. Raises the run-ending exception for an error-level
 * assert, a terminate request, a model error or a failed step; terminated is set when it is the
 * model's terminate request, which ends the run normally. */
void checkStepTermination(int stepResult, bool& terminated) {
  if (terminationAssert || terminationTerminate || modelErrorCode) {
    terminationAssert = 0;
    checkForAsserts();
    // An error-level assert is reported before, and instead of, a terminate request.
    const bool terminateOnly =
        terminationTerminate && !(terminationAssert && !warningLevelAssert);
    // A terminate request is reported once.
    struct TerminateReported {
      ~TerminateReported() { terminationTerminate = 0; }
    } reported;
    try {
      checkTermination();
    } catch (const TerminateSimulationException&) {
      terminated = terminateOnly;
      throw;
    }
  }
  if (modelErrorCode || stepResult)
    throw TerminateSimulationException(globalData->timeValue, kSolverError);
}

/* After a failure in the loop: the terminal evaluation without a row, then the failure's
 * message. Raises the run-ending failure when modelTermination is set; otherwise the caller
 * decides how the run ends. */
void reportLoopFailure(const TerminateSimulationException& e) {
  try {
    terminalEvaluation(false);
  } catch (const TerminateSimulationException& again) {
    std::printf("%s\n", again.getMessage().c_str());
  }
  noteRunFailure(e.getMessage());
  std::printf("%s\n", e.getMessage().c_str());
  if (modelTermination)
    failRun(ksv::formatted("| model terminate | Simulation terminated at time %f\n",
                           globalData->timeValue));
}

const char* valueOrNull(const std::optional<std::string>& value) {
  return value ? value->c_str() : nullptr;
}

// Bound parameters, aliases, consistent initial values and a value history that starts there
// (unless the run continues from the model's present values and their history) and the first
// output row.
void initialEvaluation(const RunSettings& s, int& sampleFlag, bool initializes) {
  DATA* d = globalData;
  computeBoundParameters(s);
  if (tracing(LOG_SOLVER)) std::printf("| info LOG_SOLVER | Calculated bound parameters\n");
  d->init = 1;
  functionAliasEquations();
  if (measure_time_flag) {
    rt_accumulate(RT_CLOCK_PREINIT);
    rt_tick(RT_CLOCK_INIT);
  }
  try {
    if (!initializes)
      d->init = 0;
    else if (initialization(valueOrNull(s.initMethod), valueOrNull(s.initOptimizer)))
      throw TerminateSimulationException(d->timeValue,
                                         "Error in initialization. Storing results and exiting.\n");
    SaveZeroCrossings();
    saveall();
    // The values before the initial event iteration.
    if (tracing(LOG_SOLVER)) emitRow();
    if (d->curSampleTimeIx < d->nSampleTimes) {
      sampleFlag = checkForSampleEvent();
      activateSampleEvents();
    }
    update_DAEsystem();
    if (sampleFlag) {
      deactivateSampleEventsandEquations();
      sampleFlag = 0;
    }
    saveall();
    int noSample = 0;
    CheckForNewEvent(&noSample);
    SaveZeroCrossings();
    saveall();
    emitRow();
    if (initializes) storeExtrapolationDataEvent();
  } catch (const TerminateSimulationException& e) {
    failRun(e.getMessage() + "\n" +
            "Simulation terminated while the initialization. Could not find suitable initial "
            "values.\n");
  }
  if (measure_time_flag) rt_accumulate(RT_CLOCK_INIT);
}

}  // namespace

void computeBoundParameters(const RunSettings& s) {
  globalData->timeValue = s.start;
  // Only a check of this computation counts here, not a record an earlier run left behind.
  terminationAssert = terminationTerminate = 0;
  if (bound_parameters()) failRun("Error calculating bound parameters\n");
  // A failed check of the bound parameters ends the run before it integrates with them.
  try {
    checkTermination();
  } catch (const TerminateSimulationException& e) {
    failRun(e.getMessage() + "\n");
  }
}

int solver_main(const RunSettings& s, int method) {
  DATA* d = globalData;
  // A failed solve of an earlier run (an earlier interactive interval) must not end this one.
  modelErrorCode = 0;
  d->terminal = 0;
  // An interactive run initializes only in the intervals that begin at time 0 after a start from
  // stopped (the zero step, and the first interval, which begins where the zero step began);
  // every later interval continues from the model's present values.
  const bool initializes = !interactiveSimulation || s.start == 0.0;
  d->timeValue = s.start;
  // The value history of an earlier run is not this run's: the extrapolations start from the
  // present values. A later interval goes on with the history the one before left, as a step
  // between two output points does (a jump to a stored step has brought back the one it had).
  if (initializes) storeExtrapolationDataEvent();
  const double stop = s.stop;
  const double stepSize = s.outputInterval();
  const OutputGrid grid(s.start, stop, s.outputSteps, stepSize);

  // Made before the run can end without a step, so that no earlier run's records stay under
  // the name.
  StepProfile profile;
  if (measure_time_flag) profile.open();
  const std::unique_ptr<Stepper> stepper = createStepper(method, s);
  EventDataScope eventData;
  if (initializeEventData()) failRun("Internal error, allocating event data structures\n");
  int sampleFlag = 0;
  initialEvaluation(s, sampleFlag, initializes);

  if (d->timeValue >= stop) {
    // A model error the start stored fails the run as one a step stored does; a longer run
    // finds it after its first step.
    if (modelErrorCode) {
      reportLoopFailure(TerminateSimulationException(d->timeValue, kSolverError));
      failRun("");
    }
    if (tracing(LOG_SOLVER)) std::printf("| info LOG_SOLVER | Simulation done!\n");
    try {
      terminalEvaluation(true);
    } catch (const TerminateSimulationException& e) {
      failRun(e.getMessage() + "\n");
    }
    return 0;
  }

  if (tracing(LOG_SOLVER)) {
    std::printf("| info LOG_SOLVER | Performed initial value calculation.\n");
    std::printf("| info LOG_SOLVER | Start numerical solver from %f to %f\n", d->timeValue, stop);
  }

  const int nProfiled = d->nFunctions + d->nProfileBlocks;
  SolverStatistics stats;
  bool lastStepEvent = false;
  // The grid point the next step aims at.
  long aim = grid.firstAfter(d->timeValue, 1);
  bool terminated = false;
  bool failed = false;
  try {
    while (stop > d->timeValue) {
      // An interactive service that ends does not wait for the rest of a long interval.
      if (interactiveSimulation && serviceShutDown()) return 0;
      profile.startStep(nProfiled);

      // Every step ends on the grid point it aims at, unless a sample instant comes first; the
      // step after an event is shorter by what the event step took of its interval.
      const double aimedAt = grid.point(aim);
      d->current_stepsize = aimedAt - d->timeValue;
      if (lastStepEvent && tracing(LOG_SOLVER))
        std::printf("| info LOG_SOLVER | Offset value for the next step: %g\n",
                    stepSize - d->current_stepsize);
      const double planned = d->current_stepsize;
      if (d->curSampleTimeIx < d->nSampleTimes) sampleFlag = checkForSampleEvent();
      const double end =
          d->current_stepsize == planned ? aimedAt : d->timeValue + d->current_stepsize;
      if (tracing(LOG_SOLVER))
        std::printf("| info LOG_SOLVER | Call Solver from %f to %f\n", d->timeValue, end);

      const int stepResult = stepper->step(end);
      functionAlgebraics();
      functionAliasEquations();
      function_storeDelayed();
      SaveZeroCrossings();

      if (measure_time_flag) rt_tick(RT_CLOCK_EVENTS);
      bool event = true;
      if (CheckForNewEvent(&sampleFlag)) {
        ++stats.stateEvents;
      } else if (sampleFlag) {
        EventHandle(1);
        ++stats.sampleEvents;
        sampleFlag = 0;
      } else {
        event = false;
      }
      if (event) storeExtrapolationDataEvent();
      lastStepEvent = event;
      aim = grid.firstAfter(d->timeValue, aim);
      if (measure_time_flag) rt_accumulate(RT_CLOCK_EVENTS);

      saveall();
      profile.writeStep(nProfiled);
      SaveZeroCrossings();
      emitRow();
      // The integrator starts afresh after an event, with its counters.
      if (event) {
        stats.add(stepper->counters());
        stepper->restart();
      }
      checkStepTermination(stepResult, terminated);
      if (tracing(LOG_SOLVER))
        std::printf("| info LOG_SOLVER |** Step to  %f Done!\n", d->timeValue);
    }
    if (!std::isnan(d->timeValue)) terminalEvaluation(true);
  } catch (const TerminateSimulationException& e) {
    reportLoopFailure(e);
    failed = !terminated;
  }
  stats.print(stepper->counters());
  // Reported above, before the statistics.
  if (failed) failRun("");
  return 0;
}
