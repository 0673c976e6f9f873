// The DASSL driver: input checks with their framed messages, step failures, the call that
// stops the run after an unattended failure, TSTOP behind TOUT, and the step size after a
// failed initial derivative.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "test_dassl_support.h"

namespace {

using dassl_test::captured_stdout;
using dassl_test::decay;
using dassl_test::decay_problem;
using dassl_test::Driver;
using dassl_test::Integration;

// The message lines of a framed message: after the " *  " prefix, up to the error number.
struct Framed {
  std::string text;
  std::string number;
};

// Collects the " *  " lines that come before the first " *  ERROR NUMBER = " line, strips the
// four-character prefix and joins them with newlines. It stops at that line, so the closing " *
// " line is never read. If no number line appears, number stays empty.
Framed framed(const std::string& out) {
  Framed f;
  for (const std::string& line : ksv_test::lines(out)) {
    // The number check must come first because the number line also starts with " *  ". rfind(...,
    // 0) == 0 is a starts-with test, and 19 is the length of the whole prefix.
    if (line.rfind(" *  ERROR NUMBER = ", 0) == 0) {
      f.number = line.substr(19);
      break;
    }
    // Header lines such as " ***MESSAGE ..." have '*' as their third character, so they fail this
    // test and are skipped.
    if (line.rfind(" *  ", 0) == 0) f.text += (f.text.empty() ? "" : "\n") + line.substr(4);
  }
  return f;
}

// Runs DDASSL on the decay problem to tout with standard output captured, and returns the parsed
// message.
Framed run_framed(Integration& p, double tout) {
  return framed(captured_stdout([&] { p.call(Driver::dassl, decay, tout); }));
}

struct InputCase {
  const char* name;
  std::function<void(Integration&)> setup;
  double tout;
  std::string text;
  std::string number;
};

// Each case breaks exactly one input rule and expects the message text and error number for it.
TEST(Ddassl, IllegalInputsPrintTheirFramedMessage) {
  const std::vector<InputCase> cases = {
      {"info", [](Integration& p) { p.info[10] = 3; }, 1.0,
       "SOME ELEMENT OF INFO VECTOR IS NOT ZERO OR ONE", "1"},
      {"neq", [](Integration& p) { p.neq = 0; }, 1.0, "NEQ =        0 .LE. 0", "2"},
      {"maxord",
       [](Integration& p) {
         // Sizing runs before the zero is written, so the work arrays keep room for the default
         // order of 5. Only IWORK(3) holds the bad MAXORD.
         p.info[8] = 1;
         p.size_work();
         p.iwork[2] = 0;
       },
       1.0, "MAXORD =        0 NOT IN RANGE", "3"},
      {"lrw",
       [](Integration& p) {
         p.size_work();
         p.lrw = 49;  // LENRW = 40 + 9 + 1
       },
       1.0, "RWORK LENGTH NEEDED, LENRW =       50, EXCEEDS LRW =       49", "4"},
      {"liw",
       [](Integration& p) {
         p.size_work();
         // The needed IWORK length is 20 + NEQ = 21.
         p.liw = 1;
       },
       1.0, "IWORK LENGTH NEEDED, LENIW =       21, EXCEEDS LIW =        1", "5"},
      {"rtol", [](Integration& p) { p.rtol = {-1.0}; }, 1.0, "SOME ELEMENT OF RTOL IS .LT. 0",
       "6"},
      {"atol", [](Integration& p) { p.atol = {-1.0}; }, 1.0, "SOME ELEMENT OF ATOL IS .LT. 0",
       "7"},
      {"zero_tolerances",
       [](Integration& p) {
         p.rtol = {0.0};
         p.atol = {0.0};
       },
       1.0, "ALL ELEMENTS OF RTOL AND ATOL ARE ZERO", "8"},
      // TSTOP between T and TOUT is illegal, as the algorithm tests it.
      {"tstop_between_t_and_tout",
       [](Integration& p) {
         p.info[3] = 1;
         p.size_work();
         // With T = 0, a TSTOP of 0.5 lies short of TOUT = 1, so it is reported as behind TOUT.
         p.rwork[0] = 0.5;
       },
       1.0, "INFO(4) = 1 AND TSTOP =    5.000000E-01  BEHIND TOUT =    1.000000E+00", "9"},
      {"hmax",
       [](Integration& p) {
         p.info[6] = 1;
         p.size_work();
         p.rwork[1] = -2.0;
       },
       1.0, "HMAX =   -2.000000E+00  .LT. 0.0", "10"},
      {"h0_backwards",
       [](Integration& p) {
         p.info[7] = 1;
         p.size_work();
         // H0 is positive while TOUT = -1 lies behind T = 0. The expected report is the TOUT
         // direction (11).
         p.rwork[2] = 0.1;
       },
       -1.0, "TOUT =   -1.000000E+00  BEHIND T =    0.000000E+00", "11"},
      {"h0_zero",
       [](Integration& p) {
         p.info[7] = 1;
         // RWORK(3) keeps the 0.0 written by size_work, so H0 is zero.
         p.size_work();
       },
       1.0, "INFO(8)=1 AND H0=0.0", "12"},
      {"weights",
       [](Integration& p) {
         p.atol = {0.0};
         // With ATOL and Y both zero the weight of the only component is zero while RTOL stays
         // positive. The weight check (13) fires, not the all-zero tolerance check (8).
         p.y = {0.0};
       },
       1.0, "SOME ELEMENT OF WT IS .LE. 0.0", "13"},
      {"too_close", [](Integration& p) { p.t = 1.0; }, 1.0 + 2.3e-16,
       "TOUT =    1.000000E+00  TOO CLOSE TO T =    1.000000E+00  TO START\nINTEGRATION", "14"},
      {"tstop_behind_t",
       [](Integration& p) {
         // TSTOP = -1 lies behind T = 0 itself, which is a different error (15) from TSTOP behind
         // TOUT.
         p.info[3] = 1;
         p.size_work();
         p.rwork[0] = -1.0;
       },
       1.0, "INFO(4)=1 AND TSTOP =   -1.000000E+00  BEHIND T =    0.000000E+00", "15"},
      {"ml_equals_neq",
       [](Integration& p) {
         p.info[5] = 1;
         // No size_work here: the first call sizes the arrays itself because they are still empty,
         // using these band widths.
         p.ml = 1;
       },
       1.0, "ML =        1 ILLEGAL.  EITHER .LT. 0 OR .GT. NEQ", "17"},
      {"mu", [](Integration& p) {
         p.info[5] = 1;
         p.mu = 1;
       },
       1.0, "MU =        1 ILLEGAL.  EITHER .LT. 0 OR .GT. NEQ", "18"},
      {"tout_equals_t", [](Integration&) {}, 0.0, "TOUT = T =    0.000000E+00", "19"},
  };
  // Each case gets a fresh problem, so no setup carries over to the next.
  for (const InputCase& c : cases) {
    Integration p = decay_problem();
    c.setup(p);
    const Framed f = run_framed(p, c.tout);
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.number, c.number) << c.name;
    // Every illegal input returns IDID = -33 and sets INFO(1) to -1.
    EXPECT_EQ(p.idid, -33) << c.name;
    EXPECT_EQ(p.info[0], -1) << c.name;
  }
}

TEST(Ddassl, StepFailureMessageIsWrappedAndReturnsTheLastSolution) {
  Integration p = decay_problem();
  // Past t = 0.5 the residual sets IRES = -2 (rpar[1] = 2), which ends the integration with IDID =
  // -11.
  p.rpar[0] = 0.5;
  p.rpar[1] = 2;
  const std::string out = captured_stdout([&] { p.call(Driver::dassl, decay, 1.0); });
  EXPECT_EQ(p.idid, -11);
  // T comes back equal to RWORK(4), the last point reached, and Y is the solution there.
  EXPECT_EQ(p.t, p.rwork[3]);
  EXPECT_NEAR(p.y[0], std::exp(-p.t), 1e-5);
  const auto lines = ksv_test::lines(out);
  // Eight lines: the header, the level line, two wrapped text lines, the error number, " *   ",
  // the end line and a blank.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], " ***MESSAGE FROM ROUTINE DDASSL IN LIBRARY SLATEC.");
  EXPECT_EQ(lines[2].substr(0, 11), " *  AT T = ");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 15), " IRES WAS EQUAL");
  EXPECT_EQ(lines[3], " *  TO MINUS TWO");
  EXPECT_EQ(lines[4], " *  ERROR NUMBER = -11");
}

TEST(Ddassl, ACallAfterAnUnattendedFailureStopsTheRun) {
  Integration p = decay_problem();
  // TOUT = T gives an illegal-input return (-33). INFO(1) is left at -1.
  captured_stdout([&] { p.call(Driver::dassl, decay, 0.0); });
  ASSERT_EQ(p.info[0], -1);
  // Calling again without resetting INFO(1) is the unattended failure: the driver prints a fatal
  // -998 message and the run stops.
  const std::string out = dassl_test::stopped_output([&] { p.call(Driver::dassl, decay, 1.0); });
  const auto lines = ksv_test::lines(out);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1], " ***FATAL ERROR, PROGRAM ABORTED.");
  const Framed f = framed(out);
  EXPECT_EQ(f.text,
            "THE LAST STEP TERMINATED WITH A NEGATIVE VALUE OF IDID =      -33 AND NO\n"
            "APPROPRIATE ACTION WAS TAKEN.  RUN TERMINATED");
  EXPECT_EQ(f.number, "-998");
  EXPECT_EQ(lines[8], " ***JOB ABORT DUE TO FATAL ERROR.");
  // The stop happens inside the call, so IDID and INFO(1) still hold the results of the first
  // call.
  EXPECT_EQ(p.idid, -33);
  EXPECT_EQ(p.info[0], -1);
}

TEST(Ddassl, FailedInitialDerivativeStoresTheStepItTried) {
  Integration p = dassl_test::failing_initial_derivative();
  const Framed f = run_framed(p, 2.0);
  EXPECT_EQ(p.idid, -12);
  // RWORK(3) started at 12345. It now holds the step size tried, 1e-6, the same value printed in
  // the message.
  EXPECT_DOUBLE_EQ(p.rwork[2], 1e-6);
  EXPECT_EQ(f.text,
            "AT T =    0.000000E+00  AND STEPSIZE H =    1.000000E-06  THE INITIAL\n"
            "YPRIME COULD NOT BE COMPUTED");
  EXPECT_EQ(f.number, "-12");
}

TEST(Ddassl, StopTimeEqualToToutIsReachedWithoutPassingIt) {
  Integration p = decay_problem();
  p.info[3] = 1;
  p.size_work();
  p.rwork[0] = 1.0;
  p.call(Driver::dassl, decay, 1.0);
  // Either IDID value is accepted when TSTOP equals TOUT.
  EXPECT_TRUE(p.idid == 3 || p.idid == 2) << p.idid;
  EXPECT_EQ(p.t, 1.0);
  // The last point reached, RWORK(4), never passes TSTOP = 1.
  EXPECT_LE(p.rwork[3], 1.0);
  EXPECT_NEAR(p.y[0], std::exp(-1.0), 1e-5);
}

}  // namespace
