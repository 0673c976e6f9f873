// Kinkblend's model code linked with a scripted hybrd: the record and tables, the equations,
// zero crossings and initial residuals, the retry ladder of the nonlinear solve and the
// mixed-system loop.
#include "kinkblend_fixture.h"
#include "scripted_hybrd.h"

#include "golden.h"
#include "simulation_events.h"
#include "text_match.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kinkblend::kX;
using kinkblend::kY;
using kinkblend::kZ;
using kinkblend::Vec3;
using ksv_test::occurrences;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

/* The solution with a = false on the branch with y = z = s > 0: 4 s^2 = t. */
Vec3 rootWithAFalse(double t) {
  const double s = std::sqrt(t) / 2.0;
  return {s, -s, s};
}

/* Points with a given x near the roots x = -s (4 s^2 = t), whose residuals are (x + s)^2 at
 * most: with a false y + z = 2 s, with a true x + y = -2 s. */
Vec3 nearRootWithAFalse(double t, double x) {
  const double s = std::sqrt(t) / 2.0;
  return {s, x, s};
}
Vec3 nearRootWithATrue(double t, double x) {
  const double s = std::sqrt(t) / 2.0;
  return {-2.0 * s - x, x, s};
}

/* Where the last solve of the mixed system starts after pass 2, with a false, put x below -1:
 * on the root with a true and that x, z moved off it by 0.1. */
Vec3 lastStart(const Vec3& pass2) { return {pass2[1], pass2[1], -pass2[1] + 0.1}; }

/* A time at which the roots x = -s lie within 1e-6 above -1, as near the state event. */
constexpr double kNearMinusOne = 4.0 - 4e-6;  // s = 1 - 5e-7

const char* const kFactorLine = "Solving nonlinear system MIXED3: iteration not making progress, "
                                "trying to decrease factor to ";
const char* const kShiftLine = "Solving nonlinear system MIXED3: iteration not making progress, "
                               "trying with different starting points (+0.1)\n";

class KinkblendModel : public kinkblend::ModelTest {
 protected:
  void SetUp() override {
    kinkblend::ModelTest::SetUp();
    scripted::reset();
  }
  void TearDown() override {
    scripted::reset();
    kinkblend::ModelTest::TearDown();
  }
  /* Runs f with standard output captured and returns what it printed. */
  template <typename F>
  std::string printed(F f) {
    CaptureStdout();
    f();
    fflush(stdout);
    return GetCapturedStdout();
  }
};

// ---- Record and tables ----

TEST_F(KinkblendModel, RecordHoldsTheModelsCountsIdentityAndTables) {
  EXPECT_EQ(data->nStates, 1);
  EXPECT_EQ(data->nAlgebraic, 3);
  EXPECT_EQ(data->nParameters, 0);
  EXPECT_EQ(data->nEquations, 3);
  EXPECT_EQ(data->nProfileBlocks, 1);
  EXPECT_EQ(data->nZeroCrossing, 2);
  EXPECT_EQ(data->nInitialResiduals, 6);
  EXPECT_EQ(data->boolVariables.nAlgebraic, 1);
  for (int32_t count : {data->nInputVars, data->nOutputVars, data->nFunctions, data->nJacobianvars,
                        data->nRelations, data->nHelpVars, data->nRawSamples, data->nAlias,
                        data->intVariables.nAlgebraic, data->intVariables.nParameters,
                        data->intVariables.nAlias, data->boolVariables.nParameters,
                        data->boolVariables.nAlias, data->stringVariables.nAlgebraic,
                        data->stringVariables.nParameters, data->stringVariables.nAlias}) {
    EXPECT_EQ(count, 0);
  }
  EXPECT_STREQ(data->modelName, "Kinkblend");
  EXPECT_STREQ(data->modelFilePrefix, "Kinkblend");
  EXPECT_STREQ(data->modelGUID, "{4fb471c8-9f4c-4000-8535-92c1df395082}");
  EXPECT_EQ(data->extObjs, nullptr);
  EXPECT_EQ(data->inputNames, nullptr);
  EXPECT_EQ(data->outputNames, nullptr);
  EXPECT_EQ(std::vector<int>(data->initFixed, data->initFixed + 6),
            (std::vector<int>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(data->var_attr, data->var_attr + 5),
            (std::vector<int>{1, 1, 1, 1, 24}));

  // Variables in table order with consecutive identities and their source positions.
  struct Expected {
    const ksv_varInfo* entry;
    int id;
    const char* name;
    int line, colEnd;
  };
  const Expected vars[] = {{&data->statesNames[0], 1000, "xx", 6, 19},
                           {&data->stateDerivativesNames[0], 1001, "der(xx)", 6, 19},
                           {&data->algebraicsNames[0], 1002, "z", 4, 19},
                           {&data->algebraicsNames[1], 1003, "y", 3, 19},
                           {&data->algebraicsNames[2], 1004, "x", 2, 19},
                           {&data->bool_alg_names[0], 1005, "a", 5, 35}};
  for (const Expected& e : vars) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.entry->id, e.id);
    EXPECT_STREQ(e.entry->name, e.name);
    EXPECT_STREQ(e.entry->comment, "");
    EXPECT_STREQ(e.entry->info.filename, "Kinkblend.mo");
    EXPECT_EQ(e.entry->info.lineStart, e.line);
    EXPECT_EQ(e.entry->info.colStart, 3);
    EXPECT_EQ(e.entry->info.lineEnd, e.line);
    EXPECT_EQ(e.entry->info.colEnd, e.colEnd);
    EXPECT_EQ(e.entry->info.readonly, 0);
  }
  for (const ksv_varInfo* dummy :
       {data->parametersNames, data->alias_names, data->int_alg_names, data->int_param_names,
        data->int_alias_names, data->bool_param_names, data->bool_alias_names,
        data->string_alg_names, data->string_param_names, data->string_alias_names,
        data->jacobian_names}) {
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->id, -1);
    EXPECT_STREQ(dummy->name, "");
    EXPECT_STREQ(dummy->info.filename, "");
    EXPECT_EQ(dummy->info.lineStart, -1);
    EXPECT_EQ(dummy->info.colEnd, -1);
    EXPECT_EQ(dummy->info.readonly, 1);
  }
  EXPECT_EQ(data->functionNames[0].id, -1);

  const ksv_equationInfo* eq = data->equationInfo;
  EXPECT_EQ(eq[0].id, 1006);
  EXPECT_STREQ(eq[0].name, "MIXED3");
  EXPECT_EQ(eq[0].numVar, 0);
  EXPECT_EQ(eq[0].vars, nullptr);
  EXPECT_EQ(eq[1].id, 1007);
  EXPECT_STREQ(eq[1].name, "SES_ALGORITHM 1");
  EXPECT_EQ(eq[1].numVar, 0);
  EXPECT_EQ(eq[2].id, 1008);
  EXPECT_STREQ(eq[2].name, "SES_SIMPLE_ASSIGN 2");
  ASSERT_EQ(eq[2].numVar, 1);
  EXPECT_EQ(eq[2].vars[0], &data->stateDerivativesNames[0]);
  EXPECT_EQ(data->equationInfo_reverse_prof_index[0], 0);

  EXPECT_EQ(measure_time_flag, 0);
  EXPECT_EQ(_ksv_force_solver, nullptr);
  EXPECT_EQ(numDelayExpressionIndex, 0);
  EXPECT_EQ(inline_work_states_ndims, 0);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(hasNominalValue[i], 0);
    EXPECT_EQ(nominalValue[i], 0.0);
  }
}

TEST_F(KinkblendModel, LinearModelFrameFillsSixPlaces) {
  char text[2048];
  snprintf(text, sizeof text, linear_model_frame, "0.5", "i for i in 1:0", "0", "", "", "");
  EXPECT_EQ(std::string(text), ksv_test::golden(KINKBLEND_LINEAR_GOLDEN, {{"@X0@", "0.5"}}));
  EXPECT_EQ(occurrences(linear_model_frame, "%"), 6u);
}

TEST_F(KinkblendModel, ReleasingExternalObjectsIsSafeTwice) {
  data->extObjs = static_cast<void**>(malloc(sizeof(void*)));
  deInitializeDataStruc(data);
  EXPECT_EQ(data->extObjs, nullptr);
  deInitializeDataStruc(data);
  EXPECT_EQ(data->extObjs, nullptr);
}

// ---- Equations, zero crossings, discrete changes, initial residuals ----

TEST_F(KinkblendModel, DerivativeFollowsTheLatchedTimeRelation) {
  data->timeValue = 0.1;
  functionODE();  // nothing latched yet: the relation reads false
  EXPECT_EQ(data->statesDerivatives[0], 0.0);
  backuprelations[0] = 1;
  data->timeValue = 3.0;  // the time itself is not compared
  functionODE();
  EXPECT_EQ(data->statesDerivatives[0], 1.0);
}

TEST_F(KinkblendModel, ResidualCallbackEvaluatesAtTheIntegratorsPointAndRestores) {
  backuprelations[0] = 1;
  double* const states = data->states;
  data->timeValue = 0.25;
  double t = 0.75, y[1] = {9.0}, yprime[1] = {0.25}, delta[1] = {0.0};
  fortran_integer ires = 0, ipar[3] = {0, 0, 0};
  EXPECT_EQ(functionODE_residual(&t, y, yprime, delta, &ires, nullptr, ipar), 0);
  EXPECT_EQ(delta[0], 1.0 - 0.25);
  EXPECT_EQ(data->states, states);
  EXPECT_EQ(data->timeValue, 0.25);
  EXPECT_EQ(ires, 0);
}

TEST_F(KinkblendModel, ZeroCrossingsAreStrictRelationsOnTimeAndX) {
  struct Case {
    double time, x, g0, g1;
  };
  const Case cases[] = {{0.5, -1.0, -DBL_EPSILON, -DBL_EPSILON},  // equality: still holds by eps
                        {0.25, 0.0, 0.25 - 0.5 - DBL_EPSILON, 1.0 - DBL_EPSILON},
                        {2.0, -1.5, 1.5 - DBL_EPSILON, -0.5 - DBL_EPSILON}};
  for (const Case& c : cases) {
    data->timeValue = c.time;
    data->algebraics[kX] = c.x;
    double gout[2] = {0, 0}, notTheTime = 100.0;
    function_onlyZeroCrossings(gout, &notTheTime);
    EXPECT_EQ(gout[0], c.g0) << c.time;
    EXPECT_EQ(gout[1], c.g1) << c.x;
  }
}

TEST_F(KinkblendModel, DiscreteChangeOfAIsReportedAtLogEvents) {
  struct Case {
    bool pre, now;
    int verbose;
    int result;
    const char* out;
  };
  const Case cases[] = {{false, false, LOG_EVENTS, 0, ""},
                        {true, true, LOG_EVENTS, 0, ""},
                        {false, true, LOG_EVENTS, 1, "Discrete Var a : 0 to 1\n"},
                        {true, false, LOG_EVENTS | LOG_NONLIN_SYS, 1, "Discrete Var a : 1 to 0\n"},
                        {false, true, LOG_NONLIN_SYS, 1, ""}};
  for (const Case& c : cases) {
    data->boolVariables.algebraics_saved[0] = c.pre;
    setA(c.now);
    sim_verbose = c.verbose;
    int result = -1;
    EXPECT_EQ(printed([&] { result = checkForDiscreteChanges(); }), c.out);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(KinkblendModel, InitialResidualsFollowTheirWeightedFormulas) {
  data->states[0] = 2.0;
  data->states_saved[0] = 0.5;
  data->algebraics[kX] = 1.0;
  data->algebraics_saved[kX] = 3.0;
  data->algebraics[kY] = -1.0;
  data->algebraics_saved[kY] = 1.0;
  data->algebraics[kZ] = 4.0;
  data->algebraics_saved[kZ] = 4.5;
  setA(false);
  data->boolVariables.algebraics_saved[0] = 1;
  // Differences: xx 1.5, x -2, y -2, z -0.5, a -1.
  struct Case {
    double lambda;
    double r[6];
  };
  const Case cases[] = {{1.0, {1.5, 0.0, 0.0, 0.0, 0.0, 0.0}},
                        {0.5, {0.75, 0.75, -1.0, -1.0, -0.25, -0.5}},
                        {0.0, {0.0, 1.5, -2.0, -2.0, -0.5, -1.0}},
                        {0.25, {0.375, 1.125, -1.5, -1.5, -0.375, -0.75}}};
  for (const Case& c : cases) {
    EXPECT_EQ(printed([&] { EXPECT_EQ(initial_residual(c.lambda), 0); }), "");
    for (int i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(data->initialResiduals[i], c.r[i]) << i;
  }
}

TEST_F(KinkblendModel, InitialResidualsPrintOnlyAtExactlyLogResInit) {
  data->states[0] = 1.0;
  setA(true);
  sim_verbose = LOG_RES_INIT;
  EXPECT_EQ(printed([] { initial_residual(0.5); }),
            " Residual[1] : $_lambda * (xx - pre(xx)) = 0.500000\n"
            " Residual[2] : (1.0 - $_lambda) * (xx - pre(xx)) = 0.500000\n"
            " Residual[3] : (1.0 - $_lambda) * (x - pre(x)) = 0.000000\n"
            " Residual[4] : (1.0 - $_lambda) * (y - pre(y)) = 0.000000\n"
            " Residual[5] : (1.0 - $_lambda) * (z - pre(z)) = 0.000000\n"
            " Residual[6] : (1.0 - $_lambda) * (a - pre(a)) = 0.500000\n");
  for (int verbose : {LOG_STATS, LOG_INIT, LOG_RES_INIT | LOG_SOLVER, LOG_NONLIN_SYS}) {
    sim_verbose = verbose;
    EXPECT_EQ(printed([] { initial_residual(0.5); }), "") << verbose;
  }
}

TEST_F(KinkblendModel, NonlinearResidualsSwitchTheTimeTermWithA) {
  struct Case {
    bool a;
    double time;
    Vec3 v;  // y, x, z
    Vec3 f;
  };
  const Case cases[] = {{false, 2.0, {1.0, 0.5, 2.0}, {9.0 - 2.0, 6.25, 2.25}},
                        {true, 2.0, {1.0, 0.5, 2.0}, {9.0, 6.25, 2.25 - 2.0}},
                        {false, 0.0, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
                        {true, 4.0, {-1.0, -1.0, 1.0}, {0.0, 0.0, 0.0}}};
  for (const Case& c : cases) {
    setA(c.a);
    data->timeValue = c.time;
    fortran_integer n = 0, iflag = 1;  // n is not read; iflag is never changed
    double f[3] = {-1, -1, -1};
    residualFunc3(&n, c.v.data(), f, &iflag);
    EXPECT_EQ(Vec3({f[0], f[1], f[2]}), c.f);
    EXPECT_EQ(iflag, 1);
  }
}

// ---- The nonlinear solve and its retry ladder ----

TEST_F(KinkblendModel, ConvergedSolveTakesOneCallFromThePresentValues) {
  at(1.0);
  setYXZ({0.4, -0.6, 0.5});
  scripted::script() = {{1, rootWithAFalse(1.0)}};
  EXPECT_EQ(printed([] { functionAlgebraics(); }), "");
  ASSERT_EQ(scripted::calls().size(), 1u);
  const scripted::Call& call = scripted::calls()[0];
  EXPECT_EQ(call.start, Vec3({0.4, -0.6, 0.5}));
  EXPECT_EQ(call.factor, 100.0);
  EXPECT_TRUE(call.freshWork);
  EXPECT_TRUE(call.settingsOk);
  EXPECT_EQ(yxz(), rootWithAFalse(1.0));
  EXPECT_EQ(data->algebraics[kY], 0.5);  // y, x, z land in algebraics[1], [2], [0]
  EXPECT_EQ(data->algebraics[kX], -0.5);
  EXPECT_EQ(data->algebraics[kZ], 0.5);
  EXPECT_EQ(modelErrorCode, 0);
}

// The whole ladder: three smaller factors, two shifted start points, then the same again from
// the previous output point, and the give-up with its message and error code.
TEST_F(KinkblendModel, ExhaustedLadderGivesUpWithMessageAndErrorCode) {
  data->timeValue = 0.3;
  data->oldTime = 0.2;
  data->oldTime2 = 0.1;
  const Vec3 old = {2.0, -3.0, 0.5}, old2 = {1.0, -1.0, 0.5};  // y, x, z
  for (int k = 0; k < 3; k++) {
    const int i = k == 0 ? kY : k == 1 ? kX : kZ;
    data->algebraics_old[i] = old[k];
    data->algebraics_old2[i] = old2[k];
  }
  std::vector<Vec3> ends;
  for (int k = 0; k < 12; k++) {
    ends.push_back({1.0 + k, -2.0 - k, 0.25 * k});
    scripted::script().push_back({k % 2 ? 4 : 5, ends.back()});
  }
  sim_verbose = LOG_NONLIN_SYS;
  const std::string out = printed([] { functionAlgebraics(); });

  const std::vector<scripted::Call>& calls = scripted::calls();
  ASSERT_EQ(calls.size(), 12u);
  const double factors[12] = {100, 10, 1, 0.1, 0.1, 0.1, 0.1, 0.01, 0.001, 1e-4, 1e-4, 1e-4};
  auto shifted = [](Vec3 v) {
    for (double& e : v) e += 0.1;
    return v;
  };
  const Vec3 starts[12] = {{3.0, -5.0, 0.5},  // extrapolated to 0.3 from 0.1 and 0.2
                           ends[0], ends[1], ends[2], shifted(ends[3]), shifted(ends[4]),
                           old,  // restart from the previous output point
                           ends[6], ends[7], ends[8], shifted(ends[9]), shifted(ends[10])};
  for (int k = 0; k < 12; k++) {
    SCOPED_TRACE(k);
    EXPECT_DOUBLE_EQ(calls[k].factor, factors[k]);
    for (int e = 0; e < 3; e++) EXPECT_NEAR(calls[k].start[e], starts[k][e], 1e-12);
  }
  EXPECT_EQ(modelErrorCode, ERROR_NONLINSYS);
  EXPECT_EQ(yxz(), ends[11]);  // the last iterate is kept

  double f[3];
  fortran_integer n = 3, iflag = 1;
  residualFunc3(&n, ends[11].data(), f, &iflag);
  std::string expected;
  for (const char* factor : {"10", "1", "0.1"}) expected += kFactorLine + std::string(factor) + "\n";
  expected += std::string(kShiftLine) + kShiftLine;
  for (const char* factor : {"0.01", "0.001", "0.0001"}) {
    expected += kFactorLine + std::string(factor) + "\n";
  }
  expected += std::string(kShiftLine) + kShiftLine;
  expected += "Error solving nonlinear system MIXED3 at time 0.3\n";
  char line[128];
  for (int k = 0; k < 3; k++) {
    snprintf(line, sizeof line, " residual[%d] = %f\n x[%d] = %f\n", k, f[k], k, ends[11][k]);
    expected += line;
  }
  EXPECT_EQ(out, expected);

  // The next solve starts afresh with the full factor.
  scripted::reset();
  scripted::script() = {{1, rootWithAFalse(0.3)}};
  functionAlgebraics();
  ASSERT_EQ(scripted::calls().size(), 1u);
  EXPECT_EQ(scripted::calls()[0].factor, 100.0);
  EXPECT_TRUE(scripted::calls()[0].freshWork);
}

TEST_F(KinkblendModel, LadderMessagesFollowTheVerbosity) {
  struct Case {
    int verbose;
    size_t factorLines, shiftLines, traceLines;
  };
  // 64 has no bit in common with LOG_NONLIN_SYS: no factor lines, but the >= traces print.
  const Case cases[] = {{0, 0, 0, 0},
                        {LOG_RES_INIT, 0, 0, 0},
                        {LOG_NONLIN_SYS, 6, 4, 3},
                        {LOG_EVENTS, 0, 4, 3},
                        {LOG_EVENTS | LOG_NONLIN_SYS, 6, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verbose);
    scripted::reset();
    modelErrorCode = 0;
    at(0.5);
    sim_verbose = c.verbose;
    const std::string out = printed([] { functionAlgebraics(); });  // empty script: info 4
    EXPECT_EQ(scripted::calls().size(), 12u);
    EXPECT_EQ(occurrences(out, kFactorLine), c.factorLines);
    EXPECT_EQ(occurrences(out, kShiftLine), c.shiftLines);
    EXPECT_EQ(occurrences(out, " residual["), c.traceLines);
    EXPECT_EQ(occurrences(out, "Error solving nonlinear system MIXED3 at time 0.5\n"), 1u);
    EXPECT_EQ(modelErrorCode, ERROR_NONLINSYS);
  }
}

TEST_F(KinkblendModel, ResultCodesWithoutRetry) {
  struct Case {
    int info;
    int errorCode;
    const char* out;
  };
  const Case cases[] = {
      {0, 0, "improper input parameters to nonlinear eq. syst: MIXED3 at time 2\n"},
      {2, ERROR_NONLINSYS, "Error solving nonlinear system MIXED3 at time 2\n"},
      {3, ERROR_NONLINSYS, "Error solving nonlinear system MIXED3 at time 2\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    scripted::reset();
    modelErrorCode = 0;
    at(2.0);
    scripted::script() = {{c.info, {0.25, 0.5, 0.75}}};
    EXPECT_EQ(printed([] { functionAlgebraics(); }), c.out);
    EXPECT_EQ(scripted::calls().size(), 1u);
    EXPECT_EQ(modelErrorCode, c.errorCode);
    EXPECT_EQ(yxz(), Vec3({0.25, 0.5, 0.75}));  // written back also after a failure
  }
}

TEST_F(KinkblendModel, NoProgressThenConvergedStopsTheLadder) {
  at(1.0);
  scripted::script() = {{5, {0.1, 0.2, 0.3}}, {4, {0.4, 0.5, 0.6}}, {1, rootWithAFalse(1.0)}};
  functionAlgebraics();
  ASSERT_EQ(scripted::calls().size(), 3u);
  EXPECT_EQ(scripted::calls()[2].factor, 1.0);
  EXPECT_EQ(scripted::calls()[2].start, Vec3({0.4, 0.5, 0.6}));
  EXPECT_EQ(yxz(), rootWithAFalse(1.0));
  EXPECT_EQ(modelErrorCode, 0);
}

// hybrd also says "converged" where it is stuck at y = x = z = 0 for time > 0; that answer is
// not believed, so the ladder goes on instead of keeping zeros without a message.
TEST_F(KinkblendModel, ConvergedWithALargeResidualIsNoProgress) {
  at(0.1);
  scripted::script() = {{1, {0.0, 0.0, 0.0}}, {1, {1e-9, -1e-9, 0.0}}, {1, rootWithAFalse(0.1)}};
  functionAlgebraics();
  ASSERT_EQ(scripted::calls().size(), 3u);
  EXPECT_EQ(scripted::calls()[1].factor, 10.0);
  EXPECT_EQ(yxz(), rootWithAFalse(0.1));
  EXPECT_EQ(modelErrorCode, 0);

  // Stuck for good: the failure is reported.
  scripted::reset();
  for (int k = 0; k < 12; k++) scripted::script().push_back({1, {0.0, 0.0, 0.0}});
  const std::string out = printed([] { functionAlgebraics(); });
  EXPECT_EQ(scripted::calls().size(), 12u);
  EXPECT_EQ(modelErrorCode, ERROR_NONLINSYS);
  EXPECT_EQ(out, "Error solving nonlinear system MIXED3 at time 0.1\n");
}

// "No progress" where the residual already meets the test a converged answer must meet is a
// root found, with no retry; just beyond that test the ladder goes on.
TEST_F(KinkblendModel, NoProgressOnARootIsSolved) {
  // At t = 1 the root is (0.5, -0.5, 0.5); moving y by e leaves a residual of about 2 e against
  // the bound 1e-12 * max(1, |v|) = 1e-12.
  const auto near = [](double e) {
    Vec3 v = rootWithAFalse(1.0);
    v[0] += e;
    return v;
  };
  struct Case {
    int info;
    double moved;
    size_t calls;
  };
  for (const Case& c : {Case{4, 0.0, 1}, Case{5, 0.0, 1}, Case{4, 0.49e-12, 1},
                        Case{5, 0.49e-12, 1}, Case{4, 0.51e-12, 2}, Case{5, 0.51e-12, 2}}) {
    SCOPED_TRACE(testing::Message() << c.info << " " << c.moved);
    scripted::reset();
    modelErrorCode = 0;
    at(1.0);
    scripted::script() = {{c.info, near(c.moved)}, {1, rootWithAFalse(1.0)}};
    sim_verbose = LOG_NONLIN_SYS;
    const std::string out = printed([] { functionAlgebraics(); });
    EXPECT_EQ(scripted::calls().size(), c.calls);
    EXPECT_EQ(yxz(), c.calls == 1 ? near(c.moved) : rootWithAFalse(1.0));
    EXPECT_EQ(modelErrorCode, 0);
    EXPECT_EQ(out, c.calls == 1 ? "" : std::string(kFactorLine) + "10\n");
  }
}

// ---- The mixed system ----

TEST_F(KinkblendModel, MixedSystemResolvesOnceWhenAFlips) {
  struct Case {
    const char* what;
    bool aBefore;
    double time;
    Vec3 pass1, pass2, pass3;
    size_t passes;
    bool aAfter;
  };
  const double s = std::sqrt(4.41) / 2.0;  // 1.05: x = -1.05 < -1
  const Vec3 rootWithATrue = {-s, -s, s};
  const Case cases[] = {
      {"no flip", false, 1.0, rootWithAFalse(1.0), {}, {}, 1, false},
      {"x at -1 exactly", false, 4.0, rootWithAFalse(4.0), {}, {}, 1, false},  // strict relation
      {"stays true", true, 4.41, rootWithATrue, {}, {}, 1, true},
      // Pass 1 gives x < -1; pass 2 runs with a = false and turns a true again; a third pass
      // solves with a = true.
      {"flips twice", false, 4.41, rootWithAFalse(4.41), rootWithAFalse(4.41), rootWithATrue, 3,
       true},
      // Pass 1 gives x > -1; pass 2 with a = false agrees and the loop ends normally.
      {"flips back", true, 1.0, {0.5, 0.5, -0.5}, rootWithAFalse(1.0), {}, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::reset();
    at(c.time);
    setA(c.aBefore);
    backuprelations[1] = c.aBefore;
    scripted::script() = {{1, c.pass1}, {1, c.pass2}, {1, c.pass3}};
    int need = 7;
    EXPECT_EQ(printed([&] { functionDAE(&need); }), "");
    EXPECT_EQ(need, 0);
    const std::vector<scripted::Call>& calls = scripted::calls();
    ASSERT_EQ(calls.size(), c.passes);
    EXPECT_EQ(calls[0].a, c.aBefore);
    for (size_t k = 1; k < c.passes; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(calls[k].a, k == 2);
      EXPECT_EQ(calls[k].factor, 100.0);  // every pass starts afresh
      EXPECT_TRUE(calls[k].freshWork);
      EXPECT_EQ(calls[k].start, k == 1 ? c.pass1 : lastStart(c.pass2));
    }
    const Vec3 passes[] = {c.pass1, c.pass2, c.pass3};
    EXPECT_EQ(yxz(), passes[c.passes - 1]);
    EXPECT_EQ(a(), c.aAfter);
    EXPECT_EQ(backuprelations[1], c.aAfter);
    EXPECT_EQ(modelErrorCode, 0);
  }
}

// When pass 2, with a false, turns a true again, its values (y = z = -x) are a point where the
// system with a true has a singular Jacobian and both of its roots, x = -1 and x = +1 near t = 4,
// in reach. The last solve starts instead where that Jacobian is regular and x + y < 0, and its x
// must lie below -1 or within 1e-6 above it; else the mixed system fails.
TEST_F(KinkblendModel, MixedSystemSolvesLastForATrueFromARegularPointAndTestsA) {
  const double t = kNearMinusOne, s = std::sqrt(t) / 2.0;
  const Vec3 pass2 = nearRootWithAFalse(t, -1.0 - 1e-7);
  struct Case {
    const char* what;
    Vec3 end;
    bool fails;
  };
  const Case cases[] = {{"the root, above -1", nearRootWithATrue(t, -s), false},
                        {"below -1", nearRootWithATrue(t, -1.0 - 1e-7), false},
                        {"just within 1e-6 above -1", nearRootWithATrue(t, -1.0 + 0.9e-6), false},
                        {"just beyond 1e-6 above -1", nearRootWithATrue(t, -1.0 + 1.1e-6), true},
                        {"the root at x = +1", {s, s, -s}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::reset();
    modelErrorCode = 0;
    at(t);
    setA(false);
    backuprelations[1] = 0;
    scripted::script() = {{1, pass2}, {1, pass2}, {1, c.end}};
    int need = 0;
    const std::string out = printed([&] { functionDAE(&need); });

    const std::vector<scripted::Call>& calls = scripted::calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[2].a);
    EXPECT_EQ(calls[2].start, lastStart(pass2));
    EXPECT_EQ(calls[2].factor, 100.0);
    EXPECT_TRUE(calls[2].freshWork);
    EXPECT_EQ(yxz(), c.end);
    EXPECT_TRUE(a());
    EXPECT_TRUE(backuprelations[1]);
    EXPECT_EQ(modelErrorCode, c.fails ? ERROR_NONLINSYS : 0);
    EXPECT_EQ(out, c.fails ? "Error solving nonlinear system MIXED3 at time 4\n" : "");
  }
}

// No consistent pair: the message with the trace of a failed solve, then the discrete result;
// a last solve that fails itself says so once.
TEST_F(KinkblendModel, MixedSystemWithoutAConsistentPairFailsLikeASolve) {
  at(4.41);
  const double s = std::sqrt(4.41) / 2.0;
  const Vec3 above = {s, s, -s};
  scripted::script() = {{1, rootWithAFalse(4.41)}, {1, rootWithAFalse(4.41)}, {1, above}};
  sim_verbose = LOG_NONLIN_SYS;
  int need = 0;
  std::string out = printed([&] { functionDAE(&need); });
  double f[3];
  fortran_integer n = 3, iflag = 1;
  residualFunc3(&n, above.data(), f, &iflag);
  std::string expected = "Error solving nonlinear system MIXED3 at time 4.41\n";
  char line[128];
  for (int k = 0; k < 3; k++) {
    snprintf(line, sizeof line, " residual[%d] = %f\n x[%d] = %f\n", k, f[k], k, above[k]);
    expected += line;
  }
  expected += "Result of mixed system discrete variables:\na = 1  pre(a)= 0\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(modelErrorCode, ERROR_NONLINSYS);

  scripted::reset();
  modelErrorCode = 0;
  sim_verbose = 0;
  setA(false);
  scripted::script() = {{1, rootWithAFalse(4.41)}, {1, rootWithAFalse(4.41)}, {2, above}};
  out = printed([&] { functionDAE(&need); });
  EXPECT_EQ(scripted::calls().size(), 3u);
  EXPECT_EQ(out, "Error solving nonlinear system MIXED3 at time 4.41\n");
  EXPECT_EQ(modelErrorCode, ERROR_NONLINSYS);
}

// Near t = 4 the solve with a true places x just above -1 and the one with a false just below,
// so a would flip on every pass: a true stays true while x lies within 1e-6 above -1. A false
// follows x < -1 as it is.
TEST_F(KinkblendModel, MixedSystemKeepsATrueWhileXIsWithin1e6AboveMinusOne) {
  const double t = kNearMinusOne;
  struct Case {
    bool aBefore;
    double x;
    size_t passes;
    bool aAfter;
  };
  const Case cases[] = {{true, -1.0 + 0.9e-6, 1, true},
                        {true, -1.0 + 1.1e-6, 2, false},
                        {false, -1.0 + 0.9e-6, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a " << c.aBefore << ", x = -1 + " << c.x + 1.0);
    scripted::reset();
    at(t);
    setA(c.aBefore);
    backuprelations[1] = c.aBefore;
    const Vec3 pass1 = c.aBefore ? nearRootWithATrue(t, c.x) : nearRootWithAFalse(t, c.x);
    scripted::script() = {{1, pass1}, {1, rootWithAFalse(t)}};
    int need = 0;
    functionDAE(&need);
    EXPECT_EQ(scripted::calls().size(), c.passes);
    EXPECT_EQ(a(), c.aAfter);
    EXPECT_EQ(backuprelations[1] != 0, c.aAfter);
    EXPECT_EQ(yxz(), c.passes == 1 ? pass1 : rootWithAFalse(t));
    EXPECT_EQ(modelErrorCode, 0);
  }
}

TEST_F(KinkblendModel, MixedSystemTracesItsDiscreteResult) {
  at(4.41);
  data->boolVariables.algebraics_saved[0] = 0;
  const double s = std::sqrt(4.41) / 2.0;
  scripted::script() = {{1, rootWithAFalse(4.41)}, {1, rootWithAFalse(4.41)}, {1, {-s, -s, s}}};
  sim_verbose = LOG_NONLIN_SYS;
  int need = 0;
  EXPECT_EQ(printed([&] { functionDAE(&need); }),
            "Result of mixed system discrete variables:\na = 1  pre(a)= 0\n");
  // functionAlgebraics solves only the nonlinear system (now with a = true): no discrete result.
  scripted::script() = {{1, {-s, -s, s}}};
  EXPECT_EQ(printed([] { functionAlgebraics(); }), "");
}

TEST_F(KinkblendModel, DiscreteUpdateLatchesTimeRelationAndSetsInUpdate) {
  struct Case {
    double time;
    int init;
    int inUpdateDuring;
    bool relation;
  };
  const Case cases[] = {{0.25, 0, 1, true}, {0.5, 0, 1, false}, {0.0, 1, 0, true},
                        {3.0, 1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    scripted::reset();
    at(c.time);
    data->init = c.init;
    scripted::script() = {{1, rootWithAFalse(c.time)}};
    int need = 1;
    EXPECT_EQ(functionDAE(&need), 0);
    EXPECT_EQ(need, 0);
    ASSERT_EQ(scripted::calls().size(), 1u);
    EXPECT_EQ(scripted::calls()[0].inUpdate, c.inUpdateDuring);
    EXPECT_EQ(inUpdate, 0);
    EXPECT_EQ(backuprelations[0] != 0, c.relation);
    EXPECT_EQ(data->statesDerivatives[0], c.relation ? 1.0 : 0.0);
  }
}

}  // namespace
