// Forkterm linearized as a process: "linear_Forkterm.mo" at a given time, at the start time
// and at an explicit start time, its echo in a verbose run, a time before the start and a file
// that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "program_run.h"
#include "text_match.h"

namespace {

using ksv_test::ProcessResult;

class ForktermLinearize : public ::testing::Test, public ksv_test::ProgramRun {
 protected:
  ForktermLinearize() : ProgramRun(FORKTERM_PROGRAM, "Forkterm") {}

  // The linear model of Forkterm: its one state "$dummy" stays 0, and the model delivers no
  // Jacobian entries, so A is a zero.
  const std::string linearModel = ksv_test::golden(FORKTERM_LINEAR_GOLDEN);

  void writeInit(const std::string& startTime) {
    ProgramRun::writeInit("startTime=\"0\"", "startTime=\"" + startTime + "\"");
  }
  // The time of the last row of the csv result.
  std::string lastTime() const {
    const std::vector<std::string> rows = ksv_test::lines(result());
    return rows.empty() ? "" : rows.back().substr(0, rows.back().find(','));
  }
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
    EXPECT_EQ(read("linear_Forkterm.mo"), linearModel) << c.time;
    EXPECT_EQ(lastTime(), c.time);
  }
}

TEST_F(ForktermLinearize, VerboseRunAlsoPrintsTheModel) {
  writeInit("0");
  const ProcessResult r = run({"-v", "-l", "0.5"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find(linearModel + "Linear model is created!\n"), std::string::npos) << r.out;
}

// A time before the start time is refused as such, before anything is integrated or written.
TEST_F(ForktermLinearize, ATimeBeforeTheStartTimeIsRefused) {
  writeInit("0");
  const ProcessResult r = run({"-l", "-2"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "Linearization will performed at point of time: -2\n");
  EXPECT_EQ(r.err, "Error: the linearization time -2 lies before the start time 0.\n");
  EXPECT_FALSE(exists("Forkterm_res.csv"));
  EXPECT_FALSE(exists("linear_Forkterm.mo"));
}

// A file whose open must fail is refused before the run; one that fails only as it is written
// ends the program after the run.
TEST_F(ForktermLinearize, AFileThatCannotBeWrittenEndsTheRun) {
  writeInit("0");
  std::filesystem::create_directory(dir.file("linear_Forkterm.mo"));
  ProcessResult r = run({"-l", "0.5"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Error, couldn't create output file: [linear_Forkterm.mo] because of Is a "
            "directory\n");
  EXPECT_FALSE(exists("Forkterm_res.csv"));
  std::filesystem::remove(dir.file("linear_Forkterm.mo"));
  std::filesystem::create_symlink("/dev/full", dir.file("linear_Forkterm.mo"));
  r = run({"-l", "0.5"});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.err, "Error, can not write linear_Forkterm.mo: No space left on device\n");
  EXPECT_EQ(r.out.find("Linear model is created!"), std::string::npos);
}

}  // namespace
