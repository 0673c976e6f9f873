// Starting the viewer program when nothing listens: the program looked for, its log file, and
// the retries that reach a viewer that is still coming up.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sendData.h"
#include "test_viewer.h"

using testviewer::NoViewerEnvironment;
using testviewer::Reader;
using testviewer::TestViewer;

namespace {

const ksv_varInfo kTime = {0, "time", "", {"", -1, -1, -1, -1, 0}};
constexpr int kViewerDataPort = 7778;
const std::string kRefused = "Could not connect to socket because: Connection refused\n";
// Far above the time the link takes to start the viewer and retry.
constexpr std::chrono::seconds kRefusalPatience{300};

}  // namespace

TEST(ViewerStart, WithoutInstallationDirectoryTheProgramIsLookedUpOnPath) {
  NoViewerEnvironment env;
  env.env().set("KESTRIVALOONHOME", nullptr);
  env.env().set("sendDataPort", std::to_string(testviewer::freePort()).c_str());
  testing::internal::CaptureStderr();
  initSendData(0, nullptr);
  closeSendData();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "simulation runtime: the plot viewer could not start: DryscaWindow\n\t error: No such "
            "file or directory!\nsimulation runtime: error, could not open socket to plotter!\n");
}

TEST(ViewerStart, StartedViewerLogsToAFreshFileAndTheRetriesReachIt) {
  NoViewerEnvironment env;
  // A viewer that has just been started listens on the data port 7778.
  testviewer::FixedPortViewer fixed(kViewerDataPort);
  if (!fixed.ok()) GTEST_SKIP() << fixed.why();
  TestViewer& viewer = fixed.viewer();
  const auto program = env.home() / "bin" / "DryscaWindow";
  std::filesystem::create_directories(program.parent_path());
  ksv_test::writeFile(program, "#!/bin/sh\npwd\necho viewer up\nexec /bin/sleep 0.3\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  env.env().set("sendDataPort", std::to_string(testviewer::freePort()).c_str());

  const ksv_varInfo* names[] = {&kTime};
  testing::internal::CaptureStderr();
  // The capture is a file: the stand-in listens once the link has written a refused retry.
  const std::filesystem::path captured = std::filesystem::read_symlink("/proc/self/fd/2");
  std::thread late([&] {
    const auto deadline = std::chrono::steady_clock::now() + kRefusalPatience;
    while (ksv_test::readFile(captured).find(kRefused) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    viewer.listen();
  });
  initSendData(1, names);
  late.join();
  const bool connected = Static::socket != nullptr;
  closeSendData();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(connected) << err;
  EXPECT_NE(err.find(kRefused), std::string::npos);
  EXPECT_EQ(Reader(viewer.closedConnection(0)).packet().str(), "simulationDataStream-1.2");

  // The log is a new file of the temporary directory, readable only by its owner, holding
  // the viewer's output; the viewer ran in that directory.
  const char* logName = "Kestrivaloon-PlotViewer-[0-9]*.[0-9][0-9][0-9][0-9]-??????.log";
  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(env.tmp()))
    if (::fnmatch(logName, entry.path().filename().c_str(), 0) == 0) logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::lstat(logs[0].c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string expected = std::filesystem::canonical(env.tmp()).string() + "\nviewer up\n";
  for (int i = 0; i < 600 && ksv_test::readFile(logs[0]).size() < expected.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ksv_test::readFile(logs[0]), expected);
}
