// scripts/compare-results run as a process: a file that cannot be read or is not a complete
// result table ends it at once with one line and status 2; NaNs and infinities match only
// themselves; the bound is the one of the method the program ran (-s over -l over -m over the
// start-value file).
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

class CompareResults : public testing::Test {
 protected:
  // Runs the script on two files with a start-value file whose solver is given.
  ProcessResult compare(const std::string& old, const std::string& now,
                        const std::vector<std::string>& args = {},
                        const std::string& solver = "dassl") {
    const std::string startValues = dir.file("init.xml");
    writeFile(startValues,
              R"(<fmiModelDescription guid="{0}"><DefaultExperiment startTime="0" )"
              R"(stopTime="1" stepSize="0.5" tolerance="1e-6" solver=")" +
                  solver + R"(" outputFormat="csv"/></fmiModelDescription>)" + "\n");
    std::vector<std::string> all = {old, now, startValues};
    all.insert(all.end(), args.begin(), args.end());
    ProcessOptions options;
    options.timeoutSeconds = kDeadlineSeconds;
    const ProcessResult r = runProcess(kScript, all, options);
    EXPECT_FALSE(r.timedOut) << "killed after " << kDeadlineSeconds << " s";
    return r;
  }

  // Writes both files and compares them.
  ProcessResult compareTexts(const std::string& old, const std::string& now,
                             const std::vector<std::string>& args = {},
                             const std::string& solver = "dassl") {
    writeFile(dir.file("old"), old);
    writeFile(dir.file("new"), now);
    return compare(dir.file("old"), dir.file("new"), args, solver);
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
  std::string pltText = goodPlt;
  pltText.replace(pltText.find("\n0.5, 1\n"), 8, "\n0.5, 1x\n");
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
      {"plt text", pltText, "row 2: not a number: '1x'"},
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
    if (m.kind == Kind::kFile) writeFile(bad, m.bytes);
    if (m.kind == Kind::kDirectory) {
      ASSERT_EQ(mkdir(bad.c_str(), 0700), 0);
    }
    if (m.kind == Kind::kPipe) {
      ASSERT_EQ(mkfifo(bad.c_str(), 0600), 0);
    }
    for (const bool badIsOld : {true, false}) {
      const ProcessResult r = badIsOld ? compare(bad, good) : compare(good, bad);
      EXPECT_EQ(r.exitStatus, kWrongCall) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("compare-results: " + bad + ": " + m.message, 0), 0u) << r.err;
      EXPECT_TRUE(!r.err.empty() && r.err.find('\n') == r.err.size() - 1) << "one line";
    }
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
    const ProcessResult r = compareTexts(csv(Table{}), csv(now), c.args, c.solver);
    EXPECT_EQ(r.exitStatus, c.status) << r.out << r.err;
  }
}

}  // namespace
