// Swaybody's data record: counts, identity and globals, the name tables with their identities,
// the compiled-function and equation-block tables, start flags and type codes, the places of
// the variables the equations use, and the alias entries that setLocalData fills.
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "swaybody_fixture.h"

namespace {

using namespace swaybody;

// ModelTest provides data, the model's record, which every test reads.
class SwaybodyTables : public swaybody_test::ModelTest {};

TEST_F(SwaybodyTables, RecordHoldsTheModelsCountsIdentityAndGlobals) {
  EXPECT_EQ(data->nStates, 2);
  EXPECT_EQ(data->nAlgebraic, 948);
  EXPECT_EQ(data->nParameters, 101);
  EXPECT_EQ(data->nAlias, 414);
  EXPECT_EQ(data->nFunctions, 34);
  EXPECT_EQ(data->nEquations, 52);
  EXPECT_EQ(data->nProfileBlocks, 1);
  EXPECT_EQ(data->nInitialResiduals, 2);
  EXPECT_EQ(data->intVariables.nAlgebraic, 27);
  EXPECT_EQ(data->intVariables.nParameters, 12);
  EXPECT_EQ(data->intVariables.nAlias, 6);
  EXPECT_EQ(data->boolVariables.nParameters, 13);
  EXPECT_EQ(data->stringVariables.nParameters, 20);
  // Categories this model leaves empty.
  for (int32_t count : {data->nInputVars, data->nOutputVars, data->nZeroCrossing,
                        data->nJacobianvars, data->nRelations, data->nHelpVars, data->nRawSamples,
                        data->boolVariables.nAlgebraic, data->boolVariables.nAlias,
                        data->stringVariables.nAlgebraic, data->stringVariables.nAlias}) {
    EXPECT_EQ(count, 0);
  }
  EXPECT_STREQ(data->modelName, "Swaybody");
  EXPECT_STREQ(data->modelFilePrefix, "Swaybody");
  EXPECT_STREQ(model_dir, "Modelica 3.1/Mechanics/MultiBody/Examples/Elementary");
  EXPECT_STREQ(data->modelGUID, "{350d9f14-f066-4ff5-8f2f-324a7a580975}");
  EXPECT_EQ(data->extObjs, nullptr);
  EXPECT_EQ(data->inputNames, nullptr);
  EXPECT_EQ(data->outputNames, nullptr);
  EXPECT_EQ(measure_time_flag, 0);
  EXPECT_EQ(numDelayExpressionIndex, 0);
  EXPECT_EQ(inline_work_states_ndims, 0);
  EXPECT_EQ(_ksv_force_solver, nullptr);
  // States, algebraics and parameters: 2 + 948 + 101 = 1051 entries, none with a nominal value.
  for (int i = 0; i < 2 + 948 + 101; ++i) {
    EXPECT_EQ(hasNominalValue[i], 0) << i;
    EXPECT_EQ(nominalValue[i], 0.0) << i;
  }
  const std::string frame = linear_model_frame;
  // rfind from 0 matches only if the frame begins with this header.
  EXPECT_EQ(frame.rfind("model linear_Swaybody\n  parameter Integer n = 2; // states \n", 0), 0u);
  EXPECT_NE(frame.find("\n  Real x_PrevPphi = x[1];\n  Real x_PrevPw = x[2];\n      \nequation\n"),
            std::string::npos);
  int conversions = 0;
  // Each search restarts one past the last match, so every "%s" is counted once.
  for (size_t at = frame.find("%s"); at != std::string::npos; at = frame.find("%s", at + 1))
    ++conversions;
  EXPECT_EQ(conversions, 6);
}

// Identities count from 1000 through the categories in their fixed order, then the functions,
// then the equation blocks; empty categories hold one dummy entry without an identity.
TEST_F(SwaybodyTables, IdentitiesRunWithoutGapsThroughTheTables) {
  struct Table {
    const ksv_varInfo* entries;
    int count;
  };
  // Tables in the order their identities are assigned, with the entry counts the record states.
  const Table tables[] = {{data->statesNames, 2},       {data->stateDerivativesNames, 2},
                          {data->algebraicsNames, 948}, {data->parametersNames, 101},
                          {data->alias_names, 414},     {data->int_alg_names, 27},
                          {data->int_param_names, 12},  {data->int_alias_names, 6},
                          {data->bool_param_names, 13}, {data->string_param_names, 20}};
  int id = 1000;
  std::set<std::string> names;
  for (const Table& t : tables) {
    for (int i = 0; i < t.count; ++i, ++id) {
      EXPECT_EQ(t.entries[i].id, id) << t.entries[i].name;
      // Names must be unique across all the tables, not only within one.
      EXPECT_TRUE(names.insert(t.entries[i].name).second) << "twice: " << t.entries[i].name;
      EXPECT_EQ(t.entries[i].info.readonly, 0);
    }
  }
  // 1000 + (2 + 2 + 948 + 101 + 414 + 27 + 12 + 6 + 13 + 20) = 1000 + 1545 = 2545.
  EXPECT_EQ(id, 2545);
  // The 34 functions take identities 2545 to 2578.
  for (int i = 0; i < 34; ++i, ++id) EXPECT_EQ(data->functionNames[i].id, id);
  for (int i = 0; i < 52; ++i, ++id) EXPECT_EQ(data->equationInfo[i].id, id);
  // Then the 52 equation blocks: 2579 + 52 = 2631.
  EXPECT_EQ(id, 2631);
  for (const ksv_varInfo* dummy :
       {data->bool_alg_names, data->bool_alias_names, data->string_alg_names,
        data->string_alias_names, data->jacobian_names}) {
    EXPECT_EQ(dummy->id, -1);
    EXPECT_STREQ(dummy->name, "");
    EXPECT_STREQ(dummy->info.filename, "");
    EXPECT_EQ(dummy->info.lineStart, -1);
    EXPECT_EQ(dummy->info.colEnd, -1);
    EXPECT_EQ(dummy->info.readonly, 1);
  }
}

TEST_F(SwaybodyTables, EntriesCarryTheirNamesCommentsAndPositions) {
  const char* const joints = "Modelica 3.1/Mechanics/MultiBody/Joints";
  struct Expected {
    const ksv_varInfo& entry;
    const char* name;
    const char* comment;
    ksv_fileInfo info;
  };
  // Fields: filename, lineStart, colStart, lineEnd, colEnd, readonly.
  const ksv_fileInfo phiAt = {joints, 269, 5, 279, 3, 0};
  const ksv_fileInfo wAt = {joints, 280, 5, 281, 66, 0};
  // What an entry without a source position carries: an empty filename and zeros.
  const ksv_fileInfo nowhere = {"", 0, 0, 0, 0, 0};
  const char* const phiComment = "Relative rotation angle from frame_a to frame_b";
  const char* const wComment = "First derivative of angle phi (relative angular velocity)";
  // Derivative entries, including der(der(rev.phi)), reuse their state's comment and position.
  const Expected cases[] = {
      {data->statesNames[0], "rev.phi", phiComment, phiAt},
      {data->statesNames[1], "rev.w", wComment, wAt},
      {data->stateDerivativesNames[0], "der(rev.phi)", phiComment, phiAt},
      {data->stateDerivativesNames[1], "der(rev.w)", wComment, wAt},
      {data->algebraicsNames[0], "der(der(rev.phi))", phiComment, phiAt},
      {data->algebraicsNames[947], "world.gravityArrowHead.r_shape[2]", "", nowhere},
      {data->parametersNames[1],
       "world.g",
       "Constant gravity acceleration",
       {"Modelica 3.1/Mechanics/MultiBody/package", 963, 3, 964, 75, 0}},
      {data->parametersNames[37],
       "body.m",
       "Mass of rigid body",
       {"Modelica 3.1/Mechanics/MultiBody/parts", 580, 5, 580, 63, 0}},
      {data->parametersNames[100], "body.phi_start[3]", "", nowhere},
      {data->alias_names[0], "world.x_arrowLine.size[1]", "", nowhere},
      {data->alias_names[413], "der(damper.w_rel)", "", nowhere},
      {data->int_alg_names[26], "body.cylinderColor[3]", "", nowhere},
      {data->int_param_names[0], "world.ndim", "", nowhere},
      {data->int_alias_names[5], "world.z_label.color[3]", "", nowhere},
      {data->bool_param_names[12], "body.useQuaternions", "", nowhere},
      {data->string_param_names[19], "world.z_label.cylinders[3].shapeType", "", nowhere},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(e.entry.name, e.name);
    EXPECT_STREQ(e.entry.comment, e.comment);
    EXPECT_STREQ(e.entry.info.filename, e.info.filename);
    EXPECT_EQ(e.entry.info.lineStart, e.info.lineStart);
    EXPECT_EQ(e.entry.info.colStart, e.info.colStart);
    EXPECT_EQ(e.entry.info.lineEnd, e.info.lineEnd);
    EXPECT_EQ(e.entry.info.colEnd, e.info.colEnd);
  }
}

// The places that the equations address name the variables they stand for.
TEST_F(SwaybodyTables, EquationPlacesNameTheirVariables) {
  struct Place {
    const ksv_varInfo* table;
    int index;
    const char* name;
  };
  const ksv_varInfo* s = data->statesNames;
  const ksv_varInfo* a = data->algebraicsNames;
  const ksv_varInfo* p = data->parametersNames;
  // Indices come from the st, alg and par constants; +1 and +2 reach the next elements of a
  // vector, so those must lie next to each other in the table.
  const Place places[] = {
      {s, st::phi, "rev.phi"},
      {s, st::w, "rev.w"},
      {a, alg::derDerPhi, "der(der(rev.phi))"},
      {a, alg::damperPhiRel, "damper.phi_rel"},
      {a, alg::derT11, "der(rev.R_rel.T[1,1])"},
      {a, alg::derT12, "der(rev.R_rel.T[1,2])"},
      {a, alg::derT21, "der(rev.R_rel.T[2,1])"},
      {a, alg::derT22, "der(rev.R_rel.T[2,2])"},
      {a, alg::frameAF1, "rev.frame_a.f[1]"},
      {a, alg::frameAF2, "rev.frame_a.f[2]"},
      {a, alg::frameAT1, "rev.frame_a.t[1]"},
      {a, alg::frameAT2, "rev.frame_a.t[2]"},
      {a, alg::frameBF1, "rev.frame_b.f[1]"},
      {a, alg::frameBF2, "rev.frame_b.f[2]"},
      {a, alg::frameBF3, "rev.frame_b.f[3]"},
      {a, alg::frameBT1, "rev.frame_b.t[1]"},
      {a, alg::frameBT2, "rev.frame_b.t[2]"},
      {a, alg::frameBT3, "rev.frame_b.t[3]"},
      {a, alg::T11, "rev.R_rel.T[1,1]"},
      {a, alg::T12, "rev.R_rel.T[1,2]"},
      {a, alg::T21, "rev.R_rel.T[2,1]"},
      {a, alg::T22, "rev.R_rel.T[2,2]"},
      {a, alg::g0, "body.g_0[1]"},
      {a, alg::g0 + 1, "body.g_0[2]"},
      {a, alg::g0 + 2, "body.g_0[3]"},
      {a, alg::cylinderRx1, "body.cylinder.rxvisobj[1]"},
      {a, alg::cylinderRx2, "body.cylinder.rxvisobj[2]"},
      {a, alg::cylinderRy1, "body.cylinder.ryvisobj[1]"},
      {a, alg::cylinderRy2, "body.cylinder.ryvisobj[2]"},
      {a, alg::sphereRvis1, "body.sphere.rvisobj[1]"},
      {a, alg::sphereRvis2, "body.sphere.rvisobj[2]"},
      {a, alg::sphereRShape1, "body.sphere.r_shape[1]"},
      {a, alg::cylinderEy1, "body.cylinder.e_y[1]"},
      {a, alg::cylinderEy2, "body.cylinder.e_y[2]"},
      {a, alg::cylinderEx1, "body.cylinder.e_x[1]"},
      {a, alg::cylinderEx2, "body.cylinder.e_x[2]"},
      {p, par::g, "world.g"},
      {p, par::mue, "world.mue"},
      {p, par::phi0, "rev.fixed.phi0"},
      {p, par::damping, "damper.d"},
      {p, par::m, "body.m"},
      {p, par::rCM1, "body.r_CM[1]"},
      {p, par::rCM2, "body.r_CM[2]"},
      {p, par::rCM3, "body.r_CM[3]"},
      {p, par::w0Start1, "body.w_0_start[1]"},
      {p, par::w0Start1 + 2, "body.w_0_start[3]"},
      {p, par::z0Start1, "body.z_0_start[1]"},
      {p, par::z0Start1 + 2, "body.z_0_start[3]"},
      {p, par::RStartT31, "body.R_start.T[3,1]"},
      {p, par::RStartT31 + 2, "body.R_start.T[3,3]"},
  };
  for (const Place& place : places) EXPECT_STREQ(place.table[place.index].name, place.name);
}

TEST_F(SwaybodyTables, CompiledFunctionTableListsTheLibraryFunctions) {
  const ksv_functionInfo* f = data->functionNames;
  EXPECT_STREQ(f[0].name, "Modelica.Mechanics.MultiBody.Frames.TransformationMatrices.from_nxy");
  EXPECT_STREQ(f[0].info.filename, "Modelica 3.1/Mechanics/MultiBody/Frames");
  EXPECT_EQ(f[0].info.lineStart, 1800);
  EXPECT_EQ(f[0].info.colStart, 5);
  EXPECT_EQ(f[0].info.lineEnd, 1839);
  EXPECT_EQ(f[0].info.colEnd, 17);
  EXPECT_STREQ(f[26].name, "Modelica.Mechanics.MultiBody.Visualizers.Advanced.Shape.PackShape");
  EXPECT_STREQ(f[26].info.filename, "ModelicaServices 1.0/package");
  EXPECT_STREQ(f[31].name, "Modelica.Mechanics.MultiBody.Parts.Body.world__gravityAcceleration");
  EXPECT_STREQ(f[33].name, "Modelica.Mechanics.MultiBody.Visualizers.Advanced.Shape.PackMaterial");
  EXPECT_EQ(f[33].info.lineEnd, 685);
  std::set<std::string> names;
  // Every function name must be distinct.
  for (int i = 0; i < 34; ++i) EXPECT_TRUE(names.insert(f[i].name).second) << f[i].name;
}

TEST_F(SwaybodyTables, EquationBlocksNameTheirKindAndVariable) {
  // The simple assignments and the variable each computes.
  const std::vector<std::pair<int, const char*>> assignments = {{1, "der(rev.R_rel.T[1,1])"},
                                                                {3, "der(rev.R_rel.T[1,2])"},
                                                                {5, "der(rev.R_rel.T[2,1])"},
                                                                {7, "der(rev.R_rel.T[2,2])"},
                                                                {9, "der(rev.phi)"},
                                                                {11, "rev.R_rel.T[2,2]"},
                                                                {13, "rev.R_rel.T[2,1]"},
                                                                {15, "rev.R_rel.T[1,2]"},
                                                                {17, "rev.R_rel.T[1,1]"},
                                                                {20, "rev.frame_b.f[3]"},
                                                                {22, "body.sphere.rvisobj[2]"},
                                                                {24, "body.sphere.rvisobj[1]"},
                                                                {26, "body.cylinder.ryvisobj[2]"},
                                                                {28, "body.cylinder.ryvisobj[1]"},
                                                                {30, "body.cylinder.rxvisobj[2]"},
                                                                {32, "body.cylinder.rxvisobj[1]"},
                                                                {34, "damper.phi_rel"},
                                                                {36, "rev.frame_b.t[3]"},
                                                                {39, "rev.frame_b.t[1]"},
                                                                {41, "der(rev.w)"},
                                                                {43, "rev.frame_b.t[2]"},
                                                                {45, "rev.frame_a.t[1]"},
                                                                {47, "rev.frame_a.t[2]"},
                                                                {49, "rev.frame_a.f[1]"},
                                                                {51, "rev.frame_a.f[2]"}};
  // Slot k holds the variable of simple assignment k, and stays null for every other block.
  std::vector<const char*> assigned(52, nullptr);
  for (const auto& [index, name] : assignments) assigned[index] = name;
  for (int k = 0; k < 52; ++k) {
    SCOPED_TRACE(k);
    const ksv_equationInfo& eq = data->equationInfo[k];
    if (assigned[k] != nullptr) {
      // Compares string contents, since one side is a std::string.
      EXPECT_EQ(eq.name, "SES_SIMPLE_ASSIGN " + std::to_string(k));
      ASSERT_EQ(eq.numVar, 1);
      EXPECT_STREQ(eq.vars[0]->name, assigned[k]);
      continue;
    }
    // The non-simple blocks: 18 is the array call and 37 is the linear system; the rest are
    // algorithms with no variable listed.
    const std::string expected = k == 18   ? "SES_ARRAY_CALL_ASSIGN 18"
                                 : k == 37 ? "LINEAR18"
                                           : "SES_ALGORITHM " + std::to_string(k);
    EXPECT_EQ(eq.name, expected);
    EXPECT_EQ(eq.numVar, 0);
    EXPECT_EQ(eq.vars, nullptr);
  }
  // The derivatives point into the derivative table, the others into the algebraics.
  EXPECT_EQ(data->equationInfo[41].vars[0], &data->stateDerivativesNames[1]);
  EXPECT_EQ(data->equationInfo[51].vars[0], &data->algebraicsNames[alg::frameAF2]);
  // The single profiled block maps back to equation 37, the linear block.
  EXPECT_EQ(data->equationInfo_reverse_prof_index[0], 37);
}

TEST_F(SwaybodyTables, StartFlagsAndTypeCodesFollowTheCategories) {
  // Flags: states, derivatives, real algebraics, integer algebraics, then the parameters.
  const std::vector<std::pair<int, int>> fixedRuns = {{4, 1}, {948 + 27, 0}, {101 + 12 + 13, 1}};
  int at = 0;
  for (const auto& [length, flag] : fixedRuns)
    for (int i = 0; i < length; ++i, ++at) ASSERT_EQ(data->initFixed[at], flag) << at;
  EXPECT_EQ(at, 1105);

  // Codes in table order: 950 reals, 27 integer algebraics, 101 real parameters, 12 integer
  // parameters, 13 boolean and 20 string parameters, 1123 in all.
  const std::vector<std::pair<int, int>> attrRuns = {{2 + 948, 1}, {27, 20}, {101, 1},
                                                     {12, 20},     {13, 24}, {20, 2}};
  const std::set<int> enumerationParameters = {0, 32, 35};
  at = 0;
  for (const auto& [length, code] : attrRuns) {
    for (int i = 0; i < length; ++i, ++at) {
      // Real parameters start at 950 + 27 = 977. Parameters 0, 32 and 35 are enumerations and
      // carry 20, the code the integer runs use.
      const bool enumeration = code == 1 && at >= 977 && enumerationParameters.count(at - 977);
      ASSERT_EQ(data->var_attr[at], enumeration ? 20 : code) << at;
    }
  }
  EXPECT_EQ(at, 1123);
  EXPECT_STREQ(data->parametersNames[32].name, "rev.stateSelect");
}

// Counts the real aliases by the array they point into.
TEST_F(SwaybodyTables, RealAliasesPointIntoTheRecord) {
  int toStates = 0, toAlgebraics = 0, toParameters = 0, negated = 0;
  // Half-open range test: n elements from base.
  const auto within = [](const double* p, const double* base, int n) {
    return p >= base && p < base + n;
  };
  for (int i = 0; i < data->nAlias; ++i) {
    const DATA_REAL_ALIAS& a = data->realAlias[i];
    // Each alias's nameID is its own position in the alias table.
    EXPECT_EQ(a.nameID, i);
    toStates += within(a.alias, data->states, 2);
    toAlgebraics += within(a.alias, data->algebraics, 948);
    toParameters += within(a.alias, data->parameters, 101);
    negated += a.negate != 0;
  }
  // 13 + 253 + 148 = 414 = nAlias, so every alias lands in exactly one of the three arrays.
  EXPECT_EQ(toStates, 13);
  EXPECT_EQ(toAlgebraics, 253);
  EXPECT_EQ(toParameters, 148);
  EXPECT_EQ(negated, 25);

  struct Example {
    int alias;
    const char* name;
    const double* target;
    int negate;
  };
  // A negate of 1 marks a target with opposite sign, for example body.frame_a.f[1] against
  // rev.frame_b.f[1].
  const Example examples[] = {{3, "world.x_arrowLine.length", &data->parameters[26], 0},
                              {324, "body.frame_a.f[1]", &data->algebraics[alg::frameBF1], 1},
                              {248, "rev.tau", &data->algebraics[alg::frameBT3], 1},
                              {398, "damper.w_rel", &data->states[st::w], 0},
                              {410, "der(damper.phi_rel)", &data->states[st::w], 0},
                              {399, "damper.a_rel", &data->algebraics[alg::derDerPhi], 0},
                              {409, "rev.a", &data->algebraics[alg::derDerPhi], 0}};
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(data->alias_names[e.alias].name, e.name);
    EXPECT_EQ(data->realAlias[e.alias].alias, e.target);
    EXPECT_EQ(data->realAlias[e.alias].negate, e.negate);
  }
  // An alias follows its target without any alias equation.
  EXPECT_STREQ(data->parametersNames[26].name, "world.lineLength");
  // The alias points straight into the parameter array, so a write to the target is visible
  // through the alias at once.
  data->parameters[26] = 0.125;
  EXPECT_EQ(*data->realAlias[3].alias, 0.125);
}

TEST_F(SwaybodyTables, IntegerAliasesFollowTheAxisColour) {
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const DATA_INT_ALIAS& a = data->intVariables.alias[i];
    // Six aliases over three integers: aliases i and i + 3 share algebraics[i % 3].
    EXPECT_EQ(a.alias, &data->intVariables.algebraics[i % 3]);
    EXPECT_EQ(a.negate, 0);
    EXPECT_EQ(a.nameID, i);
  }
  // Alias 0 is named after the z colour yet points at the first integer, named after the x colour.
  EXPECT_STREQ(data->int_alias_names[0].name, "world.axisColor_z[1]");
  EXPECT_STREQ(data->int_alg_names[0].name, "world.axisColor_x[1]");
}

// The integrator's residual re-points the states only for its own call, so aliases of a
// state keep pointing at the record's states.
TEST_F(SwaybodyTables, ResidualCallbackLeavesStatesAndTimeAsItFoundThem) {
  // Kept to check that the callback restores the record's states pointer.
  double* const states = data->states;
  // Record time differs from the t passed in, so a leak of t into the record would show.
  data->timeValue = 0.25;
  double t = 1.5;
  double y[2] = {0.3, -0.7};
  double yprime[2] = {0.0, 0.0};
  double delta[2] = {};
  // Trailing arguments passed null; only t, y, yprime and delta are used here.
  functionODE_residual(&t, y, yprime, delta, nullptr, nullptr, nullptr);
  EXPECT_EQ(data->states, states);
  EXPECT_EQ(data->timeValue, 0.25);
  // With yprime zero, delta[0] equals rev.w read from y, which is y[1] = -0.7, not the record's
  // state.
  EXPECT_EQ(delta[0], -0.7);  // der(rev.phi) = rev.w of y
  // The second residual equals the derivative the callback left in the record, since yprime is
  // zero.
  EXPECT_EQ(delta[1], data->statesDerivatives[1]);
  // The alias of rev.w still targets the record's states, not y.
  EXPECT_EQ(data->realAlias[398].alias, &data->states[st::w]);
}

}  // namespace
