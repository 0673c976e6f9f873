// The command-line reader and the start-up: flags and their values, log levels, the control
// port, and the refusal of a model without a record or without variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argv.h"
#include "fake_fixture.h"
#include "options.h"
#include "run_settings.h"
#include "simulation_startup.h"

namespace {

using ksv_test::Args;

TEST(CommandLine, FlagsMatchExactlyAndTheProgramNameCounts) {
  // Args adds no program name, so "-v" stands where the program name would be and is still found.
  Args a({"-v", "-noemit", "--jac", "-lvx", "-s", "euler", "-l"});
  EXPECT_EQ(flagSet("v", a.argc(), a.argv()), 1);
  EXPECT_EQ(flagSet("noemit", a.argc(), a.argv()), 1);
  // A flag matches only the whole argument, one dash and the name: "--jac" is not "jac", nor is
  // "-lvx" "lv".
  EXPECT_EQ(flagSet("jac", a.argc(), a.argv()), 0);
  EXPECT_EQ(flagSet("lv", a.argc(), a.argv()), 0);
  EXPECT_EQ(flagSet("l", a.argc(), a.argv()), 1);
  EXPECT_EQ(getFlagValue("s", a.argc(), a.argv()), "euler");
  EXPECT_EQ(getFlagValue("v", a.argc(), a.argv()), "-noemit");  // the next argument, whatever
  EXPECT_EQ(getFlagValue("l", a.argc(), a.argv()), std::nullopt);  // given last: no value
  EXPECT_EQ(getFlagValue("r", a.argc(), a.argv()), std::nullopt);

  Args twice({"prog", "-s", "euler", "-s", "dassl"});
  // With a flag given twice, the first one's value is taken.
  EXPECT_EQ(getFlagValue("s", twice.argc(), twice.argv()), "euler");
}

TEST(CommandLine, OptionsWithAnEqualsSign) {
  // An option needs its "=": "-iim" has no value, "-port=" has an empty one, and "-a=b=c" splits
  // at the first "=". The name must end at the "=", so "por" finds nothing.
  Args a({"prog", "-iim", "-iom=newuoa", "-port=", "-portx=1", "-a=b=c"});
  EXPECT_EQ(getOption("iom", a.argc(), a.argv()), "newuoa");
  EXPECT_EQ(getOption("port", a.argc(), a.argv()), "");
  EXPECT_EQ(getOption("a", a.argc(), a.argv()), "b=c");
  EXPECT_EQ(getOption("iim", a.argc(), a.argv()), std::nullopt);
  EXPECT_EQ(getOption("por", a.argc(), a.argv()), std::nullopt);
}

TEST(CommandLine, LogLevelsAreFoundAnywhereInTheValue) {
  struct Case {
    std::vector<std::string> args;
    int level;
  };
  // Level names are matched as substrings and their bits OR together, so a comma, a space or no
  // separator ("LOG_JACLOG_DEBUG") makes no difference; text naming no level, or "-lv" without a
  // value, gives 0.
  const Case cases[] = {
      {{"prog"}, 0},
      {{"prog", "-lv"}, 0},
      {{"prog", "-lv", "LOG_EVENTS"}, 64},
      {{"prog", "-lv", "LOG_SOLVER,LOG_STATS"}, 5},
      {{"prog", "-lv", "LOG_RES_INIT"}, 3},
      {{"prog", "-lv", "LOG_JACLOG_DEBUG"}, 8 | 256},
      {{"prog", "-lv", "LOG_ENDJAC LOG_NONLIN_SYS LOG_ZEROCROSSINGS LOG_INIT"}, 16 | 32 | 128 | 2},
      {{"prog", "-lv", "nothing"}, 0},
  };
  for (const Case& c : cases) {
    Args a(c.args);
    EXPECT_EQ(verboseLevel(a.argc(), a.argv()), c.level) << a.texts.back();
  }
}

TEST(CommandLine, ControlPortIsRangeChecked) {
  struct Case {
    std::vector<std::string> args;
    int port;
  };
  // Ports from 1 to 65535 are kept, read from the leading digits after spaces ("8080abc" gives
  // 8080); zero, a negative, an overflowing or non-numeric value, or none at all falls back to
  // 10501.
  const Case cases[] = {
      {{"prog", "-port", "12000"}, 12000}, {{"prog", "-port", " 1"}, 1},
      {{"prog", "-port", "65535"}, 65535}, {{"prog", "-port", "8080abc"}, 8080},
      {{"prog", "-port", "0"}, 10501},     {{"prog", "-port", "65536"}, 10501},
      {{"prog", "-port", "-5"}, 10501},    {{"prog", "-port", "99999999999999999999"}, 10501},
      {{"prog", "-port", "abc"}, 10501},   {{"prog", "-port"}, 10501},
  };
  for (const Case& c : cases) {
    Args a(c.args);
    EXPECT_EQ(portFromFlag(a.argc(), a.argv()), c.port) << a.texts.back();
  }
}

class StartUp : public fake::ModelTest {
 protected:
  // The start-up's status: 0 to go on, else that of the failure it reports.
  int start(std::vector<std::string> args) {
    // Puts first the program name that a real command line starts with.
    args.insert(args.begin(), "prog");
    Args a(args);
    try {
      initRuntimeAndSimulation(readCommandLine(a.argc(), a.argv()));
      return 0;
    } catch (const ksv::Failure& f) {
      // The report is what the tests below capture from stderr.
      f.report();
      return f.status();
    }
  }
};

TEST_F(StartUp, GlobalFlagsAndVerbosity) {
  struct Case {
    std::vector<std::string> args;
    int verbose;
  };
  // A level from -lv replaces the 1 of -v (LOG_SOLVER gives 4, not 5), and a value naming no level
  // leaves it at 1.
  const Case cases[] = {
      {{}, 0},
      {{"-v"}, 1},
      {{"-v", "-lv", "LOG_SOLVER"}, 4},
      {{"-v", "-lv", "nothing"}, 1},
      {{"-lv", "LOG_EVENTS"}, 64},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh fake model with one state, so call counts such as
    // setLocalData's are per start.
    fake::reset();
    fake::shape().states = {"x"};
    EXPECT_EQ(start(c.args), 0);
    EXPECT_EQ(sim_verbose, c.verbose);
    // Every verbose run also runs the profiling clocks.
    EXPECT_EQ(measure_time_flag, c.verbose != 0 ? 1 : 0);
    EXPECT_EQ(fake::calls().setLocalData, 1);
    EXPECT_NE(globalData, nullptr);
  }
  fake::reset();
  // A model whose only variable is algebraic still starts.
  fake::shape().algebraics = {"y"};
  testing::internal::CaptureStdout();
  // Without -interactive, -port has no effect: nothing is printed and the run stays
  // non-interactive.
  EXPECT_EQ(start({"-noemit", "-jac", "-numjac", "-port", "3"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // -port needs -interactive
  EXPECT_EQ(sim_noemit, 1);
  EXPECT_EQ(jac_flag, 1);
  EXPECT_EQ(num_jac_flag, 1);
  EXPECT_EQ(interactiveSimulation, 0);
}

TEST_F(StartUp, ModelWithoutRecordOrVariablesStopsWithStatusOne) {
  // A model that gives no record fails and leaves globalData null.
  fake::shape().nullRecord = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(start({}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Could not initialize the global data structure file\n");
  EXPECT_EQ(globalData, nullptr);

  fake::reset();
  // A parameter alone counts as no variables; the data structure built so far is released once.
  fake::shape().parameters = {"p"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(start({}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No variables in the model.\n");
  EXPECT_EQ(globalData, nullptr);
  EXPECT_EQ(fake::calls().deInitializeDataStruc, 1);
}

}  // namespace
