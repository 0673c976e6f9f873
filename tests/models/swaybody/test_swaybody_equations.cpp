// Swaybody's equations on the shipped start values: the joint's linear system at t = 0, the
// event-iteration pass against the derivatives and the result variables, the system's edge
// cases and a singular matrix, the start values and residuals of the initialization, and the
// pool mark around every evaluation.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "swaybody_fixture.h"
#include "text_match.h"

namespace {

using namespace swaybody;
using ksv_test::Contains;

class SwaybodyEquations : public swaybody_test::ModelTest {
 protected:
  void setState(double phi, double w) {
    data->states[st::phi] = phi;
    data->states[st::w] = w;
  }
  // The right side of the system's third row, as the model forms it.
  double thirdRhs() {
    const double w = data->states[st::w], m = par(par::m), r1 = par(par::rCM1);
    return ((-(w * w)) * (m * r1) - (alg(alg::g0 + 1) * m) * alg(alg::T12)) -
           (alg(alg::g0) * m) * alg(alg::T11);
  }
};

TEST_F(SwaybodyEquations, AtTheStartTheJointSystemGivesThePendulumsAcceleration) {
  functionODE();
  EXPECT_EQ(data->statesDerivatives[st::w], -19.54183266932271);
  EXPECT_EQ(alg(alg::frameBF2), -0.039083665338646156);
  EXPECT_EQ(alg(alg::derDerPhi), data->statesDerivatives[st::w]);
  EXPECT_EQ(data->statesDerivatives[st::phi], 0.0);
  // At phi = 0 the rotation is the identity with a negative zero.
  EXPECT_EQ(alg(alg::T11), 1.0);
  EXPECT_EQ(alg(alg::T22), 1.0);
  EXPECT_EQ(alg(alg::T12), 0.0);
  EXPECT_EQ(alg(alg::T21), 0.0);
  EXPECT_TRUE(std::signbit(alg(alg::T21)));
  EXPECT_EQ(alg(alg::g0), 0.0);
  EXPECT_EQ(alg(alg::g0 + 1), -9.81);
  EXPECT_EQ(alg(alg::g0 + 2), 0.0);
  EXPECT_EQ(modelErrorCode, 0);
}

// The closed form: J w' = -m g r1 cos(phi) - d w with J = 0.001 + m r1^2, for r_CM = {r1, 0, 0}.
TEST_F(SwaybodyEquations, DerivativesFollowTheDampedPendulum) {
  const double m = par(par::m), r1 = par(par::rCM1), d = par(par::damping), g = par(par::g);
  for (const auto& [phi, w] : std::vector<std::pair<double, double>>{{0.3, -1.0}, {-2.0, 4.0}}) {
    setState(phi, w);
    functionODE();
    const double J = 0.001 + m * r1 * r1;
    EXPECT_NEAR(data->statesDerivatives[st::w], (-m * g * r1 * std::cos(phi) - d * w) / J, 1e-12);
    EXPECT_EQ(data->statesDerivatives[st::phi], w);
    EXPECT_EQ(alg(alg::frameBT3), w * d);
  }
}

TEST_F(SwaybodyEquations, EventPassAgreesWithDerivativesAndResultVariables) {
  // Shape values that the bound parameters would set, so that every output moves.
  alg(alg::sphereRShape1) = 0.25;
  alg(alg::cylinderEx1) = 0.6;
  alg(alg::cylinderEx2) = 0.8;
  alg(alg::cylinderEy1) = -0.8;
  alg(alg::cylinderEy2) = 0.6;
  par(par::rCM2) = 0.1;
  par(par::rCM3) = -0.2;
  par(par::phi0) = 0.05;
  for (const auto& [phi, w] :
       std::vector<std::pair<double, double>>{{0.0, 0.0}, {0.7, -2.5}, {-3.0, 6.0}}) {
    SCOPED_TRACE(phi);
    setState(phi, w);
    functionODE();
    functionAlgebraics();
    const std::vector<double> algebraics(data->algebraics, data->algebraics + data->nAlgebraic);
    const std::vector<double> derivatives(data->statesDerivatives, data->statesDerivatives + 2);
    std::fill(data->algebraics, data->algebraics + data->nAlgebraic, 0.0);
    alg(alg::sphereRShape1) = algebraics[alg::sphereRShape1];
    for (int i : {alg::cylinderEx1, alg::cylinderEx2, alg::cylinderEy1, alg::cylinderEy2})
      alg(i) = algebraics[i];
    std::fill(data->statesDerivatives, data->statesDerivatives + 2, 0.0);
    int needToIterate = 1;
    inUpdate = 1;
    functionDAE(&needToIterate);
    EXPECT_EQ(needToIterate, 0);
    EXPECT_EQ(inUpdate, 0);
    for (int i = 0; i < data->nAlgebraic; ++i)
      EXPECT_EQ(std::memcmp(&data->algebraics[i], &algebraics[i], sizeof(double)), 0)
          << data->algebraicsNames[i].name << ": " << data->algebraics[i] << " vs "
          << algebraics[i];
    EXPECT_EQ(data->statesDerivatives[0], derivatives[0]);
    EXPECT_EQ(data->statesDerivatives[1], derivatives[1]);
  }
  // A few of the result variables against their formulas.
  const double T11 = alg(alg::T11), T12 = alg(alg::T12), T21 = alg(alg::T21), T22 = alg(alg::T22);
  EXPECT_EQ(alg(alg::damperPhiRel), -3.0 - 0.05);
  EXPECT_EQ(alg(alg::derT12), std::cos(-3.0) * 6.0);
  EXPECT_EQ(alg(alg::frameBF3), alg(alg::g0 + 2) * par(par::m));
  EXPECT_EQ(alg(alg::sphereRvis1), 0.25 * T11 + T21 * 0.1);
  EXPECT_EQ(alg(alg::cylinderRy2), T12 * -0.8 + T22 * 0.6);
  EXPECT_EQ(alg(alg::frameAF2), alg(alg::frameBF1) * (-T12) + alg(alg::frameBF2) * (-T22));
}

TEST_F(SwaybodyEquations, SystemEdgeCases) {
  setState(0.4, 1.5);
  // With r_CM[2] = 0 the third row alone gives f1 = -b3.
  par(par::rCM2) = 0.0;
  functionODE();
  EXPECT_EQ(alg(alg::frameBF1), -thirdRhs());
  // With r_CM[1] = r_CM[2] = 0 the constant entries keep the matrix regular: no message.
  par(par::rCM1) = 0.0;
  sim_verbose = LOG_NONLIN_SYS;
  const std::string out = printed([] { functionODE(); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(modelErrorCode, 0);
  EXPECT_EQ(alg(alg::derDerPhi), -alg(alg::frameBT3) / 0.001);
}

// m r1^2 + m r2^2 = -0.001 makes the matrix singular: the system is reported and the run's
// error stored, and the unknowns keep the values they had.
TEST_F(SwaybodyEquations, SingularSystemIsReportedAndEndsTheRun) {
  par(par::m) = -0.004;
  struct Case {
    const char* message;
    void (*evaluate)();
  };
  const Case cases[] = {
      {"Error solving linear system of equations (no. 5648) at time 0.250000, system is "
       "singular.\n",
       [] { functionODE(); }},
      {"Error solving linear system of equations (no. 5676) at time 0.250000, system is "
       "singular.\n",
       [] {
         int needToIterate = 0;
         functionDAE(&needToIterate);
       }}};
  for (const Case& c : cases) {
    modelErrorCode = 0;
    data->timeValue = 0.25;
    for (int i : {alg::frameBF1, alg::frameBF2, alg::derDerPhi}) alg(i) = 7.0;
    data->statesDerivatives[st::w] = 7.0;
    EXPECT_EQ(printed(c.evaluate), c.message);
    EXPECT_EQ(modelErrorCode, ERROR_LINSYS);
    for (int i : {alg::frameBF1, alg::frameBF2, alg::derDerPhi}) EXPECT_EQ(alg(i), 7.0);
    EXPECT_EQ(data->statesDerivatives[st::w], 7.0);
  }
}

TEST_F(SwaybodyEquations, InitialFunctionSetsStartValuesFromTheBodysParameters) {
  for (int i = 0; i < 3; ++i) {
    par(par::w0Start1 + i) = 1.0 + i;         // w_0_start = {1, 2, 3}
    par(par::z0Start1 + i) = -2.0 * (i + 1);  // z_0_start = {-2, -4, -6}
    par(par::RStartT31 + i) = 0.5 * (i + 1);  // third row of R_start.T = {0.5, 1, 1.5}
  }
  struct Level {
    int verbosity;
    bool traced;
  };
  for (const Level& level : {Level{0, false}, Level{LOG_STATS, false}, Level{LOG_INIT, true},
                             Level{LOG_RES_INIT, true}, Level{LOG_SOLVER, true}}) {
    SCOPED_TRACE(level.verbosity);
    sim_verbose = level.verbosity;
    const std::string out = printed([] { EXPECT_EQ(initial_function(), 0); });
    EXPECT_EQ(data->states[st::w], 1.0 * 0.5 + (2.0 * 1.0 + 3.0 * 1.5));
    EXPECT_EQ(alg(alg::derDerPhi), -2.0 * 0.5 + (-4.0 * 1.0 + -6.0 * 1.5));
    EXPECT_EQ(out, level.traced ? "Setting variable start value: $Prev$Pw(start=7.000000)\n"
                                  "Setting variable start value: "
                                  "$P$DER$P$DER$Prev$Pphi(start=-14.000000)\n"
                                : "");
  }
}

TEST_F(SwaybodyEquations, InitialResidualsCompareTheStatesWithTheirPreValues) {
  setState(0.5, -1.25);
  data->states_saved[st::phi] = 0.25;
  data->states_saved[st::w] = -1.0;
  const std::string traced =
      " Residual[1] : rev.w - pre(rev.w) = -0.250000\n"
      " Residual[2] : rev.phi - pre(rev.phi) = 0.250000\n";
  for (const auto& [verbosity, expected] : std::vector<std::pair<int, std::string>>{
           {0, ""}, {LOG_INIT, ""}, {LOG_RES_INIT, traced}, {LOG_RES_INIT | LOG_SOLVER, ""}}) {
    sim_verbose = verbosity;
    EXPECT_EQ(printed([] { initial_residual(1.0); }), expected) << verbosity;
    EXPECT_EQ(data->initialResiduals[0], -0.25);
    EXPECT_EQ(data->initialResiduals[1], 0.25);
  }
}

TEST_F(SwaybodyEquations, EveryEvaluationGivesThePoolBackAsItFoundIt) {
  setState(1.0, 2.0);
  struct Call {
    const char* name;
    void (*run)();
  };
  const Call calls[] = {
      {"functionODE", [] { functionODE(); }},
      {"functionAlgebraics", [] { functionAlgebraics(); }},
      {"functionDAE",
       [] {
         int n = 0;
         functionDAE(&n);
       }},
      {"initial_residual", [] { initial_residual(1.0); }},
      {"bound_parameters", [] { EXPECT_EQ(bound_parameters(), 0); }},
      {"functionAliasEquations", [] { functionAliasEquations(); }},
      {"function_storeDelayed", [] { function_storeDelayed(); }},
      {"function_updateSample", [] { function_updateSample(); }},
      {"function_onlyZeroCrossings", [] { function_onlyZeroCrossings(nullptr, nullptr); }},
      {"callExternalObjectConstructors", [] { callExternalObjectConstructors(globalData); }}};
  for (const Call& c : calls) {
    const state before = get_memory_state();
    c.run();
    const state after = get_memory_state();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << c.name;
  }
  EXPECT_EQ(checkForDiscreteChanges(), 0);
  EXPECT_EQ(checkForAsserts(), 0);
}

}  // namespace
