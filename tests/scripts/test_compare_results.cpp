// scripts/compare-results run as a process: a file that cannot be read or is not a complete
// result table, or a start-value file the programs refuse, ends it at once with one line and
// status 2; NaNs and infinities match only themselves; the bound is the one of the method and
// tolerance the program ran with (-s over -l over -m over the start-value file, read as the
// programs read it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "process.h"
#include "result_tables.h"
#include "text_match.h"

namespace {

using namespace ksv_test;  // processes, result tables and their bounds

const std::string kScript = COMPARE_RESULTS;
constexpr int kRoundingOnly = 0, kDiffers = 1, kWrongCall = 2;
// A comparison takes well under a second; one that hangs, or reads without end, is killed
// here and fails.
constexpr unsigned kDeadlineSeconds = 10;
// The field size limit of Python's csv module, which names are no longer held to.
constexpr size_t kCsvFieldLimit = 131072;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A start-value file: the model description around the given elements.
std::string model(const std::string& elements) {
  return R"(<fmiModelDescription guid="{0}">)" + elements + "</fmiModelDescription>\n";
}

// A start-value file of a run with the given solver and a tolerance of kTolerance.
std::string startValues(const std::string& solver = "dassl") {
  return model(R"(<DefaultExperiment startTime="0" stopTime="1" stepSize="0.5" tolerance=")" +
               number(kTolerance) + R"(" solver=")" + solver + R"(" outputFormat="csv"/>)");
}

class CompareResults : public testing::Test {
 protected:
  // Runs the script; one that outlives the deadline is killed.
  ProcessResult run(const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.timeoutSeconds = kDeadlineSeconds;
    const ProcessResult r = runProcess(kScript, arguments, options);
    EXPECT_FALSE(r.timedOut) << "killed after " << kDeadlineSeconds << " s";
    return r;
  }

  // Runs the script on two files with a start-value file of the given text.
  ProcessResult compare(const std::string& old, const std::string& now,
                        const std::vector<std::string>& args = {},
                        const std::string& startValueText = startValues()) {
    const std::string startValueFile = dir.file("init.xml");
    writeFile(startValueFile, startValueText);
    std::vector<std::string> all = {old, now, startValueFile};
    all.insert(all.end(), args.begin(), args.end());
    return run(all);
  }

  // Writes both files and compares them.
  ProcessResult compareTexts(const std::string& old, const std::string& now,
                             const std::vector<std::string>& args = {},
                             const std::string& startValueText = startValues()) {
    writeFile(dir.file("old"), old);
    writeFile(dir.file("new"), now);
    return compare(dir.file("old"), dir.file("new"), args, startValueText);
  }

  TempDir dir;
};

// What is on the path of a malformed file.
enum class Kind { kFile, kMissing, kDirectory, kPipe };

struct Malformed {
  const char* what;
  std::string bytes;
  // How compare-results's line about it begins, after the file's name.
  std::string message;
  Kind kind = Kind::kFile;
};

// Puts the malformed file at path.
void place(const std::string& path, const Malformed& m) {
  if (m.kind == Kind::kFile) writeFile(path, m.bytes);
  if (m.kind == Kind::kDirectory) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  if (m.kind == Kind::kPipe) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
}

// The script refused the file at path: one line that names it, no comparison.
void expectRefused(const ProcessResult& r, const std::string& path, const Malformed& m) {
  EXPECT_EQ(r.exitStatus, kWrongCall) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("compare-results: " + path + ": " + m.message, 0), 0u) << r.err;
  EXPECT_TRUE(!r.err.empty() && r.err.find('\n') == r.err.size() - 1) << "one line";
}

std::string withPart(MatPart part, const std::string& replacement) {
  std::vector<std::string> parts = matParts(Table{});
  parts[part] = replacement;
  return join(parts);
}

std::vector<Malformed> malformedFiles() {
  const Table t;
  const std::string goodMat = mat(t), goodCsv = csv(t), goodPlt = plt(t);
  // The name of a matrix appended to a complete file begins here.
  const std::string atEnd = std::to_string(goodMat.size() + 20);
  const std::string data1 = bytes(std::vector<double>{0, 3, 1, 3});
  std::string pltShort = goodPlt;  // without the last data set's last row
  pltShort.erase(pltShort.rfind('\n', pltShort.size() - 3) + 1);
  // goodPlt with its first occurrence of from replaced.
  const auto pltWith = [&goodPlt](const std::string& from, const std::string& to) {
    std::string text = goodPlt;
    return text.replace(text.find(from), from.size(), to);
  };
  // goodPlt up to its first occurrence of end.
  const auto pltUpTo = [&goodPlt](const std::string& end) {
    return goodPlt.substr(0, goodPlt.find(end));
  };
  std::vector<std::string> noTrajectories = matParts(t);
  noTrajectories.pop_back();
  return {
      // Would step back onto its own header without end.
      {"negative name length", goodMat + matrixHeader(kMatDouble, 0, 0, -20),
       "a matrix name of -20 bytes at byte " + atEnd + ", where 0 are left"},
      {"empty name", goodMat + matrixHeader(kMatDouble, 0, 0, 0),
       "a matrix name of 0 bytes at byte " + atEnd + ", where 0 are left"},
      {"name one byte past the end", goodMat + matrixHeader(kMatDouble, 0, 0, 3) + "x" + '\0',
       "a matrix name of 3 bytes at byte " + atEnd + ", where 2 are left"},
      {"name without its zero", goodMat + matrixHeader(kMatDouble, 0, 0, 2) + "xy",
       "a matrix name without its closing zero byte at byte " + atEnd},
      {"header cut off", goodMat + std::string(19, '\0'),
       "a matrix header is cut off at byte " + std::to_string(goodMat.size())},
      {"data cut off", goodMat.substr(0, goodMat.size() - 1),
       "matrix 'data_2' is cut off: 71 of its 72 bytes"},
      {"unknown type", withPart(kData1, matrix("data_1", 30, 2, 2, data1)),
       "matrix 'data_1' of type 30"},
      {"negative rows", withPart(kData1, matrix("data_1", kMatDouble, -1, 2, "")),
       "matrix 'data_1' of -1 x 2 elements"},
      {"imaginary part",
       withPart(kData1, bytes(std::vector<int32_t>{kMatDouble, 2, 2, 1, 7}) + "data_1" + '\0' +
                            data1 + data1),
       "matrix 'data_1' of 2 x 2 elements with an imaginary part"},
      {"dataInfo of three bytes", withPart(kDataInfo, matrix("dataInfo", kMatText, 3, 1, "abc")),
       "matrix 'dataInfo' of 3 x 1 elements of type 51, not 4 x 3 of type 20"},
      {"dataInfo one name short", withPart(kDataInfo, dataInfo(2)),
       "matrix 'dataInfo' of 4 x 2 elements of type 20, not 4 x 3 of type 20"},
      {"names not text", withPart(kName, matrix("name", kMatDouble, 1, 3, data1.substr(0, 24))),
       "matrix 'name' of type 0, not text"},
      {"no time row", withPart(kData2, matrix("data_2", kMatDouble, 0, 3, "")),
       "trajectory matrix data_2 holds no times"},
      {"no trajectories", join(noTrajectories), "no trajectory matrix data_2"},
      {"csv cut off", goodCsv.substr(0, goodCsv.size() - 1), "the last line is not complete"},
      {"csv row short", "\"time\",\"x\",\n0,1,\n0.5,\n", "row 2: 1 fields for 2 columns"},
      {"csv value in place of the closing comma", "\"time\",\"x\",\n0,1,7\n",
       "row 1: 3 fields for 2 columns"},
      {"csv without the closing comma", "\"time\",\"x\",\n0,1\n",
       "row 1: no comma after its last field"},
      {"csv text", "\"time\",\"x\",\n0,abc,\n", "row 1: not a number: 'abc'"},
      {"csv not UTF-8", "\"time\",\"x\xff\",\n0,1,\n", "not UTF-8 text (byte 9)"},
      {"csv name unquoted", "\"time\",x,\n0,1,\n",
       "the header is not a list of quoted names, each followed by a comma"},
      {"plt data set cut short", pltShort, "data sets of different lengths"},
      {"plt text", pltWith("\n0.5, 1\n", "\n0.5, 1x\n"), "row 2: not a number: '1x'"},
      // Numbers as the programs never write them.
      {"plt blank before a value", pltWith("\n0.5, 1\n", "\n0.5,  1\n"),
       "row 2: not a number: ' 1'"},
      {"csv digit separator", "\"time\",\"x\",\n0,1_0,\n", "row 1: not a number: '1_0'"},
      {"csv digit of another script", "\"time\",\"x\",\n0,\xd9\xa1,\n",
       "row 1: not a number: '\xd9\xa1'"},
      // Cut off at a line end: the header's counts tell.
      {"plt cut in its first data set", pltUpTo("0.5, 0.5\n"),
       "1 rows in each data set, where the header says #IntervalSize=3"},
      {"plt cut before a later data set", pltUpTo("DataSet: T[1,2]"),
       "2 data sets, where the header says #NumberofVariables=3"},
      {"plt cut before its last empty line", goodPlt.substr(0, goodPlt.size() - 1),
       "data set 'T[1,2]' does not end with one empty line"},
      {"plt data set without its empty line", pltWith("\n\nDataSet: x", "\nDataSet: x"),
       "data set 'time' does not end with one empty line"},
      {"plt line after a data set's empty line", pltWith("\n\nDataSet: x", "\n\n\nDataSet: x"),
       "data set 'time' does not end with one empty line"},
      {"plt without a row count", pltWith("#IntervalSize=3\n", ""),
       "the header holds no single #IntervalSize= line with a count"},
      {"plt with two row counts",
       pltWith("#IntervalSize=3\n", "#IntervalSize=3\n#IntervalSize=3\n"),
       "the header holds no single #IntervalSize= line with a count"},
      {"plt row count not a count", pltWith("#IntervalSize=3\n", "#IntervalSize= 3\n"),
       "the header holds no single #IntervalSize= line with a count"},
      {"plt without a data set count", pltWith("#NumberofVariables=3\n", ""),
       "the header holds no single #NumberofVariables= line with a count"},
      {"plt without data sets", "#Ptolemy Plot file\n", "no data set"},
      {"empty", "", "an empty file"},
      {"other text", "time,x\n0,1\n", "not a result file (csv, plt or level-4 mat)"},
      {"missing", "", "No such file or directory", Kind::kMissing},
      {"directory", "", "Is a directory", Kind::kDirectory},
      // Opening it would wait for a writer.
      {"pipe", "", "not a regular file", Kind::kPipe},
  };
}

TEST_F(CompareResults, AFileThatIsNoCompleteTableEndsItAtOnceWithOneLine) {
  const std::string good = dir.file("good.mat");
  writeFile(good, mat(Table{}));
  for (const Malformed& m : malformedFiles()) {
    SCOPED_TRACE(m.what);
    const std::string bad = dir.file(std::string(m.what) + ".bad");
    place(bad, m);
    for (const bool badIsOld : {true, false})
      expectRefused(badIsOld ? compare(bad, good) : compare(good, bad), bad, m);
  }
}

// The programs refuse a start-value file that is not XML their parser reads, or whose tolerance
// is beyond the range of a double; so does the script, as it does a malformed result file.
TEST_F(CompareResults, AStartValueFileTheProgramsRefuseEndsItAtOnceWithOneLine) {
  const std::string good = dir.file("good.csv");
  writeFile(good, csv(Table{}));
  const std::string complete = startValues();
  const Malformed files[] = {
      {"missing", "", "No such file or directory", Kind::kMissing},
      {"directory", "", "Is a directory", Kind::kDirectory},
      {"empty", "", "not XML: no element found"},
      {"cut off", complete.substr(0, complete.find("/>")), "not XML: unclosed token"},
      {"an attribute twice", model(R"(<DefaultExperiment solver="euler" solver="dassl"/>)"),
       "not XML: duplicate attribute"},
      // Python's parser would read it.
      {"an encoding the programs do not know",
       R"(<?xml version="1.0" encoding="windows-1252"?>)" + complete,
       "not XML: unknown encoding 'windows-1252'"},
      {"a tolerance beyond the range of a double",
       model(R"(<DefaultExperiment tolerance="1.8e308"/>)"),
       "the tolerance '1.8e308' is beyond the range of a double"},
  };
  for (const Malformed& m : files) {
    SCOPED_TRACE(m.what);
    const std::string bad = dir.file(std::string(m.what) + ".xml");
    place(bad, m);
    expectRefused(run({good, good, bad}), bad, m);
  }
}

// Just within what is read: names longer than the csv module's field limit, and a matrix name
// that ends at the end of the file.
TEST_F(CompareResults, LongNamesAndANameAtTheEndAreRead) {
  for (const size_t length : {kCsvFieldLimit, kCsvFieldLimit + 1}) {
    SCOPED_TRACE(length);
    Table old, now;
    old.names[0] = now.names[0] = std::string(length, 'a');
    shiftValue(now, kDasslSafety * kTolerance, kInside);
    const ProcessResult r = compareTexts(csv(old), csv(now));
    EXPECT_EQ(r.exitStatus, kRoundingOnly) << r.err;
    EXPECT_TRUE(Contains(r.out, "values by up to 1.98e-05 (0.99 of the bound)"));
  }
  Table now;
  shiftValue(now, kDasslSafety * kTolerance, kInside);
  const std::string last = matrixHeader(kMatDouble, 0, 0, 2) + "x" + '\0';
  const ProcessResult r = compareTexts(mat(Table{}) + last, mat(now) + last);
  EXPECT_EQ(r.exitStatus, kRoundingOnly) << r.err;
  EXPECT_EQ(r.err, "");
}

// A quote inside a csv column name is doubled; the name is read with one.
TEST_F(CompareResults, ACsvColumnNameMayHoldAQuote) {
  Table old, now;
  old.names[0] = now.names[0] = "a\"b";
  shiftValue(now, kDasslSafety * kTolerance, kOutside);
  const ProcessResult r = compareTexts(csv(old), csv(now));
  EXPECT_EQ(r.exitStatus, kDiffers) << r.err;
  EXPECT_TRUE(Contains(r.out, "\n  row 2: a\"b 1.0 / ")) << r.out;
}

// A NaN matches only a NaN (of either sign), an infinity only itself, in every format, in the
// times as in the values. Every pair differs elsewhere in its row by rounding, so that the row
// is compared and not passed over as equal.
TEST_F(CompareResults, NaNsAndInfinitiesMatchOnlyThemselves) {
  constexpr size_t kOther = 2;
  struct Case {
    std::string format;
    size_t column;
    double old, now;
    int status;
  };
  const Case cases[] = {
      {"csv", kX, 1, kNaN, kDiffers},     {"csv", kX, kNaN, 1, kDiffers},
      {"csv", kX, kNaN, kNaN, kRoundingOnly}, {"csv", kX, -kNaN, kNaN, kRoundingOnly},
      {"csv", 0, 0.5, kNaN, kDiffers},    {"csv", kX, kInf, 1, kDiffers},
      {"csv", kX, 1, -kInf, kDiffers},    {"csv", kX, kInf, -kInf, kDiffers},
      {"csv", kX, kInf, kInf, kRoundingOnly}, {"mat", kX, 1, kNaN, kDiffers},
      {"mat", kX, kNaN, kNaN, kRoundingOnly}, {"mat", 0, kNaN, 0.5, kDiffers},
      {"plt", kX, kNaN, 1, kDiffers},     {"plt", kX, 1, kInf, kDiffers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " column " + std::to_string(c.column) + ": " + number(c.old) +
                 " / " + number(c.now));
    Table old, now;
    old.rows[kMiddle][c.column] = c.old;
    now.rows[kMiddle][c.column] = c.now;
    now.rows[kMiddle][kOther] *= 1 + kInside * kDasslSafety * kTolerance;
    const auto write = [&](const Table& t) {
      return c.format == "csv" ? csv(t) : c.format == "plt" ? plt(t) : mat(t);
    };
    const ProcessResult r = compareTexts(write(old), write(now));
    EXPECT_EQ(r.exitStatus, c.status) << r.out << r.err;
    if (c.status == kDiffers) {
      EXPECT_TRUE(Contains(r.out, "1 rows beyond the bounds; the first:\n  row 2: "));
    }
  }
}

// The program integrates with the method of -s, else dassl for -l, else -m, else the
// start-value file's (the first occurrence of a flag counts; one given last has no value).
// A difference of 50 times the bound of euler lies within dassl's.
TEST_F(CompareResults, TheBoundIsTheOneOfTheMethodTheProgramRan) {
  constexpr double kEulerBounds = 50;
  struct Case {
    std::string solver;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"dassl", {}, kRoundingOnly},
      {"dassl", {"-s", "euler"}, kDiffers},
      {"dassl", {"-s", "euler", "-m", "dassl"}, kDiffers},
      {"dassl", {"-m", "dassl", "-s", "euler"}, kDiffers},
      {"dassl", {"-s", "euler", "-s", "dassl"}, kDiffers},
      {"dassl", {"-m", "euler", "-s"}, kDiffers},
      {"dassl", {"-l", "-s", "euler"}, kDiffers},
      {"euler", {}, kDiffers},
      {"euler", {"-m", "dassl"}, kRoundingOnly},
      {"euler", {"-s", "dassl", "-m", "euler"}, kRoundingOnly},
      {"euler", {"-l"}, kRoundingOnly},
  };
  Table now;
  shiftValue(now, kFixedStep, kEulerBounds);
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += " " + a;
    SCOPED_TRACE("solver " + c.solver + ", arguments" + args);
    const ProcessResult r = compareTexts(csv(Table{}), csv(now), c.args, startValues(c.solver));
    EXPECT_EQ(r.exitStatus, c.status) << r.out << r.err;
  }
}

// The method and the tolerance are those the programs read from the start-value file: its XML
// as a whole, every DefaultExperiment element (a later attribute replacing an earlier one of
// its name), a setting read as the programs read numbers (1 for "true", else the leading
// decimal number). Each file holds its bound just inside and just outside; where no finite
// difference lies beyond the bound, a large one lies within.
TEST_F(CompareResults, TheStartValueFileIsReadAsTheProgramsReadIt) {
  constexpr double kTolerance4 = 1e-4;
  constexpr double kFarOff = 1e6;
  struct Case {
    const char* what;
    std::string startValues;
    // The bound of the run, relative and absolute.
    double bound;
  };
  // A tolerance of 1 leaves no finite difference beyond its bound.
  const double euler = kFixedStep, dassl4 = kDasslSafety * kTolerance4, dassl1 = kDasslSafety;
  const Case cases[] = {
      {"single quotes", model("<DefaultExperiment solver='euler' tolerance='1e-6'/>"), euler},
      {"blanks around =", model(R"(<DefaultExperiment solver = "euler" tolerance = "1e-6"/>)"),
       euler},
      {"a later element's solver wins",
       model(R"(<DefaultExperiment solver="dassl" tolerance="1e-6"/>)"
             R"(<DefaultExperiment solver="euler"/>)"),
       euler},
      {"a later element's tolerance wins",
       model(R"(<DefaultExperiment solver="dassl" tolerance="1e-6"/>)"
             R"(<DefaultExperiment tolerance="1e-4"/>)"),
       dassl4},
      {"a later element keeps the attributes it lacks",
       model(R"(<DefaultExperiment solver="euler" tolerance="1e-6"/>)"
             R"(<DefaultExperiment tolerance="1e-4"/>)"),
       euler},
      {"an element commented out",
       model(R"(<!-- <DefaultExperiment solver="dassl" tolerance="1e-6"/> -->)"
             R"(<DefaultExperiment solver="euler" tolerance="1e-6"/>)"),
       euler},
      {"'>' in an attribute before",
       model(R"(<DefaultExperiment variableFilter="a>b" solver="euler" tolerance="1e-6"/>)"),
       euler},
      {"an attribute of another name that ends in solver",
       model(R"(<DefaultExperiment solver="dassl" x:solver="euler" tolerance="1e-4"/>)"), dassl4},
      {"a character reference in the solver",
       model(R"(<DefaultExperiment solver="dass&#108;" tolerance="1e-4"/>)"), dassl4},
      {"a character reference in the tolerance",
       model(R"(<DefaultExperiment solver="dassl" tolerance="1&#101;-4"/>)"), dassl4},
      {"a tolerance with text after its number",
       model(R"(<DefaultExperiment tolerance="1e-4abc"/>)"), dassl4},
      {"a tolerance of true", model(R"(<DefaultExperiment tolerance="true"/>)"), dassl1},
      // Only ASCII digits are digits: the exponent is none.
      {"a tolerance with a digit of another script",
       model(R"(<DefaultExperiment tolerance="1e-&#1635;"/>)"), dassl1},
      {"the largest tolerance",
       model(R"(<DefaultExperiment tolerance="1.7976931348623157e308"/>)"),
       kDasslSafety * std::numeric_limits<double>::max()},
      {"an encoding the programs know",
       R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" +
           model("<DefaultExperiment solver=\"euler\" description=\"\xe9\"/>"),
       euler},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto expect = [&](const Table& now, int status) {
      const ProcessResult r = compareTexts(csv(Table{}), csv(now), {}, c.startValues);
      EXPECT_EQ(r.exitStatus, status) << r.out << r.err;
    };
    Table now;
    if (c.bound * kOutside < 1) {
      shiftValue(now, c.bound, kInside);
      expect(now, kRoundingOnly);
      shiftValue(now, c.bound, kOutside);
      expect(now, kDiffers);
    } else {
      now.rows[kMiddle][kX] = kFarOff;
      expect(now, kRoundingOnly);
    }
  }
}

}  // namespace
