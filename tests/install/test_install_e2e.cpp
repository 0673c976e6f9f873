// The installed tree: what `cmake --install` puts under a prefix, an installed program run from
// another directory on an installed start-value file, and the plot link module found from the
// program's own place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plotlink/test_viewer.h"
#include "process.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using ksv_test::ProcessResult;
using ksv_test::runProcess;
using ksv_test::TempDir;

constexpr double kKinkblendStop = 5.0;

class Installation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    const ProcessResult r = runProcess(
        KSV_CMAKE_COMMAND, {"--install", KSV_BUILD_TREE, "--prefix", prefix_->path()});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  static std::string installed(const std::string& relative) {
    return prefix_->path() + "/" + relative;
  }

  // A working directory apart from the installation.
  TempDir work;

 private:
  static TempDir* prefix_;
};

TempDir* Installation::prefix_ = nullptr;

TEST_F(Installation, HoldsTheProgramsAndWhatTheyNeed) {
  for (const std::string model : {"Forkterm", "Kinkblend", "Swaybody"}) {
    SCOPED_TRACE(model);
    const fs::path program = installed("bin/" + model);
    EXPECT_TRUE(fs::is_regular_file(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::is_regular_file(installed("share/ksv/models/" + model + "_init.xml")));
  }
  EXPECT_TRUE(fs::is_regular_file(installed("lib/ksv/libksvplotlink.so")));
  EXPECT_TRUE(fs::is_regular_file(installed("share/ksv/scripts/default_profiling.xsl")));
}

TEST_F(Installation, ProgramRunsFromAnotherDirectoryWithItsStartValueFile) {
  const ProcessResult r =
      runProcess(installed("bin/Kinkblend"),
                 {"-f", installed("share/ksv/models/Kinkblend_init.xml")}, {work.path(), {}});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<double> times =
      ksv_test::csvTimes(ksv_test::readFile(work.file("Kinkblend_res.csv")));
  ASSERT_FALSE(times.empty());
  EXPECT_NEAR(times.back(), kKinkblendStop, 1e-9);
}

// The module is looked up beside the program's directory (the loader's trace names the file it
// loads): a plt run streams its rows to a viewer.
TEST_F(Installation, ProgramFindsItsPlotLinkModule) {
  std::string text = ksv_test::readFile(installed("share/ksv/models/Kinkblend_init.xml"));
  const std::string csv = "outputFormat=\"csv\"";
  const size_t at = text.find(csv);
  ASSERT_NE(at, std::string::npos);
  ksv_test::writeFile(work.file("plt_init.xml"),
                      text.replace(at, csv.size(), "outputFormat=\"plt\""));
  testviewer::TestViewer viewer;
  ASSERT_TRUE(viewer.ok());
  const ProcessResult r = runProcess(
      installed("bin/Kinkblend"), {"-f", "plt_init.xml"},
      {work.path(),
       {"LD_DEBUG=files", "enableSendData=1", "sendDataPort=" + std::to_string(viewer.port())}});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("file=" + installed("bin/../lib/ksv/libksvplotlink.so")),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("could not load the plot viewer link"), std::string::npos) << r.err;
  testviewer::Reader stream(viewer.closedConnection(0));
  EXPECT_EQ(stream.packet().str(), "simulationDataStream-1.2");
  EXPECT_TRUE(fs::is_regular_file(work.file("Kinkblend_res.plt")));
}

}  // namespace
