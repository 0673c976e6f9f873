// Swaybody's run time in three parts, on its shipped start-value file: start-up (the data
// record, the start-value file and the output filter), integration (the shipped dassl run with
// no result file) and result writing (the mat writer storing the output rows of a run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulation_input_xml.h"
#include "simulation_result_mat.h"
#include "simulation_runtime.h"

namespace {

// The experiment of the start-value file.
struct Experiment {
  double start = 0, stop = 0, stepSize = 0, tolerance = 0;
  long outputSteps = 0;
  std::string method, format, filter;
};

// An argument vector naming the shipped start-value file.
struct Arguments {
  std::string program = "Swaybody", flag = "-f", file = SWAYBODY_INIT_FILE;
  char* argv[4] = {program.data(), flag.data(), file.data(), nullptr};
  int argc = 3;
};

// What the program does before it runs the solver; leaves globalData set.
Experiment startUp(Arguments& args) {
  Experiment e;
  globalData = initializeDataStruc2(initializeDataStruc());
  setLocalData(globalData);
  read_input_xml(args.argc, args.argv, globalData, &e.start, &e.stop, &e.stepSize, &e.outputSteps,
                 &e.tolerance, &e.method, &e.format, &e.filter);
  initializeOutputFilter(globalData, e.filter);
  callExternalObjectConstructors(globalData);
  globalData->lastEmittedTime = e.start;
  initSample(e.start, e.stop);
  initDelay(e.start);
  return e;
}

void release() {
  deinitDelay();
  deInitializeDataStruc2(globalData);
  std::free(globalData);
  globalData = nullptr;
}

// The start values, put back before every run.
struct StartValues {
  std::vector<double> states, algebraics;
  void save(const DATA& d) {
    states.assign(d.states, d.states + d.nStates);
    algebraics.assign(d.algebraics, d.algebraics + d.nAlgebraic);
  }
  void restore(DATA& d) const {
    std::copy(states.begin(), states.end(), d.states);
    std::copy(algebraics.begin(), algebraics.end(), d.algebraics);
  }
};

void StartUp(benchmark::State& state) {
  Arguments args;
  for (auto _ : state) {
    startUp(args);
    state.PauseTiming();
    release();
    state.ResumeTiming();
  }
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond);

void Integration(benchmark::State& state) {
  Arguments args;
  const Experiment e = startUp(args);
  StartValues startValues;
  startValues.save(*globalData);
  for (auto _ : state) {
    state.PauseTiming();
    startValues.restore(*globalData);
    state.ResumeTiming();
    const int status = callSolver(args.argc, args.argv, e.method, "empty", "", e.start, e.stop,
                                  e.stepSize, e.outputSteps, e.tolerance);
    if (status != 0) state.SkipWithError("the run failed");
  }
  state.counters["output_rows"] = static_cast<double>(e.outputSteps + 1);
  release();
}
BENCHMARK(Integration)->Unit(benchmark::kMillisecond);

// The header, the parameters and one column per output point of the shipped run.
void ResultWriting(benchmark::State& state) {
  Arguments args;
  const Experiment e = startUp(args);
  const std::string file = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/bench_swaybody_res.mat";
  const long rows = e.outputSteps + 1;
  for (auto _ : state) {
    simulation_result_mat writer(file.c_str(), e.start, e.stop);
    for (long k = 0; k < rows; ++k) {
      globalData->timeValue = e.start + static_cast<double>(k) * e.stepSize;
      writer.emit();
    }
    writer.finish();
  }
  state.counters["output_rows"] = static_cast<double>(rows);
  std::remove(file.c_str());
  release();
}
BENCHMARK(ResultWriting)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
