// scripts/compare-outputs refuses, with a message and status 2, to compare what holds no
// program: a missing directory, empty directories, build directories instead of their bin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "process.h"
#include "text_match.h"

namespace {

using ksv_test::Contains;
using ksv_test::ProcessResult;
using ksv_test::runProcess;
using ksv_test::TempDir;

const std::string kScript = COMPARE_OUTPUTS;
constexpr int kRefused = 2;

TEST(CompareOutputs, RefusesWhatHoldsNoProgram) {
  TempDir dir;
  const std::string old = dir.file("old"), now = dir.file("new");
  for (const std::string& d : {old, now, old + "/bin", now + "/bin"})
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
  // Build directories: the programs are one level further down.
  for (const std::string& d : {old, now}) {
    ksv_test::writeFile(d + "/bin/Forkterm", "#!/bin/sh\n");
    ASSERT_EQ(chmod((d + "/bin/Forkterm").c_str(), 0700), 0);
  }
  const std::string missing = dir.file("missing");
  const std::string none = "none of Forkterm Kinkblend Swaybody is in both";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{missing, now + "/bin"}, "compare-outputs: " + missing + " is not a directory\n"},
      {{old + "/bin", missing}, "compare-outputs: " + missing + " is not a directory\n"},
      {{old, now}, none},
      {{dir.path(), dir.path()}, none},
      {{old + "/bin"}, "usage: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProcessResult r = runProcess(kScript, c.args);
    EXPECT_EQ(r.exitStatus, kRefused);
    EXPECT_TRUE(Contains(r.err, c.message));
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
