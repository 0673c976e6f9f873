// The start-value file reader: settings and start values of a good file, the conversions,
// the reader's choices where the format is silent, and each refusal with its message and the
// status the program ends with.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fake_fixture.h"
#include "simulation_input_xml.h"

namespace {

const char* const kGuid = "{01234567-89ab-cdef-0123-456789abcdef}";

// Every count is 1, matching the one variable of each kind that SetUp gives the fake model;
// CountMismatchReportsAllCounts changes only the first of them.
const char* const kCounts =
    "numberOfContinuousStates=\"1\" numberOfRealAlgebraicVariables=\"1\" "
    "numberOfRealParameters=\"1\" numberOfIntegerParameters=\"1\" "
    "numberOfIntegerAlgebraicVariables=\"1\" numberOfBooleanParameters=\"1\" "
    "numberOfBooleanAlgebraicVariables=\"1\" numberOfStringParameters=\"1\" "
    "numberOfStringAlgebraicVariables=\"1\"";

// These settings give 15 output steps: (1.5 - 0) / 0.1 lands just below 15 in doubles, and the
// reader takes such a quotient as the whole number.
const char* const kExperiment =
    "<DefaultExperiment startTime=\"0\" stopTime=\"1.5\" stepSize=\"0.1\" tolerance=\"1e-06\" "
    "solver=\"dassl\" outputFormat=\"csv\" variableFilter=\"x|y\"/>";

// The start value goes on a nested typed element, not on the ScalarVariable itself. No argument is
// escaped, so a name or start holding a quote or ampersand would make the XML malformed.
std::string variable(const char* name, const char* type, int index, const char* element,
                     const char* start) {
  return std::string("<ScalarVariable name=\"") + name + "\" classType=\"" + type +
         "\" classIndex=\"" + std::to_string(index) + "\"><" + element + " start=\"" + start +
         "\"/></ScalarVariable>\n";
}

// Each variable sits at index 0 of its class. "p" is a real given the text "true", which reads as
// 1, and "ba" is a boolean given "1", which reads as 0. "al" is in an alias class, and no array or
// trace shows it.
const std::string kVariables = variable("x", "rSta", 0, "Real", "1.5") +
                               variable("der(x)", "rDer", 0, "Real", "-2") +
                               variable("y", "rAlg", 0, "Real", "3.25") +
                               variable("p", "rPar", 0, "Real", "true") +
                               variable("ip", "iPar", 0, "Integer", "42") +
                               variable("ia", "iAlg", 0, "Integer", "-7") +
                               variable("bp", "bPar", 0, "Boolean", "true") +
                               variable("ba", "bAlg", 0, "Boolean", "1") +
                               variable("sp", "sPar", 0, "String", "hello") +
                               variable("sa", "sAlg", 0, "String", "world") +
                               variable("al", "rAli", 0, "Real", "9");

std::string startValueFile(const std::string& guid = kGuid, const std::string& counts = kCounts,
                           const std::string& experiment = kExperiment,
                           const std::string& variables = kVariables) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fmiModelDescription guid=\"" + guid +
         "\" " + counts + ">\n" + experiment + "\n<ModelVariables>\n" + variables +
         "</ModelVariables>\n</fmiModelDescription>\n";
}

// Every field starts at a value the reader should replace, so a test can tell a setting that was
// written from one left alone.
struct Settings {
  double start = -1, stop = -1, stepSize = -1, tolerance = -1;
  long outputSteps = -1;
  std::string method = "preset", outputFormat = "preset", variableFilter = "preset";
};

class InputXml : public fake::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The file name is derived from the suite and test names, so no two tests share a file.
    // Without -f, read() looks for prefix + "_init.xml", as MissingFile's message shows.
    prefix = std::string("input_xml_") + info->test_suite_name() + "_" + info->name();
    fake::ModelShape& s = fake::shape();
    s.filePrefix = prefix;
    s.states = {"x"};
    s.algebraics = {"y"};
    s.parameters = {"p"};
    s.intParameters = {"ip"};
    s.intAlgebraics = {"ia"};
    s.boolParameters = {"bp"};
    s.boolAlgebraics = {"ba"};
    s.stringParameters = {"sp"};
    s.stringAlgebraics = {"sa"};
    d = fake::create();
  }
  void TearDown() override {
    // A test that never wrote the file makes remove fail, and the result is ignored on purpose.
    std::remove(fileName().c_str());
    ModelTest::TearDown();
  }

  std::string fileName() const { return prefix + "_init.xml"; }
  // Binary mode writes the text byte for byte, so the sizes FileLargerThanAChunk computes are the
  // sizes on disk.
  void write(const std::string& text) { std::ofstream(fileName(), std::ios::binary) << text; }

  // A program name is prepended as argv[0]. The argv pointers point into args, which lives until
  // read_input_xml returns, so they stay valid for the whole call.
  Settings read(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Settings s;
    read_input_xml(static_cast<int>(argv.size()), argv.data(), d, &s.start, &s.stop, &s.stepSize,
                   &s.outputSteps, &s.tolerance, &s.method, &s.outputFormat, &s.variableFilter);
    return s;
  }

  // The file is refused: the program would end with status, the message on standard error
  // matching pattern.
  void expectRefused(int status, const std::string& pattern) {
    try {
      read();
      ADD_FAILURE() << "the file was accepted";
    } catch (const ksv::Failure& f) {
      EXPECT_EQ(f.status(), status);
      EXPECT_EQ(f.ends(), ksv::Ends::program);
      EXPECT_EQ(f.stream(), ksv::Stream::err);
      // The patterns are anchored with ^ and $, so the whole message must match, trailing newline
      // included.
      EXPECT_TRUE(std::regex_search(f.message(), std::regex(pattern))) << f.message();
    }
  }

  std::string prefix;
  DATA* d = nullptr;
};

TEST_F(InputXml, GoodFileFillsSettingsAndStartValues) {
  write(startValueFile());
  const Settings s = read();
  EXPECT_EQ(s.start, 0.0);
  EXPECT_EQ(s.stop, 1.5);
  EXPECT_EQ(s.stepSize, 0.1);
  EXPECT_EQ(s.tolerance, 1e-6);
  EXPECT_EQ(s.outputSteps, 15);
  EXPECT_EQ(s.method, "dassl");
  EXPECT_EQ(s.outputFormat, "csv");
  EXPECT_EQ(s.variableFilter, "x|y");
  // The file's stepSize also reaches the model data, not only the returned setting.
  EXPECT_EQ(d->current_stepsize, 0.1);

  EXPECT_EQ(d->states[0], 1.5);
  EXPECT_EQ(d->statesDerivatives[0], -2.0);
  EXPECT_EQ(d->algebraics[0], 3.25);
  // A real start of "true" reads as 1, the same conversion ReadValue checks.
  EXPECT_EQ(d->parameters[0], 1.0);
  EXPECT_EQ(d->intVariables.parameters[0], 42);
  EXPECT_EQ(d->intVariables.algebraics[0], -7);
  EXPECT_EQ(d->boolVariables.parameters[0], 1);
  EXPECT_EQ(d->boolVariables.algebraics[0], 0);  // only "true" is true
  EXPECT_STREQ(d->stringVariables.parameters[0], "hello");
  EXPECT_STREQ(d->stringVariables.algebraics[0], "world");
}

TEST_F(InputXml, TracesAtTheirLevels) {
  write(startValueFile());
  sim_verbose = LOG_SOLVER;
  testing::internal::CaptureStdout();
  // -m replaces the file's solver, and the trace says so. The expected text keeps the two spaces
  // in "method  =".
  read({"-m", "euler"});
  const std::string out = testing::internal::GetCapturedStdout();
  // Settings are traced first, then variables in file order. A string parameter's value is printed
  // in quotes, but a string algebraic is traced without its value. The alias "al" is not traced.
  EXPECT_EQ(out,
            "read start = 0 from init file.\n"
            "read stop = 1.5 from init file.\n"
            "read stepSize = 0.1 from init file.\n"
            "read tolerance = 1e-06 from init file.\n"
            "read method  = euler from commandline.\n"
            "read outputFormat = csv from init file.\n"
            "read variableFilter = x|y from init file.\n"
            "read x = 1.5 from init file.\n"
            "read der(x) = -2 from init file.\n"
            "read y = 3.25 from init file.\n"
            "read p = 1 from init file.\n"
            "read ip = 42 from init file.\n"
            "read ia = -7 from init file.\n"
            "read bp = 1 from init file.\n"
            "read ba = 0 from init file.\n"
            "read sp = \"hello\" from init file.\n"
            "read sa from init file.\n"
            "Read parameter data from file " + fileName() + "\n");
}

// The default file is never written here, so reading it instead of the -f file would be refused as
// in MissingFile.
TEST_F(InputXml, MethodFromTheCommandLineAndFileFromF) {
  const std::string other = prefix + "_other.xml";
  std::ofstream(other) << startValueFile();
  const Settings s = read({"-f", other, "-m", "rungekutta"});
  std::remove(other.c_str());
  EXPECT_EQ(s.method, "rungekutta");
  EXPECT_EQ(d->states[0], 1.5);
}

TEST_F(InputXml, MissingEntriesAndAttributesReadAsZeroOrEmpty) {
  write(startValueFile(kGuid, kCounts, "<DefaultExperiment stopTime=\"2\"/>",
                       "<ScalarVariable classType=\"rSta\" classIndex=\"0\"/>"));
  // Nonzero presets show that a missing start writes 0 rather than leaving the old value.
  // algebraics[0] and the boolean parameter have no variable in the file at all and are still
  // zeroed.
  d->states[0] = 5;
  d->algebraics[0] = 5;
  d->boolVariables.parameters[0] = 1;
  const Settings s = read();
  EXPECT_EQ(s.start, 0.0);
  EXPECT_EQ(s.stop, 2.0);
  EXPECT_EQ(s.tolerance, 0.0);
  EXPECT_EQ(s.method, "");
  EXPECT_EQ(s.outputFormat, "");
  EXPECT_EQ(s.variableFilter, "");
  // The span 2 - 0 at the interval 0.001 gives 2000 steps.
  EXPECT_EQ(s.outputSteps, 2000);  // step size 0: the default interval 0.001
  EXPECT_EQ(d->states[0], 0.0);
  EXPECT_EQ(d->algebraics[0], 0.0);
  EXPECT_EQ(d->boolVariables.parameters[0], 0);
  EXPECT_STREQ(d->stringVariables.parameters[0], "");
}

TEST_F(InputXml, VariableCursorRules) {
  const std::string variables =
      // A typed value before any variable belongs to nothing.
      "<Real start=\"99\"/>\n" + variable("x", "rSta", 0, "Real", "1") +
      // The same class and index again: the later one wins.
      variable("x again", "rSta", 0, "Real", "2") +
      // Out of the class's range and an alias class: stored, never read.
      variable("far", "rAlg", 7, "Real", "8") + variable("al", "sAli", 0, "String", "q") +
      // A typed element after the end tag still belongs to the last variable.
      variable("y", "rAlg", 0, "Real", "3") + "<Real start=\"4\"/>\n" +
      // A start on the variable itself is its value, unless a typed element follows.
      "<ScalarVariable name=\"p\" classType=\"rPar\" classIndex=\"0\" start=\"6\"/>\n"
      "<ScalarVariable name=\"ia\" classType=\"iAlg\" classIndex=\"0\" start=\"5\">"
      "<Integer start=\"7\"/></ScalarVariable>\n";
  // The file runs through every cursor rule commented in the variable list above.
  write(startValueFile(kGuid, kCounts, kExperiment, variables));
  read();
  // The second x, with start 2, replaced the first.
  EXPECT_EQ(d->states[0], 2.0);
  // The stray Real after y's end tag, with start 4, replaced y's 3. The out-of-range "far" left
  // algebraics[0] untouched.
  EXPECT_EQ(d->algebraics[0], 4.0);
  // p has no typed element, so its own start of 6 is its value.
  EXPECT_EQ(d->parameters[0], 6.0);
  // The typed element's 7 replaced the 5 on the ScalarVariable.
  EXPECT_EQ(d->intVariables.algebraics[0], 7);
}

TEST_F(InputXml, OutputStepsOnlyFromAFiniteNonNegativeInt32Quotient) {
  struct Case {
    const char* start;
    const char* stop;
    const char* step;
    long steps;
  };
  // For example, 1 / 0.25 gives 4. A stop before the start gives 0. 1e300 / 1e-300 is beyond any
  // double and gives 0. 4294967296 is beyond int32 and gives 0, while 2147483647 is the largest
  // count kept. In doubles, 0.3 / 0.1 comes out just below 3 and still counts as 3. With step 0
  // the interval is 0.001, so 0.0105 gives 10.5, truncated to 10. 2147483.647 gives exactly
  // INT32_MAX, and 2147483.648 one more, hence 0.
  const Case cases[] = {{"0", "1", "0.25", 4},     {"0", "1.5", "0.1", 15},
                        {"1", "0", "0.1", 0},      {"0", "1e300", "1e-300", 0},
                        {"0", "4294967296", "1", 0}, {"0", "2147483647", "1", 2147483647},
                        {"0", "nan", "1", 0},
                        // A quotient that rounding put just below a whole number is that number.
                        {"0", "0.3", "0.1", 3},    {"0", "4.1", "0.1", 41},
                        {"1000", "1000.3", "0.1", 3}, {"-0.7", "-0.4", "0.1", 3},
                        // 5 and 6 units of 2^-51 below 3: within and beyond the rounding.
                        {"0", "2.999999999999998", "1", 3}, {"0", "2.9999999999999973", "1", 2},
                        // A span that is no multiple of the step keeps the truncated count.
                        {"0", "1", "0.3", 3},      {"0", "0.9999999", "0.1", 9},
                        // Step size 0 (also -0, nan, inf, empty) stands for the interval 0.001,
                        // which counts its steps by the same rule.
                        {"0", "1", "0", 1000},     {"0", "1", "-0", 1000},
                        {"0", "0.0105", "nan", 10}, {"46.97", "47.27", "inf", 300},
                        {"0", "0.0105", "", 10},   {"0", "0", "0", 0},
                        {"0", "2147483.647", "0", 2147483647}, {"0", "2147483.648", "0", 0}};
  // Each call rewrites the file with only the experiment changed and reads it again. SCOPED_TRACE
  // names the failing inputs.
  const auto expectSteps = [this](const std::string& start, const std::string& stop,
                                  const char* step, long steps) {
    SCOPED_TRACE(testing::Message() << start << " " << stop << " " << step);
    write(startValueFile(kGuid, kCounts,
                         "<DefaultExperiment startTime=\"" + start + "\" stopTime=\"" + stop +
                             "\" stepSize=\"" + step + "\"/>"));
    EXPECT_EQ(read().outputSteps, steps);
  };
  for (const Case& c : cases) expectSteps(c.start, c.stop, c.step, c.steps);
  // Every stop time 0.1 ... 10.0 is a whole number of steps of 0.1.
  for (int k = 1; k <= 100; ++k) expectSteps("0", ksv::formatted("%.1f", k / 10.0), "0.1", k);
}

// A file larger than the reader's chunk of 60 KiB is read across the chunk boundary (here inside
// the first variable); one whose size is a multiple of the chunk ends with an empty final chunk.
TEST_F(InputXml, FileLargerThanAChunk) {
  // The chunk size stated in the comment above the test.
  constexpr size_t kChunk = 60 * 1024;
  const std::string empty = startValueFile(kGuid, kCounts, kExperiment, "");
  const std::string comment = "<!--" + std::string(4, ' ') + "-->";
  const size_t variablesAt = empty.find("</ModelVariables>");
  // Inserting the comment at variablesAt shifts the first ScalarVariable to kChunk - 20. The
  // comment is padding plus 11 bytes, the same as comment.size() beyond its four spaces. A
  // variable is longer than 20 bytes, so the boundary falls inside it.
  const std::string padding(kChunk - 20 - variablesAt - comment.size(), ' ');
  // 2 * kChunk is an exact multiple of the chunk, which leaves an empty final chunk; 2 * kChunk +
  // 512 ends in a partial one.
  for (size_t size : {2 * kChunk, 2 * kChunk + 512}) {
    std::string text =
        startValueFile(kGuid, kCounts, kExperiment, "<!--" + padding + "    -->" + kVariables);
    ASSERT_EQ(text.find("<ScalarVariable"), kChunk - 20);
    // There must be room for a trailing comment of at least 7 bytes, "<!--" plus "-->".
    ASSERT_LT(text.size() + comment.size(), size);
    // A comment with n spaces is n + 7 bytes, so the text ends at exactly size bytes.
    text += "<!--" + std::string(size - text.size() - 7, ' ') + "-->";
    ASSERT_EQ(text.size(), size);
    write(text);
    d->states[0] = 0;
    // Both values are reset, so each loop pass proves its own read set them.
    d->stringVariables.algebraics[0] = nullptr;
    read();
    EXPECT_EQ(d->states[0], 1.5) << size;
    EXPECT_STREQ(d->stringVariables.algebraics[0], "world") << size;
  }
}

TEST(ReadValue, Conversions) {
  struct RealCase {
    const char* text;
    double value;
  };
  // Only a leading decimal number counts: no hexadecimal, no infinity, no NaN.
  for (const RealCase& c :
       {RealCase{"true", 1.0}, {"false", 0.0}, {"  2.5e1abc", 25.0}, {"-0.125", -0.125},
        {"", 0.0}, {"abc", 0.0}, {"1.5e3", 1500.0}, {" 2", 2.0}, {"3abc", 3.0}, {"inf", 0.0},
        {"-Infinity", 0.0}, {"nan", 0.0}, {"0x10", 0.0}, {"-0", -0.0}, {".5", 0.5},
        {"+.5e-3x", 0.0005}, {"1e", 1.0}, {"2.e+", 2.0}, {"5.e3", 5000.0}, {"-", 0.0},
        {".", 0.0}, {".e3", 0.0},
        {"1e-400", 0.0}}) {
    // The -1 preset shows that every case writes v, including the ones that read as 0.
    modelica_real v = -1;
    read_value(c.text, &v);
    EXPECT_EQ(v, c.value) << c.text;
    // signbit tells -0 from +0, which EXPECT_EQ treats as equal. "1e-400" underflows to +0, and
    // "-0" must stay negative.
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
  }
  // A number past the double range is refused with status 1, and the message quotes the text as
  // given.
  for (const char* text : {"1e309", "-1.8e308x"}) {
    modelica_real v = -1;
    try {
      read_value(text, &v);
      ADD_FAILURE() << text << " read as " << v;
    } catch (const ksv::Failure& f) {
      EXPECT_EQ(f.status(), 1);
      EXPECT_EQ(f.message(), std::string("simulation_input_xml: Error: the value ") + text +
                                 " is beyond the range of a double.\n");
    }
  }
  struct IntCase {
    const char* text;
    modelica_integer value;
  };
  // Integers stop at the first non-digit, so "1e3" reads as 1. Out-of-range text saturates at
  // INT32_MAX or INT32_MIN instead of wrapping.
  for (const IntCase& c :
       {IntCase{"true", 1}, {"false", 0}, {" 12x", 12}, {"-7", -7}, {"", 0}, {"x1", 0},
        {"0x10", 0}, {"+5", 5}, {"1e3", 1},
        {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"4294967297", INT32_MAX},
        {"-99999999999999999999", INT32_MIN}}) {
    modelica_integer v = -1;
    read_value(c.text, &v);
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Only the exact text "true" is true; "1", "TRUE" and "yes" all read as 0.
  for (const char* text : {"1", "false", "", "TRUE", "yes"}) {
    modelica_boolean v = 1;
    read_value(text, &v);
    EXPECT_EQ(v, 0) << text;
  }
  modelica_boolean b = 0;
  read_value("true", &b);
  EXPECT_EQ(b, 1);

  const char* s = nullptr;
  read_value("copy", &s);
  EXPECT_STREQ(s, "copy");
  testing::internal::CaptureStderr();
  // A null destination is only reported on standard error; no Failure is thrown.
  read_value("lost", static_cast<const char**>(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error read_value, no data allocated for storing string\n");
}

TEST_F(InputXml, MissingFile) {
  // A missing file ends with status -1, while the content errors below end with 1.
  expectRefused(-1, "^simulation_input_xml: Error: can not read file " + fileName() +
                  " as indata to simulation.\n$");
}

TEST_F(InputXml, DirectoryIsAFileThatCannotBeRead) {
  const std::string dir = prefix + "_dir";
  std::filesystem::create_directory(dir);
  // The default file exists, so only the directory named by -f can be the file refused.
  write(startValueFile());
  try {
    read({"-f", dir});
    ADD_FAILURE() << "the directory was accepted";
  } catch (const ksv::Failure& f) {
    EXPECT_EQ(f.status(), -1);
    EXPECT_EQ(f.message(), "simulation_input_xml: Error: can not read file " + dir +
                               " as indata to simulation.\n");
  }
  std::filesystem::remove(dir);
}

TEST_F(InputXml, NumberBeyondTheRangeOfADoubleNamesItsVariable) {
  // The extra y comes after kVariables. Its text, leading space included, appears in the message
  // as written.
  write(startValueFile(kGuid, kCounts, kExperiment,
                       kVariables + variable("y", "rAlg", 0, "Real", " 1e309")));
  expectRefused(1, "^simulation_input_xml: Error: the value  1e309 of y is beyond the range of "
                   "a double.\n$");
  // For a setting, the message names the attribute instead of a variable.
  write(startValueFile(kGuid, kCounts, "<DefaultExperiment stopTime=\"-2e308\"/>"));
  expectRefused(1, "^simulation_input_xml: Error: the value -2e308 of stopTime is beyond the "
                   "range of a double.\n$");
}

TEST_F(InputXml, MalformedFile) {
  write(startValueFile() + "<trailing/>");
  expectRefused(1, "^simulation_input_xml: Error: failed to read the XML file " + fileName() +
                  ": junk after document element at line 18\n$");
}

TEST_F(InputXml, UnknownClass) {
  write(startValueFile(kGuid, kCounts, kExperiment,
                       kVariables + variable("v", "xAlg", 0, "Real", "1")));
  // A class no array is known for ends with status 1 and names both the class and the variable.
  expectRefused(1, "^simulation_input_xml: error reading the xml file, found unknown class: xAlg for "
              "variable: v\n$");
}

TEST_F(InputXml, IdentityOfAnotherModelOrNone) {
  const std::string other = "{11111111-89ab-cdef-0123-456789abcdef}";
  write(startValueFile(other));
  // The braces are escaped for the regex, so each GUID is written as its text without the closing
  // brace, followed by an escaped brace.
  expectRefused(1, "^Error, the GUID: \\" + other.substr(0, other.size() - 1) +
                  "\\} from input data file: " + fileName() +
                  " does not match the GUID compiled in the model: \\" +
                  std::string(kGuid).substr(0, 37) + "\\}\n$");
  std::string noGuid = startValueFile();
  // Renaming the attribute leaves the reader no GUID, and the message shows it as empty.
  noGuid.replace(noGuid.find("guid="), 5, "uuid=");
  write(noGuid);
  expectRefused(1, "^Error, the GUID:  from input data file");
}

TEST_F(InputXml, CountMismatchReportsAllCounts) {
  std::string counts = kCounts;
  // 28 is the length of the text replaced. The count 4294967297 saturates to 2147483647, as
  // integers do in read_value.
  counts.replace(counts.find("numberOfContinuousStates=\"1\""), 28,
                 "numberOfContinuousStates=\"4294967297\"");
  write(startValueFile(kGuid, counts));
  // Unlike the other content errors, a count mismatch ends with status -1. The expected text keeps
  // the differing colon spacing between the first three lines and the rest.
  expectRefused(-1, "^Error, input data file does not match model.\n"
              "nx in initfile: 2147483647 from model code :1\n"
              "ny in initfile: 1 from model code :1\n"
              "np in initfile: 1 from model code :1\n"
              "npint in initfile: 1 from model code: 1\n"
              "nyint in initfile: 1 from model code: 1\n"
              "npbool in initfile: 1 from model code: 1\n"
              "nybool in initfile: 1 from model code: 1\n"
              "npstr in initfile: 1 from model code: 1\n"
              "nystr in initfile: 1 from model code: 1\n$");
}

}  // namespace
