// The runtime globals, the services of the model data record (allocation, release, value
// history, output-grid proposal), the start-up and command line, and callSolver with the
// choice of the result writer.
#include "simulation_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "linearize.h"
#include "options.h"
#include "rtclock.h"
#include "simulation_delay.h"
#include "simulation_events.h"
#include "simulation_input_xml.h"
#include "simulation_modelinfo.h"
#include "simulation_result.h"
#include "simulation_result_csv.h"
#include "simulation_result_mat.h"
#include "simulation_result_plt.h"
#include "solver_main.h"

DATA* globalData = nullptr;
int sim_verbose = 0;
const int LOG_STATS = 1;
const int LOG_INIT = 2;
const int LOG_RES_INIT = 3;
const int LOG_SOLVER = 4;
const int LOG_JAC = 8;
const int LOG_ENDJAC = 16;
const int LOG_NONLIN_SYS = 32;
const int LOG_EVENTS = 64;
const int LOG_ZEROCROSSINGS = 128;
const int LOG_DEBUG = 256;
int modelErrorCode = 0;
const int ERROR_NONLINSYS = -1;
const int ERROR_LINSYS = -2;
int interactiveSimulation = 0;
int sim_noemit = 0;
int jac_flag = 0;
int num_jac_flag = 0;
int modelTermination = 0;
const char* version = "20110520_1120";

namespace {

constexpr const char* kUnit = "simulation_runtime";

// ---- Data record ----

template <class T>
T* zeroed(int32_t n) {
  return n == 0 ? nullptr : static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
}

// Allocates the arrays of one group for count n; a failed one stops the process with the
// group's text.
template <class... T>
void allocateGroup(int32_t n, const char* text, T**... arrays) {
  ((*arrays = zeroed<T>(n)), ...);
  if (n != 0) KSV_CHECK_TEXT(((*arrays != nullptr) && ...), text, kUnit);
}

template <class... T>
void release(T*&... arrays) {
  ((std::free(const_cast<void*>(static_cast<const void*>(arrays))), arrays = nullptr), ...);
}

template <class T>
void copyValues(T* to, const T* from, int32_t n) {
  if (n > 0) std::copy_n(from, n, to);
}

// Calls f(current, old, old2, count) for each kind of value that keeps a history.
template <class F>
void forEachHistory(DATA& d, F f) {
  f(d.states, d.states_old, d.states_old2, d.nStates);
  f(d.statesDerivatives, d.statesDerivatives_old, d.statesDerivatives_old2, d.nStates);
  f(d.algebraics, d.algebraics_old, d.algebraics_old2, d.nAlgebraic);
  DATA_INT& iv = d.intVariables;
  f(iv.algebraics, iv.algebraics_old, iv.algebraics_old2, iv.nAlgebraic);
  DATA_BOOL& bv = d.boolVariables;
  f(bv.algebraics, bv.algebraics_old, bv.algebraics_old2, bv.nAlgebraic);
}

// ---- Start-up ----

constexpr int kDefaultControlPort = 10501;
constexpr long kMaxPort = 65535;
// Timers of the phases (and spare room) besides the per-function and per-block timers.
constexpr int kPhaseClocks = 12;

// The port that -port selected for the control server of an interactive run.
int controlServerPort = kDefaultControlPort;

void sizeClocks() { rt_init(globalData->nFunctions + globalData->nProfileBlocks + kPhaseClocks); }

// ---- callSolver ----

// The writer for an output format, or null when no writer serves it. The mat writer takes the
// time span of the run instead of a point count.
std::unique_ptr<simulation_result> createResultWriter(const std::string& format,
                                                      const char* file, long numpoints,
                                                      double start, double stop) {
  if (interactiveSimulation || sim_noemit || format == "empty")
    return std::make_unique<simulation_result_empty>(file, numpoints);
  if (format == "csv") return std::make_unique<simulation_result_csv>(file, numpoints);
  if (format == "mat") return std::make_unique<simulation_result_mat>(file, start, stop);
  if (format == "plt") return std::make_unique<simulation_result_plt>(file, numpoints);
  return nullptr;
}

// The solver code of a method name, or nothing (after its message) when it is refused.
std::optional<int> solverCode(const std::string& method) {
  const bool trace = sim_verbose >= LOG_SOLVER;
  if (method.empty()) {
    if (trace) std::printf("No solver is set, using dassl.\n");
    return SOLVER_DASSL;
  }
  struct Inline {
    const char* name;
    const char* define;
  };
  const Inline inlines[] = {{"inline-euler", "_KSV_INLINE_EULER"},
                            {"inline-rungekutta", "_KSV_INLINE_RK"}};
  std::optional<int> code;
  if (method == "euler") {
    code = SOLVER_EULER;
  } else if (method == "rungekutta") {
    code = SOLVER_RUNGEKUTTA;
  } else if (method == "dassl" || method == "dassl2") {
    code = SOLVER_DASSL;
  } else if (method == "dassljac") {
    jac_flag = 1;
    code = SOLVER_DASSL;
  } else if (method == "dasslnum") {
    num_jac_flag = 1;
    code = SOLVER_DASSL;
  } else {
    for (const Inline& in : inlines) {
      if (method != in.name) continue;
      if (_ksv_force_solver != nullptr && method == _ksv_force_solver) {
        code = SOLVER_INLINE;
        break;
      }
      std::printf("Recognized solver: %s, but the executable was not compiled with support for "
                  "it. Compile with -D%s.\n",
                  method.c_str(), in.define);
      return std::nullopt;
    }
  }
  if (!code) {
    std::printf("Unrecognized solver: %s; valid solvers are dassl,euler,rungekutta,dassl2,"
                "inline-euler or inline-rungekutta.\n",
                method.c_str());
    return std::nullopt;
  }
  if (trace) std::printf("Recognized solver: %s.\n", method.c_str());
  return code;
}

}  // namespace

// ---- Data record ----

DATA* initializeDataStruc2(DATA* r) {
  if (r == nullptr) return nullptr;
  allocateGroup(r->nStates, "returnData->states&&returnData->states_old&&returnData->states_old2",
                &r->states, &r->statesFilterOutput, &r->states_old, &r->states_old2);
  allocateGroup(r->nStates,
                "returnData->statesDerivatives&&returnData->statesDerivatives_old&&"
                "returnData->statesDerivatives_old2&&returnData->statesDerivativesBackup",
                &r->statesDerivatives, &r->statesDerivativesFilterOutput,
                &r->statesDerivatives_old, &r->statesDerivatives_old2,
                &r->statesDerivativesBackup);
  allocateGroup(r->nHelpVars, "returnData->helpVars", &r->helpVars);
  allocateGroup(r->nAlgebraic,
                "returnData->algebraics&&returnData->algebraics_old&&returnData->algebraics_old2",
                &r->algebraics, &r->algebraicsFilterOutput, &r->algebraics_old,
                &r->algebraics_old2);
  allocateGroup(r->stringVariables.nAlgebraic, "returnData->stringVariables.algebraics",
                &r->stringVariables.algebraics);
  DATA_INT& iv = r->intVariables;
  allocateGroup(iv.nAlgebraic,
                "returnData->intVariables.algebraics&&returnData->intVariables.algebraics_old&&"
                "returnData->intVariables.algebraics_old2",
                &iv.algebraics, &iv.algebraicsFilterOutput, &iv.algebraics_old,
                &iv.algebraics_old2);
  DATA_BOOL& bv = r->boolVariables;
  allocateGroup(bv.nAlgebraic,
                "returnData->boolVariables.algebraics&&returnData->boolVariables.algebraics_old&&"
                "returnData->boolVariables.algebraics_old2",
                &bv.algebraics, &bv.algebraicsFilterOutput, &bv.algebraics_old,
                &bv.algebraics_old2);
  allocateGroup(r->nParameters, "returnData->parameters", &r->parameters);
  allocateGroup(r->stringVariables.nParameters, "returnData->stringVariables.parameters",
                &r->stringVariables.parameters);
  allocateGroup(iv.nParameters, "returnData->intVariables.parameters", &iv.parameters);
  allocateGroup(bv.nParameters, "returnData->boolVariables.parameters", &bv.parameters);
  allocateGroup(r->nOutputVars, "returnData->outputVars", &r->outputVars);
  allocateGroup(r->nInputVars, "returnData->inputVars", &r->inputVars);
  allocateGroup(r->nAlias, "returnData->realAlias", &r->realAlias);
  allocateGroup(r->nAlias, "returnData->aliasFilterOutput", &r->aliasFilterOutput);
  allocateGroup(iv.nAlias, "returnData->intVariables.alias", &iv.alias);
  allocateGroup(iv.nAlias, "returnData->intVariables.aliasFilterOutput", &iv.aliasFilterOutput);
  allocateGroup(bv.nAlias, "returnData->boolVariables.alias", &bv.alias);
  allocateGroup(bv.nAlias, "returnData->boolVariables.aliasFilterOutput", &bv.aliasFilterOutput);
  allocateGroup(r->stringVariables.nAlias, "returnData->stringVariables.alias",
                &r->stringVariables.alias);
  allocateGroup(r->nJacobianvars, "returnData->jacobianVars", &r->jacobianVars);
  allocateGroup(r->nInitialResiduals, "returnData->initialResiduals", &r->initialResiduals);
  allocateGroup(r->nRawSamples, "returnData->rawSampleExps", &r->rawSampleExps);
  return r;
}

void deInitializeDataStruc2(DATA* d) {
  if (d == nullptr) return;
  deInitializeDataStruc(d);
  DATA_INT& iv = d->intVariables;
  DATA_BOOL& bv = d->boolVariables;
  DATA_STRING& sv = d->stringVariables;
  release(d->states, d->states_old, d->states_old2, d->statesDerivatives,
          d->statesDerivatives_old, d->statesDerivatives_old2, d->algebraics, d->algebraics_old,
          d->algebraics_old2, d->parameters, d->inputVars, d->outputVars);
  release(iv.algebraics, iv.algebraics_old, iv.algebraics_old2, bv.algebraics, bv.algebraics_old,
          bv.algebraics_old2);
  release(d->realAlias, iv.alias, bv.alias, sv.alias, d->jacobianVars, d->initialResiduals,
          d->rawSampleExps);
  release(d->statesFilterOutput, d->statesDerivativesFilterOutput, d->algebraicsFilterOutput,
          d->aliasFilterOutput, iv.algebraicsFilterOutput, iv.aliasFilterOutput,
          bv.algebraicsFilterOutput, bv.aliasFilterOutput, d->helpVars,
          d->statesDerivativesBackup, sv.algebraics, sv.parameters, iv.parameters,
          bv.parameters);
}

void storeExtrapolationData(void) {
  DATA* d = globalData;
  // A repeated row at the same time must not shift the history twice.
  if (d->timeValue == d->oldTime && d->init != 1) return;
  forEachHistory(*d, [](auto* current, auto* old, auto* old2, int32_t n) {
    copyValues(old2, old, n);
    copyValues(old, current, n);
  });
  d->oldTime2 = d->oldTime;
  d->oldTime = d->timeValue;
}

void storeExtrapolationDataEvent(void) {
  DATA* d = globalData;
  forEachHistory(*d, [](auto* current, auto* old, auto* old2, int32_t n) {
    copyValues(old, current, n);
    copyValues(old2, current, n);
  });
  d->oldTime2 = d->timeValue;
  d->oldTime = d->timeValue;
}

void restoreExtrapolationDataOld(void) {
  DATA* d = globalData;
  forEachHistory(*d, [](auto* current, auto* old, auto*, int32_t n) {
    copyValues(current, old, n);
  });
  d->timeValue = d->oldTime;
}

double newTime(double t, double step, double stop) {
  // Steps above this length are walked in small increments snapped to the output grid.
  constexpr double kIncrement = 0.001;
  constexpr double kGridTolerance = 1e-10;
  DATA* d = globalData;
  double candidate;
  if (step > kIncrement) {
    candidate = t + kIncrement;
    const double nextGrid = d->lastEmittedTime + step;
    if (candidate - nextGrid >= -kGridTolerance) {
      candidate = nextGrid;
      d->lastEmittedTime = candidate;
      d->forceEmit = 1;
    }
  } else {
    candidate = (std::floor((t + kGridTolerance) / step) + 1.0) * step;
    d->lastEmittedTime = candidate;
    d->forceEmit = 1;
  }
  const double result = std::min(stop, candidate);
  d->current_stepsize = result - t;
  return result;
}

int SimulationRuntime_printStatus(int) {
  const DATA* d = globalData;
  std::printf("<status>\n");
  std::printf("<model>%s</model>\n", d->modelFilePrefix ? d->modelFilePrefix : "");
  std::printf("<phase>UNKNOWN</phase>\n");
  std::printf("<currentStepSize>%g</currentStepSize>\n", d->current_stepsize);
  std::printf("<oldTime>%.12g</oldTime>\n", d->oldTime);
  std::printf("<oldTime2>%.12g</oldTime2>\n", d->oldTime2);
  std::printf("<diffOldTime>%g</diffOldTime>\n", d->oldTime - d->oldTime2);
  std::printf("<currentTime>%g</currentTime>\n", d->timeValue);
  std::printf("<diffCurrentTime>%g</diffCurrentTime>\n", d->timeValue - d->oldTime);
  std::printf("</status>\n");
  return 0;
}

int useVerboseOutput(int level) { return sim_verbose >= level ? 1 : 0; }

int isInteractiveSimulation(void) { return interactiveSimulation; }

// ---- Start-up ----

int verboseLevel(int argc, char** argv) {
  const std::optional<std::string> value = getFlagValue("lv", argc, argv);
  if (!value) return 0;
  const std::pair<const char*, int> levels[] = {
      {"LOG_STATS", LOG_STATS},   {"LOG_JAC", LOG_JAC},
      {"LOG_ENDJAC", LOG_ENDJAC}, {"LOG_INIT", LOG_INIT},
      {"LOG_RES_INIT", LOG_RES_INIT}, {"LOG_SOLVER", LOG_SOLVER},
      {"LOG_EVENTS", LOG_EVENTS}, {"LOG_NONLIN_SYS", LOG_NONLIN_SYS},
      {"LOG_ZEROCROSSINGS", LOG_ZEROCROSSINGS}, {"LOG_DEBUG", LOG_DEBUG}};
  int level = 0;
  for (const auto& [name, bits] : levels) {
    if (value->find(name) != std::string::npos) level |= bits;
  }
  return level;
}

int portFromFlag(int argc, char** argv) {
  const std::optional<std::string> value = getFlagValue("port", argc, argv);
  if (!value) return kDefaultControlPort;
  char* end = nullptr;
  const long port = std::strtol(value->c_str(), &end, 10);
  if (end == value->c_str() || port < 1 || port > kMaxPort) return kDefaultControlPort;
  return static_cast<int>(port);
}

int initRuntimeAndSimulation(int argc, char** argv) {
  if (flagSet("?", argc, argv) || flagSet("help", argc, argv)) {
    std::printf("usage: %s <-f initfile> <-r result file> -m solver:{dassl, dassl2, rungekutta, "
                "euler} <-interactive> <-port value> -lv [LOG_STATS] [LOG_INIT] [LOG_RES_INIT] "
                "[LOG_SOLVER] [LOG_EVENTS] [LOG_NONLIN_SYS] [LOG_ZEROCROSSINGS] [LOG_DEBUG]\n",
                argc > 0 ? argv[0] : "");
    std::exit(0);
  }
  globalData = initializeDataStruc2(initializeDataStruc());
  if (globalData == nullptr) {
    std::fprintf(stderr, "Error: Could not initialize the global data structure file\n");
    return 1;
  }
  setLocalData(globalData);
  if (globalData->nStates == 0 && globalData->nAlgebraic == 0) {
    std::fprintf(stderr, "No variables in the model.\n");
    deInitializeDataStruc2(globalData);
    std::free(globalData);
    globalData = nullptr;
    return 1;
  }
  sim_verbose = flagSet("v", argc, argv);
  sim_noemit = flagSet("noemit", argc, argv);
  jac_flag = flagSet("jac", argc, argv);
  num_jac_flag = flagSet("numjac", argc, argv);
  interactiveSimulation = flagSet("interactive", argc, argv);
  if (interactiveSimulation && flagSet("port", argc, argv)) {
    std::printf("userPort\n");
    controlServerPort = portFromFlag(argc, argv);
  }
  const int level = verboseLevel(argc, argv);
  if (level != 0) sim_verbose = level;
  // Every verbose run also runs the profiling clocks.
  if (sim_verbose != 0) measure_time_flag = 1;
  // Sized here, so that an interactive run has room for the model's function and block timers.
  if (measure_time_flag) sizeClocks();
  return 0;
}

int startNonInteractiveSimulation(int argc, char** argv) {
  const bool linearizing = flagSet("l", argc, argv);
  const std::optional<std::string> linearizeTime = getFlagValue("l", argc, argv);
  if (flagSet("mt", argc, argv)) {
    std::fprintf(stderr,
                 "Error: The -mt was replaced by the simulate option measureTime, which compiles "
                 "a simulation more suitable for profiling.\n");
    return 1;
  }
  double start = 0.0;
  double stop = 5.0;
  double stepSize = 0.05;
  long outputSteps = 500;
  double tolerance = 1e-4;
  std::string method, outputFormat, variableFilter;
  read_input_xml(argc, argv, globalData, &start, &stop, &stepSize, &outputSteps, &tolerance,
                 &method, &outputFormat, &variableFilter);
  initializeOutputFilter(globalData, variableFilter);
  callExternalObjectConstructors(globalData);
  globalData->lastEmittedTime = start;
  globalData->forceEmit = 0;
  try {
    initSample(start, stop);
  } catch (const TerminateSimulationException& e) {
    std::fprintf(stderr, "%s\n", e.getMessage().c_str());
    deInitializeDataStruc2(globalData);
    return 1;
  }
  initDelay(start);
  if (measure_time_flag) {
    sizeClocks();
    rt_tick(RT_CLOCK_TOTAL);
    rt_tick(RT_CLOCK_PREINIT);
    rt_clear(RT_CLOCK_OUTPUT);
    rt_clear(RT_CLOCK_EVENTS);
    rt_clear(RT_CLOCK_INIT);
  }
  if (linearizing) {
    stop = linearizeTime ? std::strtod(linearizeTime->c_str(), nullptr) : start;
    std::printf("Linearization will performed at point of time: %g\n", stop);
    method = "dassl";
  }
  if (const std::optional<std::string> s = getFlagValue("s", argc, argv)) method = *s;
  const std::string resultFile = getFlagValue("r", argc, argv).value_or(
      std::string(globalData->modelFilePrefix) + "_res." + outputFormat);
  int status = callSolver(argc, argv, method, outputFormat, resultFile, start, stop, stepSize,
                          outputSteps, tolerance);
  if (status == 0 && linearizing) {
    rt_tick(RT_CLOCK_LINEARIZE);
    status = linearize();
    rt_accumulate(RT_CLOCK_LINEARIZE);
    std::printf("Linear model is created!\n");
  }
  if (status == 0 && measure_time_flag && sim_verbose == 0) {
    rt_accumulate(RT_CLOCK_TOTAL);
    const std::string prefix = globalData->modelFilePrefix;
    const std::string plotFormat =
        getFlagValue("measureTimePlotFormat", argc, argv).value_or("svg");
    // A report that could not be written has said so; the run itself succeeded.
    printModelInfo(globalData, (prefix + "_prof.xml").c_str(), (prefix + "_prof.plt").c_str(),
                   plotFormat.c_str(), method.c_str(), outputFormat.c_str(), resultFile.c_str());
  }
  deinitDelay();
  deInitializeDataStruc2(globalData);
  return status;
}

int startInteractiveSimulation(int, char**) {
  std::fprintf(stderr,
               "Error: interactive simulation is not available in this build (control port "
               "%d).\n",
               controlServerPort);
  return -1;
}

int _main_SimulationRuntime(int argc, char** argv) {
  if (initRuntimeAndSimulation(argc, argv) != 0) return 1;
  const int status = interactiveSimulation ? startInteractiveSimulation(argc, argv)
                                           : startNonInteractiveSimulation(argc, argv);
  deInitializeDataStruc2(globalData);
  std::free(globalData);
  globalData = nullptr;
  std::fflush(nullptr);
  std::exit(status);
}

// ---- callSolver ----

int callSolver(int argc, char** argv, std::string method, std::string outputFormat,
               std::string resultFileName, double start, double stop, double stepSize,
               long outputSteps, double tolerance) {
  const long numpoints = 2 * (outputSteps + globalData->nSampleTimes);
  std::unique_ptr<simulation_result> writer;
  int result = 1;
  // A writer prints its own message before it raises; the run then ends with status 1.
  try {
    writer = createResultWriter(outputFormat, resultFileName.c_str(), numpoints, start, stop);
    if (!writer) {
      std::fprintf(stderr, "Unknown output format: %s\n", outputFormat.c_str());
      return 1;
    }
    sim_result = writer.get();
    if (sim_verbose >= LOG_SOLVER)
      std::printf("Allocated simulation result data storage for method '%s' and file='%s'\n",
                  writer->result_type(), resultFileName.c_str());
    if (const std::optional<int> code = solverCode(method)) {
      result = solver_main(argc, argv, start, stop, stepSize, outputSteps, tolerance, *code);
    }
  } catch (const SimulationResultBaseException&) {
    result = 1;
  }
  // Complete the file also after a failed row, so that the rows stored so far are kept.
  if (writer) {
    try {
      writer->finish();
    } catch (const SimulationResultBaseException&) {
      result = 1;
    }
  }
  writer.reset();
  sim_result = nullptr;
  return result;
}
