// Kinkblend linearized as a process: "linear_Kinkblend.mo" is the model's template with the
// state xx at the linearization time, before and after its derivative switches off at 0.5, and
// at the start time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"

namespace {

using ksv_test::ProcessResult;
using ksv_test::readFile;
using ksv_test::runProcess;
using ksv_test::TempDir;
using ksv_test::writeFile;

// The template filled for a model without inputs, outputs and Jacobian entries; X0 stands for
// the state's value.
const char* const kLinearKinkblend =
    "model linear_Kinkblend\n"
    "  parameter Integer n = 1; // states \n"
    "  parameter Integer k = 0; // top-level inputs \n"
    "  parameter Integer l = 0; // top-level outputs \n"
    "  parameter Real x0[1] = {X0};\n"
    "  parameter Real u0[0] = {i for i in 1:0};\n"
    "  parameter Real A[1,1] = [0];\n"
    "  parameter Real B[1,0] = zeros(1,0);\n"
    "  parameter Real C[0,1] = zeros(0,1);\n"
    "  parameter Real D[0,0] = zeros(0,0);\n"
    "  Real x[1](start=x0);\n"
    "  input Real u[0];\n"
    "  output Real y[0];\n"
    "\n"
    "  Real x_Pxx = x[1];\n"
    "      \n"
    "equation\n"
    "  der(x) = A * x + B * u;\n"
    "  y = C * x + D * u;\n"
    "end linear_Kinkblend;\n";

TEST(KinkblendLinearize, TemplateFilledWithTheStateAtTheTime) {
  struct Case {
    std::vector<std::string> args;
    const char* time;
    double xx;  // der(xx) is 1 before 0.5 and 0 after
  };
  const Case cases[] = {{{"-l", "0.3"}, "0.3", 0.3},
                        {{"-l", "2"}, "2", 0.5},
                        {{"-l"}, "0", 0.0},
                        {{"-s", "euler", "-l", "0.2"}, "0.2", 0.2}};
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("Kinkblend_init.xml"),
              readFile(std::string(KSV_BIN_DIR) + "/Kinkblend_init.xml"));
    const ProcessResult r = runProcess(KINKBLEND_PROGRAM, c.args, {dir.path(), {}});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("Linearization will performed at point of time: ") +
                              c.time + "\n",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 25), "Linear model is created!\n");

    std::string text = readFile(dir.file("linear_Kinkblend.mo"));
    const std::string before = "x0[1] = {";
    const size_t at = text.find(before);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t from = at + before.size();
    const size_t to = text.find('}', from);
    const std::string x0 = text.substr(from, to - from);
    EXPECT_NEAR(std::stod(x0), c.xx, 1e-9) << c.time;
    EXPECT_EQ(x0.find_first_of(" ,;"), std::string::npos);  // one number
    text.replace(from, to - from, "X0");
    EXPECT_EQ(text, kLinearKinkblend) << c.time;
  }
}

}  // namespace
