// The Profiled program run as a process: its per-step data file, the XML report, the plots that
// the real gnuplot draws from the script and the HTML page that the real xsltproc makes with the
// shipped style sheet; and the warnings when the installation or its programs are missing. And
// the page of Kinkblend compiled with time measurement.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "xml_check.h"

namespace {

namespace fs = std::filesystem;
using ksv_test::ProcessResult;
using ksv_test::readFile;
using ksv_test::TempDir;
using ksv_test::wellFormed;

const std::string kBuildHome = KSV_BUILD_HOME;  // the build tree serves as an installation
const std::string kStyleSheet = "/share/ksv/scripts/default_profiling.xsl";

// Two functions and one profiled block.
constexpr int kProfiled = 3;
constexpr size_t kRecordSize = 4 + 8 + 8 + kProfiled * (4 + 8);

const char* const kFinalLine =
    "Time measurements are stored in Profiled_prof.html (human-readable) and Profiled_prof.xml "
    "(for XSL transforms or more details)\n";
// The final line of a report whose page was not made.
const char* const kReportOnlyLine =
    "Time measurements are stored in Profiled_prof.xml (for XSL transforms or more details)\n";

struct Record {
  uint32_t step;
  double time, cpuTime;
  uint32_t calls[kProfiled];
  double cpuTimes[kProfiled];
};

std::vector<Record> records(const std::string& bytes) {
  std::vector<Record> result;
  for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    Record r;
    const char* p = bytes.data() + at;
    auto take = [&p](void* to, size_t n) {
      std::memcpy(to, p, n);
      p += n;
    };
    take(&r.step, 4);
    take(&r.time, 8);
    take(&r.cpuTime, 8);
    take(r.calls, 4 * kProfiled);
    take(r.cpuTimes, 8 * kProfiled);
    result.push_back(r);
  }
  return result;
}

// The number between <tag> and the next "<" after the first occurrence of `after`.
long long numberIn(const std::string& xml, const std::string& after, const std::string& tag) {
  const size_t from = xml.find(after);
  const size_t at = xml.find("<" + tag + ">", from);
  if (from == std::string::npos || at == std::string::npos) return -1;
  return std::stoll(xml.substr(at + tag.size() + 2));
}

// gnuplot's own warning of a flat curve may come before; the thumbnails' canvas is large
// enough not to draw one.
bool programsSucceeded(const std::string& err) {
  return err.find("Warning: Plot command failed") == std::string::npos &&
         err.find("Warning: Failed to generate html") == std::string::npos &&
         err.find("Terminal canvas area too small") == std::string::npos;
}

bool isSvg(const std::string& path) {
  const std::string text = readFile(path);
  return text.rfind("<?xml", 0) == 0 && text.find("<svg") != std::string::npos;
}

bool isPng(const std::string& path) { return readFile(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// Width and height from the header chunk of a png file, big-endian after the signature.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
  const std::string bytes = readFile(path);
  if (bytes.size() < 24) return {0, 0};
  auto at = [&bytes](size_t i) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(bytes[i + k]);
    return v;
  };
  return {at(16), at(20)};
}

class ProfiledRun : public ::testing::Test, public ksv_test::ProgramRun {
 protected:
  ProfiledRun() : ProgramRun(PROFILED_PROGRAM, "Profiled") {}
  void SetUp() override {
    unsetenv("KESTRIVALOONHOME");
    writeInit();
  }
};

TEST_F(ProfiledRun, DataFileReportPlotsAndPage) {
  const ProcessResult r = run({}, {"KESTRIVALOONHOME=" + kBuildHome});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_TRUE(programsSucceeded(r.err)) << r.err;
  ASSERT_GE(r.out.size(), std::strlen(kFinalLine));
  EXPECT_EQ(r.out.substr(r.out.size() - std::strlen(kFinalLine)), kFinalLine);

  // One record per global step: 8 steps of 0.125.
  const std::string data = read("Profiled_prof.data");
  EXPECT_EQ(data.size(), 8 * kRecordSize);
  const std::vector<Record> steps = records(data);
  uint32_t functionCalls[2] = {0, 0};
  for (uint32_t i = 0; i < steps.size(); ++i) {
    const Record& s = steps[i];
    EXPECT_EQ(s.step, i);
    EXPECT_EQ(s.time, 0.125 * (i + 1));
    EXPECT_GE(s.cpuTime, 0.0);
    EXPECT_GE(s.calls[0], 1u);
    EXPECT_EQ(s.calls[1], 2 * s.calls[0]);
    EXPECT_EQ(s.calls[2], 0u);  // the block is never entered
    EXPECT_GE(s.cpuTimes[0], 0.0);
    EXPECT_LE(s.cpuTimes[0], s.cpuTime);
    EXPECT_EQ(s.cpuTimes[2], 0.0);
    functionCalls[0] += s.calls[0];
    functionCalls[1] += s.calls[1];
  }

  const std::string xml = read("Profiled_prof.xml");
  EXPECT_TRUE(wellFormed(xml));
  EXPECT_NE(xml.find("  <filesize>" + std::to_string(data.size()) + "</filesize>\n"),
            std::string::npos);
  EXPECT_NE(xml.find("  <outputFilesize>" + std::to_string(read("Profiled_res.csv").size()) +
                     "</outputFilesize>\n"),
            std::string::npos);
  // The step figures leave out the last step; the function figures include it and the calls
  // of initialization and the terminal evaluation.
  EXPECT_EQ(numberIn(xml, "<modelinfo>", "numStep"), 7);
  const long long f0 = numberIn(xml, "<function id=\"0\">", "ncall");
  EXPECT_GE(f0, functionCalls[0]);
  EXPECT_EQ(numberIn(xml, "<function id=\"1\">", "ncall"), 2 * f0);
  EXPECT_NE(xml.find("<name>Lib.&apos;g&apos; &amp; &quot;h&quot; &lt;i&gt; `touch pwned` "
                     "\\</name>"),
            std::string::npos);
  EXPECT_NE(xml.find("<profileblock>\n    <ref refid=\"2\"/>\n    <ncall>0</ncall>\n"),
            std::string::npos);

  // The script's plots, with the count plot of the uncalled block among them.
  EXPECT_NE(read("Profiled_prof.plt").find("set title \"Lib.'g' & 'h' <i> 'touch pwned' /\"\n"),
            std::string::npos);
  EXPECT_FALSE(exists("pwned"));
  EXPECT_TRUE(isSvg(dir.file("Profiled_prof.999.svg")));
  EXPECT_TRUE(isPng(dir.file("Profiled_prof.999.thumb.png")));
  for (const std::string id : {"0", "1", "2"}) {
    EXPECT_TRUE(isSvg(dir.file("Profiled_prof." + id + ".svg"))) << id;
    EXPECT_TRUE(isSvg(dir.file("Profiled_prof." + id + "_count.svg"))) << id;
    EXPECT_TRUE(isPng(dir.file("Profiled_prof." + id + ".thumb.png"))) << id;
    EXPECT_TRUE(isPng(dir.file("Profiled_prof." + id + "_count.thumb.png"))) << id;
  }

  const std::string html = read("Profiled_prof.html");
  EXPECT_NE(html.find("<html"), std::string::npos);
  EXPECT_NE(html.find("Profiling of Profiled"), std::string::npos);
  EXPECT_NE(html.find("Function Lib.'g' &amp; \"h\" &lt;i&gt;"), std::string::npos);
  EXPECT_NE(html.find("Equation block MIXED&lt;2&gt;"), std::string::npos);
  EXPECT_NE(html.find("src=\"Profiled_prof.999.svg\""), std::string::npos);
  EXPECT_NE(html.find("src=\"Profiled_prof.2_count.thumb.png\""), std::string::npos);
  EXPECT_NE(html.find("Profiled_res.csv"), std::string::npos);
}

TEST_F(ProfiledRun, PlotFormatNamesTheTerminalOfTheFullSizePlots) {
  const ProcessResult r =
      run({"-measureTimePlotFormat", "png"}, {"KESTRIVALOONHOME=" + kBuildHome});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_TRUE(programsSucceeded(r.err)) << r.err;
  EXPECT_EQ(read("Profiled_prof.plt").rfind("set terminal svg\n", 0), 0u);
  EXPECT_TRUE(isPng(dir.file("Profiled_prof.999.png")));
  EXPECT_TRUE(isPng(dir.file("Profiled_prof.1_count.png")));
  EXPECT_FALSE(exists("Profiled_prof.1_count.svg"));
  // Full size, not the size of the thumbnails drawn with the same terminal before them.
  EXPECT_EQ(pngSize(dir.file("Profiled_prof.1_count.png")), std::make_pair(640u, 480u));
  EXPECT_EQ(pngSize(dir.file("Profiled_prof.1_count.thumb.png")), std::make_pair(240u, 180u));
  // The page links the plots that were drawn.
  const std::string html = read("Profiled_prof.html");
  EXPECT_NE(html.find("src=\"Profiled_prof.999.png\""), std::string::npos);
  EXPECT_NE(html.find("href=\"Profiled_prof.1_count.png\""), std::string::npos);
  EXPECT_EQ(html.find(".svg\""), std::string::npos);
}

TEST_F(ProfiledRun, WithoutAnInstallationNothingIsRun) {
  const ProcessResult r = run({});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err,
            "Warning: Failed to generate html version of profiling results: KESTRIVALOONHOME "
            "missing\n");
  EXPECT_EQ(r.out, kReportOnlyLine);
  EXPECT_TRUE(wellFormed(read("Profiled_prof.xml")));
  EXPECT_NE(read("Profiled_prof.plt"), "");
  EXPECT_FALSE(exists("Profiled_prof.html"));
  EXPECT_FALSE(exists("Profiled_prof.999.svg"));
}

// An installation without gnuplot and xsltproc, and neither on PATH.
TEST_F(ProfiledRun, InstallationWithoutThePrograms) {
  TempDir home;
  TempDir empty;
  const ProcessResult r =
      run({}, {"KESTRIVALOONHOME=" + home.path(), "PATH=" + empty.path()});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "Warning: Plot command failed: gnuplot Profiled_prof.plt\n"
                   "Warning: Failed to generate html version of profiling results: xsltproc -o "
                   "Profiled_prof.html --stringparam plotFormat svg " +
                       home.path() + kStyleSheet + " Profiled_prof.xml\n");
  EXPECT_EQ(r.out, kReportOnlyLine);
  EXPECT_TRUE(wellFormed(read("Profiled_prof.xml")));
}

// Plots and a page that this run could not make (no installation, or one without the
// programs) leave none of an earlier run's under their names: those are emptied.
TEST_F(ProfiledRun, PlotsAndPageNotMadeLeaveNoEarlierOnes) {
  TempDir empty;
  const std::vector<std::string> settings[] = {
      {}, {"KESTRIVALOONHOME=" + kBuildHome, "PATH=" + empty.path()}};
  for (const std::vector<std::string>& env : settings) {
    SCOPED_TRACE(env.empty() ? "no installation" : "no programs");
    ASSERT_EQ(run({}, {"KESTRIVALOONHOME=" + kBuildHome}).exitStatus, 0);
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      const std::string ending = entry.path().extension();
      if (ending == ".svg" || ending == ".png" || ending == ".html") made.push_back(name);
    }
    ASSERT_EQ(made.size(), 4u * 3 + 2 + 1);  // 3 groups of 4 plots, the step's 2, the page
    const ProcessResult r = run({}, env);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, kReportOnlyLine);
    for (const std::string& name : made) EXPECT_EQ(read(name), "") << name;
  }
}

// The programs of the installation are used before anything on PATH.
TEST_F(ProfiledRun, ProgramsOfTheInstallation) {
  TempDir home;
  TempDir empty;
  const std::string libexec = home.path() + "/lib/ksv/libexec";
  fs::create_directories(libexec + "/gnuplot/binary");
  fs::create_directories(libexec + "/xsltproc");
  fs::create_symlink("/usr/bin/gnuplot", libexec + "/gnuplot/binary/gnuplot");
  fs::create_symlink("/usr/bin/xsltproc", libexec + "/xsltproc/xsltproc");
  fs::create_directories(fs::path(home.path() + kStyleSheet).parent_path());
  fs::copy_file(kBuildHome + kStyleSheet, home.path() + kStyleSheet);
  const ProcessResult r =
      run({}, {"KESTRIVALOONHOME=" + home.path(), "PATH=" + empty.path()});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(programsSucceeded(r.err)) << r.err;
  EXPECT_TRUE(isSvg(dir.file("Profiled_prof.2_count.svg")));
  EXPECT_NE(read("Profiled_prof.html").find("Profiling of Profiled"), std::string::npos);
}

// A verbose run measures time but writes no report.
TEST_F(ProfiledRun, VerboseRunWritesDataButNoReport) {
  const ProcessResult r = run({"-v"}, {"KESTRIVALOONHOME=" + kBuildHome});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(read("Profiled_prof.data").size(), 8 * kRecordSize);
  EXPECT_FALSE(exists("Profiled_prof.xml"));
  EXPECT_EQ(r.out.find("Time measurements are stored"), std::string::npos);
}

// A run without a step, after one with steps in the same folder, leaves no records of that one
// under the name: its records are empty, its report says so and draws its plots as empty axes
// without a word from gnuplot, and its page is made again.
TEST_F(ProfiledRun, RunWithoutAStepAfterARunWithStepsHasNoRecords) {
  const std::vector<std::string> home = {"KESTRIVALOONHOME=" + kBuildHome};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool stopAtStart;  // else the start-value file's stop time
    bool report;
  };
  const Case cases[] = {
      {"stop time at the start time", {}, true, true},
      {"linearized at the start time", {"-l", "0"}, false, true},
      {"verbose, stop time at the start time", {"-v"}, true, false},
  };
  const char* const earlierFiles[] = {"Profiled_prof.999.svg", "Profiled_prof.2_count.thumb.png",
                                      "Profiled_prof.html"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    writeInit();
    ASSERT_EQ(run({}, home).exitStatus, 0);
    ASSERT_EQ(read("Profiled_prof.data").size(), 8 * kRecordSize);
    // What the earlier run drew must be drawn again.
    for (const char* name : earlierFiles) ksv_test::writeFile(dir.file(name), "earlier");
    if (c.stopAtStart) writeInit("stopTime=\"1\"", "stopTime=\"0\"");

    const ProcessResult r = run(c.args, home);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(exists("Profiled_prof.data"));
    EXPECT_EQ(read("Profiled_prof.data").size(), 0u);
    if (!c.report) {
      EXPECT_EQ(r.out.find("Time measurements"), std::string::npos);
      continue;
    }
    const std::string xml = read("Profiled_prof.xml");
    EXPECT_TRUE(wellFormed(xml));
    EXPECT_EQ(numberIn(xml, "<profilingdataheader>", "filesize"), 0);
    EXPECT_EQ(numberIn(xml, "<modelinfo>", "numStep"), 0);
    ASSERT_GE(r.out.size(), std::strlen(kFinalLine));
    EXPECT_EQ(r.out.substr(r.out.size() - std::strlen(kFinalLine)), kFinalLine);
    EXPECT_TRUE(isSvg(dir.file("Profiled_prof.999.svg")));
    EXPECT_TRUE(isPng(dir.file("Profiled_prof.2_count.thumb.png")));
    EXPECT_NE(read("Profiled_prof.html").find("Profiling of Profiled"), std::string::npos);
  }
}

// The report files, its plots in the run's plot format and its page among them, are refused as
// the start-value file or the result file before anything is written. A run that writes no
// such file (another plot format, a verbose run) is not refused.
TEST_F(ProfiledRun, ReportFileThatIsAnotherFileOfTheRunIsRefused) {
  const auto overResult = [](const std::string& file) {
    return "Error: the profiling file " + file + " would overwrite the result file " + file +
           ".\n";
  };
  struct Case {
    std::vector<std::string> args;
    const char* startValueFile;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-f", "Profiled_prof.xml"}, "Profiled_prof.xml", 1,
       "Error: the profiling file Profiled_prof.xml would overwrite the start-value file "
       "Profiled_prof.xml.\n"},
      {{"-r", "Profiled_prof.plt"}, "Profiled_init.xml", 1, overResult("Profiled_prof.plt")},
      {{"-f", "Profiled_prof.html"}, "Profiled_prof.html", 1,
       "Error: the profiling file Profiled_prof.html would overwrite the start-value file "
       "Profiled_prof.html.\n"},
      {{"-r", "Profiled_prof.999.svg"}, "Profiled_init.xml", 1,
       overResult("Profiled_prof.999.svg")},
      {{"-r", "Profiled_prof.999.thumb.png"}, "Profiled_init.xml", 1,
       overResult("Profiled_prof.999.thumb.png")},
      // a function's and the profiled block's plots
      {{"-r", "Profiled_prof.1_count.thumb.png"}, "Profiled_init.xml", 1,
       overResult("Profiled_prof.1_count.thumb.png")},
      {{"-r", "Profiled_prof.2_count.png", "-measureTimePlotFormat", "png"}, "Profiled_init.xml",
       1, overResult("Profiled_prof.2_count.png")},
      // a plot format that is no terminal name draws svg
      {{"-r", "Profiled_prof.0.svg", "-measureTimePlotFormat", "../x"}, "Profiled_init.xml", 1,
       overResult("Profiled_prof.0.svg")},
      {{"-r", "Profiled_prof.999.svg", "-measureTimePlotFormat", "png"}, "Profiled_init.xml", 0,
       "Warning: Failed to generate html version of profiling results: KESTRIVALOONHOME "
       "missing\n"},
      {{"-r", "Profiled_prof.html", "-v"}, "Profiled_init.xml", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    ksv_test::writeFile(dir.file(c.startValueFile), shipped());
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(read(c.startValueFile) == shipped());
    if (c.status == 0) continue;
    EXPECT_EQ(r.out, "");
    for (const char* name : {"Profiled_res.csv", "Profiled_prof.data", "Profiled_prof.plt"})
      EXPECT_FALSE(exists(name)) << name;
  }
}

// A FIFO with a reader that never waits for a writer: what a program writes into it stays in the
// pipe until taken.
class FifoWithReader {
 public:
  explicit FifoWithReader(const std::string& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path;
  }
  ~FifoWithReader() {
    if (fd_ >= 0) close(fd_);
  }
  FifoWithReader(const FifoWithReader&) = delete;
  FifoWithReader& operator=(const FifoWithReader&) = delete;

  // What was written so far.
  std::string taken() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
    return bytes;
  }

 private:
  int fd_ = -1;
};

// A socket left under name in dir, as a server leaves one. Bound from its folder: the full path
// may not fit an address.
void leaveSocket(const TempDir& dir, const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.data(), name.size());
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const int error =
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
  fs::current_path(previous);
  close(fd);
  EXPECT_EQ(error, 0) << std::strerror(error);
}

// The report's files are read back by the report, gnuplot and xsltproc, and gnuplot tells no
// failed write: a name that leads to a device, a FIFO or a socket is refused before the run,
// where reading it back would never end or its plots would be lost without a word; one that
// leads to a folder is refused as any file that cannot be created. The records of a verbose
// run, which nothing reads back, may go to a FIFO; records that cannot be written are warned
// of. The result, whose size the report gives, may be a FIFO, or a link, whose target's size
// the report gives.
TEST_F(ProfiledRun, ReportFileThatIsNoRegularFileIsRefused) {
  // Far beyond a run on a busy machine; only a hang reaches it.
  constexpr unsigned kHangGuardSeconds = 600;
  const auto refused = [](const std::string& file) {
    return "Error: the profiling file " + file +
           " is not a regular file, which the profiling report needs.\n";
  };
  enum class Kind { fifo, full, socket, folder, linkToFile };
  const char* const kindNames[] = {" as a FIFO", " on /dev/full", " as a socket", " as a folder",
                                   " as a link to a file"};
  struct Case {
    std::vector<std::string> args;
    const char* name;
    Kind kind;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{}, "Profiled_prof.data", Kind::full, 1, refused("Profiled_prof.data")},
      {{}, "Profiled_prof.data", Kind::fifo, 1, refused("Profiled_prof.data")},
      {{}, "Profiled_prof.xml", Kind::fifo, 1, refused("Profiled_prof.xml")},
      {{}, "Profiled_prof.xml", Kind::socket, 1, refused("Profiled_prof.xml")},
      {{}, "Profiled_prof.plt", Kind::full, 1, refused("Profiled_prof.plt")},
      {{}, "Profiled_prof.plt", Kind::fifo, 1, refused("Profiled_prof.plt")},
      {{}, "Profiled_prof.999.svg", Kind::full, 1, refused("Profiled_prof.999.svg")},
      {{}, "Profiled_prof.1_count.thumb.png", Kind::fifo, 1,
       refused("Profiled_prof.1_count.thumb.png")},
      {{}, "Profiled_prof.html", Kind::full, 1, refused("Profiled_prof.html")},
      // a folder is refused as a file that cannot be created
      {{}, "Profiled_prof.html", Kind::folder, 1,
       "Error, couldn't create output file: [Profiled_prof.html] because of Is a directory\n"},
      // the records are read back also when the run takes no step
      {{"-l", "0"}, "Profiled_prof.data", Kind::full, 1, refused("Profiled_prof.data")},
      {{"-v"}, "Profiled_prof.data", Kind::full, 0,
       "Warning: Time measurements output file Profiled_prof.data could not be written: No space "
       "left on device\n"},
      {{"-v"}, "Profiled_prof.data", Kind::fifo, 0, ""},
      {{"-r", "fifo.csv"}, "fifo.csv", Kind::fifo, 0, ""},
      {{"-r", "link.csv"}, "link.csv", Kind::linkToFile, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + kindNames[static_cast<int>(c.kind)] +
                 (c.args.empty() ? "" : " " + c.args[0]));
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    writeInit();
    ksv_test::writeFile(dir.file("Profiled_res.csv"), "earlier");
    std::unique_ptr<FifoWithReader> fifo;
    switch (c.kind) {
      case Kind::fifo: fifo = std::make_unique<FifoWithReader>(dir.file(c.name)); break;
      case Kind::full: fs::create_symlink("/dev/full", dir.file(c.name)); break;
      case Kind::socket: leaveSocket(dir, c.name); break;
      case Kind::folder: fs::create_directory(dir.file(c.name)); break;
      case Kind::linkToFile: fs::create_symlink("target.csv", dir.file(c.name)); break;
    }
    const ProcessResult r = run(c.args, {"KESTRIVALOONHOME=" + kBuildHome}, kHangGuardSeconds);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, c.status);
    if (c.status != 0) {
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.out.find("Time measurements"), std::string::npos);
      EXPECT_EQ(read("Profiled_res.csv"), "earlier");
      continue;
    }
    const bool verbose = c.args[0] == "-v";
    if (verbose)
      EXPECT_EQ(r.err, c.err);
    else
      EXPECT_TRUE(programsSucceeded(r.err)) << r.err;
    if (c.kind == Kind::linkToFile) {
      const std::string target = read("target.csv");
      EXPECT_EQ(target.rfind("\"time\",", 0), 0u);
      EXPECT_EQ(numberIn(read("Profiled_prof.xml"), "<modelinfo>", "outputFilesize"),
                static_cast<long long>(target.size()));
    }
    if (c.kind != Kind::fifo) continue;
    const std::string taken = fifo->taken();
    if (verbose) {
      EXPECT_EQ(taken.size(), 8 * kRecordSize);
    } else {
      EXPECT_EQ(taken.rfind("\"time\",", 0), 0u);
      EXPECT_EQ(numberIn(read("Profiled_prof.xml"), "<modelinfo>", "outputFilesize"), -1);
    }
  }
}

// Kinkblend as the build with time measurement compiles it: every step's record counts the
// evaluations of its one profile block, the mixed system, and the page shows its plots.
TEST(MeasuredKinkblend, RunWritesTheProfilingPage) {
  constexpr uint32_t kMixedSystemId = 1006;
  constexpr size_t kCallsAt = 4 + 8 + 8;
  constexpr size_t kKinkblendRecord = kCallsAt + 4 + 8;
  constexpr size_t kOutputSteps = 50;
  ksv_test::ProgramRun kinkblend(KINKBLEND_MEASURED_PROGRAM, "Kinkblend");
  kinkblend.writeInit();
  const ProcessResult r = kinkblend.run({}, {"KESTRIVALOONHOME=" + kBuildHome});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_TRUE(programsSucceeded(r.err)) << r.err;
  EXPECT_NE(r.out.find("Time measurements are stored in Kinkblend_prof.html"), std::string::npos);

  const std::string data = kinkblend.read("Kinkblend_prof.data");
  EXPECT_EQ(data.size() % kKinkblendRecord, 0u);
  EXPECT_GE(data.size() / kKinkblendRecord, kOutputSteps);
  for (size_t at = 0; at + kKinkblendRecord <= data.size(); at += kKinkblendRecord) {
    uint32_t calls = 0;
    std::memcpy(&calls, data.data() + at + kCallsAt, sizeof calls);
    EXPECT_GE(calls, 1u) << "record " << at / kKinkblendRecord;
  }
  const std::string xml = kinkblend.read("Kinkblend_prof.xml");
  EXPECT_TRUE(wellFormed(xml));
  EXPECT_GT(numberIn(xml, "<ref refid=\"" + std::to_string(kMixedSystemId) + "\"/>", "ncall"),
            static_cast<long long>(kOutputSteps));

  const std::string id = std::to_string(kMixedSystemId);
  EXPECT_TRUE(isSvg(kinkblend.dir.file("Kinkblend_prof.999.svg")));
  EXPECT_TRUE(isSvg(kinkblend.dir.file("Kinkblend_prof." + id + "_count.svg")));
  EXPECT_TRUE(isPng(kinkblend.dir.file("Kinkblend_prof." + id + ".thumb.png")));
  const std::string html = kinkblend.read("Kinkblend_prof.html");
  EXPECT_NE(html.find("Profiling of Kinkblend"), std::string::npos);
  EXPECT_NE(html.find("Equation block MIXED3"), std::string::npos);
  EXPECT_NE(html.find("src=\"Kinkblend_prof." + id + "_count.thumb.png\""), std::string::npos);
}

}  // namespace
