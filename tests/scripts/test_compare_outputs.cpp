// scripts/compare-outputs refuses, with a message and status 2, to compare what holds no
// program (a missing directory, empty directories, build directories instead of their bin) or
// no start-value file (in a build's bin or an installation), a case pattern that is empty or
// selects no case, and ends so when a case cannot be prepared or a program does not start or
// end. It runs the programs of the folders as named, under their bare names, and a program of
// one folder only differs. Without patterns it runs the whole matrix. It tells result tables
// that differ only by rounding from those that differ for real, in each result format, with
// fake programs that write prepared files, running only the cases they prepare.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "result_tables.h"
#include "text_match.h"

namespace {

using namespace ksv_test;  // processes, result tables and their bounds

const std::string kScript = COMPARE_OUTPUTS;
constexpr int kRefused = 2;
// Only a hang meets it (see tests/scripts/CMakeLists.txt); it is killed and fails.
constexpr unsigned kDeadlineSeconds = COMPARE_OUTPUTS_DEADLINE_SECONDS;

// Runs program (compare-outputs, or a shell that starts it) until it ends or the deadline, in
// workDir when one is given.
ProcessResult runBounded(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir = "") {
  ProcessOptions options;
  options.workDir = workDir;
  options.timeoutSeconds = kDeadlineSeconds;
  const ProcessResult r = runProcess(program, args, options);
  EXPECT_FALSE(r.timedOut) << "killed after " << kDeadlineSeconds << " s";
  return r;
}

void makeDirs(const std::vector<std::string>& dirs) {
  for (const std::string& d : dirs) ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
}

void writeProgram(const std::string& path, const std::string& text) {
  ksv_test::writeFile(path, text);
  ASSERT_EQ(chmod(path.c_str(), 0700), 0) << path;
}

// A program that ends at once, and a start-value file for it.
const char kNoop[] = "#!/bin/sh\n";
const char kAnyStartValues[] = "<fmiModelDescription/>\n";

// Two bin folders, old and new, each with the same fake program of one model beside its
// start-value file.
struct TwoBins {
  TwoBins(const std::string& model, const std::string& program, const std::string& startValues)
      : old(dir.file("old")), now(dir.file("new")) {
    makeDirs({old, now});
    for (const std::string& bin : {old, now}) {
      writeProgram(bin + "/" + model, program);
      ksv_test::writeFile(bin + "/" + model + "_init.xml", startValues);
    }
  }
  TempDir dir;
  const std::string old, now;
};

TEST(CompareOutputs, RefusesWhatHoldsNoProgram) {
  TempDir dir;
  const std::string old = dir.file("old"), now = dir.file("new");
  makeDirs({old, now, old + "/bin", now + "/bin"});
  // Build directories: the programs are one level further down.
  for (const std::string& d : {old, now}) {
    writeProgram(d + "/bin/Forkterm", kNoop);
    ksv_test::writeFile(d + "/bin/Forkterm_init.xml", kAnyStartValues);
  }
  const std::string missing = dir.file("missing");
  const std::string none = "none of Forkterm Kinkblend Swaybody is in both";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool runs = false;  // the cases that match run before the refusal
  };
  const Case cases[] = {
      {{missing, now + "/bin"}, "compare-outputs: " + missing + " is not a directory\n"},
      {{old + "/bin", missing}, "compare-outputs: " + missing + " is not a directory\n"},
      {{old, now}, none},
      {{dir.path(), dir.path()}, none},
      {{old + "/bin"}, "usage: "},
      {{old + "/bin", now + "/bin", "Forkterm/shipped", "Forkterm/nosuch*"},
       "compare-outputs: no case matches Forkterm/nosuch*\n", true},
      {{old + "/bin", now + "/bin", "Forkterm/shipped", ""},
       "compare-outputs: an empty CASE selects no case\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args, " "));
    const ProcessResult r = runBounded(kScript, c.args);
    EXPECT_EQ(r.exitStatus, kRefused);
    EXPECT_TRUE(Contains(r.err, c.message));
    if (!c.runs) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// Both builds run from the old side's start-value files, found beside its programs (a build's
// bin) or where an installation puts them, past a folder under the file's name; the programs
// differ only with them.
TEST(CompareOutputs, FindsTheStartValueFilesOfABuildOrAnInstallation) {
  enum Layout { kBeside, kInstalled, kNowhere, kBesideTheOldOnly, kFolderBesideAndInstalled };
  struct Case {
    Layout layout;
    int status;
  };
  for (const Case c : {Case{kBeside, 1}, Case{kInstalled, 1}, Case{kNowhere, kRefused},
                       Case{kBesideTheOldOnly, 1}, Case{kFolderBesideAndInstalled, 1}}) {
    SCOPED_TRACE(c.layout);
    TempDir dir;
    for (const std::string side : {"old", "new"}) {
      const std::string prefix = dir.file(side), bin = prefix + "/bin";
      makeDirs({prefix, bin});
      writeProgram(bin + "/Forkterm",
                   "#!/bin/sh\n[ -f Forkterm_init.xml ] && echo " + side + " result\n");
      if (c.layout == kBeside || (c.layout == kBesideTheOldOnly && side == "old"))
        ksv_test::writeFile(bin + "/Forkterm_init.xml", kAnyStartValues);
      if (c.layout == kFolderBesideAndInstalled) makeDirs({bin + "/Forkterm_init.xml"});
      if (c.layout == kInstalled || c.layout == kFolderBesideAndInstalled) {
        makeDirs({prefix + "/share", prefix + "/share/ksv", prefix + "/share/ksv/models"});
        ksv_test::writeFile(prefix + "/share/ksv/models/Forkterm_init.xml", kAnyStartValues);
      }
    }
    const std::string old = dir.file("old/bin");
    const ProcessResult r = runBounded(kScript, {old, dir.file("new/bin"), "Forkterm/shipped"});
    EXPECT_EQ(r.exitStatus, c.status) << r.out << r.err;
    if (c.status == kRefused) {
      EXPECT_EQ(r.err, "compare-outputs: Forkterm_init.xml is neither in " + old + " nor in " +
                           old + "/../share/ksv/models\n");
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(Contains(r.out, "DIFFERS: Forkterm shipped ()\n"));
      // Both ran with the old side's file.
      EXPECT_TRUE(Contains(r.out, "1c1\n< old result\n---\n> new result\n"));
      EXPECT_TRUE(std::regex_search(r.out, std::regex("\n1 cases, 1 differ, 0 differ by "
                                                      "rounding only\n$")))
          << r.out;
    }
  }
}

// Each folder's own Forkterm runs, whatever its name holds: a colon (which splits PATH), a
// leading dash (which cd reads as an option, or as the previous folder), a closing newline
// (which command substitution drops, leaving the name of a decoy folder beside it).
TEST(CompareOutputs, RunsTheProgramsOfTheFoldersAsNamed) {
  struct Case {
    std::string old, now, decoy;
  };
  const Case cases[] = {
      {"old:1/bin", "new:1/bin", ""},
      {"-P", "-L", ""},
      {"-", "new", ""},
      {"old", "new\n", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old + " " + c.now);
    TempDir dir;
    // The decoy prints what the old program prints: comparing it would find no difference.
    for (const auto& [folder, says] :
         {std::pair{c.old, "old"}, std::pair{c.now, "new"}, std::pair{c.decoy, "old"}}) {
      if (folder.empty()) continue;
      const std::string path = dir.file(folder);
      if (folder.find('/') != std::string::npos)
        makeDirs({path.substr(0, path.rfind('/'))});
      makeDirs({path});
      writeProgram(path + "/Forkterm", "#!/bin/sh\necho " + std::string(says) + "\n");
      ksv_test::writeFile(path + "/Forkterm_init.xml", kAnyStartValues);
    }
    const ProcessResult r =
        runBounded(kScript, {c.old, c.now, "Forkterm/shipped"}, dir.path());
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "DIFFERS: Forkterm shipped ()\n"));
    EXPECT_TRUE(Contains(r.out, "1c1\n< old\n---\n> new\n"));
    EXPECT_EQ(r.err, "");
  }
}

// The programs print the name they were started under (here Forkterm's usage line): both run
// under their bare name, not their differing paths.
TEST(CompareOutputs, RunsEachProgramUnderItsName) {
  TempDir dir;
  for (const std::string side : {"old", "new"}) {
    const std::string bin = dir.file(side);
    makeDirs({bin});
    ASSERT_EQ(symlink(FORKTERM_PROGRAM, (bin + "/Forkterm").c_str()), 0);
    ksv_test::writeFile(bin + "/Forkterm_init.xml", kAnyStartValues);
  }
  const ProcessResult r =
      runBounded(kScript, {dir.file("old"), dir.file("new"), "Forkterm/help"});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "1 cases, 0 differ, 0 differ by rounding only\n");
}

// A program that one folder holds and the other lacks (a build that lost it) is a difference,
// named in the report, though it has no case to run.
TEST(CompareOutputs, AProgramOfOneFolderOnlyDiffers) {
  for (const bool inOld : {true, false}) {
    SCOPED_TRACE(inOld ? "old" : "new");
    const TwoBins bins("Forkterm", kNoop, kAnyStartValues);
    const std::string holder = inOld ? bins.old : bins.now;
    writeProgram(holder + "/Kinkblend", kNoop);
    const ProcessResult r = runBounded(kScript, {bins.old, bins.now, "Forkterm/shipped"});
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "DIFFERS: Kinkblend is in " + holder +
                         " only\n1 cases, 0 differ, 0 differ by rounding only\n");
    EXPECT_EQ(r.err, "");
  }
}

// Swaybody's cases: those every model runs and five of its own. It alone runs every part of
// the matrix, in a third of the cases of all three models.
constexpr int kCasesOfSwaybody = 180;

TEST(CompareOutputs, WithoutPatternsRunsEveryCase) {
  const TwoBins bins("Swaybody", kNoop, kAnyStartValues);
  const ProcessResult r = runBounded(kScript, {bins.old, bins.now});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out,
            std::to_string(kCasesOfSwaybody) + " cases, 0 differ, 0 differ by rounding only\n");
  EXPECT_EQ(r.err, "");
}

// A start-value setting such as the filter x.* is the case's own, whatever files lie in the
// folder compare-outputs is run from.
TEST(CompareOutputs, CasesAreTheSameInAnyFolder) {
  const TwoBins bins("Forkterm", kNoop, kAnyStartValues);
  ksv_test::writeFile(bins.dir.file("x.csv"), "");
  const ProcessResult r = runBounded(
      kScript, {bins.old, bins.now, "Forkterm/attr-variableFilter-x.[*]"}, bins.dir.path());
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "1 cases, 0 differ, 0 differ by rounding only\n");
}

// A run that the time limit ended (timeout's status 124, here given by the program itself) or
// that could not be started (126 or 127 from the launch, or from the loader when a shared
// library is missing) has no outputs to compare, on either side, though both sides may look
// alike. A program killed before the limit ended by itself, and is compared.
TEST(CompareOutputs, ACaseThatDidNotRunToItsEndEndsTheComparison) {
  struct Case {
    std::string old, now;  // the programs' scripts
    std::string message;   // after "case Forkterm/shipped: "; empty where compared
  };
  const std::string ranOut = "#!/bin/sh\nexit 124\n";
  const std::string noLibrary =
      "#!/bin/sh\necho 'Forkterm: error while loading shared libraries: libk.so' >&2\nexit 127\n";
  const std::string noInterpreter = "#!/nonexistent/sh\n";
  const Case cases[] = {
      {ranOut, ranOut, "the old Forkterm did not end within 60 s\n"},
      {ranOut, kNoop, "the old Forkterm did not end within 60 s\n"},
      {kNoop, ranOut, "the new Forkterm did not end within 60 s\n"},
      {noLibrary, noLibrary,
       "the old Forkterm could not be started: Forkterm: error while loading shared libraries: "
       "libk.so\n"},
      {kNoop, "#!/bin/sh\nexit 126\n", "the new Forkterm could not be started\n"},
      {noInterpreter, noInterpreter, "the old Forkterm could not be started: "},
      {kNoop, noInterpreter, "the new Forkterm could not be started: "},
      {"#!/bin/sh\nkill -9 $$\n", "#!/bin/sh\nkill -9 $$\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old + " / " + c.now);
    const TwoBins bins("Forkterm", c.old, kAnyStartValues);
    writeProgram(bins.now + "/Forkterm", c.now);
    const ProcessResult r = runBounded(kScript, {bins.old, bins.now, "Forkterm/shipped"});
    if (c.message.empty()) {
      EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
      EXPECT_EQ(r.out, "1 cases, 0 differ, 0 differ by rounding only\n");
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.exitStatus, kRefused) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "compare-outputs: case Forkterm/shipped: " + c.message));
    EXPECT_EQ(occurrences(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A program that ignores the end signal the limit sends (a broken build) is killed a little
// later, and the comparison ends; the limit takes its 60 s here.
TEST(CompareOutputs, AProgramThatIgnoresTheEndSignalIsKilled) {
  const TwoBins bins("Forkterm", kNoop, kAnyStartValues);
  writeProgram(bins.now + "/Forkterm", "#!/bin/sh\ntrap '' TERM\nexec sleep infinity\n");
  const ProcessResult r = runBounded(kScript, {bins.old, bins.now, "Forkterm/shipped"});
  EXPECT_EQ(r.exitStatus, kRefused) << r.out << r.err;
  EXPECT_EQ(r.err,
            "compare-outputs: case Forkterm/shipped: the new Forkterm did not end within 60 s\n");
  EXPECT_EQ(r.out, "");
}

// A case whose start-value file cannot be copied or made (here a file beyond the size that may
// be written) would run without it and compare equal whatever the programs do.
TEST(CompareOutputs, ACaseThatCannotBePreparedEndsTheComparison) {
  constexpr int kFileSizeLimitKiB = 1;  // bash's ulimit -f counts KiB
  const TwoBins bins("Forkterm", "#!/bin/sh\n[ -f Forkterm_init.xml ] && echo result\n",
                     "<fmiModelDescription><!--" +
                         std::string(2 * 1024 * kFileSizeLimitKiB, '-') +
                         "--></fmiModelDescription>\n");
  struct Case {
    std::string pattern, message;
  };
  const Case cases[] = {
      {"Forkterm/shipped", "compare-outputs: cannot prepare case Forkterm/shipped: "},
      {"Forkterm/csv-euler", "compare-outputs: cannot prepare the start-value files of Forkterm: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const ProcessResult r =
        runBounded("/bin/bash", {"-c", "ulimit -f " + std::to_string(kFileSizeLimitKiB) +
                                           " && exec \"$0\" \"$@\"",
                                 kScript, bins.old, bins.now, c.pattern});
    EXPECT_EQ(r.exitStatus, kRefused) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, c.message));
    EXPECT_EQ(occurrences(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Fake programs: Forkterm copies the result prepared for the format of its start-value file and
// its arguments, prints what is prepared for its standard output and removes its start-value
// file where that is prepared (bash builtins and rm only, as it runs twice in each of the many
// cases).
const char kFake[] = R"sh(#!/bin/bash
[[ -f Forkterm_init.xml && $(<Forkterm_init.xml) =~ outputFormat=\"([^\"]*)\" ]] || exit 0
format=${BASH_REMATCH[1]}
prepared="$format $*"
prepared=${0%/*}/prepared/${prepared//[ \/]/_}
[ -f "$prepared.out" ] && echo "$(<"$prepared.out")"
[ -f "$prepared" ] && cp "$prepared" "Forkterm_res.$format"
[ -f "$prepared.rm" ] && rm Forkterm_init.xml
exit 0
)sh";

// The format is set for the cases FORMAT-METHOD only: no other case writes a result.
const char kStartValues[] =
    R"(<fmiModelDescription guid="{0}"><DefaultExperiment startTime="0" stopTime="1" )"
    R"(stepSize="0.5" tolerance="1e-6" solver="dassl" outputFormat="empty" variableFilter=".*"/>)"
    "</fmiModelDescription>\n";

// The arguments of the matrix's case FORMAT-NAME: -m NAME, but for two cases of other flags.
std::vector<std::string> argumentsOf(const std::string& name) {
  if (name == "s") return {"-s", "euler", "-m", "rungekutta"};
  if (name == "noemit") return {"-noemit"};
  return {"-m", name};
}

// One case of the matrix, FORMAT-NAME (run with argumentsOf(NAME), all of them accepted by the
// programs): how its new result differs from the old one, what the comparison says about a real
// difference (empty for rounding only), what the new program prints, and how it writes its
// result when not as the format's writer does.
struct Scenario {
  std::string format, method;
  std::function<void(Table&)> change;
  std::string real;
  std::string newOutput = "";
  std::function<std::string(const Table&)> write = nullptr;
  bool removesStartValues = false;  // as a run whose result replaces its start-value file
  std::string oldOutput = "";       // what the old program prints
};

// Two bin directories with the fake Forkterm and the scenarios' prepared files.
class ResultComparison : public testing::Test {
 protected:
  // Selects the scenarios' cases, or those that match patterns when given.
  ProcessResult compare(const std::vector<Scenario>& scenarios,
                        const std::vector<std::string>& patterns = {}) {
    for (const std::string side : {"old", "new"}) {
      const std::string bin = dir.file(side);
      EXPECT_EQ(mkdir(bin.c_str(), 0700), 0);
      EXPECT_EQ(mkdir((bin + "/prepared").c_str(), 0700), 0);
      ksv_test::writeFile(bin + "/Forkterm", kFake);
      EXPECT_EQ(chmod((bin + "/Forkterm").c_str(), 0700), 0);
      ksv_test::writeFile(bin + "/Forkterm_init.xml", kStartValues);
      for (const Scenario& s : scenarios) {
        Table t;
        if (side == "new") s.change(t);
        const std::string file =
            bin + "/prepared/" + s.format + "_" + join(argumentsOf(s.method), "_");
        ksv_test::writeFile(file, side == "new" && s.write ? s.write(t)
                                  : s.format == "csv"        ? csv(t)
                                  : s.format == "plt"        ? plt(t)
                                                             : mat(t));
        const std::string& output = side == "new" ? s.newOutput : s.oldOutput;
        if (!output.empty()) ksv_test::writeFile(file + ".out", output);
        if (s.removesStartValues) ksv_test::writeFile(file + ".rm", "");
      }
    }
    std::vector<std::string> args = {dir.file("old"), dir.file("new")};
    args.insert(args.end(), patterns.begin(), patterns.end());
    if (patterns.empty())
      for (const Scenario& s : scenarios) args.push_back("Forkterm/" + s.format + "-" + s.method);
    return runBounded(kScript, args);
  }

  TempDir dir;
};

// The middle row's time's bound is in units of rounding of the span's magnitude, 1, with one
// row before it.
const double kUlpOfOne = std::ldexp(1.0, -52);
const double kTimeBound = (kTimeUlps + kUlpsPerRow * kMiddle) * kUlpOfOne;

void shiftTime(Table& t, double by) { t.rows[kMiddle][0] += by; }
void dasslInside(Table& t) { shiftValue(t, kDasslSafety * kTolerance, kInside); }
void fixedInside(Table& t) { shiftValue(t, kFixedStep, kInside); }
void timeInside(Table& t) { shiftTime(t, kTimeBound); }

const std::vector<Scenario> kRoundingOnly = {
    {"csv", "dassl", dasslInside, ""},
    {"csv", "euler", fixedInside, ""},
    {"csv", "dassljac", timeInside, ""},
    {"plt", "dassl", [](Table& t) { timeInside(t), dasslInside(t); }, ""},
    {"mat", "dassl", [](Table& t) { timeInside(t), dasslInside(t); }, ""},
};

// The lines compare-outputs prints for a case, up to the next case.
std::string caseLines(const std::string& out, const std::string& first) {
  const size_t from = out.find(first);
  if (from == std::string::npos) return "";
  const size_t to = std::min(out.find("\nDIFFERS: ", from), out.find("\nROUNDING: ", from));
  return out.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
}

// One pattern selects all ten csv cases, six of which write no result; two select mat-dassl,
// which runs once. The lines of wall-clock times, which differ from run to run, are left out
// on both sides.
TEST_F(ResultComparison, RoundingOnlyIsListedApartAndPasses) {
  std::vector<Scenario> scenarios = kRoundingOnly;
  const auto times = [](const std::string& seconds) {
    return "| info LOG_STATS| Simulationtime : " + seconds +
           "\nTime measurements are stored in Forkterm_prof.xml " + seconds + "\n";
  };
  scenarios.push_back(
      {"csv", "nosuch", [](Table&) {}, "", times("0.25"), nullptr, false, times("0.125")});
  const ProcessResult r = compare(scenarios, {"Forkterm/csv-*", "Forkterm/plt-dassl",
                                              "Forkterm/mat-dassl", "Forkterm/mat-d*ssl"});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n12 cases, 0 differ, 5 differ by rounding only\n$")))
      << r.out;
  EXPECT_FALSE(Contains(r.out, "DIFFERS"));
  // One line each, with the largest deviations and their shares of the bounds.
  EXPECT_TRUE(Contains(r.out, "ROUNDING: Forkterm csv-dassljac (-m dassljac): Forkterm_res.csv: "
                              "times by up to 9.99e-16 (1 of the bound), values by up to 0 (0 "
                              "of the bound)\n"));
  EXPECT_TRUE(Contains(r.out, "ROUNDING: Forkterm csv-euler (-m euler): Forkterm_res.csv: "
                              "times by up to 0 (0 of the bound), values by up to 1.98e-08 "
                              "(0.99 of the bound)\n"));
}

// The method and tolerance come from the start-value file as it was before the runs, also
// where a run removed or replaced its copy.
TEST_F(ResultComparison, RunThatRemovesItsStartValueFileIsComparedWithItsSettings) {
  const ProcessResult r =
      compare({{"csv", "euler", fixedInside, "", "", nullptr, true},
               {"csv", "dassl", dasslInside, "", "", nullptr, true}});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\n2 cases, 0 differ, 2 differ by rounding only\n$")))
      << r.out;
}

TEST_F(ResultComparison, RowsInNumberOrBeyondTheBoundsAndHeadersDifferForReal) {
  std::vector<Scenario> scenarios = kRoundingOnly;
  for (const std::string format : {"csv", "plt", "mat"}) {
    const std::string file = "Forkterm_res." + format + ": ";
    const std::string beyond = file + "1 rows beyond the bounds; the first:\n" + file + "  row 2: ";
    scenarios.push_back({format, "dassl2",
                         [](Table& t) { shiftValue(t, kDasslSafety * kTolerance, kOutside); },
                         beyond});
    scenarios.push_back(
        {format, "rungekutta", [](Table& t) { shiftValue(t, kFixedStep, kOutside); }, beyond});
    scenarios.push_back({format, "dasslnum",
                         [](Table& t) { shiftTime(t, kTimeBound + kUlpOfOne / 2); }, beyond});
    scenarios.push_back({format, "noemit", [](Table& t) { t.rows.push_back(t.rows.back()); },
                         file + "3 rows / 4 rows\n"});
    scenarios.push_back(
        {format, "s", [](Table& t) { t.names[1] = "z"; }, file + "the headers differ"});
  }
  scenarios.push_back(
      {"mat", "euler", [](Table& t) { t.parameter = 4; }, "Forkterm_res.mat: the headers differ"});
  // A table within rounding does not hide another difference of its case.
  scenarios.push_back({"plt", "dassljac", timeInside, "> another line\n", "another line\n"});
  // A malformed result is a real difference, told in one line.
  scenarios.push_back({"mat", "dassljac", [](Table&) {},
                       "Forkterm_res.mat: compare-results: ", "", [](const Table& t) {
                         std::vector<std::string> parts = matParts(t);
                         parts[kDataInfo] = matrix("dataInfo", kMatText, 3, 1, "abc");
                         return join(parts);
                       }});

  const ProcessResult r = compare(scenarios);
  EXPECT_EQ(r.exitStatus, 1);
  int real = 0;
  for (const Scenario& s : scenarios) {
    const std::string name =
        s.format + "-" + s.method + " (" + join(argumentsOf(s.method), " ") + ")";
    if (s.real.empty()) {
      EXPECT_TRUE(Contains(r.out, "ROUNDING: Forkterm " + name + ": "));
    } else {
      ++real;
      EXPECT_TRUE(Contains(caseLines(r.out, "DIFFERS: Forkterm " + name + "\n"), s.real));
    }
  }
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n" + std::to_string(scenarios.size()) +
                                                  " cases, " + std::to_string(real) +
                                                  " differ, 5 differ by rounding only\n$")))
      << r.out;
  // The malformed file's line, and no other line of compare-results.
  const std::string malformed = caseLines(r.out, "DIFFERS: Forkterm mat-dassljac (-m dassljac)\n");
  EXPECT_TRUE(std::regex_search(
      malformed, std::regex("\nForkterm_res.mat: compare-results: [^\n]*/new/Forkterm/"
                            "mat-dassljac/Forkterm_res.mat: matrix 'dataInfo' of 3 x 1 elements")))
      << malformed;
  EXPECT_EQ(occurrences(malformed, "\nForkterm_res.mat: "), 1u) << malformed;
  // The rows beyond the bounds are shown with their bounds.
  EXPECT_TRUE(Contains(r.out, "Forkterm_res.csv:   row 2: time 0.5 / 0.5000000000000011 (bound "
                              "9.99e-16)\n"));
}

}  // namespace
