// Drawing commands on the viewer's drawing port and the colours they carry.
#include <gtest/gtest.h>

#include <QColor>
#include <memory>

#include "plotApi.h"
#include "sendData.h"
#include "test_viewer.h"

using testviewer::hexBytes;
using testviewer::NoViewerEnvironment;
using testviewer::Reader;
using testviewer::TestViewer;

TEST(Colours, FromNamesAndComponents) {
  struct Case {
    const char* name;
    int red, green, blue;
    int r, g, b, a;
  };
  // Components of −1 select the name, which is matched regardless of case; an unknown name or a
  // null name gives opaque black. Given components are clamped: 300 becomes 255, −5 becomes 0.
  const Case cases[] = {
      {"darkred", -1, -1, -1, 128, 0, 0, 255},
      {"DarkRed", -1, -1, -1, 128, 0, 0, 255},
      {"Transparent", -1, -1, -1, 0, 0, 0, 0},
      {"gray", -1, -1, -1, 160, 160, 164, 255},
      {"darkgray", -1, -1, -1, 128, 128, 128, 255},
      {"lightgray", -1, -1, -1, 192, 192, 192, 255},
      {"darkyellow", -1, -1, -1, 128, 128, 0, 255},
      {"orange", -1, -1, -1, 0, 0, 0, 255},
      {nullptr, -1, -1, -1, 0, 0, 0, 255},
      // the name counts only when all three components are -1
      {"darkred", -1, 0, 0, 0, 0, 0, 255},
      {"red", 300, -5, 128, 255, 0, 128, 255},
      {nullptr, 254, 255, 1, 254, 255, 1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // The test takes ownership of each returned colour.
    std::unique_ptr<QColor> colour(getColor(c.name, c.red, c.green, c.blue));
    // Every result is an RGB colour.
    EXPECT_EQ(colour->spec(), QColor::Rgb);
    EXPECT_EQ(std::make_tuple(colour->red(), colour->green(), colour->blue(), colour->alpha()),
              std::make_tuple(c.r, c.g, c.b, c.a));
  }
}

TEST(DrawingCommands, ShareOneConnectionAndMatchTheWorkedExamples) {
  NoViewerEnvironment env;
  // Bound but not yet listening: the drawing port refuses connections.
  testviewer::FixedPortViewer fixed(7779);
  // Skipped when port 7779 cannot be bound.
  if (!fixed.ok()) GTEST_SKIP() << fixed.why();
  TestViewer& viewer = fixed.viewer();

  testing::internal::CaptureStderr();
  EXPECT_TRUE(hold(1)) << "no viewer and none to start: a no-op that still succeeds";
  // The captured stderr is discarded.
  testing::internal::GetCapturedStderr();

  viewer.listen();
  EXPECT_TRUE(hold(1));
  EXPECT_TRUE(line(0, 0, 1, 1, "red", -1, -1, -1, "", 0, 0, 255));
  EXPECT_TRUE(rect(1, 2, 3, 4, "darkred", -1, -1, -1, "Transparent", -1, -1, -1));
  EXPECT_TRUE(ellipse(-1, 0, 0, 0.5, nullptr, -1, -1, -1, "blue", -1, -1, -1));

  const std::string holdBytes =
      hexBytes("00000018 00000010 0068 006F 006C 0064 002D 0031 002E 0031 00000001");
  const std::string lineBytes = hexBytes(
      "00000052 00000018 0064 0072 0061 0077 004C 0069 006E 0065 002D 0031 002E 0031"
      "0000000000000000 0000000000000000 3FF0000000000000 3FF0000000000000"
      "01 FFFF FFFF 0000 0000 0000  01 FFFF 0000 0000 FFFF 0000");
  // These sizes fix where each packet ends within the received bytes.
  EXPECT_EQ(holdBytes.size(), 28u);
  EXPECT_EQ(lineBytes.size(), 86u);
  const std::string bytes = viewer.receivedPackets(0, 4);
  EXPECT_EQ(bytes.substr(0, 28), holdBytes);
  EXPECT_EQ(bytes.substr(28, 86), lineBytes);

  std::vector<Reader> packets = Reader(bytes).packets();
  ASSERT_EQ(packets.size(), 4u);
  Reader& rectPacket = packets[2];
  EXPECT_EQ(rectPacket.str(), "drawRect-1.1");
  // The four coordinates follow the identifier as doubles.
  for (double v : {1.0, 2.0, 3.0, 4.0}) EXPECT_EQ(rectPacket.f64(), v);
  std::string colours;
  while (!rectPacket.atEnd()) colours += static_cast<char>(rectPacket.u8());
  EXPECT_EQ(colours, hexBytes("01 FFFF 8080 0000 0000 0000  01 0000 0000 0000 0000 0000"));
  EXPECT_EQ(packets[3].str(), "drawEllipse-1.1");
  // All four commands went over one connection.
  EXPECT_EQ(viewer.connectionCount(), 1u);
}
