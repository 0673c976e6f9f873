// The simulation data stream as a viewer receives it: packet bytes, row texts, the data port
// from the environment, and a run on without a viewer.
#include <gtest/gtest.h>

#include <cmath>

#include "sendData.h"
#include "test_viewer.h"

using testviewer::hexBytes;
using testviewer::NoViewerEnvironment;
using testviewer::Reader;
using testviewer::TestViewer;

namespace {

const ksv_varInfo kTime = {0, "time", "", {"", -1, -1, -1, -1, 0}};
const ksv_varInfo kX = {1, "x", "", {"", -1, -1, -1, -1, 0}};

/* Opens the stream to viewer, runs body, closes it and returns what the viewer received. */
template <class Body>
std::string streamTo(TestViewer& viewer, int n, const ksv_varInfo** names, Body body) {
  setDataPort(viewer.port());
  initSendData(n, names);
  body();
  closeSendData();
  // closedConnection waits until the peer has closed, so closeSendData must come first; otherwise
  // it waits out the bound and throws.
  return viewer.closedConnection(0);
}

}  // namespace

TEST(SimulationStream, PacketsMatchTheWorkedExamples) {
  NoViewerEnvironment env;
  TestViewer viewer;
  const ksv_varInfo* names[] = {&kTime, &kX};
  const std::string bytes = streamTo(viewer, 2, names, [] { sendPacket("time\n0.5\nx\n1\n"); });

  // The identifier packet has a 0x34 = 52 byte payload: a 4-byte length 0x30 = 48, then 24
  // two-byte code units. That makes 56 bytes with the prefix.
  const std::string identifier = hexBytes("00000034 00000030 0073 0069 006D 0075");
  ASSERT_GE(bytes.size(), 56u);
  EXPECT_EQ(bytes.substr(0, identifier.size()), identifier);
  EXPECT_EQ(Reader(bytes.substr(0, 56)).packet().str(), "simulationDataStream-1.2");
  // The names packet is 0x16 = 22 bytes: the count 4, "time" 4+8, "x" 4+2. The row is 0x22 = 34
  // bytes: "time" 12, a double 8, "x" 6, a double 8. Each double is the big-endian IEEE bits of
  // 0.5 and 1.0.
  EXPECT_EQ(bytes.substr(56),
            hexBytes("00000016 00000002 00000008 0074 0069 006D 0065 00000002 0078"
                     "00000022 00000008 0074 0069 006D 0065 3FE0000000000000"
                     "00000002 0078 3FF0000000000000"));
}

TEST(SimulationStream, RowTextsBecomeNameValuePairs) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, double>> pairs;
  };
  // HUGE_VAL is positive infinity for IEEE doubles, so -inf is its negation.
  const double inf = HUGE_VAL;
  const std::vector<Case> cases = {
      {"", {}},
      {nullptr, {}},
      {"  a 1.5e3\tb\r\n-2\n", {{"a", 1500.0}, {"b", -2.0}}},
      // nan and inf, as a text stream prints them, pass through unchanged
      {"time\n1\nx\nnan\ny\ninf\nz\n-inf\nw\n-nan\n",
       {{"time", 1}, {"x", NAN}, {"y", inf}, {"z", -inf}, {"w", NAN}}},
      // a value that is no number is sent as 0 and ends the row
      {"a 1 b oops c 3", {{"a", 1}, {"b", 0}}},
      // a last name without a value is not sent
      {"a 1 b", {{"a", 1}}},
  };
  NoViewerEnvironment env;
  TestViewer viewer;
  // A negative count with no name table still sends a names packet, holding only a zero count.
  const std::string bytes = streamTo(viewer, -3, nullptr, [&] {
    for (const Case& c : cases) sendPacket(c.text);
  });

  Reader stream(bytes);
  EXPECT_EQ(stream.packet().str(), "simulationDataStream-1.2");
  Reader names = stream.packet();
  EXPECT_EQ(names.i32(), 0) << "a negative count sends no names";
  EXPECT_TRUE(names.atEnd());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // Every sendPacket call yields one row packet, also for the empty and null texts, whose
    // payload is empty.
    Reader row = stream.packet();
    for (const auto& [name, value] : c.pairs) {
      EXPECT_EQ(row.str(), name);
      const double got = row.f64();
      // NaN never compares equal, so it is checked by kind rather than by value.
      if (std::isnan(value))
        EXPECT_TRUE(std::isnan(got));
      else
        EXPECT_EQ(got, value);
    }
    EXPECT_TRUE(row.atEnd());
  }
  EXPECT_TRUE(stream.atEnd());
}

TEST(SimulationStream, WithoutViewerItReportsAndLaterCallsSendNothing) {
  NoViewerEnvironment env;
  // Nothing listens on this port, so the link tries to start the viewer program under the empty
  // home, and that fails.
  env.env().set("sendDataPort", std::to_string(testviewer::freePort()).c_str());
  const ksv_varInfo* names[] = {&kTime};
  testing::internal::CaptureStderr();
  initSendData(1, names);
  sendPacket("time 0 x 1");
  closeSendData();
  // A second close after the failed start must add nothing to stderr.
  closeSendData();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "simulation runtime: the plot viewer could not start: " + env.home().string() +
                     "/bin/DryscaWindow\n\t error: No such file or directory!\n"
                     "simulation runtime: error, could not open socket to plotter!\n");
  EXPECT_EQ(Static::socket, nullptr);
}

TEST(SimulationStream, DataPortFromTheEnvironment) {
  NoViewerEnvironment env;
  const int port = testviewer::freePort();
  const std::string portText = std::to_string(port);
  struct Case {
    const char* value;
    int expected;
  };
  // An empty or unset variable keeps the port from setDataPort. Text that is not wholly a number,
  // such as "77x", gives 0.
  const Case cases[] = {{portText.c_str(), port}, {"", port}, {nullptr, port}, {"77x", 0}};
  setDataPort(port);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    env.env().set("sendDataPort", c.value);
    testing::internal::CaptureStderr();
    initSendData(0, nullptr);
    closeSendData();
    // The failed-start messages are captured only to keep them off the output.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Static::port1, c.expected);
    // A value read from the environment replaced Static::port1, so each case starts again from the
    // free port.
    setDataPort(port);
  }
}

TEST(SimulationStream, ViewerThatGoesAwayDoesNotStopTheSender) {
  NoViewerEnvironment env;
  TestViewer viewer;
  const ksv_varInfo* names[] = {&kTime};
  setDataPort(viewer.port());
  initSendData(1, names);
  ASSERT_NE(Static::socket, nullptr);
  // Stopping closes the viewer's end. The 2000 sends that follow must neither hang nor end the
  // process, and closing must still clear the socket.
  viewer.stop();
  for (int i = 0; i < 2000; ++i) sendPacket("time 1 x 2 y 3 z 4");
  closeSendData();
  EXPECT_EQ(Static::socket, nullptr);
}
