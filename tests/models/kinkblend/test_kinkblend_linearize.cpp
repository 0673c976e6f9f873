// Kinkblend linearized as a process: "linear_Kinkblend.mo" is the model's template with the
// state xx at the linearization time, before and after its derivative switches off at 0.5, and
// at the start time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "program_run.h"

namespace {

using ksv_test::ProcessResult;

// The golden file's place for the state's value.
const char* const kStateMarker = "@X0@";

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
    ksv_test::ProgramRun kinkblend(KINKBLEND_PROGRAM, "Kinkblend");
    kinkblend.writeInit();
    const ProcessResult r = kinkblend.run(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("Linearization will performed at point of time: ") +
                              c.time + "\n",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 25), "Linear model is created!\n");

    std::string text = kinkblend.read("linear_Kinkblend.mo");
    const std::string before = "x0[1] = {";
    const size_t at = text.find(before);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t from = at + before.size();
    const size_t to = text.find('}', from);
    const std::string x0 = text.substr(from, to - from);
    EXPECT_NEAR(std::stod(x0), c.xx, 1e-9) << c.time;
    EXPECT_EQ(x0.find_first_of(" ,;"), std::string::npos);  // one number
    text.replace(from, to - from, kStateMarker);
    EXPECT_EQ(text, ksv_test::golden(KINKBLEND_LINEAR_GOLDEN)) << c.time;
  }
}

}  // namespace
