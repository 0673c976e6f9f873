// Forkterm linearized as a process: "linear_Forkterm.mo" at a given time, at the start time
// and at an explicit start time, its echo in a verbose run, and a file that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace {

using ksv_test::ProcessResult;
using ksv_test::readFile;
using ksv_test::runProcess;
using ksv_test::TempDir;
using ksv_test::writeFile;

// The linear model of Forkterm: its one state "$dummy" stays 0, and the model delivers no
// Jacobian entries, so A is a zero.
const char* const kLinearForkterm =
    "model linear_Forkterm\n"
    "  parameter Integer n = 1; // states \n"
    "  parameter Integer k = 0; // top-level inputs \n"
    "  parameter Integer l = 0; // top-level outputs \n"
    "  parameter Real x0[1] = {0};\n"
    "  parameter Real u0[0] = {i for i in 1:0};\n"
    "  parameter Real A[1,1] = [0];\n"
    "  parameter Real B[1,0] = zeros(1,0);\n"
    "  parameter Real C[0,1] = zeros(0,1);\n"
    "  parameter Real D[0,0] = zeros(0,0);\n"
    "  Real x[1](start=x0);\n"
    "  input Real u[0];\n"
    "  output Real y[0];\n"
    "\n"
    "  Real x_P$dummy = x[1];\n"
    "      \n"
    "equation\n"
    "  der(x) = A * x + B * u;\n"
    "  y = C * x + D * u;\n"
    "end linear_Forkterm;\n";

class ForktermLinearize : public ::testing::Test {
 protected:
  void writeInit(const std::string& startTime) {
    std::string text = readFile(std::string(KSV_BIN_DIR) + "/Forkterm_init.xml");
    const std::string from = "startTime=\"0\"";
    text.replace(text.find(from), from.size(), "startTime=\"" + startTime + "\"");
    writeFile(dir.file("Forkterm_init.xml"), text);
  }
  ProcessResult run(const std::vector<std::string>& args) {
    return runProcess(FORKTERM_PROGRAM, args, {dir.path(), {}});
  }
  // The time of the last row of the csv result.
  std::string lastTime() const {
    const std::string csv = readFile(dir.file("Forkterm_res.csv"));
    const size_t lineStart = csv.rfind('\n', csv.size() - 2) + 1;
    return csv.substr(lineStart, csv.find(',', lineStart) - lineStart);
  }

  TempDir dir;
};

TEST_F(ForktermLinearize, AtAGivenTimeAndAtTheStartTime) {
  struct Case {
    const char* startTime;
    std::vector<std::string> args;
    const char* time;
  };
  const Case cases[] = {{"0", {"-l", "0.5"}, "0.5"},
                        {"0.25", {"-l"}, "0.25"},  // no value: the start time
                        {"0", {"-l", "0", "-s", "euler"}, "0"}};
  for (const Case& c : cases) {
    writeInit(c.startTime);
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, std::string("Linearization will performed at point of time: ") + c.time +
                         "\nLinear model is created!\n");
    EXPECT_EQ(readFile(dir.file("linear_Forkterm.mo")), kLinearForkterm) << c.time;
    EXPECT_EQ(lastTime(), c.time);
  }
}

TEST_F(ForktermLinearize, VerboseRunAlsoPrintsTheModel) {
  writeInit("0");
  const ProcessResult r = run({"-v", "-l", "0.5"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find(std::string(kLinearForkterm) + "Linear model is created!\n"),
            std::string::npos)
      << r.out;
}

TEST_F(ForktermLinearize, AFileThatCannotBeWrittenEndsTheRun) {
  writeInit("0");
  std::filesystem::create_directory(dir.file("linear_Forkterm.mo"));
  const ProcessResult r = run({"-l", "0.5"});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.err, "Error, can not write linear_Forkterm.mo: Is a directory\n");
  EXPECT_EQ(r.out.find("Linear model is created!"), std::string::npos);
}

}  // namespace
