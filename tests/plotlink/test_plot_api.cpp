// The plot API on the data port as a viewer receives it: tables, Ptolemy texts, result files,
// and the variable lists of result files.
#include <gtest/gtest.h>

#include "plotApi.h"
#include "sendData.h"
#include "test_viewer.h"

using testviewer::NoViewerEnvironment;
using testviewer::Reader;
using testviewer::TestViewer;
using ksv_test::writeFile;

namespace {

// Fields in the order they arrive in the header packet; the strings are optional because
// Reader::str can yield none.
struct Header {
  std::optional<std::string> title, xLabel, yLabel;
  int32_t flag4, flag5, flag6, flag7;
  std::optional<std::string> text8;
  int32_t flag9;
  std::optional<std::string> text10;
  std::vector<std::string> names;
};

// The Reader is taken by value, so reading advances only this copy.
Header readHeader(Reader p) {
  Header h;
  h.title = p.str();
  h.xLabel = p.str();
  h.yLabel = p.str();
  h.flag4 = p.i32();
  h.flag5 = p.i32();
  h.flag6 = p.i32();
  h.flag7 = p.i32();
  h.text8 = p.str();
  h.flag9 = p.i32();
  h.text10 = p.str();
  // A count, then each name followed by a colour block: form byte 1, four 0xFFFF words and a zero
  // pad.
  for (int32_t n = p.i32(); n > 0; --n) {
    h.names.push_back(p.str().value_or("(null)"));
    EXPECT_EQ(p.u8(), 1) << "colour form";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.u16(), 0xFFFF) << "opaque white";
    EXPECT_EQ(p.u16(), 0) << "pad";
  }
  // Nothing may follow the last name.
  EXPECT_TRUE(p.atEnd());
  return h;
}

using Row = std::vector<std::pair<std::string, double>>;

Row readRow(Reader p) {
  Row row;
  for (int32_t n = p.i32(); n > 0; --n) {
    // The name is read into a local first, so it is taken from the packet before the value; as two
    // arguments of one call their order of evaluation would be unspecified.
    std::string name = p.str().value_or("(null)");
    row.emplace_back(name, p.f64());
  }
  EXPECT_TRUE(p.atEnd());
  return row;
}

/* A plot as the viewer receives it: identifier, header, rows. */
struct Plot {
  Header header;
  std::vector<Row> rows;
};

// Packet 0 carries the identifier, packet 1 the header, and every later packet one row.
Plot readPlot(const std::string& bytes) {
  std::vector<Reader> packets = Reader(bytes).packets();
  EXPECT_GE(packets.size(), 2u);
  EXPECT_EQ(packets[0].str(), "ptolemyDataStream-1.2");
  Plot plot{readHeader(packets[1]), {}};
  for (size_t i = 2; i < packets.size(); ++i) plot.rows.push_back(readRow(packets[i]));
  return plot;
}

}  // namespace

TEST(PlotTable, SendsAnyNumberOfColumnsAndReconnectsForTheNextTable) {
  NoViewerEnvironment env;
  TestViewer viewer;
  setDataPort(viewer.port());
  // Two rows of twelve columns, laid out row by row: row 1, column 12 is table[23] = 11.5, and row
  // 0, column 4 is table[3] = 1.5.
  std::vector<double> table(2 * 12);
  for (size_t i = 0; i < table.size(); ++i) table[i] = 0.5 * static_cast<double>(i);
  ASSERT_TRUE(pltTable(table.data(), 2, 12));
  // A null table with no rows and three columns sends only the header.
  ASSERT_TRUE(pltTable(nullptr, 0, 3));

  // Each table arrives on its own connection.
  const Plot big = readPlot(viewer.closedConnection(0));
  EXPECT_EQ(big.header.title, "title");
  EXPECT_EQ(big.header.xLabel, "xLabel");
  EXPECT_EQ(big.header.yLabel, "yLabel");
  // Defaults sent by pltTable.
  EXPECT_EQ(std::vector<int32_t>({big.header.flag4, big.header.flag5, big.header.flag6,
                                  big.header.flag7, big.header.flag9}),
            std::vector<int32_t>({1, 1, 0, 0, 1}));
  EXPECT_EQ(big.header.text8, "linear");
  EXPECT_EQ(big.header.text10, "0.0,0.0,0.0,0.0");
  ASSERT_EQ(big.header.names.size(), 12u);
  // Columns are named by their one-based number.
  EXPECT_EQ(big.header.names[0], "1");
  EXPECT_EQ(big.header.names[11], "12");
  ASSERT_EQ(big.rows.size(), 2u);
  EXPECT_EQ(big.rows[1][11], Row::value_type("12", 11.5));
  EXPECT_EQ(big.rows[0][3], Row::value_type("4", 1.5));

  const Plot empty = readPlot(viewer.closedConnection(1));
  EXPECT_EQ(empty.header.names, std::vector<std::string>({"1", "2", "3"}));
  EXPECT_TRUE(empty.rows.empty());
}

TEST(PlotTable, WithoutViewerReturnsFalse) {
  NoViewerEnvironment env;
  TestViewer closed(0, false);
  setDataPort(closed.port());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pltTable(nullptr, 0, 0));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("plot viewer could not start"),
            std::string::npos);
}

TEST(PtolemyText, ColumnsAndRows) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    std::vector<Row> rows;
  };
  // Comments, TitleText and blank lines are skipped; spaces around numbers are ignored; the rows
  // pair the values of the data sets by their position.
  const std::vector<Case> cases = {
      {"# comment\nTitleText: t\n\nDataSet: x\n0, 1\n 1, 2 \nDataSet: y\n5, 10\n6, 20\n\n\n",
       {"time", "x", "y"},
       {{{"time", 0}, {"x", 1}, {"y", 10}}, {{"time", 1}, {"x", 2}, {"y", 20}}}},
      // a data line before any data set fills the time column with both numbers
      {"3, 4\nDataSet: x\n7, 8\n", {"time", "x"}, {{{"time", 3}, {"x", 8}}}},
      // a shorter later data set cuts the rows
      {"DataSet: a\n0, 1\n1, 2\n2, 3\nDataSet: b\n0, 9\n",
       {"time", "a", "b"},
       {{{"time", 0}, {"a", 1}, {"b", 9}}}},
      // a label line counts as a data line; a data set without ": " is named by its line
      {"DataSet:x\nXLabel: t\n", {"time", "DataSet:x"}, {{{"time", 0}, {"DataSet:x", 0}}}},
      {nullptr, {"time"}, {}},
  };
  NoViewerEnvironment env;
  TestViewer viewer;
  setDataPort(viewer.port());
  // Every case is sent with the same header arguments; the header is checked once, from the first
  // connection.
  for (const Case& c : cases) emulateStreamData(c.text, "T", "X", "Y", "log", 4, 5, 6, 7, 9, "ten");
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Plot plot = readPlot(viewer.closedConnection(i));
    EXPECT_EQ(plot.header.names, cases[i].names);
    EXPECT_EQ(plot.rows, cases[i].rows);
  }
  const Header h = readPlot(viewer.closedConnection(0)).header;
  EXPECT_EQ(std::make_tuple(h.title, h.xLabel, h.yLabel, h.text8, h.text10),
            std::make_tuple(std::optional<std::string>("T"), std::optional<std::string>("X"),
                            std::optional<std::string>("Y"), std::optional<std::string>("log"),
                            std::optional<std::string>("ten")));
  EXPECT_EQ(std::vector<int32_t>({h.flag4, h.flag5, h.flag6, h.flag7, h.flag9}),
            std::vector<int32_t>({4, 5, 6, 7, 9}));
}

TEST(PtolemyText, ShortPlotCarriesOnlyTheTitleAndNames) {
  NoViewerEnvironment env;
  TestViewer viewer;
  setDataPort(viewer.port());
  emulateStreamData2("T", "DataSet: x\n0, 1\n1, 2\n");
  std::vector<Reader> packets = Reader(viewer.closedConnection(0)).packets();
  // Identifier, header and two rows; the second row is the one checked.
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[0].str(), "ptolemyDataStream");
  Reader header = packets[1];
  EXPECT_EQ(header.str(), "T");
  EXPECT_EQ(header.i32(), 2);
  EXPECT_EQ(header.str(), "time");
  EXPECT_EQ(header.str(), "x");
  EXPECT_TRUE(header.atEnd());
  EXPECT_EQ(readRow(packets[3]), Row({{"time", 1}, {"x", 2}}));
}

TEST(PtolemyText, WithoutViewerPrintsItsMessages) {
  NoViewerEnvironment env;
  TestViewer closed(0, false);
  setDataPort(closed.port());
  testing::internal::CaptureStderr();
  emulateStreamData("DataSet: x\n0, 1\n", "T", "X", "Y", "", 0, 0, 0, 0, 0, "");
  // The viewer program that cannot be started lies under the suite home.
  const std::string program = env.home().string() + "/bin/DryscaWindow";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "simulation runtime: the plot viewer could not start: " + program +
                "\n\t error: No such file or directory!\n"
                "simulation runtime: error, could not connect to Plot Viewer socket!\n"
                "simulation runtime: please try to run the Plot Viewer manually: " +
                program + "\n");
}

TEST(PltFromResultFile, SendsTheVariableOfTheCurrentSimulation) {
  NoViewerEnvironment env;
  const auto tmp = env.home() / "tmp";
  std::filesystem::create_directories(tmp);
  // the model name's line end is not part of the file name
  writeFile(tmp / "currentSimulation", "M\r\n");
  writeFile(tmp / "M_res.plt",
            "#Ptolemy Plot file, generated by Kestrivaloon\n#NumberofVariables=3\n"
            "TitleText: Kestrivaloon simulation plot\nXLabel: t\n\n"
            "DataSet: time\n0, 0\n0.1, 0.1\n\n"
            "DataSet: x\n0, 1.5\n0.1, 0.12345678901234567\n\n"
            "DataSet: xy\n0, 7\n0.1, 8\n\n");
  TestViewer viewer;
  setDataPort(viewer.port());

  // An empty model name is read from currentSimulation; the four booleans become flags 4 to 7,
  // then "lin", true and "r" become text8, flag9 and text10.
  EXPECT_TRUE(plt("x", "", "T", "X", "Y", true, false, true, false, "lin", true, "r"));
  // A variable absent from the file still succeeds: the header carries its name, and no rows
  // follow. The null title arrives as none.
  EXPECT_TRUE(plt("missing", "M", nullptr, "X", "Y", false, false, false, false, "", false, ""));

  const Plot x = readPlot(viewer.closedConnection(0));
  EXPECT_EQ(x.header.names, std::vector<std::string>({"time", "x"}));
  EXPECT_EQ(std::vector<int32_t>(
                {x.header.flag4, x.header.flag5, x.header.flag6, x.header.flag7, x.header.flag9}),
            std::vector<int32_t>({1, 0, 1, 0, 1}));
  EXPECT_EQ(x.header.text8, "lin");
  EXPECT_EQ(x.header.text10, "r");
  // values pass through 15 significant digits
  EXPECT_EQ(x.rows, std::vector<Row>(
                        {{{"time", 0}, {"x", 1.5}}, {{"time", 0.1}, {"x", 0.123456789012346}}}));

  const Plot missing = readPlot(viewer.closedConnection(1));
  EXPECT_EQ(missing.header.title, std::nullopt);
  EXPECT_EQ(missing.header.names, std::vector<std::string>({"time", "missing"}));
  EXPECT_TRUE(missing.rows.empty());
}

TEST(PltFromResultFile, UsesTheSuiteDirectoryWhenItHasNoTmpFolder) {
  NoViewerEnvironment env;
  // With no tmp folder, the result file is read from the suite home.
  writeFile(env.home() / "N_res.plt", "DataSet: v\n1, 2\n");
  TestViewer viewer;
  setDataPort(viewer.port());
  plt("v", "N", "T", "X", "Y", false, false, false, false, "", false, "");
  EXPECT_EQ(readPlot(viewer.closedConnection(0)).rows, std::vector<Row>({{{"time", 1}, {"v", 2}}}));
}

TEST(VariableList, NamesOfTheDataSetsWithinTheReportedSize) {
  struct Case {
    const char* content;
    std::string list;
  };
  // CRLF line ends are handled, commented data sets are skipped, trailing spaces are dropped, and
  // names are joined by single spaces.
  const Case cases[] = {
      {"DataSet: x\n1, 2\nDataSet: y\n", "x y"},
      {"DataSet: x\r\nDataSet: der(a.b)\r\n# DataSet: no\n", "x der(a.b)"},
      {"#no data sets\n", ""},
      // bytes, not characters: a UTF-8 name must not overrun the buffer
      {"DataSet: \xC3\xA4\xC3\xB6\nDataSet: z  \n", "\xC3\xA4\xC3\xB6 z"},
  };
  NoViewerEnvironment env;
  const std::filesystem::path oldCwd = std::filesystem::current_path();
  // The relative file name resolves in the working directory.
  std::filesystem::current_path(env.tmp());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    writeFile(env.tmp() / "r_res.plt", c.content);
    const int size = getVariableListSize("r_res.plt");
    // The reported size must cover the list and its terminator.
    ASSERT_GE(size, static_cast<int>(c.list.size()) + 1);
    // Eight '#' bytes past the reported size reveal any writing beyond it.
    std::vector<char> buffer(static_cast<size_t>(size) + 8, '#');
    ASSERT_TRUE(getVariableList("r_res.plt", buffer.data()));
    EXPECT_EQ(std::string(buffer.data()), c.list);
    EXPECT_EQ(std::string(buffer.begin() + size, buffer.end()), std::string(8, '#'));
  }
  // A missing file gives size 0 and false, and the buffer is left untouched.
  EXPECT_EQ(getVariableListSize("nothing.plt"), 0);
  char untouched = '#';
  EXPECT_FALSE(getVariableList("nothing.plt", &untouched));
  EXPECT_EQ(untouched, '#');
  std::filesystem::current_path(oldCwd);
}

TEST(VariableList, WorkingDirectoryBeforeTheSuiteTmpFolder) {
  NoViewerEnvironment env;
  std::filesystem::create_directories(env.home() / "tmp");
  writeFile(env.home() / "tmp" / "r_res.plt", "DataSet: suite\n");
  const std::filesystem::path oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(env.tmp());
  char list[64];
  ASSERT_TRUE(getVariableList("r_res.plt", list));
  EXPECT_STREQ(list, "suite");
  // A file in the working directory takes precedence over the one in the suite tmp folder.
  writeFile(env.tmp() / "r_res.plt", "DataSet: local\n");
  ASSERT_TRUE(getVariableList("r_res.plt", list));
  EXPECT_STREQ(list, "local");
  std::filesystem::current_path(oldCwd);
}
