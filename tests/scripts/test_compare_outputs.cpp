// scripts/compare-outputs refuses, with a message and status 2, to compare what holds no
// program (a missing directory, empty directories, build directories instead of their bin) or
// no start-value file (in a build's bin or an installation), a case pattern that is empty or
// selects no case, and ends so when a case cannot be prepared. Without patterns it runs the
// whole matrix. It tells result tables that differ only by rounding from those that differ for
// real, in each result format, with fake programs that write prepared files, running only the
// cases they prepare.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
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
// bin) or where an installation puts them; the programs differ only with them.
TEST(CompareOutputs, FindsTheStartValueFilesOfABuildOrAnInstallation) {
  enum Layout { kBeside, kInstalled, kNowhere };
  struct Case {
    Layout layout;
    int status;
  };
  for (const Case c : {Case{kBeside, 1}, Case{kInstalled, 1}, Case{kNowhere, kRefused}}) {
    SCOPED_TRACE(c.layout);
    TempDir dir;
    for (const std::string side : {"old", "new"}) {
      const std::string prefix = dir.file(side), bin = prefix + "/bin";
      makeDirs({prefix, bin});
      writeProgram(bin + "/Forkterm",
                   "#!/bin/sh\n[ -f Forkterm_init.xml ] && echo " + side + " result\n");
      if (c.layout == kBeside) ksv_test::writeFile(bin + "/Forkterm_init.xml", kAnyStartValues);
      if (c.layout == kInstalled) {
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
      EXPECT_TRUE(std::regex_search(r.out, std::regex("\n1 cases, 1 differ, 0 differ by "
                                                      "rounding only\n$")))
          << r.out;
    }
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

// A run that the time limit ended (timeout's status 124, here given by the program itself) has
// no outputs to compare, though both builds' runs look alike.
TEST(CompareOutputs, ACaseThatRanOutOfTimeEndsTheComparison) {
  const TwoBins bins("Forkterm", "#!/bin/sh\nexit 124\n", kAnyStartValues);
  const ProcessResult r = runBounded(kScript, {bins.old, bins.now, "Forkterm/shipped"});
  EXPECT_EQ(r.exitStatus, kRefused);
  EXPECT_EQ(r.err, "compare-outputs: case Forkterm/shipped: a program did not end within 60 s\n");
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
        if (side == "new" && !s.newOutput.empty()) ksv_test::writeFile(file + ".out", s.newOutput);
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

// One pattern selects all ten csv cases, seven of which write no result; two select mat-dassl,
// which runs once.
TEST_F(ResultComparison, RoundingOnlyIsListedApartAndPasses) {
  const ProcessResult r = compare(kRoundingOnly, {"Forkterm/csv-*", "Forkterm/plt-dassl",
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
