// The test helper's timeout: a program that ends before it is left alone, one that outlives it
// is killed with the processes it started, and not before the timeout has passed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>

#include "process.h"
#include "watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kTimeoutSeconds = 2;

ksv_test::ProcessOptions withTimeout() {
  ksv_test::ProcessOptions options;
  options.timeoutSeconds = kTimeoutSeconds;
  return options;
}

// Dead: gone, or a zombie that nobody has reaped yet.
bool dead(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t state = text.rfind(')') + 2;
  return state < text.size() && text[state] == 'Z';
}

TEST(ProcessTimeout, ProgramEndingBeforeItIsLeftAlone) {
  ksv_test::Watchdog guard;
  const ksv_test::ProcessResult r = ksv_test::runProcess("/bin/sleep", {"1"}, withTimeout());
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.signal, 0);
}

TEST(ProcessTimeout, ProgramOutlivingItIsKilledWithWhatItStartedNotBefore) {
  ksv_test::Watchdog guard;
  const Clock::time_point before = Clock::now();
  // The shell leaves a child behind that holds the output open, and names it.
  const ksv_test::ProcessResult r = ksv_test::runProcess(
      "/bin/sh", {"-c", "sleep 60 & echo $!; sleep 60"}, withTimeout());
  EXPECT_GE(Clock::now() - before, std::chrono::seconds(kTimeoutSeconds));
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  const std::string child = r.out.substr(0, r.out.find('\n'));
  ASSERT_FALSE(child.empty());
  // The kill reaches the whole group at once; the child is dead by the time the watchdog ends.
  while (!dead(child)) {
  }
}

}  // namespace
