// Linearization: matrices as Modelica text, the template filled by substitution, the file and
// its echo, zero-filled matrices, and the process ending for a missing matrix or an unwritable
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_fixture.h"
#include "linearize.h"
#include "process.h"

namespace {

using ksv_test::readFile;

// linearize() fails: the program would end with status -1 and this message on standard error.
void expectEndsProgram(const std::string& message) {
  try {
    linearize();
    ADD_FAILURE() << "linearize() succeeded";
  } catch (const ksv::Failure& f) {
    EXPECT_EQ(f.status(), -1);
    EXPECT_EQ(f.ends(), ksv::Ends::program);
    EXPECT_EQ(f.stream(), ksv::Stream::err);
    EXPECT_EQ(f.message(), message);
  }
}

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The input is column-major and the output is row by row, so {1, 3, 2, 4} as 2 by 2 gives
// "1,2;3,4". Zero or negative dimensions give empty text.
TEST(Array2String, RowsBySemicolonsEntriesByCommas) {
  struct Case {
    std::vector<double> columnMajor;
    int rows, cols;
    const char* text;
  };
  const Case cases[] = {
      {{1, 3, 2, 4}, 2, 2, "1,2;3,4"},
      {{5, 6, 7}, 1, 3, "5,6,7"},
      {{5, 6, 7}, 3, 1, "5;6;7"},
      {{1, 4, 2, 5, 3, 6}, 2, 3, "1,2,3;4,5,6"},
      {{1.0 / 3, 0.1, 2, -2.5}, 1, 4, "0.3333333333333333,0.1,2,-2.5"},
      {{1e-300, 1e22, 123456789012345678.0, -0.0}, 1, 4, "1e-300,1e+22,1.234567890123457e+17,-0"},
      {{}, 0, 3, ""},
      {{}, 3, 0, ""},
      {{}, -1, 2, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(array2string(c.columnMajor.data(), c.rows, c.cols), c.text) << c.text;
}

TEST(FillTemplate, SubstitutesOnlyItsPlaces) {
  const std::vector<std::string> six = {"a", "b", "c", "d", "e", "f"};
  EXPECT_EQ(fillTemplate("%s|%s|%s|%s|%s|%s", six), "a|b|c|d|e|f");
  // Texts are inserted as they are, never read as formats themselves.
  EXPECT_EQ(fillTemplate("[%s]", {"%s%d%n%%"}), "[%s%d%n%%]");
  // Other conversions and a lone percent stay; %% is one percent; a seventh place stays.
  EXPECT_EQ(fillTemplate("%d %n 100%% %x%s%s%s%s%s%s %s %", six),
            "%d %n 100% %xabcdef %s %");
  // "%%" becomes one percent followed by the literal s, and the %s after it takes "x".
  EXPECT_EQ(fillTemplate("%%s%s", {"x"}), "%sx");
}

class Linearize : public fake::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The template is global, so it is saved here and restored in TearDown for later tests.
    frame = linear_model_frame;
  }
  void TearDown() override {
    linear_model_frame = frame;
    ModelTest::TearDown();
  }

  // Each test writes its files in a fresh directory.
  ksv_test::TempWorkDir dir;
  const char* frame = nullptr;
};

// "100%%" and "%d" show that the frame goes through fillTemplate: %% becomes one percent and %d
// stays as written. The \r\n is copied unchanged.
const char* const kFrame = "model linear_FakeModel // 100%% of %d\r\n"
                           "  x0 = {%s}; u0 = {%s};\n  A = [%s]; B = [%s];\n"
                           "  C = [%s]; D = [%s];\nend linear_FakeModel;\n";

TEST_F(Linearize, WritesTheTemplateWithStatesInputsAndMatrices) {
  fake::shape().states = {"x1", "x2"};
  fake::shape().inputs = {"u"};
  fake::shape().outputs = {"y"};
  std::vector<double> seen;
  // Writes two of four entries of A, column-major; the model leaves B, C and D alone.
  fake::hooks().jacA = [&](DATA*, double* a) {
    seen.assign(a, a + 4);
    a[1] = 0.5;
    a[2] = -1.0 / 3;
    return 0;
  };
  DATA* d = fake::create();
  d->states[0] = 1.5;
  d->states[1] = 0.1;
  d->inputVars[0] = -2;
  linear_model_frame = kFrame;
  // With LOG_STATS the file's text is also echoed to standard output; at level 0 nothing is
  // printed.
  for (int verbose : {0, LOG_STATS}) {
    sim_verbose = verbose;
    CaptureStdout();
    EXPECT_EQ(linearize(), 0);
    const std::string out = GetCapturedStdout();
    const std::string expected =
        "model linear_FakeModel // 100% of %d\r\n"
        "  x0 = {1.5,0.1}; u0 = {-2};\n  A = [0,-0.3333333333333333;0.5,0]; B = [0;0];\n"
        "  C = [0,0]; D = [0];\nend linear_FakeModel;\n";
    EXPECT_EQ(readFile("linear_FakeModel.mo"), expected);
    EXPECT_EQ(out, verbose ? expected : "");
    EXPECT_EQ(seen, std::vector<double>(4, 0.0));
  }
  // One call per pass of the loop.
  EXPECT_EQ(fake::calls().functionJacD, 2);
}

TEST_F(Linearize, WithoutStatesAndInputsTheVectorsAreEmptyRanges) {
  fake::shape().algebraics = {"y"};
  fake::create();
  EXPECT_EQ(linearize(), 0);
  // Without states or inputs the vectors are written as empty ranges and the matrices as [].
  EXPECT_EQ(readFile("linear_FakeModel.mo"),
            "model linear_FakeModel\n  x0 = {i for i in 1:0};\n  u0 = {i for i in 1:0};\n"
            "  A = [];\n  B = [];\n  C = [];\n  D = [];\nend linear_FakeModel;\n");
}

TEST_F(Linearize, AMatrixTheModelCannotDeliverEndsTheProcessBeforeAnyFile) {
  fake::shape().states = {"x"};
  fake::shape().outputs = {"y"};
  fake::create();
  const struct {
    std::function<int(DATA*, double*)> fake::Hooks::*hook;
    const char* message;
  } cases[] = {{&fake::Hooks::jacA, "Error, can not get Matrix A \n"},
               {&fake::Hooks::jacB, "Error, can not get Matrix B \n"},
               {&fake::Hooks::jacC, "Error, can not get Matrix C \n"},
               {&fake::Hooks::jacD, "Error, can not get Matrix D \n"}};
  for (const auto& c : cases) {
    // Resetting the hooks first makes exactly one matrix fail in each case.
    fake::hooks() = fake::Hooks();
    fake::hooks().*c.hook = [](DATA*, double*) { return 1; };
    expectEndsProgram(c.message);
    EXPECT_FALSE(fs::exists("linear_FakeModel.mo"));
  }
}

TEST_F(Linearize, AFileThatCannotBeWrittenEndsTheProcess) {
  fake::shape().states = {"x"};
  fake::create();
  fs::create_directory("linear_FakeModel.mo");
  expectEndsProgram("Error, can not write linear_FakeModel.mo: Is a directory\n");
  fs::remove("linear_FakeModel.mo");
  // The directory fails when the file is opened. /dev/full accepts the open, so that failure only
  // shows when the text is written. Each message ends with the system's error text.
  fs::create_symlink("/dev/full", "linear_FakeModel.mo");
  expectEndsProgram("Error, can not write linear_FakeModel.mo: No space left on device\n");
}

}  // namespace
