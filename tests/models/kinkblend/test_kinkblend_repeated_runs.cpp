// Runs of Kinkblend one after another in one process, as the interactive service makes them:
// each run with its own method and step size writes the rows that a program of its own writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "argv.h"
#include "call_solver.h"
#include "program_run.h"
#include "simulation_events.h"
#include "simulation_input_xml.h"
#include "simulation_startup.h"

namespace {

using ksv_test::Args;
using ksv_test::readFile;
using ksv_test::writeFile;

struct Case {
  const char* method;
  const char* stepSize;
};

// The Jacobian choice of "dasslnum" stays for the rest of a process, so it comes last.
const Case kCases[] = {{"dassl", "0.1"},       {"euler", "0.05"},   {"rungekutta", "0.25"},
                       {"dassl2", "0.2"},      {"euler", "0.1"},    {"dasslnum", "0.1"}};

TEST(KinkblendRuns, RunsInOneProcessWriteWhatSeparateProgramsWrite) {
  const ksv_test::ProgramRun kinkblend(KINKBLEND_PROGRAM, "Kinkblend");
  const ksv_test::TempDir& dir = kinkblend.dir;
  std::vector<std::string> inProcess;
  bool started = false;
  for (size_t k = 0; k < std::size(kCases); ++k) {
    const Case& c = kCases[k];
    const std::string init = dir.file("init" + std::to_string(k) + ".xml");
    writeFile(init, kinkblend.shippedWith("stepSize=\"0.1\"",
                                          std::string("stepSize=\"") + c.stepSize + "\""));
    Args args({"Kinkblend", "-f", init});
    if (!started) {
      initRuntimeAndSimulation(readCommandLine(args.argc(), args.argv()));
      started = true;
    }
    // Each run starts from the start values, as a program does.
    double start, stop, stepSize, tolerance;
    long outputSteps;
    std::string method, format, filter;
    read_input_xml(args.argc(), args.argv(), globalData, &start, &stop, &stepSize, &outputSteps,
                   &tolerance, &method, &format, &filter);
    initializeOutputFilter(globalData, filter);
    initSample(start, stop);
    initDelay(start);
    globalData->lastEmittedTime = start;
    globalData->forceEmit = 0;
    const std::string result = dir.file("run" + std::to_string(k) + ".csv");
    ASSERT_EQ(0, callSolver(args.argc(), args.argv(), c.method, format, result, start, stop,
                            stepSize, outputSteps, tolerance))
        << c.method;
    inProcess.push_back(readFile(result));
  }
  deinitDelay();
  deInitializeDataStruc2(globalData);
  free(globalData);
  globalData = nullptr;
  for (size_t k = 0; k < std::size(kCases); ++k) {
    SCOPED_TRACE(kCases[k].method + std::string(" ") + kCases[k].stepSize);
    const std::string result = dir.file("alone" + std::to_string(k) + ".csv");
    const std::string init = dir.file("init" + std::to_string(k) + ".xml");
    const auto r = kinkblend.run({"-f", init, "-s", kCases[k].method, "-r", result});
    ASSERT_EQ(0, r.exitStatus) << r.err;
    EXPECT_EQ(readFile(result), inProcess[k]);
  }
}

}  // namespace
