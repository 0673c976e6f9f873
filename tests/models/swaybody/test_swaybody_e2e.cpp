// Swaybody run as a process on its shipped start-value file: each method runs to the end, the
// trajectory is the damped pendulum's (energy, and a fixed-step reference of the closed-form
// equation), the mat result holds every variable and alias in table order and the parameters
// the run used, an unwritable result and a file with a wrong count are refused, and a
// parameter out of its limit ends the run before it simulates.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "mat_reader.h"
#include "process.h"
#include "text_match.h"
#include "watchdog.h"

namespace {

using ksv_test::Contains;
using ksv_test::ProcessResult;
using ksv_test::readFile;
using ksv_test::runProcess;
using ksv_test::TempDir;
using ksv_test::writeFile;

const std::string kProgram = SWAYBODY_PROGRAM;
const std::string kBinDir = KSV_BIN_DIR;
const std::string kVariables = SWAYBODY_VARIABLES;

// The shipped pendulum: body.m, body.r_CM[1], world.g, damper.d and the inertia about the
// joint axis that the joint's system carries.
constexpr double kMass = 1.0, kArm = 0.5, kGravity = 9.81, kDamping = 0.1;
constexpr double kInertia = 0.001 + kMass * kArm * kArm;
constexpr double kStop = 5.0;
// The output grid is a sum of steps of 0.01.
constexpr double kGridTol = 1e-9;
// With tolerance 1e-6 the integrators keep phi and w this close to the closed form over 5 s,
// and the energy (about 5 J at most) never rises by more than this between output points.
constexpr double kTrajectoryTol = 1e-4;
constexpr double kEnergyRiseTol = 1e-5;

// ---- The data file's lists, read apart from the generator ----

struct Lists {
  std::map<std::string, std::vector<std::string>> names;
  // alias -> (target, negated), per alias kind.
  std::map<std::string, std::vector<std::tuple<std::string, std::string, bool>>> aliases;
};

std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t next; (next = text.find(sep, at)) != std::string::npos; at = next + sep.size())
    out.push_back(text.substr(at, next - at));
  out.push_back(text.substr(at));
  return out;
}

Lists readLists() {
  std::ifstream in(kVariables);
  EXPECT_TRUE(in.good()) << kVariables;
  Lists lists;
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    if (line.rfind("- ", 0) != 0) continue;
    const std::string items = line.substr(line.find(": ") + 2);
    if (section.find("aliases") == std::string::npos) {
      for (const std::string& name : split(items, ", ")) lists.names[section].push_back(name);
      continue;
    }
    for (const std::string& item : split(items, "; ")) {
      const size_t eq = item.find(" = ");
      std::string target = item.substr(eq + 3);
      const bool negated = target[0] == '-';
      if (negated) target.erase(0, 1);
      lists.aliases[section].emplace_back(item.substr(0, eq), target, negated);
    }
  }
  return lists;
}

// ---- Runs ----

class SwaybodyRun : public ::testing::Test {
 protected:
  void SetUp() override { shipped = readFile(kBinDir + "/Swaybody_init.xml"); }

  void writeInit(const std::string& text) { writeFile(dir.file("Swaybody_init.xml"), text); }
  ProcessResult run(const std::vector<std::string>& args) {
    return runProcess(kProgram, args, {dir.path(), {}});
  }
  // A run that must reach its end without any error; after a failed one nothing is read.
  void runClean(const std::vector<std::string>& args) {
    writeInit(shipped);
    const ProcessResult r = run(args);
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  }
  std::vector<Matrix> result() const { return readMat(dir.file("Swaybody_res.mat")); }
  // The shipped file, or another text, with the start value of one variable replaced.
  std::string withStart(const std::string& name, const std::string& value) const {
    return withStart(shipped, name, value);
  }
  static std::string withStart(std::string text, const std::string& name,
                               const std::string& value) {
    const size_t at = text.find("name=\"" + name + "\"");
    const size_t start = text.find("start=\"", at) + 7;
    text.replace(start, text.find('"', start) - start, value);
    return text;
  }

  TempDir dir;
  std::string shipped;
};

const Matrix& matrix(const std::vector<Matrix>& ms, const std::string& name) {
  for (const Matrix& m : ms)
    if (m.name == name) return m;
  ADD_FAILURE() << "no matrix " << name;
  static const Matrix none;
  return none;
}

// The trajectory of a variable of data_2: its values by output column.
struct Trajectories {
  explicit Trajectories(const std::vector<Matrix>& ms)
      : names(matrix(ms, "name")), info(matrix(ms, "dataInfo")), data(matrix(ms, "data_2")) {}
  // The matrices are copied, so that a temporary result can be read. A variable without
  // values ends the test, whose callers read its first and last value.
  std::vector<double> of(const std::string& name) const {
    std::vector<double> values;
    for (int j = 0; j < names.cols; ++j) {
      if (names.text(j) != name) continue;
      EXPECT_EQ(info.int32(4 * j), 2) << name;
      const int row = info.int32(4 * j + 1) - 1;
      for (int k = 0; k < data.cols; ++k) values.push_back(data.real(row, k));
    }
    if (values.empty()) throw std::runtime_error("no values of " + name + " in the result");
    return values;
  }
  const Matrix names, info, data;
};

// The closed form of the pendulum, J phi'' = -m g r1 cos(phi) - d phi', by RK4 with a step far
// below the output step.
struct PendulumState {
  double phi, w;
};
PendulumState reference(double until) {
  constexpr double kH = 1e-4;
  const auto f = [](PendulumState s) {
    return PendulumState{s.w,
                         (-kMass * kGravity * kArm * std::cos(s.phi) - kDamping * s.w) / kInertia};
  };
  PendulumState s{0.0, 0.0};
  const int steps = static_cast<int>(std::lround(until / kH));
  for (int i = 0; i < steps; ++i) {
    const PendulumState k1 = f(s);
    const PendulumState k2 = f({s.phi + kH / 2 * k1.phi, s.w + kH / 2 * k1.w});
    const PendulumState k3 = f({s.phi + kH / 2 * k2.phi, s.w + kH / 2 * k2.w});
    const PendulumState k4 = f({s.phi + kH * k3.phi, s.w + kH * k3.w});
    s.phi += kH / 6 * (k1.phi + 2 * k2.phi + 2 * k3.phi + k4.phi);
    s.w += kH / 6 * (k1.w + 2 * k2.w + 2 * k3.w + k4.w);
  }
  return s;
}

double energy(double phi, double w) {
  return kInertia * w * w / 2 + kMass * kGravity * kArm * std::sin(phi);
}

void expectDampedPendulum(const std::vector<Matrix>& ms) {
  const Trajectories t(ms);
  const std::vector<double> time = t.of("time"), phi = t.of("rev.phi"), w = t.of("rev.w");
  ASSERT_EQ(phi.size(), time.size());
  ASSERT_EQ(w.size(), time.size());
  EXPECT_EQ(time.front(), 0.0);
  EXPECT_NEAR(time.back(), kStop, kGridTol);
  for (size_t k = 1; k < time.size(); ++k) {
    EXPECT_GE(time[k], time[k - 1]);
    EXPECT_LE(energy(phi[k], w[k]), energy(phi[k - 1], w[k - 1]) + kEnergyRiseTol)
        << "at " << time[k];
  }
  for (int half = 1; half <= 10; ++half) {
    const double at = 0.5 * half;
    size_t k = 0;
    while (k + 1 < time.size() && time[k] < at - kGridTol) ++k;
    ASSERT_NEAR(time[k], at, kGridTol);
    const PendulumState ref = reference(at);
    EXPECT_NEAR(phi[k], ref.phi, kTrajectoryTol) << "phi at " << at;
    EXPECT_NEAR(w[k], ref.w, kTrajectoryTol) << "w at " << at;
  }
}

class SwaybodyMethods : public SwaybodyRun,
                        public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(SwaybodyMethods, RunsToTheEndAsTheDampedPendulum) {
  ASSERT_NO_FATAL_FAILURE(runClean(GetParam()));
  const std::vector<Matrix> ms = result();
  // Explicit Euler with the output step follows the pendulum only roughly.
  if (GetParam().empty() || GetParam()[1] != "euler") expectDampedPendulum(ms);
  const Trajectories t(ms);
  EXPECT_NEAR(t.of("time").back(), kStop, kGridTol);
}

INSTANTIATE_TEST_SUITE_P(ShippedFile, SwaybodyMethods,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"-s", "euler"},
                                           std::vector<std::string>{"-s", "rungekutta"},
                                           std::vector<std::string>{"-s", "dasslnum"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                           return info.param.empty() ? std::string("shipped_method")
                                                     : info.param[1];
                         });

TEST_F(SwaybodyRun, FirstRowHoldsTheStartAcceleration) {
  ASSERT_NO_FATAL_FAILURE(runClean({}));
  const Trajectories t(result());
  EXPECT_EQ(t.of("der(rev.w)").front(), -19.54183266932271);
  EXPECT_EQ(t.of("rev.frame_b.f[2]").front(), -0.039083665338646156);
}

// The shape values of the bound parameters reach the equations and stay for the whole run.
TEST_F(SwaybodyRun, BoundShapeValuesReachTheResult) {
  ASSERT_NO_FATAL_FAILURE(runClean({}));
  const Trajectories t(result());
  // At phi = 0 the cylinder's x direction is e_x = {1, 0, 0}, the sphere's position its r_shape.
  EXPECT_EQ(t.of("body.cylinder.rxvisobj[1]").front(), 1.0);
  EXPECT_EQ(t.of("body.sphere.rvisobj[1]").front(), 1.0 / 9 * -0.5 + 0.5);
  const double s = 0.037500000000000006;
  for (double size : t.of("world.x_label.cylinders[2].size[1]"))
    EXPECT_EQ(size, std::sqrt((s + s) * s));
  for (double form : t.of("body.sphere.Form")) EXPECT_EQ(form, 9.87102e25);
}

// Every variable and alias in table order, each alias referring to its target's row with its
// sign, and the parameters after them; checked against the lists of the data file.
TEST_F(SwaybodyRun, MatResultHoldsEveryVariableAndAliasInTableOrder) {
  ASSERT_NO_FATAL_FAILURE(runClean({}));
  const Lists lists = readLists();
  std::vector<std::string> expected = {"time"};
  const auto append = [&](const std::vector<std::string>& names) {
    expected.insert(expected.end(), names.begin(), names.end());
  };
  append(lists.names.at("states"));
  for (const std::string& s : lists.names.at("states")) expected.push_back("der(" + s + ")");
  append(lists.names.at("algebraics"));
  append(lists.names.at("integer algebraics"));
  const size_t trajectoryCount = expected.size();
  for (const char* kind : {"aliases", "integer aliases"})
    for (const auto& [alias, target, negated] : lists.aliases.at(kind)) expected.push_back(alias);
  const size_t parametersFrom = expected.size();
  append(lists.names.at("parameters"));
  append(lists.names.at("integer parameters"));
  append(lists.names.at("boolean parameters"));
  ASSERT_EQ(expected.size(), 1u + 2 + 2 + 948 + 27 + 414 + 6 + 101 + 12 + 13);

  const std::vector<Matrix> ms = result();
  EXPECT_EQ(names(ms), kMatrixNames);
  const Matrix& nameMatrix = matrix(ms, "name");
  const Matrix& info = matrix(ms, "dataInfo");
  ASSERT_EQ(static_cast<size_t>(nameMatrix.cols), expected.size());
  std::map<std::string, std::pair<int, int>> placeOf;  // name -> (matrix, row)
  for (size_t j = 0; j < expected.size(); ++j) {
    ASSERT_EQ(nameMatrix.text(j), expected[j]) << j;
    const std::pair<int, int> place = {info.int32(4 * j), info.int32(4 * j + 1)};
    if (j < trajectoryCount) {
      EXPECT_EQ(place, std::make_pair(2, static_cast<int>(j) + 1)) << expected[j];
    } else if (j >= parametersFrom) {
      EXPECT_EQ(place, std::make_pair(1, static_cast<int>(j - parametersFrom) + 2)) << expected[j];
    }
    placeOf[expected[j]] = place;
  }
  for (const char* kind : {"aliases", "integer aliases"}) {
    for (const auto& [alias, target, negated] : lists.aliases.at(kind)) {
      const auto [targetMatrix, targetRow] = placeOf.at(target);
      EXPECT_EQ(placeOf.at(alias), std::make_pair(targetMatrix, negated ? -targetRow : targetRow))
          << alias << " = " << (negated ? "-" : "") << target;
    }
  }
  EXPECT_EQ(matrix(ms, "data_1").rows, 101 + 12 + 13 + 1);
  EXPECT_EQ(matrix(ms, "data_2").rows, static_cast<int>(trajectoryCount));
}

// "data_1" holds the parameters the run used, which the bound parameters compute after the
// start values are read: with a nominal length of 2.5 every alias of a parameter has in the
// mat file the value the csv of the same run shows.
TEST_F(SwaybodyRun, MatParametersAreTheValuesTheRunUsed) {
  const std::string init = withStart("world.nominalLength", "2.5");
  writeInit(init);
  ProcessResult r = run({});
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  const std::string csvInit = dir.file("csv_init.xml");
  std::string csvText = init;
  const std::string mat = "outputFormat=\"mat\"";
  csvText.replace(csvText.find(mat), mat.size(), "outputFormat=\"csv\"");
  writeFile(csvInit, csvText);
  r = run({"-f", csvInit});
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;

  std::istringstream csv(readFile(dir.file("Swaybody_res.csv")));
  std::string header, first;
  std::getline(csv, header);
  std::getline(csv, first);
  std::map<std::string, std::string> csvValue;
  // Names may hold commas ("R.T[1,2]"), so the header is split after each closing quote.
  const std::vector<std::string> columns = split(header, "\","), values = split(first, ",");
  ASSERT_EQ(columns.size(), values.size());
  for (size_t c = 0; c + 1 < columns.size(); ++c) csvValue[columns[c].substr(1)] = values[c];
  ASSERT_EQ(csvValue["world.x_arrowLine.length"], "1.09375");

  const std::vector<Matrix> ms = result();
  const Matrix &names = matrix(ms, "name"), &info = matrix(ms, "dataInfo"),
               &data1 = matrix(ms, "data_1");
  int compared = 0;
  for (int j = 0; j < names.cols; ++j) {
    const std::string name = names.text(static_cast<size_t>(j));
    if (info.int32(4 * j) != 1 || !csvValue.count(name)) continue;
    const int row = info.int32(4 * j + 1);
    for (size_t c = 0; c < 2; ++c) {
      char text[32];
      std::snprintf(text, sizeof text, "%.16g",
                    (row < 0 ? -1 : 1) * data1.real(static_cast<size_t>(std::abs(row) - 1), c));
      EXPECT_EQ(text, csvValue[name]) << name;
    }
    ++compared;
  }
  // Every alias of a real or integer parameter.
  EXPECT_EQ(compared, 148);
}

// A mat result that cannot be created or written ends the run with its name and the reason;
// a pipe is refused at once, not after waiting for a reader.
TEST_F(SwaybodyRun, UnwritableMatResultIsRefusedWithTheReason) {
  const ksv_test::Watchdog watchdog;
  writeInit(shipped);
  const std::string fifo = dir.file("fifo"), dangling = dir.file("dangling");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.file("no/target").c_str(), dangling.c_str()), 0);
  const auto message = [](const char* what, const std::string& name, int error) {
    return std::string("Error, couldn't ") + what + " output file: [" + name + "] because of " +
           std::strerror(error) + "\n";
  };
  const std::string missing = dir.file("no/r.mat");
  const std::pair<std::string, std::string> cases[] = {
      {dir.path(), message("create", dir.path(), EISDIR)},
      {missing, message("create", missing, ENOENT)},
      {dangling, message("create", dangling, ENOENT)},
      {fifo, message("create", fifo, ESPIPE)},
      {"/dev/full", message("write", "/dev/full", ENOSPC)}};
  for (const auto& [file, expected] : cases) {
    SCOPED_TRACE(file);
    const ProcessResult r = run({"-r", file});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(SwaybodyRun, StartValueFileWithAnotherAlgebraicCountIsRefused) {
  std::string text = shipped;
  const std::string count = "numberOfRealAlgebraicVariables=\"948\"";
  text.replace(text.find(count), count.size(), "numberOfRealAlgebraicVariables=\"947\"");
  writeInit(text);
  const ProcessResult r = run({});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.err.rfind("Error, input data file does not match model.\n", 0), 0u) << r.err;
  EXPECT_TRUE(Contains(r.err, "nx in initfile: 2 from model code :2\n"));
  EXPECT_TRUE(Contains(r.err, "ny in initfile: 947 from model code :948\n"));
  EXPECT_TRUE(Contains(r.err, "npstr in initfile: 20 from model code: 20\n"));
}

// A parameter out of its declared limit, given or computed as a bound parameter, ends the run
// before it simulates: the check's report as a failed assert at the start time, the status of a
// failed start, and an earlier result of any format stays as it was. A body mass of -0.004,
// which would make the joint's matrix singular, is refused the same way.
TEST_F(SwaybodyRun, ParameterOutOfLimitEndsTheRunBeforeSimulating) {
  const auto report = [](const char* position, const char* time, const char* name) {
    return std::string("[libraries/Modelica 3.1/Mechanics/MultiBody/") + position +
           ":writable] | model error | Simulation call assert() at time " + time +
           "\nLevel : error\nMessage : Variable " + name + " out of limit\n";
  };
  struct Case {
    const char* format;
    const char* start;
    const char* name;
    const char* value;
    std::string out;
  };
  const Case cases[] = {
      {"mat", "0", "body.m", "-1", report("parts:580:5-580:63", "0.000000", "body.m")},
      {"csv", "0.25", "body.m", "-0.004", report("parts:580:5-580:63", "0.250000", "body.m")},
      {"plt", "0", "world.nominalLength", "-1",
       report("parts:646:5-651:27", "0.000000", "body.cylinderDiameter")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string earlierRun = shipped;
    const std::string experiment = "startTime=\"0\" stopTime=\"5\"";
    earlierRun.replace(earlierRun.find(experiment), experiment.size(),
                       std::string("startTime=\"") + c.start + "\" stopTime=\"0.5\"");
    const std::string format = "outputFormat=\"mat\"";
    earlierRun.replace(earlierRun.find(format), format.size(),
                       std::string("outputFormat=\"") + c.format + "\"");
    writeInit(earlierRun);
    ASSERT_EQ(run({}).exitStatus, 0);
    const std::string file = dir.file(std::string("Swaybody_res.") + c.format);
    const std::string earlier = readFile(file);
    ASSERT_FALSE(earlier.empty());
    writeInit(withStart(earlierRun, c.name, c.value));
    const ProcessResult r = run({});
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(readFile(file) == earlier) << "the earlier result changed";
  }
}

}  // namespace
