// The profiling report: the XML report and the gnuplot script line by line, the escaping of
// model texts in both, the plot format check, the runs of gnuplot and xsltproc (recorded by
// stand-in programs of an installation directory) and every failure of the report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fake_fixture.h"
#include "process.h"
#include "rtclock.h"
#include "simulation_modelinfo.h"
#include "xml_check.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using ksv_test::wellFormed;

// Larger than any table the runtime sizes here, so that rt_init gives fresh zeroed clocks.
constexpr int kClocks = RT_CLOCK_STATIC_CAPACITY + 8;
constexpr int kFunctionTimer = RT_CLOCK_FIRST_PROFILED;

const ksv_varInfo kStates[] = {
    {1000, "x", "a < b & 'c' \"d\"\x01\t", {"pkg/M.mo", 3, 5, 3, 20, 0}}};
const ksv_varInfo* kBlockVars[] = {&kStates[0]};
const ksv_equationInfo kEquations[] = {{20, "SES_SIMPLE_ASSIGN 1", 1, kBlockVars},
                                       {21, "MIXED<2>", 0, nullptr}};
// A name with every character that would end a gnuplot string or run a command in it.
const ksv_functionInfo kFunctions[] = {{7, "Lib.\"f\"`x`\\\n", {"Lib.mo", 10, 1, 12, 8, 1}}};

struct Report {
  int status = -1;
  std::string out, err, xml, script;
};

// Each test works in a fresh directory, with fresh clocks and without an installation.
class ModelInfo : public fake::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    rt_init(kClocks);
    if (const char* p = std::getenv("PATH")) path = p;
    unsetenv("KESTRIVALOONHOME");
  }

  void TearDown() override {
    setenv("PATH", path.c_str(), 1);
    unsetenv("KESTRIVALOONHOME");
    ModelTest::TearDown();
  }

  // The model of the report: one state with a position and a comment to escape, one function,
  // two equation blocks of which the second is profiled.
  void shapeModel(const std::string& prefix = "FakeModel") {
    fake::shape().filePrefix = prefix;
    fake::shape().states = {"x"};
    fake::shape().functions = {"f"};
    fake::shape().equations = {"a", "b"};
    fake::shape().profileBlocks = {1};
    DATA* d = fake::create();
    d->statesNames = kStates;
    d->functionNames = kFunctions;
    d->equationInfo = kEquations;
  }

  // Counts as the solver loop leaves them: three folded steps; the function was called
  // INT32_MAX times in one folded step and twice in the last, unfolded one; the block never.
  void countCalls() {
    rt_add_ncall(RT_CLOCK_STEP, 3);
    rt_clear(RT_CLOCK_STEP);
    rt_add_ncall(kFunctionTimer, INT_MAX);
    rt_clear(kFunctionTimer);
    rt_add_ncall(kFunctionTimer, 2);
  }

  Report report(const char* format = "svg", const std::string& xmlName = "FakeModel_prof.xml",
                const std::string& plotName = "FakeModel_prof.plt") {
    Report r;
    CaptureStdout();
    CaptureStderr();
    r.status = printModelInfo(globalData, xmlName.c_str(), plotName.c_str(), format, "euler",
                              "csv", "FakeModel_res.csv");
    r.out = GetCapturedStdout();
    r.err = GetCapturedStderr();
    // Only regular files: /dev/full reads as endless zeros.
    if (fs::is_regular_file(xmlName)) r.xml = ksv_test::readFile(xmlName);
    if (fs::is_regular_file(plotName)) r.script = ksv_test::readFile(plotName);
    return r;
  }

  // An installation whose gnuplot and xsltproc are stand-ins that record their arguments, one a
  // line, into <program>.args and then run `tail`.
  void install(const std::string& at, const std::string& tail = "exit 0") {
    for (const char* program : {"lib/ksv/libexec/gnuplot/binary/gnuplot",
                                "lib/ksv/libexec/xsltproc/xsltproc"}) {
      const fs::path file = fs::path(at) / program;
      fs::create_directories(file.parent_path());
      ksv_test::writeFile(file, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n" + tail + "\n");
      fs::permissions(file, fs::perms::owner_all);
    }
    setenv("KESTRIVALOONHOME", at.c_str(), 1);
  }

  static std::string gnuplotArgs(const std::string& at) {
    return ksv_test::readFile(at + "/lib/ksv/libexec/gnuplot/binary/gnuplot.args");
  }
  static std::string xsltprocArgs(const std::string& at) {
    return ksv_test::readFile(at + "/lib/ksv/libexec/xsltproc/xsltproc.args");
  }

  ksv_test::TempWorkDir dir;
  std::string path;
};

const char* const kDocumentType =
    "<!DOCTYPE doc [  <!ELEMENT simulation (modelinfo, variables, functions, equations)>  "
    "<!ATTLIST variable id ID #REQUIRED>  <!ELEMENT equation (refs)>  <!ATTLIST equation id ID "
    "#REQUIRED>  <!ELEMENT profileblocks (profileblock*)>  <!ELEMENT profileblock (refs, ncall, "
    "time, maxTime)>  <!ELEMENT refs (ref*)>  <!ATTLIST ref refid IDREF #REQUIRED>  ]>\n";

const char* const kFinalLine =
    "Time measurements are stored in FakeModel_prof.html (human-readable) and "
    "FakeModel_prof.xml (for XSL transforms or more details)\n";
// The final line when the page was not made.
const char* const kReportOnlyLine =
    "Time measurements are stored in FakeModel_prof.xml (for XSL transforms or more details)\n";
const char* const kNoHome =
    "Warning: Failed to generate html version of profiling results: KESTRIVALOONHOME missing\n";

TEST_F(ModelInfo, XmlReportLineByLine) {
  shapeModel();
  countCalls();
  ksv_test::writeFile("FakeModel_res.csv", "12345");
  ksv_test::writeFile("FakeModel_prof.data", std::string(3 * (20 + 12 * 2), '\0'));
  const Report r = report();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kNoHome);
  EXPECT_EQ(r.out, kReportOnlyLine);
  EXPECT_TRUE(wellFormed(r.xml));

  const std::regex date("<date>\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d</date>");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(r.xml, found, date)) << r.xml;
  const std::string xml = r.xml.substr(0, found.position()) + "<date/>" +
                          r.xml.substr(found.position() + found.length());
  EXPECT_EQ(xml, std::string(kDocumentType) +
                     "<simulation>\n"
                     "<modelinfo>\n"
                     "  <name>FakeModel</name>\n"
                     "  <prefix>FakeModel</prefix>\n"
                     "  <date/>\n"
                     "  <method>euler</method>\n"
                     "  <outputFormat>csv</outputFormat>\n"
                     "  <outputFilename>FakeModel_res.csv</outputFilename>\n"
                     "  <outputFilesize>5</outputFilesize>\n"
                     "  <overheadTime>0.000000</overheadTime>\n"
                     "  <preinitTime>0.000000</preinitTime>\n"
                     "  <initTime>0.000000</initTime>\n"
                     "  <eventTime>0.000000</eventTime>\n"
                     "  <outputTime>0.000000</outputTime>\n"
                     "  <linearizeTime>0.000000</linearizeTime>\n"
                     "  <totalTime>0.000000</totalTime>\n"
                     "  <totalStepsTime>0.000000</totalStepsTime>\n"
                     "  <numStep>3</numStep>\n"
                     "  <maxTime>0.000000000</maxTime>\n"
                     "</modelinfo>\n"
                     "<profilingdataheader>\n"
                     "  <filename>FakeModel_prof.data</filename>\n"
                     "  <filesize>132</filesize>\n"
                     "  <format>\n"
                     "    <uint32>step</uint32>\n"
                     "    <double>time</double>\n"
                     "    <double>cpu time</double>\n"
                     "    <uint32>Lib.&quot;f&quot;`x`\\ (calls)</uint32>\n"
                     "    <uint32>MIXED&lt;2&gt; (calls)</uint32>\n"
                     "    <double>Lib.&quot;f&quot;`x`\\ (cpu time)</double>\n"
                     "    <double>MIXED&lt;2&gt; (cpu time)</double>\n"
                     "  </format>\n"
                     "</profilingdataheader>\n"
                     "<variables>\n"
                     "  <variable id=\"1000\" name=\"x\" comment=\"a &lt; b &amp; &apos;c&apos; "
                     "&quot;d&quot;\">\n"
                     "    <info filename=\"pkg/M.mo\" startline=\"3\" startcol=\"5\" endline=\"3\" "
                     "endcol=\"20\" readonly=\"writable\" />\n"
                     "  </variable>\n"
                     "  <variable id=\"2000\" name=\"der(x)\" comment=\"\">\n"
                     "    <info filename=\"\" startline=\"-1\" startcol=\"-1\" endline=\"-1\" "
                     "endcol=\"-1\" readonly=\"readonly\" />\n"
                     "  </variable>\n"
                     "</variables>\n"
                     "<functions>\n"
                     "  <function id=\"7\">\n"
                     "    <name>Lib.&quot;f&quot;`x`\\</name>\n"
                     // Counts are unsigned, and the report folds the last step in.
                     "    <ncall>2147483649</ncall>\n"
                     "    <time>0.000000000</time>\n"
                     "    <maxTime>0.000000000</maxTime>\n"
                     "      <info filename=\"Lib.mo\" startline=\"10\" startcol=\"1\" "
                     "endline=\"12\" endcol=\"8\" readonly=\"readonly\" />\n"
                     "  </function>\n"
                     "</functions>\n"
                     "<equations>\n"
                     "  <equation id=\"20\" name=\"SES_SIMPLE_ASSIGN 1\">\n"
                     "    <refs>\n"
                     "      <ref refid=\"1000\" />\n"
                     "    </refs>\n"
                     "  </equation>\n"
                     "  <equation id=\"21\" name=\"MIXED&lt;2&gt;\">\n"
                     "    <refs>\n"
                     "    </refs>\n"
                     "  </equation>\n"
                     "</equations>\n"
                     "<profileblocks>\n"
                     "  <profileblock>\n"
                     "    <ref refid=\"21\"/>\n"
                     "    <ncall>0</ncall>\n"
                     "    <time>0.000000000</time>\n"
                     "    <maxTime>0.000000000</maxTime>\n"
                     "  </profileblock>\n"
                     "</profileblocks>\n"
                     "</simulation>\n");
}

TEST_F(ModelInfo, GnuplotScriptLineByLine) {
  shapeModel();
  countCalls();
  const Report r = report();
  const std::string time =
      "plot \"FakeModel_prof.data\" binary format=\"%*uint32%2double%*2uint32%2double\" using 1:";
  const std::string count =
      "plot \"FakeModel_prof.data\" binary format=\"%*uint32%*2double%2uint32%*2double\" using ";
  EXPECT_EQ(r.script,
            "set terminal svg\n"
            "set nokey\n"
            // The global step: time plots only.
            "set terminal png size 240,180\n"
            "set output \"FakeModel_prof.999.thumb.png\"\n"
            "set title\nset xlabel\nset ylabel\n" +
                time + "2 w l lw 1\n" +
                "set terminal svg\n"
                "set title \"Execution time of global steps\"\n"
                "set xlabel \"Global step at time\"\n"
                "set ylabel \"Execution time [s]\"\n"
                "set output \"FakeModel_prof.999.svg\"\n" +
                time + "2 w l lw 1\n" +
                // The function: its count range covers the folded steps only.
                "set terminal png size 240,180\n"
                "set output \"FakeModel_prof.7.thumb.png\"\n"
                "set title\nset xlabel\nset ylabel\n" +
                time + "3 w l lw 1\n" +
                "set yrange [2126008810.530000:2168958483.470000]\n"
                "set output \"FakeModel_prof.7_count.thumb.png\"\n" +
                count + "1 w l lw 1\n" +
                "set yrange [*:*]\n"
                "set terminal svg\n"
                // Quotes, backquotes, backslashes and line ends cannot reach gnuplot.
                "set title \"Lib.'f''x'/ \"\n"
                "set xlabel \"Global step at time\"\n"
                "set ylabel \"Execution time [s]\"\n"
                "set output \"FakeModel_prof.7.svg\"\n" +
                time + "3 w l lw 1\n" +
                "set yrange [2126008810.530000:2168958483.470000]\n"
                "set xlabel \"Global step number\"\n"
                "set ylabel \"Execution count\"\n"
                "set output \"FakeModel_prof.7_count.svg\"\n" +
                count + "1 w l lw 1\n" +
                "set yrange [*:*]\n"
                // The block was never called: no range, which gnuplot would refuse.
                "set terminal png size 240,180\n"
                "set output \"FakeModel_prof.21.thumb.png\"\n"
                "set title\nset xlabel\nset ylabel\n" +
                time + "4 w l lw 1\n" +
                "set yrange [*:*]\n"
                "set output \"FakeModel_prof.21_count.thumb.png\"\n" +
                count + "2 w l lw 1\n" +
                "set yrange [*:*]\n"
                "set terminal svg\n"
                "set title \"MIXED<2>\"\n"
                "set xlabel \"Global step at time\"\n"
                "set ylabel \"Execution time [s]\"\n"
                "set output \"FakeModel_prof.21.svg\"\n" +
                time + "4 w l lw 1\n" +
                "set yrange [*:*]\n"
                "set xlabel \"Global step number\"\n"
                "set ylabel \"Execution count\"\n"
                "set output \"FakeModel_prof.21_count.svg\"\n" +
                count + "2 w l lw 1\n" +
                "set yrange [*:*]\n");
}

TEST_F(ModelInfo, PlotFormatIsATerminalNameOrSvg) {
  struct Case {
    const char* format;
    const char* used;
    const char* terminal;
  };
  // The full-size png plots must not keep the size of the png thumbnails drawn before them.
  const Case cases[] = {{"png", "png", "png size 640,480"},
                        {"pdfcairo", "pdfcairo", "pdfcairo"},
                        {"Png_2", "Png_2", "Png_2"},
                        {"", "svg", "svg"},
                        {"2png", "svg", "svg"},
                        {"_svg", "svg", "svg"},
                        {"png size 9,9", "svg", "svg"},
                        {"svg\nsystem \"id\"", "svg", "svg"},
                        {"svg`id`", "svg", "svg"},
                        {"png;", "svg", "svg"},
                        {"p\xc3\xa9", "svg", "svg"}};
  shapeModel();
  for (const Case& c : cases) {
    const Report r = report(c.format);
    const std::string used = c.used;
    EXPECT_EQ(r.script.rfind("set terminal svg\nset nokey\n", 0), 0u) << c.format;
    EXPECT_NE(r.script.find(std::string("\nset terminal ") + c.terminal + "\nset title \"Lib"),
              std::string::npos)
        << c.format;
    EXPECT_NE(r.script.find("\"FakeModel_prof.7_count." + used + "\"\n"), std::string::npos)
        << c.format;
    const std::string warning = std::string("Warning: Plot format ") + c.format +
                                " is not a gnuplot terminal name; using svg\n";
    EXPECT_EQ(r.err, (used == c.format ? "" : warning) + kNoHome) << c.format;
  }
}

// The files a run counts as the report's plots and page are those that the script has gnuplot
// draw, in the plot format the report uses, and the page that xsltproc is told to write; each
// once, also where a function and a profiled block share an id and so draw the same plots: a
// name listed twice would be taken for a file of the run that overwrites another.
TEST_F(ModelInfo, ListedPlotsAndPageAreTheFilesTheProgramsWrite) {
  const ksv_functionInfo sharedId[] = {{21, "g", {"Lib.mo", 1, 1, 1, 1, 1}}};
  const std::regex output("set output \"([^\"]*)\"");
  shapeModel();
  install(dir.path() + "/home");
  for (const ksv_functionInfo* functions : {kFunctions, sharedId}) {
    globalData->functionNames = functions;
    for (const char* format : {"svg", "png", "2png"}) {
      SCOPED_TRACE(std::string(format) + " function id " + std::to_string(functions->id));
      const Report r = report(format);
      std::vector<std::string> written;
      for (auto m = std::sregex_iterator(r.script.begin(), r.script.end(), output);
           m != std::sregex_iterator(); ++m) {
        if (std::find(written.begin(), written.end(), (*m)[1]) == written.end())
          written.push_back((*m)[1]);
      }
      const std::string args = xsltprocArgs(dir.path() + "/home");
      const size_t page = args.find("-o\n") + 3;
      written.push_back(args.substr(page, args.find('\n', page) - page));
      EXPECT_EQ(reportPlotsAndPage(*globalData, format), written);
    }
  }
}

TEST_F(ModelInfo, GnuplotAndXsltprocOfTheInstallationGetArgumentVectors) {
  shapeModel();
  const std::string at = dir.path() + "/home dir";  // a blank stays inside one argument
  install(at);
  const Report r = report();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kFinalLine);
  EXPECT_EQ(gnuplotArgs(at), "FakeModel_prof.plt\n");
  EXPECT_EQ(xsltprocArgs(at), "-o\nFakeModel_prof.html\n--stringparam\nplotFormat\nsvg\n" + at +
                                  "/share/ksv/scripts/default_profiling.xsl\nFakeModel_prof.xml\n");
}

TEST_F(ModelInfo, RelativeFileArgumentsBeginningWithADashGetADotSlash) {
  shapeModel("-odd");
  install("-home");
  const Report r = report("svg", "-odd_prof.xml", "-odd_prof.plt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(gnuplotArgs("-home"), "./-odd_prof.plt\n");
  // The stand-ins are scripts: their own path reaches the shell as an argument, too.
  EXPECT_EQ(xsltprocArgs("-home"),
            "-o\n./-odd_prof.html\n--stringparam\nplotFormat\nsvg\n"
            "./-home/share/ksv/scripts/default_profiling.xsl\n./-odd_prof.xml\n");
}

// Each failing program is a warning with the command; xsltproc runs after a failed gnuplot.
// The final line then names the report only, as without an installation.
TEST_F(ModelInfo, FailedProgramsAreWarnings) {
  shapeModel();
  const std::string at = dir.path() + "/home";
  const std::string gnuplot = at + "/lib/ksv/libexec/gnuplot/binary/gnuplot FakeModel_prof.plt";
  const std::string xsltproc = at +
                               "/lib/ksv/libexec/xsltproc/xsltproc -o FakeModel_prof.html "
                               "--stringparam plotFormat svg " +
                               at + "/share/ksv/scripts/default_profiling.xsl FakeModel_prof.xml";
  for (const char* tail : {"exit 3", "kill -KILL $$"}) {
    install(at, tail);
    const Report r = report();
    EXPECT_EQ(r.status, 0) << tail;
    EXPECT_EQ(r.err, "Warning: Plot command failed: " + gnuplot +
                         "\nWarning: Failed to generate html version of profiling results: " +
                         xsltproc + "\n")
        << tail;
    EXPECT_EQ(r.out, kReportOnlyLine) << tail;
    EXPECT_NE(xsltprocArgs(at), "") << tail;
    fs::remove_all(at);
  }
}

// Without the programs in the installation they are looked up on PATH; found nowhere, they
// cannot be started.
TEST_F(ModelInfo, ProgramsMissingEverywhere) {
  shapeModel();
  fs::create_directory("empty");
  setenv("KESTRIVALOONHOME", (dir.path() + "/empty").c_str(), 1);
  setenv("PATH", (dir.path() + "/empty").c_str(), 1);
  const Report r = report();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: Plot command failed: gnuplot FakeModel_prof.plt\n"
                   "Warning: Failed to generate html version of profiling results: xsltproc -o "
                   "FakeModel_prof.html --stringparam plotFormat svg " + dir.path() +
                       "/empty/share/ksv/scripts/default_profiling.xsl FakeModel_prof.xml\n");
  EXPECT_EQ(r.out, kReportOnlyLine);
}

TEST_F(ModelInfo, WithoutTheScriptTheReportIsWrittenAndNothingRun) {
  shapeModel();
  install(dir.path() + "/home");
  const Report r = report("svg", "FakeModel_prof.xml", "missing/FakeModel_prof.plt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: Plots of profiling data were disabled: No such file or directory\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(wellFormed(r.xml));
  EXPECT_NE(r.xml.find("<profileblock>"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() + "/home/lib/ksv/libexec/gnuplot/binary/gnuplot.args"));
}

TEST_F(ModelInfo, FilesThatCannotBeOpenedOrWritten) {
  struct Case {
    const char* xml;
    const char* script;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"missing/FakeModel_prof.xml", "FakeModel_prof.plt", 1,
       "Failed to open missing/FakeModel_prof.xml: No such file or directory\n"},
      {"/dev/full", "FakeModel_prof.plt", 1,
       "Warning: Failed to write /dev/full: No space left on device\n"},
      {"FakeModel_prof.xml", "/dev/full", 0,
       "Warning: Plots of profiling data were disabled: No space left on device\n"}};
  shapeModel();
  install(dir.path() + "/home");
  for (const Case& c : cases) {
    const Report r = report("svg", c.xml, c.script);
    EXPECT_EQ(r.status, c.status) << c.xml << " " << c.script;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");  // neither the programs nor the final line
    EXPECT_FALSE(fs::exists(dir.path() + "/home/lib/ksv/libexec/gnuplot/binary/gnuplot.args"));
    EXPECT_FALSE(fs::exists(dir.path() + "/home/lib/ksv/libexec/xsltproc/xsltproc.args"));
  }
}

TEST_F(ModelInfo, MissingResultAndDataFilesHaveSizeMinusOne) {
  shapeModel();
  const Report r = report();
  EXPECT_NE(r.xml.find("  <outputFilesize>-1</outputFilesize>\n"), std::string::npos);
  EXPECT_NE(r.xml.find("  <filesize>-1</filesize>\n"), std::string::npos);
}

// Without functions and with one profiled block, as Kinkblend: one column of each kind after
// the fixed three, no function element, plot groups for the step and the block.
TEST_F(ModelInfo, ModelWithOneProfiledBlockOnly) {
  fake::shape().states = {"xx"};
  fake::shape().equations = {"MIXED3", "SES_ALGORITHM 1"};
  fake::shape().profileBlocks = {0};
  fake::create();
  const Report r = report();
  EXPECT_TRUE(wellFormed(r.xml));
  EXPECT_NE(r.xml.find("    <double>cpu time</double>\n"
                       "    <uint32>MIXED3 (calls)</uint32>\n"
                       "    <double>MIXED3 (cpu time)</double>\n"
                       "  </format>\n"),
            std::string::npos);
  EXPECT_NE(r.xml.find("<functions>\n</functions>\n"), std::string::npos);
  EXPECT_NE(r.xml.find("    <ref refid=\"0\"/>\n"), std::string::npos);
  EXPECT_NE(r.script.find("set output \"FakeModel_prof.999.svg\"\n"), std::string::npos);
  EXPECT_NE(r.script.find("set output \"FakeModel_prof.0_count.svg\"\n"), std::string::npos);
  EXPECT_NE(r.script.find("format=\"%*uint32%2double%*1uint32%1double\" using 1:3"),
            std::string::npos);
}

}  // namespace
