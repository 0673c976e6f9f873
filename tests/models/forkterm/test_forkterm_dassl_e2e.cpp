// Forkterm run as a process with the dassl methods: the shipped start-value file, the
// statistics block, and the iteration-matrix dump with its stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "text_match.h"

namespace {

using ksv_test::occurrences;
using ksv_test::ProcessResult;

// A working directory holding the shipped start-value file (stop 1, step size 0.002, tolerance
// 1e-6, solver dassl, csv).
class ForktermDassl : public ::testing::Test, public ksv_test::ProgramRun {
 protected:
  ForktermDassl() : ProgramRun(FORKTERM_PROGRAM, "Forkterm") {}
  void SetUp() override { writeInit(); }

  // The times of the csv result, which holds only the time column.
  std::vector<double> resultTimes() const {
    const std::string csv = result();
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "\"time\",");
    return ksv_test::csvTimes(csv);
  }
};

// Every dassl method name, and the file's own method without -s: the initial row, a row on
// every point of the 0.002 grid up to the stop time, then the terminal row.
TEST_F(ForktermDassl, RunsTheShippedFileOnItsGrid) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-s", "dassl"}, {"-s", "dassl2"}, {"-s", "dassljac"},
        {"-s", "dasslnum"}, {"-jac"}, {"-numjac"}}) {
    const std::string name = args.empty() ? "no flag" : args[0] + " " + args.back();
    SCOPED_TRACE(name);
    std::filesystem::remove(dir.file("Forkterm_res.csv"));
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const std::vector<double> times = resultTimes();
    ASSERT_EQ(times.size(), 502u);
    for (size_t k = 0; k <= 500; ++k) EXPECT_NEAR(times[k], 0.002 * k, 1e-12) << k;
    EXPECT_EQ(times[500], 1.0);
    EXPECT_EQ(times[501], 1.0);
  }
}

TEST_F(ForktermDassl, PrintsTheStatisticsBlock) {
  const ProcessResult r = run({"-lv", "LOG_STATS"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> block =
      ksv_test::lines(r.out.substr(r.out.find("| info LOG_STATS| ##### Statistics #####\n")));
  ASSERT_EQ(block.size(), 11u) << r.out;
  EXPECT_EQ(block[1].rfind("| info LOG_STATS| Simulationtime : ", 0), 0u);
  EXPECT_EQ(block[2], "| info LOG_STATS| Events: 0");
  EXPECT_EQ(block[5], "| info LOG_STATS| ##### Solver Statistics #####");
  // The solution is constant: the integrator takes few, growing steps; none fails.
  const std::string prefixes[] = {"The number of steps taken: ",
                                  "The number of calls to functionODE: ",
                                  "The evaluations of Jacobian: "};
  for (int k = 0; k < 3; ++k) {
    const std::string prefix = "| info LOG_STATS| " + prefixes[k];
    ASSERT_EQ(block[6 + k].rfind(prefix, 0), 0u) << block[6 + k];
    const int count = std::stoi(block[6 + k].substr(prefix.size()));
    EXPECT_GT(count, 0) << block[6 + k];
    EXPECT_LT(count, 500) << block[6 + k];
  }
  EXPECT_EQ(block[9], "| info LOG_STATS| The number of error test failures: 0");
  EXPECT_EQ(block[10], "| info LOG_STATS| The number of convergence test failures: 0");
}

// The model's matrix is -cj (the derivative does not depend on the state), numerical by
// default and analytical with dassljac, whose model Jacobian writes nothing.
TEST_F(ForktermDassl, PrintsEveryIterationMatrixAtLogJac) {
  for (const char* method : {"dassl", "dassljac"}) {
    SCOPED_TRACE(method);
    const ProcessResult r = run({"-s", method, "-lv", "LOG_JAC"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::string label =
        std::string(method) == "dassl" ? "0 numerical jacobian\n" : "0 analytical jacobian\n";
    const size_t dumps = occurrences(r.out, "cj: ");
    EXPECT_GT(dumps, 1u);
    EXPECT_EQ(occurrences(r.out, " and the states\n" + label + "at point in time : "), dumps);
    const size_t first = r.out.find("cj: ");
    ASSERT_NE(first, std::string::npos);
    // "cj: <cj> and the states" and the matrix line "<-cj>  ".
    const std::string cj = r.out.substr(first + 4, r.out.find(' ', first + 4) - first - 4);
    EXPECT_NE(r.out.find("\n-" + cj + "  \n", first), std::string::npos) << cj;
    EXPECT_EQ(resultTimes().back(), 1.0);
  }
}

// LOG_ENDJAC prints the first matrix and ends the program with status 0; together with LOG_JAC
// no matrix is printed at all.
TEST_F(ForktermDassl, StopsAfterTheFirstMatrixAtLogEndJac) {
  ProcessResult r = run({"-lv", "LOG_ENDJAC"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(occurrences(r.out, "cj: "), 1u);
  const size_t dump = r.out.find("cj: ");
  ASSERT_NE(dump, std::string::npos);
  const std::string tail = r.out.substr(dump);
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 4) << tail;
  EXPECT_NE(tail.find(" and the states\n0 numerical jacobian\nat point in time : "),
            std::string::npos)
      << tail;
  EXPECT_LT(resultTimes().size(), 3u);

  r = run({"-lv", "LOG_JAC,LOG_ENDJAC"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(occurrences(r.out, "cj: "), 0u);
  // The run completes, with the extra initial row that solver traces add.
  EXPECT_EQ(resultTimes().size(), 503u);
}

}  // namespace
