// The result writers of this file's formats and callSolver's handling of writers: the csv
// columns, names and values, write failures, the empty writer, and the status and cleanup
// when a format, a method or a writer fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "argv.h"
#include "failure_match.h"
#include "fake_fixture.h"
#include "process.h"
#include "simulation_result.h"
#include "simulation_result_csv.h"
#include "text_match.h"

namespace {

using ksv_test::readFile;

class ResultWriter : public fake::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets its own file named after the test, e.g.
    // "result_CsvColumnsNamesAndValues.csv", so no two tests share one.
    file = std::string("result_") + info->name() + ".csv";
  }
  void TearDown() override {
    // Runs before ModelTest::TearDown, the reverse of SetUp's order; std::remove just fails for a
    // test that never created the file, and its result is not checked.
    std::remove(file.c_str());
    ModelTest::TearDown();
  }
  std::string file;
};

TEST_F(ResultWriter, CsvColumnsNamesAndValues) {
  fake::ModelShape& s = fake::shape();
  s.states = {"x", "hidden"};
  s.algebraics = {"say \"hi\""};
  s.parameters = {"p"};
  s.aliases = {{"minusZero", fake::Target::Algebraic, 0, true},
               {"plusX", fake::Target::State, 0, false}};
  s.intAlgebraics = {"i"};
  s.intAliases = {{"minusI", false, 0, true}};
  s.boolAlgebraics = {"b"};
  s.boolAliases = {{"notB", false, 0, true}};
  s.stringParameters = {"sp"};
  DATA* d = fake::create();
  // Alias names with storage of their own, independent of the fake's tables.
  const ksv_fileInfo noPosition = {"", -1, -1, -1, -1, 1};
  const ksv_varInfo realAliases[] = {{1, "minusZero", "", noPosition},
                                     {2, "plusX", "", noPosition}};
  const ksv_varInfo intAlias = {3, "minusI", "", noPosition};
  const ksv_varInfo boolAlias = {4, "notB", "", noPosition};
  // These tables are locals that outlive the writer's block below, so the writer's names stay
  // valid while it writes.
  d->alias_names = realAliases;
  d->int_alias_names = &intAlias;
  d->bool_alias_names = &boolAlias;
  // Filters out the state "hidden" and its derivative: the expected header has neither "hidden"
  // nor "der(hidden)", while its alias-free neighbours stay.
  d->statesFilterOutput[1] = 1;
  d->statesDerivativesFilterOutput[1] = 1;
  {
    // The block ends the writer before readFile reads the file back.
    simulation_result_csv w(file.c_str(), 4);
    EXPECT_STREQ(w.result_type(), "csv");
    d->timeValue = 0.1;
    d->states[0] = 1.0 / 3.0;
    d->statesDerivatives[0] = -2;
    d->algebraics[0] = 0.0;
    d->parameters[0] = 7;
    // The expected row shows minusI, the negated alias of i, as -2147483648, the same text as i
    // itself.
    d->intVariables.algebraics[0] = INT32_MIN;
    d->boolVariables.algebraics[0] = 1;
    w.emit();
    EXPECT_EQ(d->oldTime, 0.1);  // every row moves the value history
    d->timeValue = 1e20;
    d->boolVariables.algebraics[0] = 0;
    d->intVariables.algebraics[0] = 5;
    w.emit();
    w.finish();
  }
  // Names are quoted with inner quotes doubled ("say ""hi"""), and every line ends in a comma. The
  // alias minusZero of 0 prints as -0, and notB of b = 1 as -1. The time 1e20 prints as 1e+20.
  EXPECT_EQ(readFile(file),
            "\"time\",\"x\",\"der(x)\",\"say \"\"hi\"\"\",\"minusZero\",\"plusX\",\"i\","
            "\"minusI\",\"b\",\"notB\",\n"
            "0.1,0.3333333333333333,-2,0,-0,0.3333333333333333,-2147483648,-2147483648,1,-1,\n"
            "1e+20,0.3333333333333333,-2,0,-0,0.3333333333333333,5,-5,0,0,\n");
}

TEST_F(ResultWriter, CsvWithEverythingFilteredHasOnlyTime) {
  fake::shape().states = {"$dummy"};
  DATA* d = fake::create();
  // With the one state and its derivative filtered, only time is left, as in the header "time",.
  d->statesFilterOutput[0] = d->statesDerivativesFilterOutput[0] = 1;
  simulation_result_csv w(file.c_str(), 0);
  d->timeValue = 0.5;
  w.emit();
  w.finish();
  EXPECT_EQ(readFile(file), "\"time\",\n0.5,\n");
}

// The constructor itself throws, and the message carries the path and the system's reason.
TEST_F(ResultWriter, CsvFileThatCannotBeCreated) {
  fake::shape().states = {"x"};
  fake::create();
  EXPECT_EQ(ksv_test::failureMessage<SimulationResultFileOpenException>(
                [&] { simulation_result_csv("no/such/dir/r.csv", 0); }),
            "Error, couldn't create output file: [no/such/dir/r.csv] because of No such file or "
            "directory");
}

// /dev/full opens without error, so the failure shows only when buffered rows are flushed, and
// finish() reports it.
TEST_F(ResultWriter, CsvWriteFailureIsReportedWhenTheFileIsCompleted) {
  fake::shape().states = {"x"};
  DATA* d = fake::create();
  simulation_result_csv w("/dev/full", 0);
  for (int i = 0; i < 1000; ++i) {  // more than the stream buffers
    d->timeValue = i;
    w.emit();
  }
  EXPECT_EQ(ksv_test::failureMessage<SimulationResultFileCloseException>(
                [&] { w.finish(); }),
            "Error, couldn't write output file: [/dev/full] because of No space left on device\n");
}

TEST_F(ResultWriter, EmptyWriterOnlyMovesTheHistory) {
  fake::shape().states = {"x"};
  DATA* d = fake::create();
  // The empty writer writes no file, yet its emit still copies time and states into the old
  // values, as the checks below show.
  simulation_result_empty w(file.c_str(), 10);
  EXPECT_STREQ(w.result_type(), "no result file");
  d->timeValue = 0.25;
  d->states[0] = 3;
  w.emit();
  w.finish();
  EXPECT_EQ(d->oldTime, 0.25);
  EXPECT_EQ(d->states_old[0], 3);
  EXPECT_FALSE(std::ifstream(file).good());
}

// callSolver on x' = -x, x(0) = 1, over [0, 1] in 10 steps.
class CallSolver : public ResultWriter {
 protected:
  void SetUp() override {
    ResultWriter::SetUp();
    fake::shape().states = {"x"};
    fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = -d->states[0]; };
    DATA* d = fake::create();
    d->states[0] = 1.0;
  }
  int call(const std::string& method, const std::string& format, const std::string& result,
           const std::vector<std::string>& flags = {}, double tolerance = 1e-6) {
    // argv is "prog" followed by the flags. callSolver then gets start 0, stop 1, step 0.1 and 10
    // steps.
    std::vector<std::string> words = {"prog"};
    words.insert(words.end(), flags.begin(), flags.end());
    ksv_test::Args args(std::move(words));
    return callSolver(args.argc(), args.argv(), method, format, result, 0.0, 1.0, 0.1, 10,
                      tolerance);
  }
};

TEST_F(CallSolver, CsvRunWritesEveryRowAndClearsTheWriter) {
  // Euler on x' = -x multiplies x by 0.9 each step, so after 10 steps x = 0.9^10 ≈ 0.3487, which
  // the last row must hold at time 1.0.
  EXPECT_EQ(call("euler", "csv", file), 0);
  EXPECT_EQ(sim_result, nullptr);
  std::istringstream rows(readFile(file));
  std::string line, last;
  int n = 0;
  while (std::getline(rows, line)) {
    last = line;
    ++n;
  }
  // A header plus rows at 0, 0.1, …, 1.0 make at least 12 lines.
  EXPECT_GE(n, 12);
  size_t comma = 0;
  // stod stops at the first comma, and comma then indexes it, so the substring after it starts
  // with x.
  EXPECT_EQ(std::stod(last, &comma), 1.0) << last;
  EXPECT_NEAR(std::stod(last.substr(comma + 1)), std::pow(0.9, 10), 1e-12) << last;
}

// A run that fails inside its loop returns the failure's status (the interactive service stops
// on it); the rows up to the failing step are in the completed file.
TEST_F(CallSolver, LoopFailureIsReturnedAndItsRowsAreKept) {
  fake::hooks().algebraics = [](DATA* d) {
    // The first grid time past 0.25 is 0.3. The rows 0, 0.1, 0.2 and 0.3 are written before the
    // failure, which the assertion on 1 + 4 lines counts.
    if (d->timeValue > 0.25 && !d->terminal) modelErrorCode = ERROR_NONLINSYS;
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(call("euler", "csv", file), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error in Simulation. Solver exit with error.\n"),
            std::string::npos);
  // The writer is cleared even though the loop failed.
  EXPECT_EQ(sim_result, nullptr);
  const std::vector<std::string> rows = ksv_test::lines(readFile(file));
  ASSERT_EQ(rows.size(), 1u + 4u);  // the header, 0 to 0.3
  EXPECT_NEAR(std::stod(rows.back()), 0.3, 1e-12) << rows.back();
}

TEST_F(CallSolver, NoFileForEmptyFormatNoEmitOrInteractive) {
  EXPECT_EQ(call("euler", "empty", file), 0);
  // sim_noemit and interactiveSimulation are globals. Each run here must leave no file, and the
  // single check at the end covers all three runs, since they share one name.
  sim_noemit = 1;
  EXPECT_EQ(call("rungekutta", "csv", file), 0);
  sim_noemit = 0;
  interactiveSimulation = 1;
  EXPECT_EQ(call("euler", "csv", file), 0);
  EXPECT_FALSE(std::ifstream(file).good());
}

TEST_F(CallSolver, RefusedFormatsAndMethods) {
  // "CSV" shows that format names are matched case-sensitively. An empty format is refused too,
  // with status 1 and no file.
  for (const char* format : {"xyz", "", "CSV"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(call("euler", format, file), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Unknown output format: ") + format + "\n");
    EXPECT_FALSE(std::ifstream(file).good()) << format;
  }
  // A refused method is checked even without a result file.
  testing::internal::CaptureStdout();
  // Status 1 here comes from the method alone, since the "empty" format opens no file.
  EXPECT_EQ(call("Euler", "empty", file), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unrecognized solver: Euler;"),
            std::string::npos);
  EXPECT_EQ(sim_result, nullptr);
}

// What the run would fail on only after the result file was opened is refused before it: a
// tolerance the dassl methods cannot use, and initialization choices that initialization
// refuses before it looks at the values, among them an unknown optimizer that the old method is
// sure to run because x is an unknown. Where nothing is sure to fail, the run goes on, as with
// every optimizer the old method accepts.
TEST_F(CallSolver, RefusedSettingsOpenNoResultFile) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::string unknownOptimizer =
      "error   | unrecognized option -im bogus\n        | current options are: simplex or "
      "newuoa\n";
  struct Case {
    const char* method;
    std::vector<std::string> flags;
    double tolerance;
    // The flags, method and tolerance decide whether the run can be refused before the file is
    // opened.
    bool unknown;  // x is not fixed; its initial equation is x = 3
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"dassl", {}, std::nan(""), false, 1, "",
       "Error: the tolerance nan is not a positive finite number, which the method dassl "
       "needs.\n"},
      {"", {}, kInf, false, 1, "",
       "Error: the tolerance inf is not a positive finite number, which the method dassl "
       "needs.\n"},
      {"euler", {}, std::nan(""), false, 0, "", ""},
      {"euler", {"-iim", "old", "-iom", "bogus"}, 1e-6, true, -1, "", unknownOptimizer},
      {"euler", {"-iim", "old", "-iom", "bogus"}, 1e-6, false, 0, "", ""},
      {"euler", {"-iim", "old", "-iom", "nelder_mead_ex"}, 1e-6, true, 0, "", ""},
      {"euler", {"-iom", "bogus"}, 1e-6, true, 0, "", ""},
      {"euler", {"-im", "simplex"}, 1e-6, false, -1,
       "Error: old flag:      initialization-method [im] is rejected\n"
       "       new flag: init-initialization-method [iim] current options are: state or old\n"
       "       new flag:   init-optimization-method [iom] current options are: simplex or "
       "newuoa\n",
       ""},
  };
  // The trace names each case by its method, tolerance, unknown flag and flag count, since the
  // cases share no other label.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.tolerance) + " " +
                 std::to_string(c.unknown) + " " + std::to_string(c.flags.size()));
    // Each case starts from a fresh fake and no file, so the existence check below sees only this
    // case's result.
    fake::reset();
    std::remove(file.c_str());
    fake::shape().states = {"x"};
    if (c.unknown) {
      fake::shape().initFixed = {0, 1};
      fake::shape().nInitialResiduals = 1;
      fake::hooks().initialResidual = [](DATA* d, double) {
        d->initialResiduals[0] = d->states[0] - 3.0;
      };
    }
    // The state starts at 1 while its initial equation x = 3 asks for 3.
    fake::create()->states[0] = 1.0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = call(c.method, "csv", file, c.flags, c.tolerance);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status);
    // A file exists exactly when the run succeeded; every refused case must have stopped before
    // opening it.
    EXPECT_EQ(std::ifstream(file).good(), c.status == 0);
    // For succeeding cases the captured output is read, to end the capture, but not compared.
    if (c.status == 0) continue;
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(CallSolver, WriterFailuresEndTheRunWithStatusOne) {
  testing::internal::CaptureStderr();
  // Both runs share one capture of stderr, so both messages are searched in the same text below.
  EXPECT_EQ(call("euler", "csv", "no/such/dir/r.csv"), 1);
  EXPECT_EQ(sim_result, nullptr);
  EXPECT_EQ(call("euler", "csv", "/dev/full"), 1);
  EXPECT_EQ(sim_result, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("couldn't create output file: [no/such/dir/r.csv]"), std::string::npos);
  EXPECT_NE(err.find("couldn't write output file: [/dev/full]"), std::string::npos);
}

}  // namespace
