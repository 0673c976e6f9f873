// The clocks behind the profiling report: the start-up sizes them for the model's function and
// block timers whenever time measurement is on, and a timer number beyond them is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argv.h"
#include "fake_fixture.h"
#include "simulation_startup.h"
#include "rtclock.h"

namespace {

// More timers than any earlier sizing in this process gave, so that the size seen afterwards is
// the one the start-up chose.
constexpr int kFunctions = 90;
constexpr int kBlocks = 7;
// The start-up keeps twelve timers besides the model's.
constexpr int kSized = kFunctions + kBlocks + 12;

const char* const kRefused = "rtclock: Assertion `i >= 0 && i < capacity' failed.";

using ksv_test::Args;

class ProfilingClocks : public fake::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    fake::shape().states = {"x"};
    for (int k = 0; k < kFunctions; ++k) fake::shape().functions.push_back("f" + std::to_string(k));
    for (int j = 0; j < kBlocks; ++j) {
      fake::shape().equations.push_back("SES_ALGORITHM " + std::to_string(j));
      fake::shape().profileBlocks.push_back(j);
    }
  }
};

// Every way time measurement is switched on, the interactive run included.
TEST_F(ProfilingClocks, StartUpSizesThemForEveryFunctionAndBlock) {
  struct Case {
    std::vector<std::string> args;
    int modelFlag;
  };
  const Case cases[] = {{{"prog", "-interactive", "-v"}, 0},
                        {{"prog", "-interactive", "-lv", "LOG_EVENTS"}, 0},
                        {{"prog", "-v"}, 0},
                        {{"prog", "-interactive"}, 1}};
  for (const Case& c : cases) {
    SetUp();
    measure_time_flag = c.modelFlag;
    Args a(c.args);
    ASSERT_NO_THROW(initRuntimeAndSimulation(readCommandLine(a.argc(), a.argv())));
    EXPECT_EQ(measure_time_flag, 1);
    const int last = RT_CLOCK_FIRST_PROFILED + kFunctions + kBlocks - 1;
    rt_tick(last);
    rt_accumulate(last);
    EXPECT_EQ(rt_ncall(last), 1u);
    EXPECT_EQ(rt_ncall_min(last), ~0u);  // fresh tables
  }
}

TEST_F(ProfilingClocks, TimerNumbersBeyondTheTablesAreRefused) {
  Args a({"prog", "-v"});
  ASSERT_NO_THROW(initRuntimeAndSimulation(readCommandLine(a.argc(), a.argv())));
  const int beyond = kSized;
  rt_tick(beyond - 1);
  EXPECT_DEATH(rt_tick(beyond), kRefused);
  EXPECT_DEATH(rt_accumulate(beyond), kRefused);
  EXPECT_DEATH(rt_clear(beyond + 100), kRefused);
  EXPECT_DEATH(rt_add_ncall(beyond, 1), kRefused);
  EXPECT_DEATH(rt_ncall_total(beyond), kRefused);
  EXPECT_DEATH(rt_total(-1), kRefused);
  EXPECT_DEATH(rt_tock(-1), kRefused);
  EXPECT_DEATH(rt_clear_total(-1), kRefused);
}

}  // namespace
