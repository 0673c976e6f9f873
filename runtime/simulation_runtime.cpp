// The program's start-up: the command line, the data record and the global flags, one
// non-interactive run from the start-value file, and the end of the program with its status.
#include "simulation_startup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "call_solver.h"
#include "interactive.h"
#include "linearize.h"
#include "rtclock.h"
#include "runtime_internal.h"
#include "simulation_input_xml.h"
#include "simulation_modelinfo.h"
#include "solver_step_profile.h"

namespace {

// Timers of the phases (and spare room) besides the per-function and per-block timers.
constexpr int kPhaseClocks = 12;
// Status of a start-up that found no usable model record.
constexpr int kNoModel = 1;
// Status of the rejected -mt flag.
constexpr int kRejectedFlag = 1;
// Status of a linearization time the run could never reach.
constexpr int kRefusedLinearizationTime = 1;
// Status of every interactive run.
constexpr int kInteractiveStatus = -1;

void sizeClocks() { rt_init(globalData->nFunctions + globalData->nProfileBlocks + kPhaseClocks); }

void releaseRecord() {
  deInitializeDataStruc2(globalData);
  std::free(globalData);
  globalData = nullptr;
}

// Ends the process: the record released, every stream flushed.
[[noreturn]] void endProgram(int status) {
  releaseRecord();
  std::fflush(nullptr);
  std::exit(status);
}

// A file of the profiling report: the model's file prefix, "_prof" and the ending.
std::string reportFile(const char* ending) {
  return std::string(globalData->modelFilePrefix) + "_prof" + ending;
}

// The plot format of the profiling report: -measureTimePlotFormat, else svg.
std::string plotFormat(const CommandLine& c) { return c.plotFormat.value_or("svg"); }

// The files the run writes besides the result file, in the order it writes them: the
// profiling records (also, empty, when the run takes no step), the linear model and the
// profiling report with its plots and page.
std::vector<OutputFile> filesBesidesTheResult(const CommandLine& c) {
  constexpr const char* kProfilingFile = "profiling file";
  const bool report = measure_time_flag && !ksv::verbose();
  std::vector<OutputFile> files;
  if (measure_time_flag) files.push_back({stepProfileFileName(), kProfilingFile, report});
  if (c.linearize) files.push_back({linearModelFileName(), "linear model file"});
  if (report) {
    files.push_back({reportFile(".xml"), kProfilingFile, true});
    files.push_back({reportFile(".plt"), kProfilingFile, true});
    for (std::string& name : reportPlotsAndPage(*globalData, plotFormat(c).c_str()))
      files.push_back({std::move(name), kProfilingFile, true});
  }
  return files;
}

// The settings of the run: the start-value file's, then the command line's overrides.
RunSettings settingsOfTheRun(const CommandLine& c) {
  RunSettings s;
  read_start_values(c, *globalData, s);
  s.initMethod = c.initMethod;
  s.initOptimizer = c.initOptimizer;
  s.oldInitFlag = c.oldInitFlag;
  return s;
}

}  // namespace

void printUsage(const char* program) {
  std::printf("usage: %s <-f initfile> <-r result file> -m solver:{dassl, dassl2, rungekutta, "
              "euler} <-interactive> <-port value> -lv [LOG_STATS] [LOG_INIT] [LOG_RES_INIT] "
              "[LOG_SOLVER] [LOG_EVENTS] [LOG_NONLIN_SYS] [LOG_ZEROCROSSINGS] [LOG_DEBUG]\n",
              program);
}

void initRuntimeAndSimulation(const CommandLine& c) {
  globalData = initializeDataStruc2(initializeDataStruc());
  if (globalData == nullptr)
    throw ksv::Failure(kNoModel, ksv::Stream::err,
                       "Error: Could not initialize the global data structure file\n");
  setLocalData(globalData);
  if (globalData->nStates == 0 && globalData->nAlgebraic == 0) {
    releaseRecord();
    throw ksv::Failure(kNoModel, ksv::Stream::err, "No variables in the model.\n");
  }
  sim_verbose = c.verbose;
  sim_noemit = c.noemit;
  jac_flag = c.jac;
  num_jac_flag = c.numjac;
  interactiveSimulation = c.interactive;
  if (interactiveSimulation && c.portGiven) {
    std::printf("userPort\n");
    setPortOfControlServer(c.port);
  }
  if (c.logLevel != 0) sim_verbose = c.logLevel;
  // Every verbose run also runs the profiling clocks.
  if (ksv::verbose()) measure_time_flag = 1;
  // Sized here, so that an interactive run has room for the model's function and block timers.
  if (measure_time_flag) sizeClocks();
}

int startNonInteractiveSimulation(const CommandLine& c) {
  if (c.measureTime)
    throw ksv::Failure(kRejectedFlag, ksv::Stream::err,
                       "Error: The -mt was replaced by the simulate option measureTime, which "
                       "compiles a simulation more suitable for profiling.\n");
  RunSettings s = settingsOfTheRun(c);
  initializeOutputFilter(globalData, s.variableFilter);
  callExternalObjectConstructors(globalData);
  globalData->lastEmittedTime = s.start;
  globalData->forceEmit = 0;
  initSample(s.start, s.stop);
  initDelay(s.start);
  if (measure_time_flag) {
    sizeClocks();
    rt_tick(RT_CLOCK_TOTAL);
    rt_tick(RT_CLOCK_PREINIT);
    rt_clear(RT_CLOCK_OUTPUT);
    rt_clear(RT_CLOCK_EVENTS);
    rt_clear(RT_CLOCK_INIT);
  }
  if (c.linearize) {
    s.stop = c.linearizeTime ? std::strtod(c.linearizeTime->c_str(), nullptr) : s.start;
    std::printf("Linearization will performed at point of time: %g\n", s.stop);
    if (s.stop < s.start)
      throw ksv::Failure(kRefusedLinearizationTime, ksv::Stream::err,
                         ksv::formatted("Error: the linearization time %g lies before the start "
                                        "time %g.\n",
                                        s.stop, s.start));
    if (!std::isfinite(s.stop))
      throw ksv::Failure(kRefusedLinearizationTime, ksv::Stream::err,
                         ksv::formatted("Error: the linearization time %g is not a finite "
                                        "number.\n",
                                        s.stop));
    s.method = "dassl";
  }
  if (c.methodOverride) s.method = *c.methodOverride;
  s.resultFile = c.resultFile.value_or(std::string(globalData->modelFilePrefix) + "_res." +
                                       s.outputFormat);
  s.otherOutputs = filesBesidesTheResult(c);
  int status = runSimulation(s);
  if (status == 0 && c.linearize) {
    rt_tick(RT_CLOCK_LINEARIZE);
    status = linearize();
    rt_accumulate(RT_CLOCK_LINEARIZE);
    std::printf("Linear model is created!\n");
  }
  if (status == 0 && measure_time_flag && !ksv::verbose()) {
    rt_accumulate(RT_CLOCK_TOTAL);
    // A report that could not be written has said so; the run itself succeeded.
    printModelInfo(globalData, reportFile(".xml").c_str(), reportFile(".plt").c_str(),
                   plotFormat(c).c_str(), s.method.c_str(),
                   s.outputFormat.c_str(), s.resultFile.c_str());
  }
  deinitDelay();
  return status;
}

int startInteractiveSimulation(const CommandLine& c) {
  std::printf("startInteractiveSimulation: %s\n", version);
  std::fflush(stdout);
  initServiceInterfaceData(c.argc, c.argv);
  const std::unique_ptr<Thread> server(createControlThread());
  server->Join();
  std::printf("simulation finished!\n");
  if (!serviceThreadsEnded()) {
    // A thread of the service still runs: an ordinary exit would destroy the static objects
    // it uses under it.
    std::fflush(nullptr);
    std::_Exit(kInteractiveStatus);
  }
  return kInteractiveStatus;
}

int _main_SimulationRuntime(int argc, char** argv) {
  const CommandLine c = readCommandLine(argc, argv);
  if (c.help) {
    printUsage(argc > 0 ? argv[0] : "");
    std::fflush(nullptr);
    std::exit(0);
  }
  int status;
  try {
    initRuntimeAndSimulation(c);
    status = c.interactive ? startInteractiveSimulation(c) : startNonInteractiveSimulation(c);
  } catch (const ksv::Failure& f) {
    f.report();
    status = f.status();
  }
  endProgram(status);
}
