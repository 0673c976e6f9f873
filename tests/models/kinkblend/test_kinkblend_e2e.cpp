// Kinkblend run as a process on its shipped start-value file: with each method and with the
// event and nonlinear-system traces, the csv result checked against what the equations say,
// whichever solution branch the nonlinear solver follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "mat_reader.h"
#include "program_run.h"
#include "text_match.h"
#include "watchdog.h"

namespace {

using ksv_test::lines;
using ksv_test::ProcessResult;

// The output grid of a run: its span in equal intervals, point k at start + k * (stop - start)
// / steps up to the rounding of the times, the last the stop time itself. The shipped
// experiment writes every 0.1 up to 5.
struct Grid {
  double start, stop;
  int steps;
  double point(int k) const { return start + k * (stop - start) / steps; }
  double rounding() const {
    return 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(start), std::fabs(stop));
  }
};
constexpr Grid kShippedGrid = {0, 5, 50};
// The time event at 0.5, and the state event where x passes -1, which on the branch with x < 0
// happens at t = 4 (|x| = sqrt(t)/2).
constexpr double kTimeEvent = 0.5;
constexpr double kXEventTime = 4.0;
// Event rows lie within the bisection's reach of the event, and a time named by a test is known
// to this.
constexpr double kTimeTol = 1e-9;
constexpr double kNearEvent = 1e-6;
// xx integrates a derivative of 1 and then 0, and the bisection places the switch within 1e-9.
constexpr double kStateTol = 1e-6;
// What an accepted nonlinear solve leaves: residuals, and |x|, which the squared equations fix
// only to about the square root of the residual tolerance.
constexpr double kResidualTol = 1e-8;
constexpr double kMagnitudeTol = 1e-6;
// Any row, the ones at the events too, is a solve of the system for its own a.
constexpr double kAnyRowResidualTol = 1e-6;

struct Row {
  double time, xx, der, z, y, x;
  bool a;
};

std::vector<Row> parseRows(const std::vector<std::string>& text) {
  std::vector<Row> rows;
  for (size_t i = 1; i < text.size(); ++i) {
    std::vector<double> v;
    std::istringstream in(text[i]);
    for (std::string cell; std::getline(in, cell, ',');) v.push_back(std::stod(cell));
    EXPECT_EQ(v.size(), 7u) << text[i];
    if (v.size() != 7u) break;
    rows.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6] != 0.0});
  }
  return rows;
}

bool near(double t, double at, double tol) { return std::fabs(t - at) <= tol; }

// The nonlinear system for the row's own a and time: with a false (y+z)^2 = time,
// (x+z)^2 = 0, (x+y)^2 = 0; with a true the time moves to (x+y)^2.
void expectSolvesTheSystemForItsA(const Row& r, double tol) {
  const double timeInYZ = r.a ? 0.0 : r.time, timeInXY = r.a ? r.time : 0.0;
  EXPECT_NEAR((r.y + r.z) * (r.y + r.z), timeInYZ, tol);
  EXPECT_NEAR((r.x + r.z) * (r.x + r.z), 0.0, tol);
  EXPECT_NEAR((r.x + r.y) * (r.x + r.y), timeInXY, tol);
}

// The grid point a time lies on, -1 for one between the points.
int gridIndex(double t, const Grid& grid) {
  const long k = std::lround((t - grid.start) / (grid.stop - grid.start) * grid.steps);
  return k >= 0 && k <= grid.steps && near(t, grid.point(k), grid.rounding()) ? k : -1;
}

// The csv against the equations: der(xx) = (time < 0.5 ? 1 : 0) from xx = 0 at the start, the
// nonlinear system, a = x < -1. Rows at the events (the row before the event and the trace rows
// of the event iteration) hold values between the two sides and are checked for their time
// only. Besides them there is the first row, one row on each grid point and the terminal row at
// the stop time.
void expectResultFollowsTheEquations(const std::string& csv, const Grid& grid = kShippedGrid) {
  const std::vector<std::string> text = lines(csv);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text[0], "\"time\",\"xx\",\"der(xx)\",\"z\",\"y\",\"x\",\"a\",");
  const std::vector<Row> rows = parseRows(text);
  ASSERT_FALSE(rows.empty());

  std::vector<int> gridRows(grid.steps + 1, 0);
  int nearTimeEvent = 0, nearXEvent = 0;
  bool aEverTrue = false;
  double previous = 0.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.time);
    EXPECT_GE(r.time, previous);
    previous = r.time;
    const bool atTimeEvent = near(r.time, kTimeEvent, kNearEvent);
    const bool atXEvent = near(r.time, kXEventTime, kNearEvent);
    nearTimeEvent += atTimeEvent;
    nearXEvent += atXEvent;
    aEverTrue = aEverTrue || r.a;
    const int k = gridIndex(r.time, grid);
    EXPECT_TRUE(k >= 0 || atTimeEvent || atXEvent) << "row off the output grid";
    if (atTimeEvent || atXEvent || k < 0) continue;
    ++gridRows[k];

    const bool before = r.time < kTimeEvent;
    EXPECT_NEAR(r.xx, std::min(r.time, kTimeEvent) - grid.start, kStateTol);
    EXPECT_EQ(r.der, before ? 1.0 : 0.0);
    expectSolvesTheSystemForItsA(r, kResidualTol);
    EXPECT_NEAR(4.0 * r.x * r.x, r.time, kMagnitudeTol);
    EXPECT_EQ(r.a, r.x < -1.0);
  }
  // A grid point at an event has its row there; a solver trace writes the start time twice.
  EXPECT_GE(gridRows[0], 1);
  for (int k = 1; k <= grid.steps; ++k) {
    const double t = grid.point(k);
    if (near(t, kTimeEvent, kNearEvent) || near(t, kXEventTime, kNearEvent)) continue;
    EXPECT_EQ(gridRows[k], k == grid.steps ? 2 : 1) << "rows at " << t;
  }
  EXPECT_EQ(rows.front().time, grid.start);
  EXPECT_EQ(rows.back().time, grid.stop);
  // The grid row at 0.5 and the row written before the event.
  if (grid.start < kTimeEvent) {
    EXPECT_GE(nearTimeEvent, 2);
  }
  // a turns true only through the state event at t = 4, which writes its own row.
  if (aEverTrue) {
    EXPECT_GE(nearXEvent, 2);
  }
}

// A working directory holding the shipped start-value file (or an edited copy); every run
// succeeds without an error message.
class KinkblendRun : public ::testing::Test, public ksv_test::ProgramRun {
 protected:
  KinkblendRun() : ProgramRun(KINKBLEND_PROGRAM, "Kinkblend") {}

  ProcessResult run(const std::vector<std::string>& args) {
    const ProcessResult r = ProgramRun::run(args);
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    return r;
  }
};

// One run: its name, the step size written into the start-value file (empty: as shipped), the
// flags and the grid they make, whose start and stop times the file gets.
struct MethodRun {
  const char* name;
  const char* stepSize;
  std::vector<std::string> args;
  Grid grid;
};

// A number as the start-value file holds it.
std::string text(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

void PrintTo(const MethodRun& run, std::ostream* out) { *out << run.name; }

class KinkblendMethods : public KinkblendRun, public ::testing::WithParamInterface<MethodRun> {};

TEST_P(KinkblendMethods, ResultFollowsTheEquations) {
  // A step after an event that does not move the time on never ends the run.
  ksv_test::Watchdog guard;
  const MethodRun& p = GetParam();
  writeInit("startTime=\"0\" stopTime=\"5\" stepSize=\"0.1\"",
            "startTime=\"" + text(p.grid.start) + "\" stopTime=\"" + text(p.grid.stop) +
                "\" stepSize=\"" + (*p.stepSize ? p.stepSize : "0.1") + "\"");
  run(p.args);
  expectResultFollowsTheEquations(result(), p.grid);
}

// With output every 0.2 the grid reaches t = 4 where x is exactly -1: the state event is located
// where x < -1 does not hold yet, and a must still turn true once it does.
constexpr Grid kFifthsGrid = {0, 5, 25};
// After an event in the first interval of a run that does not start at 0 the rows stay on the
// grid (they used to be measured from 0); at 0.01 two event steps near t = 4 together pass a
// grid point, and at 0.008 the step after them used to have no length and the run never ended.
constexpr Grid kOffsetGrid = {0.3, 2.3, 5};
constexpr Grid kOffsetWholeGrid = {0.1, 7.1, 7};
constexpr Grid kHundredthsGrid = {0, 5, 500};
constexpr Grid kEighthousandthsGrid = {0, 5, 625};
INSTANTIATE_TEST_SUITE_P(
    ShippedFile, KinkblendMethods,
    ::testing::Values(MethodRun{"shipped_method", "", {}, kShippedGrid},
                      MethodRun{"euler", "", {"-s", "euler"}, kShippedGrid},
                      MethodRun{"rungekutta", "", {"-s", "rungekutta"}, kShippedGrid},
                      MethodRun{"dassljac", "", {"-s", "dassljac"}, kShippedGrid},
                      MethodRun{"dasslnum", "", {"-s", "dasslnum"}, kShippedGrid},
                      MethodRun{"dassl_x_exactly_at_event", "0.2", {}, kFifthsGrid},
                      MethodRun{"euler_x_exactly_at_event", "0.2", {"-s", "euler"}, kFifthsGrid},
                      MethodRun{"rungekutta_x_exactly_at_event", "0.2", {"-s", "rungekutta"},
                                kFifthsGrid},
                      MethodRun{"dassl_offset_start", "0.4", {}, kOffsetGrid},
                      MethodRun{"euler_offset_start", "0.4", {"-s", "euler"}, kOffsetGrid},
                      MethodRun{"rungekutta_offset_start", "0.4", {"-s", "rungekutta"},
                                kOffsetGrid},
                      MethodRun{"dassl_offset_start_whole_steps", "1", {}, kOffsetWholeGrid},
                      MethodRun{"euler_offset_start_whole_steps", "1", {"-s", "euler"},
                                kOffsetWholeGrid},
                      MethodRun{"dassl_hundredths", "0.01", {}, kHundredthsGrid},
                      MethodRun{"euler_hundredths", "0.01", {"-s", "euler"}, kHundredthsGrid},
                      MethodRun{"rungekutta_hundredths", "0.01", {"-s", "rungekutta"},
                                kHundredthsGrid},
                      MethodRun{"dassl_eighthousandths", "0.008", {}, kEighthousandthsGrid}),
    [](const ::testing::TestParamInfo<MethodRun>& info) { return std::string(info.param.name); });

// -l 10 stretches the file's 50 steps to 10 s: the grid reaches t = 4 where x is exactly -1.
TEST_F(KinkblendRun, LinearizedRunReachesXExactlyAtTheEvent) {
  writeInit();
  run({"-l", "10"});
  expectResultFollowsTheEquations(result(), Grid{0, 10, 50});
}

bool csvHasATrue(const std::string& csv) {
  for (const Row& r : parseRows(lines(csv))) {
    if (r.a) return true;
  }
  return false;
}

// Runs with other output intervals, start and stop times that pass x = -1. Near t = 4 the solve
// places x only to about 1e-9, so a may flip on every pass of the mixed system, at the events and
// on the output grid alike. At 0.0625 to 7.3, 0.75 to 7, 0.33 to 7.7, 0.9 from 0.25 to 5 and 0.34
// from 3.1 to 9.1 the solve with a true after such flips used to end on the root with x = +1 and
// a stayed true to the stop. At 0.73 from 0.25 to 9.1 an event was located where x =
// -0.9999999999999998, whose crossing function is exactly 0, and no event followed where x
// passed -1: a stayed false to the stop.
struct ThresholdRun {
  const char* startTime;
  const char* stepSize;
  const char* stopTime;
  const char* method;
};

std::string runName(const ThresholdRun& run) {
  std::string name = std::string("every_") + run.stepSize + "_to_" + run.stopTime + "_" + run.method;
  if (std::string(run.startTime) != "0") name = std::string("from_") + run.startTime + "_" + name;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

void PrintTo(const ThresholdRun& run, std::ostream* out) { *out << runName(run); }

std::vector<ThresholdRun> thresholdRuns() {
  struct Span {
    const char *start, *step, *stop;
  };
  const Span spans[] = {{"0", "0.3", "4.5"},    {"0", "0.7", "5"},    {"0", "0.9", "10"},
                        {"0", "0.0625", "7.3"}, {"0", "0.75", "7"},   {"0", "0.33", "7.7"},
                        {"0.25", "0.9", "5"},   {"3.1", "0.34", "9.1"}, {"0.25", "0.73", "9.1"}};
  std::vector<ThresholdRun> runs;
  for (const Span& s : spans) {
    for (const char* method : {"dassl", "euler", "rungekutta"}) {
      runs.push_back({s.start, s.step, s.stop, method});
    }
  }
  return runs;
}

class KinkblendThreshold : public KinkblendRun,
                           public ::testing::WithParamInterface<ThresholdRun> {};

// Every row, the ones at and next to the events too, whatever its time: the system holds for the
// row's own a and time, and a = x < -1 wherever x lies farther from -1 than the solve places it.
TEST_P(KinkblendThreshold, EveryRowSolvesTheSystemForItsOwnA) {
  const ThresholdRun& p = GetParam();
  writeInit("startTime=\"0\" stopTime=\"5\" stepSize=\"0.1\"",
            std::string("startTime=\"") + p.startTime + "\" stopTime=\"" + p.stopTime +
                "\" stepSize=\"" + p.stepSize + "\"");
  run({"-s", p.method});
  const std::string csv = result();
  const std::vector<Row> rows = parseRows(lines(csv));
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "row at " << r.time << ": a = "
                                    << r.a << ", x = " << r.x);
    expectSolvesTheSystemForItsA(r, kAnyRowResidualTol);
    if (!near(r.x, -1.0, kMagnitudeTol)) {
      EXPECT_EQ(r.a, r.x < -1.0);
    }
  }
  // A run whose a never turns true has not passed x = -1 and shows nothing.
  EXPECT_TRUE(csvHasATrue(csv));
}

INSTANTIATE_TEST_SUITE_P(
    OtherIntervals, KinkblendThreshold, ::testing::ValuesIn(thresholdRuns()),
    [](const ::testing::TestParamInfo<ThresholdRun>& info) { return runName(info.param); });

TEST_F(KinkblendRun, EventTraceReportsTheChangeOfA) {
  writeInit();
  const ProcessResult r = run({"-lv", "LOG_EVENTS"});
  const std::string csv = result();
  expectResultFollowsTheEquations(csv);
  EXPECT_NE(r.out.find("| info LOG_EVENTS |"), std::string::npos);
  // a starts false; it changes only when the run follows the branch with x < 0.
  EXPECT_EQ(r.out.find("Discrete Var a : 0 to 1\n") != std::string::npos, csvHasATrue(csv))
      << r.out;
}

TEST_F(KinkblendRun, NonlinearSystemTraceReportsTheMixedSystem) {
  writeInit();
  const ProcessResult r = run({"-lv", "LOG_NONLIN_SYS"});
  const std::string csv = result();
  expectResultFollowsTheEquations(csv);
  EXPECT_NE(r.out.find("Result of mixed system discrete variables:\na = 0  pre(a)= 0\n"),
            std::string::npos);
  if (csvHasATrue(csv)) {
    EXPECT_NE(r.out.find("Result of mixed system discrete variables:\na = 1  pre(a)= 0\n"),
              std::string::npos);
  }
}

// 4.1 / 0.1 falls just below 41 in floating point; the run keeps the step of 0.1.
TEST_F(KinkblendRun, StopTimeAWholeNumberOfStepsAwayKeepsTheStep) {
  writeInitText(shippedWith("stopTime=\"5\"", "stopTime=\"4.1\""));
  run({});
  expectResultFollowsTheEquations(result(), Grid{0, 4.1, 41});
}

// With non-zero start values hybrd used to "converge" to y = x = z = 0 after the first step,
// and the whole run showed zeros without a message.
TEST_F(KinkblendRun, NonZeroStartValuesStillFollowTheEquations) {
  std::string text = shipped();
  int replaced = 0;
  for (size_t at = text.find("<Real start=\"0.0\""); at != std::string::npos;
       at = text.find("<Real start=\"0.0\"", at), ++replaced) {
    text.replace(at, 17, "<Real start=\"0.5\"");
  }
  ASSERT_EQ(replaced, 3);
  writeInitText(text);
  run({"-s", "euler"});
  expectResultFollowsTheEquations(result());
}

// With a tolerance the integrator cannot meet once xx has grown (5e-15), a step in the loop
// fails at 0.3518437208883175: the program ends with 255 after the messages, and the rows up to
// that step are in a complete result file (the mat file's trajectory matrix counts every row
// of the csv file of the same run).
TEST(KinkblendFailure, FailedStepInTheLoopEndsTheProgramWith255) {
  constexpr double kFailedAt = 0.3518437208883175;
  ksv_test::ProgramRun program(KINKBLEND_PROGRAM, "Kinkblend");
  const std::string tight = program.shippedWith("tolerance=\"1e-6\"", "tolerance=\"5e-15\"");
  std::vector<double> csvTimes;
  for (const std::string format : {"csv", "mat"}) {
    SCOPED_TRACE(format);
    std::string text = tight;
    const size_t at = text.find("outputFormat=\"csv\"");
    ASSERT_NE(at, std::string::npos);
    program.writeInitText(text.replace(at, 18, "outputFormat=\"" + format + "\""));
    const ProcessResult r = program.run({});
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_NE(r.out.find(" DASSL--  AT T (=R1) TOO MUCH ACCURACY REQUESTED\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Error in Simulation. Solver exit with error.\n"), std::string::npos);
    if (format == "csv") {
      csvTimes = ksv_test::csvTimes(program.result());
      ASSERT_FALSE(csvTimes.empty());
      EXPECT_NEAR(csvTimes.back(), kFailedAt, kTimeTol);
      EXPECT_EQ(program.result().back(), '\n');
    } else {
      const std::vector<Matrix> mat = readMat(program.dir.file("Kinkblend_res.mat"));
      ASSERT_EQ(names(mat), (std::vector<std::string>{"Aclass", "name", "description",
                                                      "dataInfo", "data_1", "data_2"}));
      const Matrix& data2 = mat[5];
      ASSERT_EQ(static_cast<size_t>(data2.cols), csvTimes.size());
      EXPECT_EQ(data2.real(0, csvTimes.size() - 1), csvTimes.back());
    }
  }
}

// At t = -1 the mixed system has no solution. Whether the run ends at its start, is linearized
// there or goes on, it ends with 255 after the message, its rows so far kept, no linear model.
TEST(KinkblendFailure, FailedStartEndsTheProgramWith255) {
  struct Case {
    const char* stop;
    std::vector<std::string> args;
    size_t rows;
    double lastRow;
  };
  const Case cases[] = {{"-1", {}, 1, -1.0}, {"5", {"-l", "-1"}, 1, -1.0}, {"5", {}, 2, -0.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stop " << c.stop << ", " << c.args.size() << " args");
    ksv_test::ProgramRun program(KINKBLEND_PROGRAM, "Kinkblend");
    program.writeInit("startTime=\"0\" stopTime=\"5\"",
                      std::string("startTime=\"-1\" stopTime=\"") + c.stop + "\"");
    const ProcessResult r = program.run(c.args);
    EXPECT_EQ(r.exitStatus, 255);
    EXPECT_NE(r.out.find("Error solving nonlinear system MIXED3 at time -1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Error in Simulation. Solver exit with error.\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Linear model is created!"), std::string::npos);
    EXPECT_FALSE(program.exists("linear_Kinkblend.mo"));
    const std::vector<double> times = ksv_test::csvTimes(program.result());
    ASSERT_EQ(times.size(), c.rows);
    EXPECT_EQ(times.front(), -1.0);
    EXPECT_NEAR(times.back(), c.lastRow, kTimeTol);
    EXPECT_EQ(program.result().back(), '\n');
  }
}

}  // namespace
