// The DASRT driver: input checks with their exact messages, root finding, the continuation and
// intermediate-output rules, the step limit, failure codes with their messages and summaries,
// and the mended faults (NaN residuals, the step size after a failed initial derivative, a
// singular flag carried into the next integration).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "test_dassl_support.h"

namespace {

using dassl_test::captured_stdout;
using dassl_test::decay;
using dassl_test::Driver;
using dassl_test::Integration;

// Counts every call of `constraints`; tests reset it before a run and compare it with iwork[15],
// the driver's own count of constraint evaluations.
long g_calls = 0;

// Constraints by rpar[2]: 1: t - 0.5; 2: y - 0.5; 3: t - 0.3 and t - 0.31; 4: t; 5: zero;
// 6: (t - 0.5)^2; 7: t - 1; 8: t - 0.7.
int constraints(fortran_integer*, double* t, double* y, fortran_integer* ng, double* g,
                double* rpar, fortran_integer*) {
  ++g_calls;
  // The cast truncates rpar[2], which holds the integer chosen in decay_problem, so each selector
  // hits its case exactly; case 3 writes two entries and so needs NG = 2, while every other case
  // writes only g[0].
  switch (static_cast<int>(rpar[2])) {
    case 1: g[0] = *t - 0.5; break;
    case 2: g[0] = y[0] - 0.5; break;
    case 3: g[0] = *t - 0.3; g[1] = *t - 0.31; break;
    case 4: g[0] = *t; break;
    case 5: g[0] = 0.0; break;
    case 6: g[0] = (*t - 0.5) * (*t - 0.5); break;
    case 7: g[0] = *t - 1.0; break;
    case 8: g[0] = *t - 0.7; break;
    // An unknown selector records a nonfatal test failure but still returns 0 with g untouched, so
    // the run goes on.
    default: ADD_FAILURE() << "no constraint " << rpar[2] << " for NG " << *ng;
  }
  return 0;
}

// The default constraint 0 matches no case, so a problem built with the defaults that still
// reaches `constraints` records a failure.
Integration decay_problem(double tol = 1e-6, fortran_integer ng = 0, int constraint = 0) {
  Integration p = dassl_test::decay_problem(tol, ng);
  p.rpar[2] = constraint;
  return p;
}

// Passes no Jacobian and `constraints` as the root function; all integration state lives in p, so
// repeated calls continue the same run.
void run(Integration& p, double tout) { p.call(Driver::dasrt, decay, tout, nullptr, constraints); }

std::string run_captured(Integration& p, double tout) {
  return captured_stdout([&] { run(p, tout); });
}

// These are the fixed-width forms in which the driver prints the real inserts 1.0, 0.5 and 0.0.
const std::string kOne = "   .1000000000000E+01";
const std::string kHalf = "   .5000000000000E+00";
const std::string kZero = "   .0000000000000E+00";

// A single illegal-input scenario: setup alters a fresh default problem, tout is the target handed
// to the driver, and expected is the entire printed text.
struct InputCase {
  const char* name;
  std::function<void(Integration&)> setup;
  double tout;
  std::string expected;
};

TEST(Dasrt, IllegalInputsPrintTheirMessageAndReturnMinus33) {
  // This is the prefix of the line reporting real inserts; each real-valued case appends R1, "
  // R2 =" and R2.
  const std::string r2 = "      In above,  R1 =";
  const std::vector<InputCase> cases = {
      {"info1", [](Integration& p) { p.info[0] = 2; }, 1.0,
       " DASSL--  SOME ELEMENT OF INFO VECTOR IS NOT ZERO OR ONE\n"},
      {"info6", [](Integration& p) { p.info[5] = 2; }, 1.0,
       " DASSL--  SOME ELEMENT OF INFO VECTOR IS NOT ZERO OR ONE\n"},
      {"neq", [](Integration& p) { p.neq = 0; }, 1.0,
       " DASSL--  NEQ (=I1) .LE. 0\n      In above message,  I1 =         0\n"},
      {"maxord",
       [](Integration& p) {
         // Each case that writes into iwork or rwork calls size_work after changing info and
         // before the write, so the write lands in arrays sized for the flags in effect.
         p.info[8] = 1;
         p.size_work();
         // 6 lies outside the accepted MAXORD range and comes back as I1.
         p.iwork[2] = 6;
       },
       1.0, " DASSL--  MAXORD (=I1) NOT IN RANGE\n      In above message,  I1 =         6\n"},
      {"lrw",
       [](Integration& p) {
         p.size_work();
         // One short of the need, so the message prints I1 = 60 and I2 = 59.
         p.lrw = 59;  // LENRW = 50 + 9 + 1 for one equation
       },
       1.0,
       " DASSL--  RWORK LENGTH NEEDED, LENRW (=I1), EXCEEDS LRW (=I2)\n"
       "      In above message,  I1 =        60   I2 =        59\n"},
      {"lrw_with_constraints",
       [](Integration& p) {
         // This replaces the loop's default problem entirely; with two equations and three
         // constraints the message asks for 81 against the 80 given.
         p = decay_problem(1e-6, 3, 1);
         p.neq = 2;
         p.y = {1.0, 1.0};
         p.yprime = {-1.0, -1.0};
         p.size_work();
         p.lrw = 80;
       },
       1.0,
       " DASSL--  RWORK LENGTH NEEDED, LENRW (=I1), EXCEEDS LRW (=I2)\n"
       "      In above message,  I1 =        81   I2 =        80\n"},
      {"liw",
       [](Integration& p) {
         p.size_work();
         // One below the 21 integers the message reports as needed for this problem.
         p.liw = 20;
       },
       1.0,
       " DASSL--  IWORK LENGTH NEEDED, LENIW (=I1), EXCEEDS LIW (=I2)\n"
       "      In above message,  I1 =        21   I2 =        20\n"},
      {"rtol", [](Integration& p) { p.rtol = {-1.0}; }, 1.0,
       " DASSL--  SOME ELEMENT OF RTOL IS .LT. 0\n"},
      {"atol", [](Integration& p) { p.atol = {-1.0}; }, 1.0,
       " DASSL--  SOME ELEMENT OF ATOL IS .LT. 0\n"},
      {"zero_tolerances",
       [](Integration& p) {
         // Each element passes the nonnegativity check, so only the all-zero check can report.
         p.rtol = {0.0};
         p.atol = {0.0};
       },
       1.0, " DASSL--  ALL ELEMENTS OF RTOL AND ATOL ARE ZERO\n"},
      {"tstop_between_t_and_tout",
       [](Integration& p) {
         // With info[3] set, rwork[0] is TSTOP; 0.5 lies between T = 0 and TOUT = 1 and is printed
         // as R1, with TOUT as R2.
         p.info[3] = 1;
         p.size_work();
         p.rwork[0] = 0.5;
       },
       1.0,
       " DASSL--  INFO(4) = 1 AND TSTOP (=R1) BEHIND TOUT (=R2)\n" + r2 + kHalf + "   R2 =" +
           kOne + "\n"},
      {"hmax",
       [](Integration& p) {
         // With info[6] set, rwork[1] is HMAX; a value of 0.0 is refused and printed as R1 = 0.
         p.info[6] = 1;
         p.size_work();
         p.rwork[1] = 0.0;
       },
       1.0, " DASSL--  HMAX (=R1) .LT. 0.0\n      In above message,  R1 =" + kZero + "\n"},
      {"h0_backwards",
       [](Integration& p) {
         // With info[7] set, rwork[2] is the initial step; a negative step while TOUT lies ahead
         // gives the TOUT-behind-T message with R1 = 1 and R2 = 0.
         p.info[7] = 1;
         p.size_work();
         p.rwork[2] = -0.1;
       },
       1.0, " DASSL--  TOUT (=R1) BEHIND T (=R2)\n" + r2 + kOne + "   R2 =" + kZero + "\n"},
      {"h0_zero",
       [](Integration& p) {
         // rwork[2] is not written after size_work, and the driver reports that H0 is zero.
         p.info[7] = 1;
         p.size_work();
       },
       1.0, " DASSL--  INFO(8)=1 AND H0=0.0\n"},
      {"weights",
       [](Integration& p) {
         // A zero ATOL with a zero start value gives that component an error weight of zero.
         p.atol = {0.0};
         p.y = {0.0};
       },
       1.0, " DASSL--  SOME ELEMENT OF WT IS .LE. 0.0\n"},
      {"nan_start_value", [](Integration& p) { p.y = {std::nan("")}; }, 1.0,
       " DASSL--  SOME ELEMENT OF WT IS .LE. 0.0\n"},
      {"too_close", [](Integration& p) { p.t = 1.0; }, 1.0 + 2.3e-16,
       " DASSL-- TOUT (=R1) TOO CLOSE TO T (=R2) TO START INTEGRATION\n" + r2 + kOne +
           "   R2 =" + kOne + "\n"},
      {"tstop_behind_t",
       [](Integration& p) {
         // A TSTOP of -1 lies behind T = 0, so R1 = -1 and R2 = 0.
         p.info[3] = 1;
         p.size_work();
         p.rwork[0] = -1.0;
       },
       1.0,
       " DASSL--  INFO(4)=1 AND TSTOP (=R1) BEHIND T (=R2)\n" + r2 + "  -.1000000000000E+01" +
           "   R2 =" + kZero + "\n"},
      {"ml_equals_neq",
       [](Integration& p) {
         // info[5] selects the banded form; with one equation, ML = 1 is already refused.
         p.info[5] = 1;
         p.ml = 1;
       },
       1.0,
       " DASSL--  ML (=I1) ILLEGAL. EITHER .LT. 0 OR .GT. NEQ\n"
       "      In above message,  I1 =         1\n"},
      {"mu_negative",
       [](Integration& p) {
         p.info[5] = 1;
         p.mu = -1;
       },
       1.0,
       " DASSL--  MU (=I1) ILLEGAL. EITHER .LT. 0 OR .GT. NEQ\n"
       "      In above message,  I1 =        -1\n"},
      {"tout_equals_t", [](Integration&) {}, 0.0,
       " DASSL--  TOUT (=R1) IS EQUAL TO T (=R2)\n" + r2 + kZero + "   R2 =" + kZero + "\n"},
      {"ng_negative", [](Integration& p) { p.ng = -1; }, 1.0,
       " DASSL--  NG (=I1) .LT. 0\n      In above message,  I1 =        -1\n"},
      {"root_at_start", [](Integration& p) { p = decay_problem(1e-6, 1, 5); }, 1.0,
       " DASSL--  ONE OR MORE COMPONENTS OF G HAS A ROOT\n          TOO NEAR TO THE INITIAL POINT\n"},
  };
  // Each case starts from a fresh default problem, and every illegal input must end with IDID -33
  // and info[0] set to -1.
  for (const InputCase& c : cases) {
    Integration p = decay_problem();
    c.setup(p);
    EXPECT_EQ(run_captured(p, c.tout), c.expected) << c.name;
    EXPECT_EQ(p.idid, -33) << c.name;
    EXPECT_EQ(p.info[0], -1) << c.name;
  }
}

TEST(Dasrt, ACallAfterAFailureOnlySaysSo) {
  Integration p = decay_problem();
  run_captured(p, 0.0);  // TOUT = T
  ASSERT_EQ(p.idid, -33);
  // T and Y are saved so the next call can be shown to leave them untouched.
  const double t = p.t, y = p.y[0];
  // With info[0] still -1, a second call prints only this message, echoing the previous IDID -33,
  // and does no work.
  EXPECT_EQ(run_captured(p, 1.0),
            " DASSL--  THE LAST STEP TERMINATED WITH A NEGATIVE\n"
            " DASSL--  VALUE (=I1) OF IDID AND NO APPROPRIATE\n"
            "      In above message,  I1 =       -33\n"
            " DASSL--  ACTION WAS TAKEN. RUN TERMINATED\n");
  EXPECT_EQ(p.idid, -33);
  EXPECT_EQ(p.info[0], -1);
  EXPECT_EQ(p.t, t);
  EXPECT_EQ(p.y[0], y);
}

TEST(Dasrt, LocatesAKnownRootAndContinuesPastIt) {
  Integration p = decay_problem(1e-8, 1, 1);
  g_calls = 0;
  run(p, 1.0);
  ASSERT_EQ(p.idid, 4);
  // The allowed overshoot is 100 unit roundoffs times |rwork[3]| + |rwork[2]|; with values near
  // 0.5 and 0.01, for example, that is about 2.22e-14 * 0.51 ≈ 1.1e-14.
  const double hming = 100 * 2.220446049250313e-16 * (std::fabs(p.rwork[3]) + std::fabs(p.rwork[2]));
  EXPECT_GE(p.t, 0.5);
  EXPECT_LE(p.t - 0.5, hming);
  // jroot[0] = 1 marks the constraint whose root ended the call.
  EXPECT_EQ(p.jroot[0], 1);
  EXPECT_NEAR(p.y[0], std::exp(-0.5), 1e-7);
  // The returned derivative must stay consistent with y' = -y at the root.
  EXPECT_NEAR(p.yprime[0], -p.y[0], 1e-6);
  EXPECT_EQ(p.iwork[15], g_calls);
  // Calling again with the same TOUT continues past the root and reaches TOUT with IDID 3.
  run(p, 1.0);
  EXPECT_EQ(p.idid, 3);
  EXPECT_EQ(p.t, 1.0);
  EXPECT_NEAR(p.y[0], std::exp(-1.0), 1e-7);

  // A root of the solution itself: y = 0.5 at t = ln 2.
  Integration q = decay_problem(1e-9, 1, 2);
  // Constraint 2 depends on y rather than t, so the root must be found through the solution, at ln
  // 2 ≈ 0.693.
  run(q, 2.0);
  ASSERT_EQ(q.idid, 4);
  EXPECT_NEAR(q.t, std::log(2.0), 1e-7);
}

TEST(Dasrt, EarlierOfTwoRootsInOneStepComesFirst) {
  Integration p = decay_problem(1e-2, 2, 3);  // loose: steps far longer than 0.01
  run(p, 1.0);
  ASSERT_EQ(p.idid, 4);
  // Both roots lie in one loose step; the driver reports the earlier one first, with jroot {1, 0},
  // and the next call reports 0.31 alone.
  EXPECT_NEAR(p.t, 0.3, 1e-12);
  EXPECT_EQ(p.jroot, (std::vector<fortran_integer>{1, 0}));
  run(p, 1.0);
  ASSERT_EQ(p.idid, 4);
  EXPECT_NEAR(p.t, 0.31, 1e-12);
  EXPECT_EQ(p.jroot, (std::vector<fortran_integer>{0, 1}));
  run(p, 1.0);
  // No roots remain between 0.31 and TOUT, so the third call ends with IDID 3.
  EXPECT_EQ(p.idid, 3);
}

TEST(Dasrt, ZerosThatAreNoCrossings) {
  // This bundles a constraint selector with the IDID and T expected from a run to TOUT = 1.
  struct Case {
    int constraint;
    fortran_integer idid;
    double t;
  };
  // Zero at the start only; a touch without a sign change; exact zero at TOUT (a root there).
  for (const Case c : {Case{4, 3, 1.0}, Case{6, 3, 1.0}, Case{7, 4, 1.0}}) {
    Integration p = decay_problem(1e-6, 1, c.constraint);
    run(p, 1.0);
    EXPECT_EQ(p.idid, c.idid) << "constraint " << c.constraint;
    EXPECT_EQ(p.t, c.t) << "constraint " << c.constraint;
  }
}

TEST(Dasrt, OnlyThePartUpToToutIsSearched) {
  // The root at 0.7 lies past the first TOUT of 0.5, so the first call must stop at 0.5 with IDID
  // 3, and only the second call reports 0.7.
  Integration p = decay_problem(1e-3, 1, 8);
  run(p, 0.5);
  EXPECT_EQ(p.idid, 3);
  EXPECT_EQ(p.t, 0.5);
  run(p, 1.0);
  EXPECT_EQ(p.idid, 4);
  EXPECT_NEAR(p.t, 0.7, 1e-12);
}

TEST(Dasrt, WithoutConstraintsGIsNeverCalled) {
  Integration p = decay_problem();
  // Presetting jroot to 7 shows that a run with a null root function leaves it alone, and
  // iwork[15] stays 0.
  p.jroot = {7};
  g_calls = 0;
  p.call(Driver::dasrt, decay, 1.0, nullptr, nullptr);
  EXPECT_EQ(p.idid, 3);
  EXPECT_EQ(p.jroot[0], 7);
  EXPECT_EQ(p.iwork[15], 0);
}

TEST(Dasrt, ContinuationInsideTheLastStepInterpolates) {
  Integration p = decay_problem(1e-6);
  run(p, 1.0);
  ASSERT_EQ(p.idid, 3);
  // rwork[3] holds TN, the end of the last step taken, which lies beyond TOUT here.
  const double tn = p.rwork[3];
  ASSERT_GT(tn, 1.0);
  const fortran_integer steps = p.steps();
  // A TOUT between 1 and TN falls inside that step, so the result is interpolated and the step
  // count is unchanged.
  run(p, (1.0 + tn) / 2);
  EXPECT_EQ(p.idid, 3);
  EXPECT_EQ(p.steps(), steps);
  EXPECT_NEAR(p.y[0], std::exp(-p.t), 1e-5);
}

TEST(Dasrt, IntermediateOutputReturnsAfterEveryStep) {
  Integration p = decay_problem(1e-4);
  // info[2] asks for a return after every step.
  p.info[2] = 1;
  fortran_integer steps = 0;
  do {
    run(p, 1.0);
    // Each call takes exactly one step, and an IDID 1 return stands at TN.
    ASSERT_EQ(p.steps(), ++steps);
    if (p.idid == 1) {
      EXPECT_EQ(p.t, p.rwork[3]);
    }
  } while (p.idid == 1);
  EXPECT_EQ(p.idid, 3);
  EXPECT_EQ(p.t, 1.0);
  // TN already lies beyond the new T: back at once, at TN, without a step.
  run(p, 2.0);
  EXPECT_EQ(p.idid, 1);
  EXPECT_EQ(p.t, p.rwork[3]);
  EXPECT_EQ(p.steps(), steps);
}

TEST(Dasrt, StopTimeIsNeverPassed) {
  for (fortran_integer intermediate : {0, 1}) {
    Integration p = decay_problem(1e-4);
    p.info[2] = intermediate;
    // TSTOP equals TOUT at 1.0, and after every call TN may not pass it.
    p.info[3] = 1;
    p.size_work();
    p.rwork[0] = 1.0;
    do {
      run(p, 1.0);
      EXPECT_LE(p.rwork[3], 1.0);
    } while (p.idid == 1);
    // Ending at TSTOP (2) or at TOUT (3) is accepted, since both lie at 1.0.
    EXPECT_TRUE(p.idid == 3 || p.idid == 2) << p.idid;
    EXPECT_EQ(p.t, 1.0);
  }
}

TEST(Dasrt, FiveHundredStepsPerCall) {
  Integration p = decay_problem();
  // An HMAX of 1e-3 needs at least 2000 steps to reach 2, far above the 500 allowed per call.
  p.info[6] = 1;
  p.size_work();
  p.rwork[1] = 1e-3;  // HMAX
  std::string out = run_captured(p, 2.0);
  EXPECT_EQ(p.idid, -1);
  EXPECT_EQ(p.steps(), 500);
  EXPECT_EQ(p.info[0], -1);
  EXPECT_EQ(p.t, p.rwork[3]);
  // 500 steps of at most 1e-3 cover about 0.5.
  EXPECT_NEAR(p.t, 0.5, 0.01);
  const auto lines = ksv_test::lines(out);
  // The middle line carries the real insert and is not compared.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " DASSL--  AT CURRENT T (=R1)  500 STEPS");
  EXPECT_EQ(lines[2], " DASSL--  TAKEN ON THIS CALL BEFORE REACHING TOUT");
  // Setting info[0] to 1 continues after IDID -1; the step count accumulates to 1000.
  p.info[0] = 1;
  run_captured(p, 2.0);
  EXPECT_EQ(p.idid, -1);
  EXPECT_EQ(p.steps(), 1000);
  EXPECT_NEAR(p.y[0], std::exp(-p.t), 1e-5);
}

TEST(Dasrt, TooMuchAccuracyRaisesTheTolerances) {
  Integration p = decay_problem();
  run(p, 1.0);
  ASSERT_EQ(p.idid, 3);
  // Tolerances of 1e-20 ask for more than the arithmetic can give.
  p.rtol = {1e-20};
  p.atol = {1e-20};
  const auto lines = ksv_test::lines(run_captured(p, 2.0));
  EXPECT_EQ(p.idid, -2);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " DASSL--  AT T (=R1) TOO MUCH ACCURACY REQUESTED");
  // The driver raises both tolerances to one usable value, after which a continued call reaches
  // TOUT.
  EXPECT_GT(p.rtol[0], 1e-15);
  EXPECT_EQ(p.rtol[0], p.atol[0]);
  p.info[0] = 1;
  run_captured(p, 2.0);
  EXPECT_EQ(p.idid, 3);
}

TEST(Dasrt, InitialStepWithoutADerivative) {
  struct Case {
    fortran_integer use_hmax;
    double hmax, tout, expected_h0;
  };
  // Without HMAX, the first step for a zero derivative is 0.001 * (TOUT - T), here ±0.002; with
  // HMAX it is cut to ±1e-4, keeping the sign of TOUT - T.
  for (const Case c : {Case{0, 0.0, 2.0, 0.002}, Case{0, 0.0, -2.0, -0.002},
                       Case{1, 1e-4, 2.0, 1e-4}, Case{1, 1e-4, -2.0, -1e-4}}) {
    Integration p = decay_problem();
    p.y = {0.0};  // at rest: the first step is taken as chosen
    p.yprime = {0.0};
    p.info[2] = 1;  // return after the first step
    p.info[6] = c.use_hmax;
    p.size_work();
    p.rwork[1] = c.hmax;
    run(p, c.tout);
    ASSERT_EQ(p.idid, 1);
    EXPECT_DOUBLE_EQ(p.rwork[6], c.expected_h0);  // HOLD: the step taken
  }
}

// mode goes into rpar[1] for the shared residual, idid is the expected code, and an empty expected
// line is skipped.
struct FailureCase {
  int mode;
  fortran_integer idid;
  std::vector<std::string> lines;
};

TEST(Dasrt, StepFailuresReturnTheLastAcceptedSolution) {
  const std::string at = " DASSL--  AT T (=R1) AND STEPSIZE H (=R2) THE";
  for (const FailureCase& c : std::vector<FailureCase>{
           {1, -10, {at, "", " DASSL--  CORRECTOR COULD NOT CONVERGE BECAUSE",
                     " DASSL--  IRES WAS EQUAL TO MINUS ONE"}},
           {2, -11, {" DASSL--  AT T (=R1) AND STEPSIZE H (=R2)", "",
                     " DASSL--  IRES WAS EQUAL TO MINUS TWO"}},
           {4, -8, {at, "", " DASSL--  ITERATION MATRIX IS SINGULAR"}},
       }) {
    Integration p = decay_problem();
    // The checks below require the failure to come no later than t = 0.5.
    p.rpar[0] = 0.5;
    p.rpar[1] = c.mode;
    const auto lines = ksv_test::lines(run_captured(p, 1.0));
    EXPECT_EQ(p.idid, c.idid) << "mode " << c.mode;
    EXPECT_EQ(p.info[0], -1);
    // T stays at the last accepted TN, and y still matches exp(-t) there, so the failed step left
    // no trace.
    EXPECT_EQ(p.t, p.rwork[3]);
    EXPECT_LE(p.t, 0.5);
    EXPECT_NEAR(p.y[0], std::exp(-p.t), 1e-5);
    ASSERT_EQ(lines.size(), c.lines.size()) << "mode " << c.mode;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (!c.lines[i].empty()) {
        EXPECT_EQ(lines[i], c.lines[i]) << "mode " << c.mode;
      }
  }
}

TEST(Dasrt, ANanResidualIsNeverAcceptedAsAStep) {
  Integration p = decay_problem();
  p.rpar[0] = 0.5;
  // With mode 3 the driver must stop with an error before t = 0.5 and keep y finite, never taking
  // a step on a NaN residual.
  p.rpar[1] = 3;
  run_captured(p, 1.0);
  EXPECT_LT(p.idid, 0);
  EXPECT_LE(p.t, 0.5);
  EXPECT_TRUE(std::isfinite(p.y[0]));
  EXPECT_NEAR(p.y[0], std::exp(-p.t), 1e-5);
}

TEST(Dasrt, FailedInitialDerivativeStoresTheStepItTried) {
  Integration p = dassl_test::failing_initial_derivative();
  const auto lines = ksv_test::lines(run_captured(p, 2.0));
  // The failure comes before any step, so T stays 0.
  EXPECT_EQ(p.idid, -12);
  EXPECT_EQ(p.t, 0.0);
  // HO = 0.5 / norm(YPRIME) = 0.5 / (1 / 2e-6), below 0.001 * |TOUT - T|.
  EXPECT_DOUBLE_EQ(p.rwork[2], 1e-6);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " DASSL--  AT T (=R1) AND STEPSIZE H (=R2) THE");
  EXPECT_EQ(lines[1], "      In above,  R1 =   .0000000000000E+00   R2 =   .1000000000000E-05");
  EXPECT_EQ(lines[2], " DASSL--  INITIAL YPRIME COULD NOT BE COMPUTED");
}

// Residuals and matrices that drive a step into each failure. The residual throws after a
// bounded number of calls, so that a step that never gives up fails the test instead of hanging.
namespace crafted {

// These values start at 6, and each selects how res and jac misbehave; mode is a global because
// the callbacks receive no context of their own.
enum Mode { error_test = 6, corrector = 7, singular = 8, both = 9, ires_minus_one = 10 };
Mode mode = error_test;
// Counts every res call since problem() reset it, for comparison with the driver's residual count.
long calls = 0;
constexpr long kMaxCalls = 10000;

// A value in [0, 1) that jumps with every bit of t: no step size resolves it.
double noise(double t) {
  std::uint64_t b;
  std::memcpy(&b, &t, sizeof b);
  b ^= b >> 33;
  b *= 0xff51afd7ed558ccdULL;
  b ^= b >> 33;
  b *= 0xc4ceb9fe1a85ec53ULL;
  b ^= b >> 33;
  return static_cast<double>(b >> 11) * 0x1p-53;
}

int res(double* t, double* y, double* yp, double* delta, fortran_integer* ires, double*,
        fortran_integer*) {
  // The throw on call 10001 ends a run that would otherwise never give up.
  if (++calls > kMaxCalls) throw std::runtime_error("the step does not give up");
  switch (mode) {
    // Up to t = 0.5 this is y' = -y; beyond it, a term of up to 1e15 that changes with every t
    // defeats each error estimate.
    case error_test: delta[0] = yp[0] + y[0] - (*t > 0.5 ? 1e15 * noise(*t) : 0.0); break;
    case both: delta[0] = yp[0] - 1e15 * noise(*t); break;
    case corrector:
    // y' = 1000 from rest; the matrix from jac decides whether the corrector diverges or the
    // matrix is singular.
    case singular: delta[0] = yp[0] - 1e3; break;
    case ires_minus_one:
      delta[0] = yp[0];
      *ires = -1;
      break;
  }
  return 0;
}

// The true matrix is CJ; the corrector diverges with -CJ, and a zero matrix is singular.
int jac(double*, double*, double*, double* pd, double* cj, double*, fortran_integer*) {
  switch (mode) {
    case corrector: pd[0] = -*cj; break;
    case singular: break;
    // The switch at 1e5 lets error test failures occur first and corrector failures once the step
    // has shrunk, so both kinds occur in one run.
    case both: pd[0] = *cj < 1e5 ? *cj : -*cj; break;  // wrong once the step is short
    // This is the true matrix of y' + y, with 1 from y and cj from y'.
    case error_test: pd[0] = 1.0 + *cj; break;
    default: pd[0] = *cj; break;
  }
  return 0;
}

// y(0) = 0 with YPRIME 0, so that the first step is 0.001 long; the matrix from JAC. The error
// test case is a decay up to t = 0.5, so that the order has grown when the noise sets in.
Integration problem(Mode m) {
  // Resets the shared mode and call count, so problem() must run before each integration.
  mode = m;
  calls = 0;
  Integration p(1);
  // Only the error_test problem starts at 1 and decays; the others start at rest.
  p.y = {m == error_test ? 1.0 : 0.0};
  p.yprime = {-p.y[0]};
  // info[4] = 1 makes the driver take the matrix from jac instead of differences.
  p.info[4] = 1;
  return p;
}

}  // namespace crafted

TEST(Dasrt, EachStepFailureCodeWithItsMessage) {
  const std::string at = " DASSL--  AT T (=R1) AND STEPSIZE H (=R2) THE";
  const std::string inserts = "      In above,  R1 =   ";
  struct Case {
    crafted::Mode mode;
    fortran_integer idid;
    std::vector<std::string> lines;
    fortran_integer residuals, error_tests, convergence;  // the counts of this deterministic run
  };
  const std::vector<Case> cases = {
      {crafted::error_test, -6,
       {at, inserts + ".5000000000000E+00   R2 =   .4656612873077E-15",
        " DASSL--  ERROR TEST FAILED REPEATEDLY OR WITH ABS(H)=HMIN"},
       163, 41, 0},
      {crafted::corrector, -7,
       {at, inserts + ".0000000000000E+00   R2 =   .9536743164063E-09",
        " DASSL--  CORRECTOR FAILED TO CONVERGE REPEATEDLY", " DASSL--  OR WITH ABS(H)=HMIN"},
       20, 0, 10},
      {crafted::singular, -8,
       {at, inserts + ".0000000000000E+00   R2 =   .1562500000000E-04",
        " DASSL--  ITERATION MATRIX IS SINGULAR"},
       3, 0, 3},
      {crafted::both, -9,
       {at, inserts + ".0000000000000E+00   R2 =   .3725290298462E-11",
        " DASSL--  CORRECTOR COULD NOT CONVERGE.  ALSO, THE",
        " DASSL--  ERROR TEST FAILED REPEATEDLY."},
       28, 4, 10},
      {crafted::ires_minus_one, -10,
       {at, inserts + ".0000000000000E+00   R2 =   .9536743164063E-09",
        " DASSL--  CORRECTOR COULD NOT CONVERGE BECAUSE", " DASSL--  IRES WAS EQUAL TO MINUS ONE"},
       10, 0, 10},
  };
  // The R2 values follow the counts; for corrector, 10 convergence failures each quartering the
  // first step of 0.001 give 0.001 * 0.25^10 ≈ 9.537e-10, and singular's 3 failures give
  // 1.5625e-5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idid);
    Integration p = crafted::problem(c.mode);
    const std::string out =
        captured_stdout([&] { p.call(Driver::dasrt, crafted::res, 1.0, crafted::jac); });
    EXPECT_EQ(p.idid, c.idid);
    EXPECT_EQ(ksv_test::lines(out), c.lines);
    EXPECT_EQ(p.info[0], -1);
    EXPECT_EQ(p.t, p.rwork[3]);
    // res's own count and the driver's residual count must agree exactly.
    EXPECT_EQ(crafted::calls, c.residuals);
    EXPECT_EQ(p.residuals(), c.residuals);
    EXPECT_EQ(p.error_test_failures(), c.error_tests);
    EXPECT_EQ(p.convergence_failures(), c.convergence);
  }
}

// The summaries that a caller prints when it ends its run on an outcome; none for the outcomes
// after which it can go on.
TEST(Dasrt, FailureSummariesForCallers) {
  struct Case {
    fortran_integer idid;
    const char* text;
  };
  for (const Case c : {
           Case{-2, "The error tolerances are too stringent."},
           Case{-6, "DDASSL had repeated error test failures on the last attempted step."},
           Case{-7, "The corrector could not converge."},
           Case{-8, "The matrix of partial derivatives is singular."},
           Case{-9, "The corrector could not converge. There were repeated error test failures "
                    "in this step."},
           Case{-10, "The corrector could not converge because IRES was equal to minus one."},
           Case{-11, "IRES equal to -2 was encountered and control is being returned to the "
                     "calling program."},
           Case{-12, "DDASSL failed to compute the initial YPRIME."},
           Case{-33, "The code has encountered trouble from which it cannot recover."},
       }) {
    // ksv_dasrt_failure_text returns the summary for each stopping IDID.
    EXPECT_STREQ(ksv_dasrt_failure_text(c.idid), c.text) << c.idid;
  }
  // Every continuing outcome, and any code without a summary, yields null.
  for (fortran_integer idid : {4, 3, 2, 1, 0, -1, -3, -4, -5, -13, -32, -34})
    EXPECT_EQ(ksv_dasrt_failure_text(idid), nullptr) << idid;
  EXPECT_STREQ(ksv_dasrt_zero_weight_text(),
               "The local error test cannot be satisfied because you specified a zero component "
               "in ATOL and the corresponding computed solution component is zero. Thus, a pure "
               "relative error test is impossible for this component.");
}

// A run starts clean whatever the run before it did: after a singular matrix, a residual that
// refuses the very first point is a corrector failure (IRES = -1), ten times, and not taken for
// another singular matrix. Both in the step and in the initial-derivative computation.
TEST(Dasrt, ARunAfterASingularMatrixStartsClean) {
  // The first run leaves a singular-matrix failure behind; the second, fresh problem must still
  // count its refusals as IRES = -1, with exactly 10 residual calls.
  for (fortran_integer compute_yprime : {0, 1}) {
    SCOPED_TRACE(compute_yprime);
    Integration failed = crafted::problem(crafted::singular);
    // info[10] = 1 asks the driver to compute the initial YPRIME, where the failures give -12
    // instead.
    failed.info[10] = compute_yprime;
    captured_stdout([&] { failed.call(Driver::dasrt, crafted::res, 1.0, crafted::jac); });
    ASSERT_EQ(failed.idid, compute_yprime ? -12 : -8);
    Integration p = crafted::problem(crafted::ires_minus_one);
    p.info[10] = compute_yprime;
    captured_stdout([&] { p.call(Driver::dasrt, crafted::res, 1.0, crafted::jac); });
    EXPECT_EQ(p.idid, compute_yprime ? -12 : -10);
    EXPECT_EQ(p.residuals(), 10);
  }
}

int fast_decay(double*, double* y, double* yp, double* delta, fortran_integer*, double*,
               fortran_integer*) {
  // Residual of y' = -1000 y; its sign is opposite to decay's, which makes no difference to the
  // root.
  delta[0] = -1000.0 * y[0] - yp[0];
  return 0;
}

TEST(Dasrt, NonnegativityClipsTheStoredSolutionOnly) {
  // A loose fast decay overshoots below zero once.
  for (fortran_integer nonneg : {0, 1}) {
    // -1000 is consistent with y = 1.
    Integration p = decay_problem(1e-3);
    p.yprime = {-1000.0};
    p.info[2] = 1;
    // info[9] switches on nonnegativity of the solution.
    p.info[9] = nonneg;
    int negative_history = 0, negative_y = 0;
    do {
      p.call(Driver::dasrt, fast_decay, 1.0);
      const double phi1 = p.rwork[50 + 3 * p.neq];  // PHI(1,1) behind DELTA, E and WT
      // PHI is the stored history, which must never go negative under NONNEG, while the returned y
      // goes below zero in both modes.
      negative_history += phi1 < 0.0;
      negative_y += p.y[0] < 0.0;
    } while (p.idid == 1);
    EXPECT_EQ(p.idid, 3);
    EXPECT_GT(negative_y, 0) << "NONNEG " << nonneg;
    if (nonneg) {
      EXPECT_EQ(negative_history, 0);
    } else {
      EXPECT_GT(negative_history, 0);
    }
  }
}

TEST(Dasrt, ConsistentInitialDerivativeIsComputed) {
  Integration p = decay_problem(1e-8);
  // A zero derivative is inconsistent with y = 1, so info[10] must make the driver compute y' = -1
  // before stepping.
  p.yprime = {0.0};
  p.info[10] = 1;
  run(p, 1.0);
  ASSERT_EQ(p.idid, 3);
  EXPECT_NEAR(p.y[0], std::exp(-1.0), 1e-7);
}

TEST(Dasrt, ACallbackExceptionUnwindsThroughTheIntegrator) {
  auto throwing = [](double* t, double* y, double* yp, double* delta, fortran_integer*, double*,
                     fortran_integer*) -> int {
    // Throws once a residual is asked for past t = 0.25.
    if (*t > 0.25) throw std::runtime_error("stop");
    delta[0] = -y[0] - yp[0];
    return 0;
  };
  Integration p = decay_problem();
  // The exception must pass through the driver to the caller rather than be swallowed.
  EXPECT_THROW(p.call(Driver::dasrt, throwing, 1.0), std::runtime_error);
}

}  // namespace
