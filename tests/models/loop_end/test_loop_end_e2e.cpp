// The LoopEnd program run as a process: how a run that a model assert or terminate request
// ends inside the solver loop ends the program, and which rows its result file keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace {

using ksv_test::ProcessResult;

// Steps of 0.125 up to 1; the model acts in the step to 0.375.
constexpr double kStop = 1.0;
constexpr double kEndStep = 0.375;

TEST(LoopEnd, ErrorAssertFailsTheProgramTerminateEndsItNormally) {
  struct Case {
    const char* end;
    int status;
    const char* report;
    double lastRow;
  };
  const Case cases[] = {
      {"none", 0, "", kStop},
      {"warning", 0, "| model warning | Simulation call assert() at time 0.375000\n", kStop},
      {"error", 255, "| model error | Simulation call assert() at time 0.375000\n", kEndStep},
      {"terminate", 0, "| model terminate | Simulation call terminate() at time 0.375000\n",
       kEndStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    ksv_test::ProgramRun program(LOOPEND_PROGRAM, "LoopEnd");
    program.writeInit();
    const ProcessResult r = program.run({}, {std::string("LOOP_END=") + c.end});
    EXPECT_EQ(r.exitStatus, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
    const std::vector<double> times = ksv_test::csvTimes(program.result());
    ASSERT_FALSE(times.empty());
    EXPECT_DOUBLE_EQ(times.back(), c.lastRow);
  }
}

}  // namespace
