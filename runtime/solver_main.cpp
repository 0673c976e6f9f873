// The solver loop: set-up, initial evaluation, the steps over the output grid with their
// events and termination checks, the terminal evaluation, the per-step profiling record and
// the closing statistics.
#include "solver_main.h"

#include "options.h"
#include "rtclock.h"
#include "simulation_events.h"
#include "simulation_init.h"
#include "simulation_result.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

/* Machine constants of LAPACK; "P" is eps times the base. */
extern "C" double dlamch_(const char* cmach, size_t cmach_len);

extern "C" {
double reltol = 1e-5;
double abstol = 1e-5;
double** work_states = nullptr;
const double rungekutta_c[4] = {0.0, 0.5, 0.5, 1.0};
}

namespace {

// Step length when neither output steps nor a step size were given.
constexpr double kDefaultStepSize = 0.001;
constexpr int kRungeKuttaWorkStates = 5;
constexpr int kIntegratorCounters = 5;

const char* const kSolverError = "Error in Simulation. Solver exit with error.\n";

int workStateCount = 0;

bool tracing(int level) { return sim_verbose >= level; }

void emitRow() {
  if (sim_result) sim_result->emit();
}

// The work vectors of one run, published in work_states while they live.
class WorkStates {
 public:
  WorkStates(int count, int n) : storage_(count, std::vector<double>(n, 0.0)) {
    for (auto& v : storage_) pointers_.push_back(v.data());
    work_states = count > 0 ? pointers_.data() : nullptr;
    workStateCount = count;
  }
  ~WorkStates() {
    work_states = nullptr;
    workStateCount = 0;
  }
  WorkStates(const WorkStates&) = delete;
  WorkStates& operator=(const WorkStates&) = delete;

 private:
  std::vector<std::vector<double>> storage_;
  std::vector<double*> pointers_;
};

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

// The per-step profiling record, written while measuring time.
class StepProfile {
 public:
  ~StepProfile() { close(); }

  void open() {
    std::string name = std::string(globalData->modelFilePrefix) + "_prof.data";
    file_ = std::fopen(name.c_str(), "wb");
    if (!file_)
      fprintf(stderr, "Warning: Time measurements output file %s could not be opened: %s\n",
              name.c_str(), std::strerror(errno));
  }

  void close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

  void startStep(int nProfiled) {
    if (!measure_time_flag) return;
    for (int k = 0; k < nProfiled; ++k) rt_clear(RT_CLOCK_FIRST_PROFILED + k);
    rt_clear(RT_CLOCK_STEP);
    rt_tick(RT_CLOCK_STEP);
  }

  void writeStep(int nProfiled) {
    if (!file_) return;
    rt_tick(RT_CLOCK_OVERHEAD);
    rt_accumulate(RT_CLOCK_STEP);
    const uint32_t step = stepNumber_++;
    const double time = globalData->timeValue;
    const double stepTime = rt_accumulated(RT_CLOCK_STEP);
    bool ok = put(step) && put(time) && put(stepTime);
    for (int k = 0; ok && k < nProfiled; ++k) ok = put(rt_ncall(RT_CLOCK_FIRST_PROFILED + k));
    for (int k = 0; ok && k < nProfiled; ++k)
      ok = put(rt_accumulated(RT_CLOCK_FIRST_PROFILED + k));
    rt_accumulate(RT_CLOCK_OVERHEAD);
    if (!ok) {
      fprintf(stderr, "Warning: Disabled time measurements because the output file could not be "
                      "generated: %s\n", std::strerror(errno));
      close();
    }
  }

 private:
  template <class T>
  bool put(T value) {
    return std::fwrite(&value, sizeof value, 1, file_) == 1;
  }

  FILE* file_ = nullptr;
  uint32_t stepNumber_ = 0;
};

// Integrator counters of the run: the last call's and those summed before each restart.
struct SolverStatistics {
  int counters[kIntegratorCounters] = {0, 0, 0, 0, 0};
  long accumulated[kIntegratorCounters] = {0, 0, 0, 0, 0};
  int stateEvents = 0;
  int sampleEvents = 0;

  void addCounters() {
    for (int k = 0; k < kIntegratorCounters; ++k) accumulated[k] += counters[k];
  }

  void print() const {
    if (!tracing(LOG_STATS)) return;
    rt_accumulate(RT_CLOCK_TOTAL);
    printf("| info LOG_STATS| ##### Statistics #####\n");
    printf("| info LOG_STATS| Simulationtime : %f\n", rt_accumulated(RT_CLOCK_TOTAL));
    printf("| info LOG_STATS| Events: %d\n", stateEvents + sampleEvents);
    printf("| info LOG_STATS| State Events: %d\n", stateEvents);
    printf("| info LOG_STATS| Sample Events: %d\n", sampleEvents);
    printf("| info LOG_STATS| ##### Solver Statistics #####\n");
    static const char* const kLabels[kIntegratorCounters] = {
        "The number of steps taken", "The number of calls to functionODE",
        "The evaluations of Jacobian", "The number of error test failures",
        "The number of convergence test failures"};
    for (int k = 0; k < kIntegratorCounters; ++k)
      printf("| info LOG_STATS| %s: %d\n", kLabels[k],
             static_cast<int>(accumulated[k] + counters[k]));
  }
};

/* After a step that recorded an assert, a terminate request or a model error: the model
 * re-evaluates its asserts, then the report. Raises the run-ending failure for an error-level
 * assert, a terminate request, a model error or a failed step. */
void checkStepTermination(int stepResult) {
  if (terminationAssert || terminationTerminate || modelErrorCode) {
    terminationAssert = 0;
    checkForAsserts();
    // A terminate request is reported once.
    struct TerminateReported {
      ~TerminateReported() { terminationTerminate = 0; }
    } reported;
    checkTermination();
  }
  if (modelErrorCode || stepResult)
    throw TerminateSimulationException(globalData->timeValue, kSolverError);
}

const char* valueOrNull(const std::optional<std::string>& value) {
  return value ? value->c_str() : nullptr;
}

}  // namespace

extern "C" void update_DAEsystem(void) {
  int needToIterate = 0;
  functionDAE(&needToIterate);
  for (int pass = 0; pass <= IterationMax; ++pass) {
    const int changed = checkForDiscreteChanges();
    if (!changed && !needToIterate) return;
    if (tracing(LOG_EVENTS))
      printf(needToIterate ? "| info LOG_EVENTS | reinit call. Iteration needed!\n"
                           : "| info LOG_EVENTS | discrete Var changed. Iteration needed!\n");
    saveall();
    functionDAE(&needToIterate);
  }
  eventIterationNotSettled();
}

int euler_ex_step(double* step, int (*f)()) {
  DATA* d = globalData;
  d->timeValue += *step;
  for (int i = 0; i < d->nStates; ++i) d->states[i] += d->statesDerivatives[i] * *step;
  f();
  return 0;
}

int rungekutta_step(double* step, int (*f)()) {
  DATA* d = globalData;
  KSV_CHECK(workStateCount >= kRungeKuttaWorkStates, "solver_main");
  const int n = d->nStates;
  const double h = *step;
  // Every step ends with an output row, which moves oldTime to the current time.
  const double t0 = d->oldTime;
  double* k[4] = {work_states[0], work_states[1], work_states[2], work_states[3]};
  double* x0 = work_states[4];
  for (int j = 0; j < n; ++j) {
    k[0][j] = d->statesDerivatives[j];
    x0[j] = d->states[j];
  }
  for (int i = 1; i < 4; ++i) {
    d->timeValue = t0 + rungekutta_c[i] * h;
    for (int j = 0; j < n; ++j) d->states[j] = x0[j] + rungekutta_c[i] * h * k[i - 1][j];
    f();
    for (int j = 0; j < n; ++j) k[i][j] = d->statesDerivatives[j];
  }
  for (int j = 0; j < n; ++j)
    d->states[j] = x0[j] + h * (k[0][j] / 6.0 + k[1][j] / 3.0 + k[2][j] / 3.0 + k[3][j] / 6.0);
  f();
  return 0;
}

int solver_main_step(int method, double& start, double& stop, bool& reset, int* counters) {
  DATA* d = globalData;
  switch (method) {
    case SOLVER_DASSL:
      return dasrt_step(&d->current_stepsize, start, stop, reset, counters);
    case SOLVER_INLINE:
      return functionODE_inline();
    case SOLVER_RUNGEKUTTA:
      return rungekutta_step(&d->current_stepsize, functionODE);
    default:
      return euler_ex_step(&d->current_stepsize, functionODE);
  }
}

int solver_main(int argc, char** argv, double& start, double& stop, double& stepSize,
                long& outputSteps, double& tolerance, int method) {
  DATA* d = globalData;
  reltol = abstol = tolerance;
  // A failed solve of an earlier run (an earlier interactive interval) must not end this one.
  modelErrorCode = 0;
  d->terminal = 0;
  d->oldTime = d->timeValue = start;

  if (outputSteps >= 1) stepSize = (stop - start) / outputSteps;
  else if (stepSize == 0) stepSize = kDefaultStepSize;
  const double uround = dlamch_("P", 1);

  if (getFlagValue("im", argc, argv)) {
    printf("Error: old flag:      initialization-method [im] is rejected\n");
    printf("       new flag: init-initialization-method [iim] current options are: state or old\n");
    printf("       new flag:   init-optimization-method [iom] current options are: simplex or newuoa\n");
    return -1;
  }
  const std::optional<std::string> initMethod = getFlagValue("iim", argc, argv);
  const std::optional<std::string> initOptimizer = getFlagValue("iom", argc, argv);

  const int nWorkStates = method == SOLVER_RUNGEKUTTA ? kRungeKuttaWorkStates
                          : method == SOLVER_INLINE   ? inline_work_states_ndims
                                                      : 0;
  WorkStates workStates(nWorkStates, d->nStates);
  EventDataScope eventData;
  if (initializeEventData()) {
    printf("Internal error, allocating event data structures\n");
    return -1;
  }
  if (bound_parameters()) {
    printf("Error calculating bound parameters\n");
    return -1;
  }
  if (tracing(LOG_SOLVER)) printf("| info LOG_SOLVER | Calculated bound parameters\n");
  d->init = 1;
  functionAliasEquations();
  if (measure_time_flag) {
    rt_accumulate(RT_CLOCK_PREINIT);
    rt_tick(RT_CLOCK_INIT);
  }

  int sampleFlag = 0;
  try {
    if (initialization(valueOrNull(initMethod), valueOrNull(initOptimizer)))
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
    storeExtrapolationDataEvent();
  } catch (const TerminateSimulationException& e) {
    printf("%s\n", e.getMessage().c_str());
    printf("Simulation terminated while the initialization. Could not find suitable initial "
           "values.\n");
    return -1;
  }
  if (measure_time_flag) rt_accumulate(RT_CLOCK_INIT);

  if (d->timeValue >= stop) {
    if (tracing(LOG_SOLVER)) printf("| info LOG_SOLVER | Simulation done!\n");
    try {
      terminalEvaluation(true);
    } catch (const TerminateSimulationException& e) {
      printf("%s\n", e.getMessage().c_str());
    }
    return 0;
  }

  if (tracing(LOG_SOLVER)) {
    printf("| info LOG_SOLVER | Performed initial value calculation.\n");
    printf("| info LOG_SOLVER | Start numerical solver from %f to %f\n", d->timeValue, stop);
  }
  StepProfile profile;
  if (measure_time_flag) profile.open();

  const int nProfiled = d->nFunctions + d->nProfileBlocks;
  SolverStatistics stats;
  bool reset = false;
  bool lastStepEvent = false;
  double lastRegularTime = 0.0;
  try {
    while (stop > d->timeValue) {
      profile.startStep(nProfiled);

      // After an event the next step ends on the output grid again.
      double offset = 0.0;
      if (lastStepEvent) {
        const double sinceRegular = d->timeValue - lastRegularTime;
        if (sinceRegular >= 0.0 && stepSize >= uround + sinceRegular) offset = sinceRegular;
        if (tracing(LOG_SOLVER))
          printf("| info LOG_SOLVER | Offset value for the next step: %g\n", offset);
      }
      d->current_stepsize = stepSize - offset;
      if (d->timeValue + d->current_stepsize > stop) d->current_stepsize = stop - d->timeValue;
      if (d->curSampleTimeIx < d->nSampleTimes) sampleFlag = checkForSampleEvent();
      if (tracing(LOG_SOLVER))
        printf("| info LOG_SOLVER | Call Solver from %f to %f\n", d->timeValue,
               d->timeValue + d->current_stepsize);

      const int stepResult = solver_main_step(method, start, stop, reset, stats.counters);
      functionAlgebraics();
      functionAliasEquations();
      function_storeDelayed();
      SaveZeroCrossings();
      reset = false;

      if (measure_time_flag) rt_tick(RT_CLOCK_EVENTS);
      if (CheckForNewEvent(&sampleFlag)) {
        ++stats.stateEvents;
        reset = true;
        storeExtrapolationDataEvent();
        lastStepEvent = true;
      } else if (sampleFlag) {
        EventHandle(1);
        ++stats.sampleEvents;
        reset = true;
        sampleFlag = 0;
        storeExtrapolationDataEvent();
        lastStepEvent = true;
      } else {
        lastRegularTime = d->timeValue;
        lastStepEvent = false;
      }
      if (measure_time_flag) rt_accumulate(RT_CLOCK_EVENTS);

      saveall();
      profile.writeStep(nProfiled);
      SaveZeroCrossings();
      emitRow();
      // The integrator restarts its counters at its next call.
      if (reset) stats.addCounters();
      checkStepTermination(stepResult);
      if (tracing(LOG_SOLVER)) printf("| info LOG_SOLVER |** Step to  %f Done!\n", d->timeValue);
    }
    if (!std::isnan(d->timeValue)) terminalEvaluation(true);
  } catch (const TerminateSimulationException& e) {
    try {
      terminalEvaluation(false);
    } catch (const TerminateSimulationException& again) {
      printf("%s\n", again.getMessage().c_str());
    }
    printf("%s\n", e.getMessage().c_str());
    if (modelTermination) {
      printf("| model terminate | Simulation terminated at time %f\n", d->timeValue);
      return -1;
    }
  }
  stats.print();
  return 0;
}
