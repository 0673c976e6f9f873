// scripts/compare-results run as a process: a file that cannot be read or is not a complete
// result table, or a start-value file the programs refuse with the run's arguments (as Forkterm
// itself shows), ends it at once with one line and status 2; NaNs and infinities match only
// themselves; the bound is the one of the method and tolerance the program ran with (-s over -l
// over -m over the start-value file, read as the programs read it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "process.h"
#include "program_run.h"
#include "result_tables.h"
#include "text_match.h"

namespace {

using namespace ksv_test;  // processes, result tables and their bounds

const std::string kScript = COMPARE_RESULTS;
constexpr int kRoundingOnly = 0, kDiffers = 1, kWrongCall = 2;
// Only against a hang, or a read without end: a comparison takes well under a second, but
// seconds on a machine loaded many times over.
constexpr unsigned kDeadlineSeconds = 300;
// A run of Forkterm that the tests make takes well under a second too.
constexpr unsigned kForktermDeadlineSeconds = 300;
// The field size limit of Python's csv module, which names are no longer held to.
constexpr size_t kCsvFieldLimit = 131072;
// Digits of a number in a start-value file, more than Python turns into an integer (4300).
constexpr size_t kManyDigits = 5000;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A start-value file: the model description with the given count attributes, around an output
// format the programs write (which a later element may replace) and the given elements.
std::string model(const std::string& elements, const std::string& counts = "") {
  return R"(<fmiModelDescription guid="{0}")" + counts +
         R"(><DefaultExperiment outputFormat="csv"/>)" + elements + "</fmiModelDescription>\n";
}

// The settings of a run with the given solver and a tolerance of kTolerance.
std::string experiment(const std::string& solver = "dassl") {
  return R"(<DefaultExperiment startTime="0" stopTime="1" stepSize="0.5" tolerance=")" +
         number(kTolerance) + R"(" solver=")" + solver + R"(" outputFormat="csv"/>)";
}

// A start-value file of a run with the given solver and a tolerance of kTolerance.
std::string startValues(const std::string& solver = "dassl") { return model(experiment(solver)); }

// startValues() with the given DefaultExperiment attributes in place of its own, then the given
// elements, in a model of the given counts.
std::string startValuesWith(const std::string& attributes, const std::string& elements = "",
                            const std::string& counts = "") {
  return model(experiment() + "<DefaultExperiment " + attributes + "/>" + elements, counts);
}

// A variable of a start-value file with the given attributes and elements inside.
std::string variable(const std::string& attributes, const std::string& inside = "") {
  return "<ScalarVariable " + attributes +
         (inside.empty() ? "/>" : ">" + inside + "</ScalarVariable>");
}

// A variable of each class the programs know, without a start.
std::string aVariableOfEachClass() {
  std::string out;
  for (const char* kind : {"rSta", "rDer", "rAlg", "rPar", "rAli", "iAlg", "iPar", "iAli", "bAlg",
                           "bPar", "bAli", "sAlg", "sPar", "sAli"})
    out += variable(R"(name="v" classIndex="0" classType=")" + std::string(kind) + "\"");
  return out;
}

// Counts that let a file's real variables be read: one state, two algebraic variables, one
// parameter.
const std::string kCounts =
    R"( numberOfContinuousStates="1" numberOfRealAlgebraicVariables="2")"
    R"( numberOfRealParameters="1")";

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

// The programs refuse, before the run, a start-value file that is not XML their parser reads,
// holds a variable of a class they do not know, a setting or a real start value beyond the
// range of a double, or with their arguments gives a linearization time before the start time
// or not finite, an output grid that could never be finished, a format, a method, a tolerance
// or an initialization method they do not have; and the flag -mt and the old flag -im with a
// value. So does the script, as it does a malformed result file, with the first of them in the
// order the programs check them.
TEST_F(CompareResults, AStartValueFileTheProgramsRefuseEndsItAtOnceWithOneLine) {
  const std::string good = dir.file("good.csv");
  writeFile(good, csv(Table{}));
  const std::string complete = startValues();
  struct Case {
    Malformed file;
    // The program's arguments.
    std::vector<std::string> args = {};
  };
  const Case cases[] = {
      {{"missing", "", "No such file or directory", Kind::kMissing}},
      {{"directory", "", "Is a directory", Kind::kDirectory}},
      {{"empty", "", "not XML: no element found"}},
      {{"cut off", complete.substr(0, complete.find("/>")), "not XML: unclosed token"}},
      {{"an attribute twice", model(R"(<DefaultExperiment solver="euler" solver="dassl"/>)"),
        "not XML: duplicate attribute"}},
      // Python's parser would read it.
      {{"an encoding the programs do not know",
        R"(<?xml version="1.0" encoding="windows-1252"?>)" + complete,
        "not XML: unknown encoding 'windows-1252'"}},
      {{"a variable of an unknown class",
        startValuesWith("", variable(R"(name="x" classIndex="0" classType="rFoo")")),
        "the variable 'x' is of the unknown class 'rFoo'"}},
      {{"a variable without a class", startValuesWith("", variable(R"(name="x")")),
        "the variable 'x' is of the unknown class ''"}},
      // The parser stops at whichever comes first.
      {{"a class in another case before malformed XML",
        startValuesWith("", variable(R"(classType="rsta")") + "<a></b>"),
        "the variable '' is of the unknown class 'rsta'"}},
      {{"malformed XML before an unknown class",
        startValuesWith("", "<a></b>" + variable(R"(classType="rFoo")")),
        "not XML: mismatched tag"}},
      {{"a start time beyond the range of a double", startValuesWith(R"(startTime="-1e999")"),
        "the startTime '-1e999' is beyond the range of a double"}},
      {{"a stop time beyond the range of a double", startValuesWith(R"(stopTime="1e999")"),
        "the stopTime '1e999' is beyond the range of a double"}},
      {{"a step size beyond the range of a double", startValuesWith(R"(stepSize="1e999")"),
        "the stepSize '1e999' is beyond the range of a double"}},
      {{"a tolerance beyond the range of a double",
        model(R"(<DefaultExperiment tolerance="1.8e308"/>)"),
        "the tolerance '1.8e308' is beyond the range of a double"}},
      {{"a stop time read before a tolerance",
        startValuesWith(R"(tolerance="1e999" stopTime="1e999")"),
        "the stopTime '1e999' is beyond the range of a double"}},
      {{"a state's start beyond the range of a double",
        startValuesWith("", variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")"),
                        kCounts),
        "the start '1e999' of rSta 0 ('x') is beyond the range of a double"}},
      {{"a typed element's start",
        startValuesWith("",
                        variable(R"v(name="der(x)" classIndex="0" classType="rDer" start="0")v",
                                 R"(<Real start="-1e999"/>)"),
                        kCounts),
        "the start '-1e999' of rDer 0 ('der(x)') is beyond the range of a double"}},
      {{"a typed element without a start",
        startValuesWith("",
                        variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")",
                                 R"(<Real fixed="true"/>)"),
                        kCounts),
        "the start '1e999' of rSta 0 ('x')"}},
      // It sets the start of the variable read last, wherever it stands.
      {{"a typed element after its variable",
        startValuesWith("",
                        variable(R"(name="p" classIndex="0" classType="rPar")") +
                            R"(<Integer start="1e999"/>)",
                        kCounts),
        "the start '1e999' of rPar 0 ('p')"}},
      {{"a later variable of the same class and index",
        startValuesWith("",
                        variable(R"(name="a" classIndex="1" classType="rAlg" start="0")") +
                            variable(R"(name="b" classIndex="1" classType="rAlg" start="1e999")"),
                        kCounts),
        "the start '1e999' of rAlg 1 ('b')"}},
      {{"a class index as strtol reads it",
        startValuesWith("",
                        variable(R"(name="a" classIndex=" +1e3" classType="rAlg" start="1e999")"),
                        kCounts),
        "the start '1e999' of rAlg 1 ('a')"}},
      {{"a count as strtol reads it",
        startValuesWith("", variable(R"(name="p" classIndex="1" classType="rPar" start="1e999")"),
                        R"( numberOfRealParameters="2x")"),
        "the start '1e999' of rPar 1 ('p')"}},
      {{"a count of thousands of digits",
        startValuesWith("", variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")"),
                        R"( numberOfContinuousStates=")" + std::string(kManyDigits, '9') + "\""),
        "the start '1e999' of rSta 0 ('x')"}},
      {{"the first start in the order they are read",
        startValuesWith("",
                        variable(R"(name="p" classIndex="0" classType="rPar" start="1e999")") +
                            variable(R"(name="b" classIndex="1" classType="rAlg" start="1e999")") +
                            variable(R"(name="a" classIndex="0" classType="rAlg" start="1e999")"),
                        kCounts),
        "the start '1e999' of rAlg 0 ('a')"}},
      {{"a setting read before a start",
        startValuesWith(R"(tolerance="1e999")",
                        variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")"),
                        kCounts),
        "the tolerance '1e999'"}},
      {{"a linearization time just before the start time", complete,
        "the linearization time '-0x1p-1074' lies before the start time 0"},
       {"-l", "-0x1p-1074"}},
      // Two output steps of half the smallest double each: 0.
      {{"the first linearization time after the start time", complete,
        "the step size 0 is too small to advance the time from 0 to 4.94066e-324"},
       {"-l", "0x1p-1074"}},
      {{"a linearization time of minus infinity", complete,
        "the linearization time '-inf' lies before the start time 0"},
       {"-l", "-inf"}},
      {{"a linearization time before a later start time",
        startValuesWith(R"(startTime="1" stopTime="2")"),
        "the linearization time '0.5' lies before the start time 1"},
       {"-l", "0.5"}},
      {{"a linearization time of NaN", complete,
        "the linearization time 'nan' is not a finite number"},
       {"-l", "nan"}},
      {{"a linearization time of infinity", complete,
        "the linearization time 'INFINITY' is not a finite number"},
       {"-l", "INFINITY"}},
      {{"a decimal linearization time beyond a double", complete,
        "the linearization time '1e400' is not a finite number"},
       {"-l", "1e400"}},
      {{"a hexadecimal linearization time beyond a double", complete,
        "the linearization time '0x1p1024' is not a finite number"},
       {"-l", "0x1p1024"}},
      {{"a stop time just before the start time", startValuesWith(R"(stopTime="-4.9e-324")"),
        "the stop time -4.94066e-324 lies before the start time 0"}},
      {{"a step size just below 0", startValuesWith(R"(stepSize="-4.9e-324")"),
        "the step size -4.94066e-324 is negative or not a finite number"}},
      {{"the smallest step size", startValuesWith(R"(stepSize="4.9e-324")"),
        "the step size 4.94066e-324 is too small to advance the time from 0 to 1"}},
      // Half a unit of rounding of the start time.
      {{"a step size that the start time rounds away",
        startValuesWith(R"(startTime="9007199254740992" stopTime="9007199254740996" stepSize="1")"),
        "the step size 1 is too small to advance the time from 9.0072e+15 to 9.0072e+15"}},
      {{"2^31 output steps", startValuesWith(R"(stopTime="2147483648" stepSize="1")"),
        "2.14748e+09 output steps from 0 to 2.14748e+09 are more than 2147483647"}},
      // 2^31 - 1 steps of 0.003 within the rounding of the times, counted as that many; the
      // span divided by the interval of that count is more.
      {{"2^31 - 1 output steps that rounding makes more",
        startValuesWith(R"(stopTime="6442450.941" stepSize="0.003")"),
        "2.14748e+09 output steps from 0 to 6.44245e+06 are more than 2147483647"}},
      {{"2^31 output steps to the linearization time",
        startValuesWith(R"(stopTime="3e9" stepSize="1")"),
        "2.14748e+09 output steps from 0 to 2.14748e+09 are more than 2147483647"},
       {"-l", "2147483648"}},
      {{"a linearization time checked before the output grid",
        startValuesWith(R"(stepSize="-1")"), "the linearization time 'nan'"},
       {"-l", "nan"}},
      {{"an unknown output format", startValuesWith(R"(outputFormat="bogus")"),
        "unknown output format 'bogus'"}},
      {{"an output format in another case", startValuesWith(R"(outputFormat="CSV")"),
        "unknown output format 'CSV'"}},
      {{"no output format",
        R"(<fmiModelDescription guid="{0}"><DefaultExperiment tolerance="1e-6"/>)"
        "</fmiModelDescription>\n",
        "unknown output format ''"}},
      {{"the output grid checked before the output format",
        startValuesWith(R"(stepSize="-1" outputFormat="bogus")"), "the step size -1"}},
      {{"an unknown method", startValuesWith(R"(solver="foo")"), "unknown method 'foo'"}},
      {{"a method in another case", startValuesWith(R"(solver="Euler")"),
        "unknown method 'Euler'"}},
      {{"an inline method", startValuesWith(R"(solver="inline-euler")"),
        "the method 'inline-euler' is compiled into none of the programs"}},
      {{"the other inline method", startValuesWith(R"(solver="inline-rungekutta")"),
        "the method 'inline-rungekutta' is compiled into none of the programs"}},
      {{"an unknown method of -m", complete, "unknown method 'foo'"}, {"-m", "foo"}},
      {{"an unknown method of -s", startValues("euler"), "unknown method 'foo'"},
       {"-m", "euler", "-s", "foo"}},
      {{"an unknown method of -s after -l", startValues("euler"), "unknown method 'foo'"},
       {"-l", "-s", "foo"}},
      {{"the output format checked before the method",
        startValuesWith(R"(solver="foo" outputFormat="bogus")"), "unknown output format"}},
      {{"a tolerance of 0 for dassl", startValuesWith(R"(tolerance="0")"),
        "the tolerance 0 is not a positive finite number, which the method dassl needs"}},
      {{"a negative tolerance for dassl2", startValuesWith(R"(tolerance="-1e-4" solver="dassl2")"),
        "the tolerance -0.0001 is not a positive finite number, which the method dassl2 needs"}},
      {{"a tolerance that is no number for the empty method",
        startValuesWith(R"(tolerance="abc" solver="")"),
        "the tolerance 0 is not a positive finite number, which the method dassl needs"}},
      {{"a tolerance that rounds to 0 for dasslnum",
        startValuesWith(R"(tolerance="1e-400" solver="dasslnum")"),
        "the tolerance 0 is not a positive finite number, which the method dasslnum needs"}},
      {{"a tolerance of 0 for dassljac by -s",
        startValuesWith(R"(tolerance="0" solver="euler")"),
        "the tolerance 0 is not a positive finite number, which the method dassljac needs"},
       {"-s", "dassljac"}},
      {{"a tolerance of 0 for the dassl of -l",
        startValuesWith(R"(tolerance="0" solver="euler")"),
        "the tolerance 0 is not a positive finite number, which the method dassl needs"},
       {"-l"}},
      {{"the method checked before the tolerance",
        startValuesWith(R"(tolerance="0" solver="foo")"), "unknown method 'foo'"}},
      {{"-mt", complete, "the flag -mt was replaced by the simulate option measureTime"},
       {"-mt"}},
      // The programs refuse it before they read the file.
      {{"-mt with a file that is missing", "", "the flag -mt", Kind::kMissing}, {"-mt"}},
      {{"the old flag -im", complete, "the old flag -im is rejected; -iim and -iom replaced it"},
       {"-im", "x"}},
      {{"an unknown initialization method", complete,
        "unknown initialization method 'foo' of -iim (state or old)"},
       {"-iim", "foo"}},
      {{"-im with an empty value", complete, "the old flag -im"}, {"-im", ""}},
      // The methods' names are case-sensitive.
      {{"an initialization method in capitals", complete,
        "unknown initialization method 'STATE' of -iim (state or old)"},
       {"-iim", "STATE"}},
      {{"-im checked before -iim", complete, "the old flag -im"}, {"-iim", "foo", "-im", "x"}},
      {{"the tolerance checked before the initialization method",
        startValuesWith(R"(tolerance="0")"), "the tolerance 0"},
       {"-iim", "foo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.what);
    const std::string bad = dir.file(std::string(c.file.what) + ".xml");
    place(bad, c.file);
    std::vector<std::string> args = {good, good, bad};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expectRefused(run(args), bad, c.file);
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
    SCOPED_TRACE("solver " + c.solver + ", arguments " + join(c.args, " "));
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
    // The program's arguments.
    std::vector<std::string> args = {};
  };
  // A tolerance of 1 leaves no finite difference beyond its bound.
  const double euler = kFixedStep, dassl4 = kDasslSafety * kTolerance4, dassl1 = kDasslSafety,
               dassl6 = kDasslSafety * kTolerance;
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
      {"an encoding in lower case",
       R"(<?xml version="1.0" encoding="utf-8"?>)" +
           model(R"(<DefaultExperiment solver="euler"/>)"),
       euler},
      {"a declaration without an encoding",
       R"(<?xml version="1.0"?>)" + model(R"(<DefaultExperiment solver="euler"/>)"), euler},
      // The programs' limits, just within.
      {"the largest stop time, one step after the start time",
       startValuesWith(R"(startTime="1.7976931348623155e308" stopTime="1.7976931348623157e308")"
                       R"( stepSize="1.99584030953472e292" solver="euler")"),
       euler},
      {"a step size that the start time keeps",
       startValuesWith(R"(startTime="9007199254740992" stopTime="9007199254740996" stepSize="2")"
                       R"( solver="euler")"),
       euler},
      {"a step size of 0", startValuesWith(R"(stepSize="0" solver="euler")"), euler},
      {"the largest step size",
       startValuesWith(R"(stepSize="1.7976931348623157e308" solver="euler")"), euler},
      {"a stop time at the start time", startValuesWith(R"(stopTime="0" solver="euler")"), euler},
      {"2^31 - 1 output steps",
       startValuesWith(R"(stopTime="2147483647" stepSize="1" solver="euler")"), euler},
      // The output steps are counted to the file's stop time, before -l replaces it.
      {"2^31 - 1 output steps to the linearization time",
       startValuesWith(R"(stopTime="3e9" stepSize="1")"), dassl6, {"-l", "2147483647"}},
      {"the file's output steps stretched to the linearization time",
       startValuesWith(R"(stopTime="2147483647" stepSize="1")"), dassl6, {"-l", "4294967294"}},
      {"a stop time before the start time that -l replaces",
       startValuesWith(R"(stopTime="-1")"), dassl6, {"-l", "0.5"}},
      {"a stop time before the start time that -l without a time replaces",
       startValuesWith(R"(stopTime="-1")"), dassl6, {"-l"}},
      {"one output step stretched to the linearization time",
       startValuesWith(R"(stopTime="1" stepSize="1")"), dassl6, {"-l", "3e9"}},
      {"a linearization time at the start time", startValues(), dassl6, {"-l", "-0"}},
      {"a linearization time of a hexadecimal prefix", startValues(), dassl6, {"-l", "0x"}},
      {"a linearization time with text after its number", startValues(), dassl6,
       {"-l", " +0x1.8p-1abc"}},
      // No number for C, though Unicode case folding takes the i for one.
      {"a linearization time of inf with a dotless i", startValues(), dassl6,
       {"-l", "\u0131nf"}},
      {"a linearization time of inf with a dotted capital I", startValues(), dassl6,
       {"-l", "\u0130nf"}},
      // Start values are read as reals for the four real classes within their counts only.
      {"starts beyond the range of a double beyond the counts",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="x" classIndex="1" classType="rSta" start="1e999")") +
                           variable(R"(name="a" classIndex="2" classType="rAlg" start="1e999")") +
                           variable(R"(name="p" classIndex="-1" classType="rPar" start="1e999")"),
                       kCounts),
       euler},
      {"a negative class index in a class of two",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="a" classIndex="-1" classType="rAlg" start="1e999")"),
                       kCounts),
       euler},
      {"a start beyond the range of a double without counts",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")")),
       euler},
      {"a class index of thousands of digits",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="x" classType="rSta" start="1e999" classIndex=")" +
                                std::string(kManyDigits, '9') + "\""),
                       kCounts),
       euler},
      {"starts beyond the range of a double of classes not read as reals",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="x" classIndex="0" classType="rAli" start="1e999")") +
                           variable(R"(name="i" classIndex="0" classType="iPar" start="1e999")"),
                       kCounts + R"( numberOfIntegerParameters="1")"),
       euler},
      {"a start beyond the range of a double that a later variable replaces",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")") +
                           variable(R"(name="x" classIndex="0" classType="rSta" start="0")"),
                       kCounts),
       euler},
      {"a start beyond the range of a double that a later variable without a start replaces",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")") +
                           variable(R"(name="y" classIndex="0" classType="rSta")"),
                       kCounts),
       euler},
      {"a start beyond the range of a double that a typed element replaces",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")",
                                R"(<Real start="0"/>)"),
                       kCounts),
       euler},
      {"a typed element before any variable",
       startValuesWith(R"(solver="euler")",
                       R"(<Real start="1e999"/>)" +
                           variable(R"(name="x" classIndex="0" classType="rSta")"),
                       kCounts),
       euler},
      {"a typed element after a variable beyond the counts",
       startValuesWith(R"(solver="euler")",
                       variable(R"(name="x" classIndex="0" classType="rSta")") +
                           variable(R"(name="y" classIndex="1" classType="rSta")") +
                           R"(<Real start="1e999"/>)",
                       kCounts),
       euler},
      {"a variable of each class", startValuesWith(R"(solver="euler")", aVariableOfEachClass()),
       euler},
      {"an unknown output format with -noemit",
       startValuesWith(R"(outputFormat="bogus" solver="euler")"), euler, {"-noemit"}},
      {"the output format that writes no file",
       startValuesWith(R"(outputFormat="empty" solver="euler")"), euler},
      {"an unknown method that -m replaces", startValuesWith(R"(solver="foo")"), euler,
       {"-m", "euler"}},
      {"an unknown method of -m that -s replaces", startValues(), euler,
       {"-m", "foo", "-s", "euler"}},
      {"an unknown method that -l replaces", startValuesWith(R"(solver="foo")"), dassl6, {"-l"}},
      {"a tolerance of 0 for euler", startValuesWith(R"(tolerance="0" solver="euler")"), euler},
      {"a tolerance that is no number for rungekutta",
       startValuesWith(R"(tolerance="abc" solver="rungekutta")"), euler},
      {"a negative tolerance for the euler of -s", startValuesWith(R"(tolerance="-1e-4")"),
       euler, {"-s", "euler"}},
      {"the initialization method state", startValues(), dassl6, {"-iim", "state"}},
      // The old method refuses it only for a model with unknowns to find.
      {"an unknown optimizer for the old initialization method", startValues(), dassl6,
       {"-iim", "old", "-iom", "foo"}},
      // Given last, a flag has no value.
      {"-iim without a value", startValues(), dassl6, {"-iim"}},
      {"-im without a value", startValues(), dassl6, {"-im"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto expect = [&](const Table& now, int status) {
      const ProcessResult r = compareTexts(csv(Table{}), csv(now), c.args, c.startValues);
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

// What the program run on a start-value file tells of it: refused before the run (a nonzero
// status and no result file) or not.
bool forktermRefuses(const std::string& startValueFile, const std::vector<std::string>& args) {
  const TempDir work;
  std::vector<std::string> all = {"-f", startValueFile};
  all.insert(all.end(), args.begin(), args.end());
  ProcessOptions options;
  options.workDir = work.path();
  // Only against a hang: every run of the table is short.
  options.timeoutSeconds = kForktermDeadlineSeconds;
  const ProcessResult r = runProcess(FORKTERM_PROGRAM, all, options);
  EXPECT_FALSE(r.timedOut) << "killed after " << kForktermDeadlineSeconds << " s";
  for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
    if (entry.path().filename().string().rfind("Forkterm_res", 0) == 0) return false;
  }
  return r.exitStatus != 0;
}

// The script refuses a start-value file with the program's arguments exactly when the program
// refuses them before the run: Forkterm's own file, edited to lie just within and just beyond
// each of its limits, run by Forkterm and given to the script with two equal tables.
TEST_F(CompareResults, AStartValueFileIsRefusedExactlyWhenTheProgramRefusesIt) {
  const ProgramRun forkterm(FORKTERM_PROGRAM, "Forkterm");
  const std::string table = dir.file("table.csv");
  writeFile(table, csv(Table{}));
  const auto times = [](const std::string& start, const std::string& stop,
                        const std::string& step) {
    return "startTime=\"" + start + "\" stopTime=\"" + stop + "\" stepSize=\"" + step + "\"";
  };
  const std::string shippedTimes = times("0", "1", "0.002");
  const std::string tolerance = R"(tolerance="1e-06")", solver = R"(solver="dassl")",
                    format = R"(outputFormat="csv")", state = R"(classType="rSta">)";
  const std::string stateStart = "classIndex=\"0\" " + state + "\n      <Real start=\"0\"";
  const std::string derivativeStart = R"(classType="rDer">)" "\n      <Real start=\"0\"";
  // The largest double and the one before: one step of the last unit of rounding apart.
  const std::string beforeMax = "1.7976931348623155e308", lastUnit = "1.99584030953472e292";
  // 2^53, where a unit of rounding is 2, and two units on.
  const std::string twoTo53 = "9007199254740992", twoUnitsOn = "9007199254740996";
  const std::vector<std::string> euler = {"-s", "euler"};
  struct Case {
    // The edit of the shipped file: its first from replaced by to.
    std::string from, to;
    std::vector<std::string> args;
    bool refused;
  };
  const Case cases[] = {
      {"", "", {}, false},
      {shippedTimes, times(beforeMax, "1.7976931348623157e308", lastUnit), euler, false},
      {shippedTimes, times(beforeMax, "1e999", lastUnit), euler, true},
      {shippedTimes, times("-1e999", "1", "0.002"), {}, true},
      {shippedTimes, times("0", "1", "1.7976931348623157e308"), euler, false},
      {shippedTimes, times("0", "1", "1e999"), {}, true},
      {shippedTimes, times("0", "0", "0.002"), {}, false},
      {shippedTimes, times("0", "-4.9e-324", "0.002"), {}, true},
      {shippedTimes, times("0", "1", "0"), {}, false},
      {shippedTimes, times("0", "1", "-4.9e-324"), {}, true},
      {shippedTimes, times("0", "1", "4.9e-324"), {}, true},
      {shippedTimes, times(twoTo53, twoUnitsOn, "2"), euler, false},
      {shippedTimes, times(twoTo53, twoUnitsOn, "1"), euler, true},
      {shippedTimes, times("0", "2147483648", "1"), {}, true},
      {shippedTimes, times("0", "6442450.941", "0.003"), {}, true},
      {shippedTimes, times("0", "3e9", "1"), {"-l", "2"}, false},
      {shippedTimes, times("0", "3e9", "1"), {"-l", "2147483648"}, true},
      {shippedTimes, times("0", "-1", "0.002"), {"-l", "0.5"}, false},
      {state, R"(classType="rFoo">)", {}, true},
      {state, R"(classType="rAli">)", {}, false},
      {stateStart, "classIndex=\"0\" " + state + "\n      <Real start=\"1e999\"", {}, true},
      {stateStart, "classIndex=\"1\" " + state + "\n      <Real start=\"1e999\"", {}, false},
      {stateStart, "classIndex=\"0\" " + state + "\n      <Real start=\"1.7976931348623157e308\"",
       euler, false},
      {derivativeStart, R"(classType="rDer">)" "\n      <Real start=\"-1e999\"", {}, true},
      {"</ModelVariables>", "<Real start=\"1e999\"/></ModelVariables>", {}, true},
      {solver, R"(solver="foo")", {}, true},
      {solver, R"(solver="Euler")", {}, true},
      {solver, R"(solver="")", {}, false},
      {solver, R"(solver="dasslnum")", {}, false},
      {solver, R"(solver="rungekutta")", {}, false},
      {solver, R"(solver="inline-euler")", {}, true},
      {solver, R"(solver="inline-rungekutta")", {}, true},
      {"", "", {"-s", "inline-euler"}, true},
      {"", "", {"-m", "foo"}, true},
      {"", "", {"-s", "foo"}, true},
      {"", "", {"-m", "foo", "-s", "euler"}, false},
      {solver, R"(solver="foo")", {"-m", "euler"}, false},
      {solver, R"(solver="foo")", {"-s", "rungekutta"}, false},
      {solver, R"(solver="foo")", {"-l", "0.5"}, false},
      {tolerance, R"(tolerance="0")", {}, true},
      {tolerance, R"(tolerance="-1e-4")", {}, true},
      {tolerance, R"(tolerance="abc")", {}, true},
      {tolerance, R"(tolerance="1e-400")", {}, true},
      {tolerance, R"(tolerance="1e-300")", {}, false},
      {tolerance, R"(tolerance="0")", euler, false},
      {tolerance, R"(tolerance="-1e-4")", euler, false},
      {tolerance, R"(tolerance="abc")", euler, false},
      {tolerance + " " + solver, R"(tolerance="0" solver="euler")", {"-l", "0.5"}, true},
      {format, R"(outputFormat="bogus")", {}, true},
      {format, R"(outputFormat="CSV")", {}, true},
      {" " + format, "", {}, true},
      {format, R"(outputFormat="empty")", {}, false},
      {format, R"(outputFormat="mat")", {}, false},
      {format, R"(outputFormat="bogus")", {"-noemit"}, false},
      {"", "", {"-l", "-1"}, true},
      {"", "", {"-l", "-0x1p-1074"}, true},
      {"", "", {"-l", "-0"}, false},
      {"", "", {"-l", "0x1p-1074"}, true},
      {"", "", {"-l", "0x1p-1"}, false},
      {"", "", {"-l", "0x"}, false},
      {"", "", {"-l"}, false},
      {"", "", {"-l", "nan"}, true},
      {"", "", {"-l", "inf"}, true},
      {"", "", {"-l", "-inf"}, true},
      {"", "", {"-l", "1e400"}, true},
      {"", "", {"-l", "0x1p1024"}, true},
      {shippedTimes, times("0", "-1", "0.002"), {"-l"}, false},
      {shippedTimes, times("0", "1", "1"), {"-l", "3e9"}, false},
      // strtod reads ASCII only: no number in these, so the start time.
      {"", "", {"-l", "\u0131nf"}, false},
      {"", "", {"-l", "\u0130nf"}, false},
      {"", "", {"-l", "-\u0661"}, false},
      {"", "", {"-l", "\u00a0-1"}, false},
      // It skips the blanks of C, stops at a digit separator and at text after the number.
      {"", "", {"-l", "\v-1"}, true},
      {"", "", {"-l", "-0_1"}, false},
      {"", "", {"-l", "-1x"}, true},
      {"</ModelVariables>", aVariableOfEachClass() + "</ModelVariables>", {}, false},
      {"</ModelVariables>",
       variable(R"(name="x" classIndex="0" classType="rSta" start="1e999")") +
           variable(R"(name="y" classIndex="0" classType="rSta")") + "</ModelVariables>",
       {},
       false},
      {"", "", {"-mt"}, true},
      {"", "", {"-r", "-mt"}, true},
      {"", "", {"-im", "x"}, true},
      {"", "", {"-im"}, false},
      {"", "", {"-im", ""}, true},
      {"", "", {"-iim", "foo"}, true},
      {"", "", {"-iim", "STATE"}, true},
      {"", "", {"-iim", "state"}, false},
      {"", "", {"-iim", "old", "-iom", "foo"}, false},
      {"", "", {"-iim"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to + " " + join(c.args, " "));
    const std::string variant = dir.file("variant.xml");
    writeFile(variant, c.from.empty() ? forkterm.shipped() : forkterm.shippedWith(c.from, c.to));
    EXPECT_EQ(forktermRefuses(variant, c.args), c.refused);
    std::vector<std::string> args = {table, table, variant};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exitStatus, c.refused ? kWrongCall : kRoundingOnly) << r.err;
  }
}

}  // namespace
