// Forkterm run as a process: the shipped start-value file with each working method, the
// command-line flags, and each way a start-value file, a method or a format is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "deep_work_dir.h"
#include "other_user.h"
#include "path_limits.h"
#include "program_run.h"
#include "read_only_folder.h"
#include "text_match.h"

namespace {

using ksv_test::kSystemLinkBound;
using ksv_test::lines;
using ksv_test::ProcessResult;
using ksv_test::readFile;
using ksv_test::runProcess;

const std::string kBinDir = KSV_BIN_DIR;
const std::string kGuid = "{efa38613-7c67-437e-ada8-ec2d17b2d5de}";

// Checks a Forkterm csv result: only the time column ("$dummy" is never written), rows from
// the start to the stop time in ascending order.
void expectTimeOnlyCsv(const std::string& csv, double stop) {
  const std::vector<std::string> rows = lines(csv);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "\"time\",");
  double previous = -1.0;
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].back(), ',') << rows[i];
    ASSERT_EQ(rows[i].find(','), rows[i].size() - 1) << rows[i];
    const double t = std::stod(rows[i]);
    EXPECT_GE(t, previous) << "row " << i;
    previous = t;
  }
  EXPECT_EQ(std::stod(rows[1]), 0.0);
  EXPECT_NEAR(previous, stop, 1e-12);
}

// first and the arguments, separated by blanks, to tell the cases of a table apart.
std::string joined(std::string first, const std::vector<std::string>& args) {
  for (const std::string& a : args) first += " " + a;
  return first;
}

// A working directory for a copy of the shipped start-value file, optionally edited.
class ForktermRun : public ::testing::Test, public ksv_test::ProgramRun {
 protected:
  ForktermRun() : ProgramRun(FORKTERM_PROGRAM, "Forkterm") {}
};

TEST(ForktermReadme, RunsFromTheProgramDirectoryAndWritesTheCsvThere) {
  std::filesystem::remove(kBinDir + "/Forkterm_res.csv");
  const ProcessResult r = runProcess("./Forkterm", {"-s", "euler"}, {kBinDir, {}});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  expectTimeOnlyCsv(readFile(kBinDir + "/Forkterm_res.csv"), 1.0);
}

class ForktermMethod : public ForktermRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ForktermMethod, RunsTheShippedFileToItsStopTime) {
  writeInit();
  const ProcessResult r = run({"-s", GetParam()});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string csv = result();
  expectTimeOnlyCsv(csv, 1.0);
  // stepSize 0.002 over [0, 1]: 500 steps besides the initial and the terminal row.
  EXPECT_GE(lines(csv).size(), 1u + 502u);
}

INSTANTIATE_TEST_SUITE_P(WorkingMethods, ForktermMethod,
                         ::testing::Values("euler", "rungekutta"));

TEST_F(ForktermRun, UsageIsPrintedWithStatusZeroEvenWithoutAStartValueFile) {
  for (const char* flag : {"-?", "-help"}) {
    const ProcessResult r = run({"-s", "euler", flag});
    EXPECT_EQ(r.exitStatus, 0) << flag;
    EXPECT_EQ(r.out,
              "usage: " + program() +
                  " <-f initfile> <-r result file> -m solver:{dassl, dassl2, rungekutta, euler} "
                  "<-interactive> <-port value> -lv [LOG_STATS] [LOG_INIT] [LOG_RES_INIT] "
                  "[LOG_SOLVER] [LOG_EVENTS] [LOG_NONLIN_SYS] [LOG_ZEROCROSSINGS] [LOG_DEBUG]\n");
  }
  EXPECT_FALSE(exists("Forkterm_res.csv"));
}

TEST_F(ForktermRun, ResultFileFlagAndNoEmit) {
  writeInit("stopTime=\"1\"", "stopTime=\"0.1\"");
  ProcessResult r = run({"-s", "rungekutta", "-r", "other.csv"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  expectTimeOnlyCsv(read("other.csv"), 0.1);
  EXPECT_FALSE(exists("Forkterm_res.csv"));

  r = run({"-s", "euler", "-noemit"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_FALSE(exists("Forkterm_res.csv"));
}

TEST_F(ForktermRun, LinearizationTimeBecomesTheStopTime) {
  writeInit();
  ProcessResult r = run({"-l", "0.5", "-s", "euler"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Linearization will performed at point of time: 0.5\n", 0), 0u) << r.out;
  expectTimeOnlyCsv(result(), 0.5);
}

// The output grid comes from the whole number of steps that fit: stepSize 0.4 over [0, 1]
// gives two steps of 0.5.
TEST_F(ForktermRun, FractionalStepCountIsTruncated) {
  writeInit("stepSize=\"0.002\"", "stepSize=\"0.4\"");
  for (const char* method : {"euler", "dassl"}) {
    const ProcessResult r = run({"-s", method});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(result(), "\"time\",\n0,\n0.5,\n1,\n1,\n") << method;
  }
}

// Every row on its grid point start + k * (stop - start) / N, whatever the span, its offset, its
// interval (explicit or the default) and the method: the first row, one row per point, the stop time itself as the last point and the
// terminal row there; nothing past the stop time. (Steps added up used to fall short of the stop
// time by rounding and take one more tiny step, or to pass it.)
TEST_F(ForktermRun, RowsLieOnTheOutputGrid) {
  struct Case {
    const char* start;
    const char* stop;
    const char* step;
    int steps;
  };
  const Case cases[] = {{"0", "1", "0.1", 10},          {"0", "1", "0.002", 500},
                        {"1000", "1000.3", "0.1", 3},   {"-0.3", "0.0594", "0.06", 5},
                        {"-0.7", "-0.4", "0.1", 3},     {"0", "1", "0.3", 3},
                        {"0", "4.1", "0.1", 41},        {"0.25", "1", "0.05", 15},
                        // The default interval of 0.001 (a step size of 0, empty or not a
                        // number) divides the span as an explicit one does.
                        {"0", "0.0105", "0", 10},       {"46.97", "47.27", "", 300},
                        {"-0.0105", "0", "abc", 10}};
  for (const Case& c : cases) {
    std::string text = shippedWith("startTime=\"0\"", std::string("startTime=\"") + c.start + "\"");
    text.replace(text.find("stopTime=\"1\""), 12, std::string("stopTime=\"") + c.stop + "\"");
    text.replace(text.find("stepSize=\"0.002\""), 16, std::string("stepSize=\"") + c.step + "\"");
    writeInitText(text);
    const double start = std::stod(c.start), stop = std::stod(c.stop);
    const double rounding =
        4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(start), std::fabs(stop));
    for (const char* method : {"dassl", "euler", "rungekutta"}) {
      SCOPED_TRACE(joined(method, {c.start, c.stop, c.step}));
      const ProcessResult r = run({"-s", method});
      ASSERT_EQ(r.exitStatus, 0) << r.err;
      const std::vector<double> t = ksv_test::csvTimes(result());
      ASSERT_EQ(t.size(), static_cast<size_t>(c.steps) + 2);
      for (int k = 0; k <= c.steps; ++k)
        EXPECT_NEAR(t[k], start + k * (stop - start) / c.steps, rounding) << k;
      for (size_t k = 1; k + 1 < t.size(); ++k) EXPECT_LT(t[k - 1], t[k]) << k;
      EXPECT_EQ(t[c.steps], stop);
      EXPECT_EQ(t.back(), stop);
    }
  }
}

TEST_F(ForktermRun, StartValueFileFromTheFFlag) {
  std::filesystem::create_directory(dir.file("sub"));
  ksv_test::writeFile(dir.file("sub/start.xml"), shipped());
  const ProcessResult r = run({"-f", "sub/start.xml", "-s", "euler"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  expectTimeOnlyCsv(result(), 1.0);
}

TEST_F(ForktermRun, MissingStartValueFile) {
  const ProcessResult r = run({"-s", "euler"});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.err,
            "simulation_input_xml: Error: can not read file Forkterm_init.xml as indata to "
            "simulation.\n");
}

TEST_F(ForktermRun, StartValueFileThatIsADirectory) {
  std::filesystem::create_directory(dir.file("adir"));
  const ProcessResult r = run({"-s", "euler", "-f", "adir"});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.err,
            "simulation_input_xml: Error: can not read file adir as indata to simulation.\n");
}

TEST_F(ForktermRun, StartValueFileOfAnotherModel) {
  const std::string other = "{00000000-1111-2222-3333-444444444444}";
  writeInit(kGuid, other);
  const ProcessResult r = run({"-s", "euler"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "Error, the GUID: " + other +
                       " from input data file: Forkterm_init.xml does not match the GUID "
                       "compiled in the model: " + kGuid + "\n");
  EXPECT_FALSE(exists("Forkterm_res.csv"));
}

TEST_F(ForktermRun, WrongVariableCountsPrintTheWholeReport) {
  writeInit("numberOfIntegerParameters=\"0\"", "numberOfIntegerParameters=\"3\"");
  const ProcessResult r = run({"-s", "euler"});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.err,
            "Error, input data file does not match model.\n"
            "nx in initfile: 1 from model code :1\n"
            "ny in initfile: 0 from model code :0\n"
            "np in initfile: 0 from model code :0\n"
            "npint in initfile: 3 from model code: 0\n"
            "nyint in initfile: 0 from model code: 0\n"
            "npbool in initfile: 0 from model code: 0\n"
            "nybool in initfile: 0 from model code: 0\n"
            "npstr in initfile: 0 from model code: 0\n"
            "nystr in initfile: 0 from model code: 0\n");
}

TEST_F(ForktermRun, MalformedStartValueFile) {
  writeInit("</fmiModelDescription>", "</fmiModel>");
  const ProcessResult r = run({"-s", "euler"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err.rfind("simulation_input_xml: Error: failed to read the XML file "
                        "Forkterm_init.xml: mismatched tag at line ", 0),
            0u)
      << r.err;
}

// Refused settings open no result file: an earlier result of any format stays as it was. The
// earlier result is written with euler, which does not use the tolerance.
TEST_F(ForktermRun, RefusedSettingsKeepAnEarlierResult) {
  const std::string validSolvers =
      "; valid solvers are dassl,euler,rungekutta,dassl2,inline-euler or inline-rungekutta.\n";
  const auto badTolerance = [](const char* tolerance, const char* method) {
    return std::string("Error: the tolerance ") + tolerance +
           " is not a positive finite number, which the method " + method + " needs.\n";
  };
  struct Case {
    const char* format;
    const char* tolerance;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"csv", "1e-06", {"-s", "Euler"}, 1, "Unrecognized solver: Euler" + validSolvers, ""},
      {"csv", "1e-06", {"-s", "inline-euler"}, 1,
       "Recognized solver: inline-euler, but the executable was not compiled with support for "
       "it. Compile with -D_KSV_INLINE_EULER.\n",
       ""},
      {"csv", "1e-06", {"-s", "inline-rungekutta"}, 1,
       "Recognized solver: inline-rungekutta, but the executable was not compiled with support "
       "for it. Compile with -D_KSV_INLINE_RK.\n",
       ""},
      {"mat", "1e-06", {"-s", "dasl"}, 1, "Unrecognized solver: dasl" + validSolvers, ""},
      {"plt", "1e-06", {"-s", "dasl"}, 1, "Unrecognized solver: dasl" + validSolvers, ""},
      {"csv", "1e-06", {"-iim", "nosuch"}, 255, "",
       "error   | unrecognized option -iim nosuch\n        | current options are: state or "
       "old\n"},
      {"mat", "1e-06", {"-s", "euler", "-iim", "State"}, 255, "",
       "error   | unrecognized option -iim State\n        | current options are: state or "
       "old\n"},
      {"plt", "1e-06", {"-im", "simplex"}, 255,
       "Error: old flag:      initialization-method [im] is rejected\n"
       "       new flag: init-initialization-method [iim] current options are: state or old\n"
       "       new flag:   init-optimization-method [iom] current options are: simplex or "
       "newuoa\n",
       ""},
      {"csv", "0", {}, 1, "", badTolerance("0", "dassl")},
      {"csv", "-1", {"-s", "dassljac"}, 1, "", badTolerance("-1", "dassljac")},
      {"mat", "abc", {"-s", "dassl2"}, 1, "", badTolerance("0", "dassl2")},
      {"plt", "nan", {"-s", "dasslnum"}, 1, "", badTolerance("0", "dasslnum")},
      {"csv", "-1e-300", {"-l", "0.5"}, 1,
       "Linearization will performed at point of time: 0.5\n", badTolerance("-1e-300", "dassl")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(std::string(c.format) + " " + c.tolerance, c.args));
    const std::string file = std::string("Forkterm_res.") + c.format;
    writeInit("tolerance=\"1e-06\" solver=\"dassl\" outputFormat=\"csv\"",
              std::string("tolerance=\"") + c.tolerance + "\" solver=\"dassl\" outputFormat=\"" +
                  c.format + "\"");
    ASSERT_EQ(run({"-s", "euler"}).exitStatus, 0);
    const std::string earlier = read(file);
    ASSERT_FALSE(earlier.empty());
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(read(file) == earlier) << "the earlier result changed";
  }
  // Nor is one created.
  std::filesystem::remove(dir.path() + "/Forkterm_res.csv");
  writeInit();
  EXPECT_EQ(run({"-s", "Euler"}).exitStatus, 1);
  EXPECT_FALSE(exists("Forkterm_res.csv"));
  // A tiny positive tolerance is not refused.
  writeInit("tolerance=\"1e-06\"", "tolerance=\"1e-300\"");
  const ProcessResult r = run({});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  expectTimeOnlyCsv(result(), 1.0);
}

// The result file that is the start-value file, under any of its names, is refused before
// anything is written; a run that writes no result file does not touch it.
TEST_F(ForktermRun, ResultFileThatIsTheStartValueFileIsRefused) {
  const std::string init = "Forkterm_init.xml";
  const std::string absolute = dir.file(init);
  writeInit();
  std::filesystem::create_symlink(init, dir.file("link.xml"));
  std::filesystem::create_hard_link(absolute, dir.file("hard.xml"));
  std::filesystem::create_directory(dir.file("sub"));
  struct Case {
    std::vector<std::string> args;
    const char* result;
    const char* startValues;
  };
  const Case cases[] = {
      {{"-r", init}, "Forkterm_init.xml", "Forkterm_init.xml"},
      {{"-r", "./" + init}, "./Forkterm_init.xml", "Forkterm_init.xml"},
      {{"-r", "sub/../" + init}, "sub/../Forkterm_init.xml", "Forkterm_init.xml"},
      {{"-r", absolute}, absolute.c_str(), "Forkterm_init.xml"},
      {{"-r", "link.xml"}, "link.xml", "Forkterm_init.xml"},
      {{"-r", "hard.xml"}, "hard.xml", "Forkterm_init.xml"},
      {{"-f", "link.xml", "-r", "hard.xml"}, "hard.xml", "link.xml"},
  };
  for (const char* format : {"csv", "mat", "plt"}) {
    writeInit("outputFormat=\"csv\"", std::string("outputFormat=\"") + format + "\"");
    const std::string startValues = read(init);
    for (const Case& c : cases) {
      SCOPED_TRACE(joined(format, c.args));
      const ProcessResult r = run(c.args);
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string("Error: the result file ") + c.result +
                           " would overwrite the start-value file " + c.startValues + ".\n");
      EXPECT_TRUE(read(init) == startValues) << "the start-value file changed";
    }
  }
  const std::string startValues = read(init);
  EXPECT_EQ(run({"-r", init, "-noemit"}).exitStatus, 0);
  EXPECT_TRUE(read(init) == startValues);
}

// Every file the run writes (result, profiling records with -v, linear model with -l) that is
// the start-value file or another of them, or whose name leads to no file or to a folder, is
// refused before anything is written, also where one reaches the other through symbolic links,
// or through links to files that do not exist yet. A run that would not write the file is not
// refused; records that fail to be written are warned of.
TEST_F(ForktermRun, WrittenFileThatIsAnotherFileOfTheRunIsRefused) {
  const std::string linearLine = "Linearization will performed at point of time: 0.1\n";
  const auto overwrites = [](const std::string& what, const std::string& name,
                             const std::string& other, const std::string& otherName) {
    return "Error: the " + what + " " + name + " would overwrite the " + other + " " +
           otherName + ".\n";
  };
  const auto cannotCreate = [](const std::string& name, const std::string& reason) {
    return "Error, couldn't create output file: [" + name + "] because of " + reason + "\n";
  };
  const std::string profilingOverResult =
      overwrites("profiling file", "Forkterm_prof.data", "result file", "res.csv");
  const std::string linearOverResult =
      overwrites("linear model file", "linear_Forkterm.mo", "result file", "res.csv");
  struct Link {
    const char* name;
    const char* target;
  };
  struct Case {
    std::vector<std::string> args;
    const char* startValueFile;  // the copy of the shipped file the run reads
    int status;
    std::string out, err;
    std::vector<Link> links = {};
    std::vector<const char*> folders = {};
  };
  const Case cases[] = {
      {{"-f", "Forkterm_prof.data", "-v"}, "Forkterm_prof.data", 1, "",
       overwrites("profiling file", "Forkterm_prof.data", "start-value file",
                  "Forkterm_prof.data")},
      {{"-f", "linear_Forkterm.mo", "-l", "0.1"}, "linear_Forkterm.mo", 1, linearLine,
       overwrites("linear model file", "linear_Forkterm.mo", "start-value file",
                  "linear_Forkterm.mo")},
      {{"-f", "./sub/../linear_Forkterm.mo", "-l", "0.1"}, "linear_Forkterm.mo", 1, linearLine,
       overwrites("linear model file", "linear_Forkterm.mo", "start-value file",
                  "./sub/../linear_Forkterm.mo")},
      {{"-r", "Forkterm_prof.data", "-v"}, "Forkterm_init.xml", 1, "",
       overwrites("profiling file", "Forkterm_prof.data", "result file", "Forkterm_prof.data")},
      {{"-r", "sub/../linear_Forkterm.mo", "-l", "0.1"}, "Forkterm_init.xml", 1, linearLine,
       overwrites("linear model file", "linear_Forkterm.mo", "result file",
                  "sub/../linear_Forkterm.mo")},
      {{"-r", dir.file("linear_Forkterm.mo"), "-l", "0.1", "-v"}, "Forkterm_init.xml", 1,
       linearLine,
       overwrites("linear model file", "linear_Forkterm.mo", "result file",
                  dir.file("linear_Forkterm.mo"))},
      // Links to files not written yet, either way round, through folders and relative to the
      // link's own folder.
      {{"-r", "res.csv", "-v"}, "Forkterm_init.xml", 1, "", profilingOverResult,
       {{"res.csv", "Forkterm_prof.data"}}},
      {{"-r", "res.csv", "-v"}, "Forkterm_init.xml", 1, "", profilingOverResult,
       {{"Forkterm_prof.data", "res.csv"}}},
      {{"-r", "res.csv", "-l", "0.1"}, "Forkterm_init.xml", 1, linearLine, linearOverResult,
       {{"res.csv", "linear_Forkterm.mo"}}},
      {{"-r", "res.csv", "-l", "0.1"}, "Forkterm_init.xml", 1, linearLine, linearOverResult,
       {{"linear_Forkterm.mo", "res.csv"}}},
      {{"-r", "sub/res.csv", "-l", "0.1"}, "Forkterm_init.xml", 1, linearLine,
       overwrites("linear model file", "linear_Forkterm.mo", "result file", "sub/res.csv"),
       {{"sub/res.csv", "../hop"}, {"hop", "linear_Forkterm.mo"}}},
      {{"-r", "here/linear_Forkterm.mo", "-l", "0.1"}, "Forkterm_init.xml", 1, linearLine,
       overwrites("linear model file", "linear_Forkterm.mo", "result file",
                  "here/linear_Forkterm.mo"),
       {{"here", "."}}},
      // A written file whose name leads to no file is refused as a result file that cannot
      // be created is, before anything is written.
      {{"-v"}, "Forkterm_init.xml", 1, "",
       cannotCreate("Forkterm_prof.data", "Is a directory"), {{"Forkterm_prof.data", "nodir/"}}},
      {{"-l", "0.1"}, "Forkterm_init.xml", 1, linearLine,
       cannotCreate("linear_Forkterm.mo", "No such file or directory"),
       {{"linear_Forkterm.mo", "nodir/linear_Forkterm.mo"}}},
      // Also in a run that writes no result, whose first written file is the profiling one.
      {{"-noemit", "-v"}, "Forkterm_init.xml", 1, "",
       cannotCreate("Forkterm_prof.data", "No such file or directory"),
       {{"Forkterm_prof.data", "nodir/p"}}},
      // A name that leads to an existing folder, directly or through a link.
      {{"-v"}, "Forkterm_init.xml", 1, "", cannotCreate("Forkterm_prof.data", "Is a directory"),
       {}, {"Forkterm_prof.data"}},
      {{"-v"}, "Forkterm_init.xml", 1, "", cannotCreate("Forkterm_prof.data", "Is a directory"),
       {{"Forkterm_prof.data", "sub"}}},
      {{"-l", "0.1"}, "Forkterm_init.xml", 1, linearLine,
       cannotCreate("linear_Forkterm.mo", "Is a directory"), {}, {"linear_Forkterm.mo"}},
      // Records that cannot be written end the records with one warning, not the run.
      {{"-v"}, "Forkterm_init.xml", 0, "",
       "Warning: Disabled time measurements because the output file could not be generated: No "
       "space left on device\n",
       {{"Forkterm_prof.data", "/dev/full"}}},
      // Profiling records, empty, also when the run ends where it starts.
      {{"-r", "Forkterm_prof.data", "-v", "-l", "0"}, "Forkterm_init.xml", 1,
       "Linearization will performed at point of time: 0\n",
       overwrites("profiling file", "Forkterm_prof.data", "result file", "Forkterm_prof.data")},
      // No profiling records without -v, and no profiling report from a verbose run.
      {{"-f", "Forkterm_prof.data"}, "Forkterm_prof.data", 0, "", ""},
      {{"-r", "Forkterm_prof.xml", "-v"}, "Forkterm_init.xml", 0, "", ""},
      {{"-r", "Forkterm_prof.html", "-v"}, "Forkterm_init.xml", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined("", c.args));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(entry.path());
    std::filesystem::create_directory(dir.file("sub"));
    for (const Link& link : c.links)
      std::filesystem::create_symlink(link.target, dir.file(link.name));
    for (const char* folder : c.folders) std::filesystem::create_directory(dir.file(folder));
    ksv_test::writeFile(dir.file(c.startValueFile), shipped());
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(read(c.startValueFile) == shipped()) << "the start-value file changed";
    if (c.status == 0) continue;
    EXPECT_EQ(r.out, c.out);
    for (const char* name :
         {"Forkterm_res.csv", "Forkterm_prof.data", "linear_Forkterm.mo", "res.csv"}) {
      if (name == std::string(c.startValueFile)) continue;
      // A folder the test made, or leads to, in place of the file.
      if (std::filesystem::is_directory(dir.file(name))) {
        EXPECT_TRUE(std::filesystem::is_empty(dir.file(name))) << name;
        continue;
      }
      EXPECT_FALSE(exists(name)) << name;
    }
  }
}

// Two links to one file not written yet are one file wherever the run stands, also where the
// working directory has no path the run could walk from the root: the run is refused before
// anything is written. run starts the program in folder, which holds the start-value file.
void expectLinksToOneNewFileRefused(
    const std::string& folder,
    const std::function<ProcessResult(const std::vector<std::string>&)>& run) {
  const std::string linearLine = "Linearization will performed at point of time: 0.1\n";
  struct Case {
    std::vector<std::string> args;
    const char* other;  // the file written after res.csv, through a link to new.dat too
    std::string out, err;
  };
  const Case cases[] = {
      {{"-r", "res.csv", "-v"}, "Forkterm_prof.data", "",
       "Error: the profiling file Forkterm_prof.data would overwrite the result file res.csv.\n"},
      {{"-r", "res.csv", "-l", "0.1"}, "linear_Forkterm.mo", linearLine,
       "Error: the linear model file linear_Forkterm.mo would overwrite the result file "
       "res.csv.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined("", c.args));
    for (const char* name : {"res.csv", c.other})
      std::filesystem::create_symlink("new.dat", folder + "/" + name);
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(folder + "/new.dat"));
    for (const char* name : {"res.csv", c.other}) std::filesystem::remove(folder + "/" + name);
  }
}

TEST_F(ForktermRun, LinksToOneNewFileAreOneFileInAWorkingDirectoryDeeperThanPathMax) {
  const ksv_test::TempWorkDir work;
  const ksv_test::DeepWorkDir deep;
  ksv_test::writeFile("Forkterm_init.xml", shipped());
  expectLinksToOneNewFileRefused(".", [&](const std::vector<std::string>& args) {
    return runProcess(program(), args);
  });
}

TEST_F(ForktermRun, LinksToOneNewFileAreOneFileUnderAParentOnlyAnotherUserMaySearch) {
  const std::string setpriv = "/usr/bin/setpriv";
  const std::string user = std::to_string(ksv_test::kOtherUser);
  if (const std::string why = ksv_test::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  if (::access(setpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << setpriv;
  const std::string work = dir.file("private/work");
  std::filesystem::create_directories(work);
  std::filesystem::permissions(dir.file("private"), std::filesystem::perms::owner_all);
  ASSERT_EQ(::chown(work.c_str(), ksv_test::kOtherUser, ksv_test::kOtherGroup), 0);
  ksv_test::writeFile(work + "/Forkterm_init.xml", shipped());
  const auto asOtherUser = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--reuid=" + user,
                                    "--regid=" + std::to_string(ksv_test::kOtherGroup),
                                    "--clear-groups",
                                    program()};
    all.insert(all.end(), args.begin(), args.end());
    return runProcess(setpriv, all, {work, {}});
  };
  const ProcessResult usage = asOtherUser({"-?"});
  if (usage.exitStatus != 0)
    GTEST_SKIP() << "user " << user << " cannot run " << program() << ": " << usage.err;
  expectLinksToOneNewFileRefused(work, asOtherUser);
}

TEST_F(ForktermRun, MethodFromMIsOverriddenByS) {
  writeInit("stopTime=\"1\"", "stopTime=\"0.1\"");
  ProcessResult r = run({"-m", "nosuchmethod"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.out.find("Unrecognized solver: nosuchmethod;"), std::string::npos) << r.out;
  r = run({"-m", "nosuchmethod", "-s", "euler"});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
}

TEST_F(ForktermRun, UnknownOrUnsupportedOutputFormat) {
  for (const char* format : {"xyz", ""}) {
    writeInit("outputFormat=\"csv\"", std::string("outputFormat=\"") + format + "\"");
    const ProcessResult r = run({"-s", "euler"});
    EXPECT_EQ(r.exitStatus, 1) << format;
    EXPECT_EQ(r.err, std::string("Unknown output format: ") + format + "\n");
    EXPECT_FALSE(exists(std::string("Forkterm_res.") + format));
  }
}

TEST_F(ForktermRun, ResultFileThatCannotBeWritten) {
  writeInit();
  ProcessResult r = run({"-s", "euler", "-r", "missing/dir/res.csv"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Error, couldn't create output file: [missing/dir/res.csv] because of No such file "
            "or directory");

  r = run({"-s", "euler", "-r", "/dev/full"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Error, couldn't write output file: [/dev/full] because of No space left on "
            "device\n");
}

// The message of a result file that cannot be created; the mat writer alone ends it with a
// line end, which is left out here.
std::string creationFailure(const ProcessResult& r) {
  return r.err.substr(0, r.err.find_last_not_of('\n') + 1);
}

// The links of the fixture of the tables of result names: chains of links at the system's bound,
// directly, in a folder that a link leads to and to a folder, a folder x.plt and a link to
// sub/x.plt.
void layOutLinks(const ksv_test::TempDir& dir) {
  for (const char* folder : {"folder", "sub", "b", "x.plt"})
    std::filesystem::create_directory(dir.file(folder));
  std::filesystem::create_symlink("loop", dir.file("loop"));
  std::filesystem::create_symlink("nodir/res", dir.file("into_nowhere"));
  std::filesystem::create_symlink("nodir/", dir.file("to_nodir"));
  std::filesystem::create_symlink("b", dir.file("dl"));
  std::filesystem::create_symlink("x.plt", dir.file("sub/to_x"));
  ksv_test::makeLinkChain(dir.path(), "l", kSystemLinkBound + 1, "end");
  ksv_test::makeLinkChain(dir.file("b"), "c", kSystemLinkBound, "end");
  ksv_test::makeLinkChain(dir.path(), "f", kSystemLinkBound + 1, "sub");
}

// A result file that cannot be created is refused before the run in every format, also plt,
// which writes its file only at the end: the earlier profiling records stay as they were. The
// name is read as the open reads it: ".." after a folder that does not exist is an error, a
// name or link target ending in "/" or "." names a folder, every link on the way counts
// against the system's bound, and a name may be no longer than a path, whatever its parts.
TEST_F(ForktermRun, ResultFileThatCannotBeCreatedIsRefusedBeforeTheRun) {
  const std::string earlier = "earlier records";
  const std::string tooLong = "File name too long";
  const std::string tooManyLinks = "Too many levels of symbolic links";
  struct Case {
    std::string result;
    std::string reason;
  };
  const Case cases[] = {
      {"nodir/res", "No such file or directory"},
      {"folder", "Is a directory"},
      {"loop", tooManyLinks},
      {"into_nowhere", "No such file or directory"},
      {"nodir/../res", "No such file or directory"},
      {"res/.", "No such file or directory"},
      {"to_nodir", "Is a directory"},
      {"l" + std::to_string(kSystemLinkBound + 1), tooManyLinks},
      {"dl/c" + std::to_string(kSystemLinkBound), tooManyLinks},
      {"f" + std::to_string(kSystemLinkBound + 1) + "/res", tooManyLinks},
      {std::string(NAME_MAX + 1, 'n'), tooLong},
      {ksv_test::nameOfLength(PATH_MAX), tooLong},
  };
  layOutLinks(dir);
  for (const char* format : {"csv", "mat", "plt"}) {
    writeInit("outputFormat=\"csv\"", std::string("outputFormat=\"") + format + "\"");
    for (const Case& c : cases) {
      SCOPED_TRACE(joined(format, {c.result.substr(0, 80)}));
      ksv_test::writeFile(dir.file("Forkterm_prof.data"), earlier);
      const ProcessResult r = run({"-r", c.result, "-v"});
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(creationFailure(r), "Error, couldn't create output file: [" + c.result +
                                        "] because of " + c.reason);
      EXPECT_EQ(read("Forkterm_prof.data"), earlier);
      for (const char* name : {"nodir", "res", "end", "b/end", "sub/res"})
        EXPECT_FALSE(exists(name)) << name;
      EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
    }
  }
}

// A result file that the open at the end creates passes plt's check as it passes the other
// writers: a chain of links as long as the system's bound, also through a link to a folder, a
// relative link target read from the link's own folder, a name as long as a path may be, and a
// run whose first descriptor is 0 because its standard input is closed.
TEST_F(ForktermRun, ResultFileThatCanBeCreatedIsWrittenWhereTheOpenLeads) {
  struct Case {
    std::string result;
    std::string written;  // the file the result is written to
    bool closedInput = false;
  };
  const Case cases[] = {
      {"l" + std::to_string(kSystemLinkBound), "end"},
      {"dl/c" + std::to_string(kSystemLinkBound - 1), "b/end"},
      {"f" + std::to_string(kSystemLinkBound) + "/res", "sub/res"},
      {"sub/to_x", "sub/x.plt"},
      {ksv_test::nameOfLength(PATH_MAX - 1), ksv_test::lastOfNameOfLength(PATH_MAX - 1)},
      {"res", "res", true},
  };
  layOutLinks(dir);
  for (const char* format : {"csv", "mat", "plt"}) {
    writeInit("outputFormat=\"csv\"", std::string("outputFormat=\"") + format + "\"");
    for (const Case& c : cases) {
      SCOPED_TRACE(joined(format, {c.result.substr(0, 80), c.closedInput ? "0<&-" : ""}));
      ksv_test::ProcessOptions options{dir.path(), {}};
      options.closedInput = c.closedInput;
      const ProcessResult r = runProcess(program(), {"-s", "euler", "-r", c.result}, options);
      EXPECT_EQ(r.exitStatus, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_FALSE(read(c.written).empty());
      std::filesystem::remove(dir.file(c.written));
    }
  }
}

// A folder that takes no new file, not even from root (a read-only mount), refuses the result
// before the run in every format, also plt, and the profiling records and the linear model: an
// earlier file stays as it was. So does a link in it to a new file, whose relative target is
// read from the link's own folder.
TEST_F(ForktermRun, FileInAFolderThatTakesNoNewFileIsRefusedBeforeTheRun) {
  const std::string earlier = "earlier records";
  const std::string folder = dir.file("read-only");
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink("res", folder + "/to_new");
  struct Case {
    const char* format;
    std::vector<std::string> args;
    std::string refused;  // the name the refusal gives
    std::string out;
    const char* kept;  // a file of an earlier run that must stay
    const char* link = nullptr;  // a link into the folder, to read-only/to_new
  };
  std::vector<Case> cases;
  for (const char* format : {"csv", "mat", "plt"}) {
    for (const std::string& result :
         {std::string("read-only/res.") + format, std::string("read-only/to_new")})
      cases.push_back({format, {"-r", result, "-v"}, result, "", "Forkterm_prof.data"});
  }
  // The profiling records and the linear model, reached through links into the folder.
  cases.push_back(
      {"csv", {"-r", "res.csv", "-v"}, "Forkterm_prof.data", "", "res.csv", "Forkterm_prof.data"});
  cases.push_back({"csv", {"-r", "res.csv", "-l", "0.1"}, "linear_Forkterm.mo",
                   "Linearization will performed at point of time: 0.1\n", "res.csv",
                   "linear_Forkterm.mo"});
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.format, c.args));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path() != folder) std::filesystem::remove_all(entry.path());
    if (c.link != nullptr) std::filesystem::create_symlink("read-only/to_new", dir.file(c.link));
    writeInit("outputFormat=\"csv\"", std::string("outputFormat=\"") + c.format + "\"");
    ksv_test::writeFile(dir.file(c.kept), earlier);
    const ksv_test::ConfinedRun confined =
        ksv_test::runWithReadOnlyFolder(folder, program(), c.args, {dir.path(), {}});
    if (!confined.unavailable.empty())
      GTEST_SKIP() << "no read-only mount: " << confined.unavailable;
    EXPECT_EQ(confined.result.exitStatus, 1);
    EXPECT_EQ(confined.result.out, c.out);
    EXPECT_EQ(creationFailure(confined.result), "Error, couldn't create output file: [" +
                                                    c.refused + "] because of Read-only file "
                                                                "system");
    EXPECT_EQ(read(c.kept), earlier);
    EXPECT_FALSE(exists("res"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// Two names of one FIFO are one file, as two of a regular file are: a run that would write its
// profiling records and its result into it is refused before it opens either, so the reader
// gets nothing.
TEST_F(ForktermRun, AFifoUnderTwoNamesIsOneFile) {
  writeInit();
  const std::string fifo = dir.file("Forkterm_prof.data");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_hard_link(fifo, dir.file("res.csv"));
  // A reader, so that a run that opened the FIFO would not wait for one; what it writes fits
  // into the FIFO's buffer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ProcessResult r = run({"-r", "res.csv", "-v"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: the profiling file Forkterm_prof.data would overwrite the result file "
            "res.csv.\n");
  // A writer that came and went would have left data or the end of the stream.
  pollfd p{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "revents " << p.revents;
  ::close(reader);
}

// A plt result goes to a device or a FIFO as before: the file is opened only at the end.
TEST_F(ForktermRun, PltResultToADeviceOrAFifo) {
  writeInit("outputFormat=\"csv\"", "outputFormat=\"plt\"");
  ProcessResult r = run({"-s", "euler", "-r", "/dev/null"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // The reader is there before the run, so that the end of the run does not wait for one;
  // the file (about 20 kB) fits into the FIFO's buffer. That the run leaves the FIFO alone
  // until then is CreationError's test.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  r = run({"-s", "euler", "-r", fifo});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  ::close(reader);
  EXPECT_EQ(received.rfind("#Ptolemy Plot file, generated by Kestrivaloon\n", 0), 0u);
  EXPECT_NE(received.find("#IntervalSize=502\n"), std::string::npos);
}

// A mat result patches its header at the end: a device takes the patch like every other write,
// a pipe cannot take it.
TEST_F(ForktermRun, MatResultToADeviceOrAPipe) {
  writeInit("outputFormat=\"csv\"", "outputFormat=\"mat\"");
  ProcessResult r = run({"-s", "euler", "-r", "/dev/null"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = run({"-s", "euler", "-r", "/dev/stdout"});
  EXPECT_EQ(r.exitStatus, 1);
}

// A run whose output grid could never be finished, or would run backwards, is refused before
// it starts; a guard ends the program should it run anyway.
TEST_F(ForktermRun, ImpossibleOutputGridsAreRefused) {
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"stepSize=\"0.002\"", "stepSize=\"-1\"", {},
       "Error: the step size -1 is negative or not a finite number.\n"},
      {"stepSize=\"0.002\"", "stepSize=\"4.9e-324\"", {},
       "Error: the step size 4.94066e-324 is too small to advance the time from 0 to 1.\n"},
      {"startTime=\"0\"", "startTime=\"1e17\"", {"-l", "2e17"},
       "Error: the step size 0.002 is too small to advance the time from 1e+17 to 2e+17.\n"},
      {"stopTime=\"1\"", "stopTime=\"1e7\"", {},
       "Error: 5e+09 output steps from 0 to 1e+07 are more than 2147483647.\n"},
      {"", "", {"-l", "inf"}, "Error: the linearization time inf is not a finite number.\n"},
      {"", "", {"-l", "1e400"}, "Error: the linearization time inf is not a finite number.\n"},
      {"", "", {"-l", "nan"}, "Error: the linearization time nan is not a finite number.\n"},
      {"stopTime=\"1\"", "stopTime=\"-1\"", {},
       "Error: the stop time -1 lies before the start time 0.\n"},
      {"startTime=\"0\" stopTime=\"1\"", "startTime=\"10\" stopTime=\"5\"", {},
       "Error: the stop time 5 lies before the start time 10.\n"},
      {"stopTime=\"1\"", "stopTime=\"-1e-300\"", {},
       "Error: the stop time -1e-300 lies before the start time 0.\n"},
      {"stopTime=\"1\"", "stopTime=\"1.8e308\"", {},
       "simulation_input_xml: Error: the value 1.8e308 of stopTime is beyond the range of a "
       "double.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    writeInit(c.from, c.to);
    std::vector<std::string> args = {"30", program(), "-s", "euler"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = runProcess("/usr/bin/timeout", args, {dir.path(), {}});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(exists("Forkterm_res.csv"));
  }
  // A step size of 0 still falls back to 0.001.
  writeInit("stepSize=\"0.002\"", "stepSize=\"0\"");
  ProcessResult r = run({"-s", "euler"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(lines(result()).size(), 1u + 1001u + 1u);
  // A stop time equal to the start time gives the initial and the terminal row.
  writeInit("startTime=\"0\" stopTime=\"1\"", "startTime=\"1\" stopTime=\"1\"");
  r = run({"-s", "euler"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(result(), "\"time\",\n1,\n1,\n");
}

TEST_F(ForktermRun, RejectedMode) {
  writeInit();
  const ProcessResult r = run({"-s", "euler", "-mt"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "Error: The -mt was replaced by the simulate option measureTime, which compiles a "
            "simulation more suitable for profiling.\n");
}

TEST_F(ForktermRun, VerboseRunTracesTheSettingsItRead) {
  writeInit("stopTime=\"1\"", "stopTime=\"0.1\"");
  const ProcessResult r = run({"-s", "euler", "-lv", "LOG_SOLVER"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  for (const char* line :
       {"read start = 0 from init file.\n", "read stop = 0.1 from init file.\n",
        "read stepSize = 0.002 from init file.\n", "read tolerance = 1e-06 from init file.\n",
        "read method = dassl from init file.\n", "read outputFormat = csv from init file.\n",
        "read variableFilter = .* from init file.\n",
        "Read parameter data from file Forkterm_init.xml\n",
        "Allocated simulation result data storage for method 'csv' and "
        "file='Forkterm_res.csv'\n",
        "Recognized solver: euler.\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
}

}  // namespace
