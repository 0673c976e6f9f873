// Model file of Swaybody, a damped pendulum (revolute joint, body, world): the data record
// with its counts, tables and aliases, the globals the runtime reads, the interface functions
// without content, and main. The equations, the bound parameters, the compiled functions and
// the tables live in the other Swaybody_*.cpp files.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "Swaybody_model.h"
#include "model_time_measurement.h"

namespace swaybody {
// Pointer to the data record that every evaluation function here and in the other Swaybody files
// reads; it is null until setLocalData runs, so functionODE_residual and the equations must not be
// called before that.
DATA* localData = nullptr;
}  // namespace swaybody

namespace {

using namespace swaybody;

// One residual per state: initial_residual writes exactly two values, rev.w - pre(rev.w) and
// rev.phi - pre(rev.phi).
constexpr int kInitialResiduals = 2;
// One slot for each state, algebraic and parameter, in that order, sizing hasNominalValue and
// nominalValue below.
constexpr int kNominalEntries = NX + NY + NP;

// Chooses the array that an alias target indexes into; the parameter case and any kind outside the
// three named ones both end at the parameters.
double* realTargetBase(DATA* data, AliasTargetKind kind) {
  switch (kind) {
    case AliasTargetKind::state:
      return data->states;
    case AliasTargetKind::algebraic:
      return data->algebraics;
    case AliasTargetKind::parameter:
      break;
  }
  return data->parameters;
}

// Builds the alias tables in local arrays and copies them into arrays the record must already own.
// copy_n moves exactly the record's alias count for each kind, so a count of zero copies nothing,
// and the one-entry Boolean and string placeholders are only read if that count is nonzero.
void init_Alias(DATA* data) {
  std::array<DATA_REAL_ALIAS, NA> realAlias;
  for (int i = 0; i < NA; ++i) {
    const RealAliasTarget& t = realAliasTargets[i];
    // Each real alias holds the target's address, its negate flag and its own number; a target
    // {state, 1} gives states + 1.
    realAlias[i] = {realTargetBase(data, t.kind) + t.index, t.negate, i};
  }
  std::array<DATA_INT_ALIAS, NAINT> intAlias;
  for (int i = 0; i < NAINT; ++i)
    intAlias[i] = {&data->intVariables.algebraics[intAliasTargets[i]], 0, i};
  const DATA_BOOL_ALIAS boolAlias[1] = {{nullptr, 0, -1}};
  const DATA_STRING_ALIAS stringAlias[1] = {{nullptr, 0, -1}};
  std::copy_n(realAlias.begin(), data->nAlias, data->realAlias);
  std::copy_n(intAlias.begin(), data->intVariables.nAlias, data->intVariables.alias);
  std::copy_n(boolAlias, data->boolVariables.nAlias, data->boolVariables.alias);
  std::copy_n(stringAlias, data->stringVariables.nAlias, data->stringVariables.alias);
}

// An evaluation function of the interface without equations: its pool bracket only.
int poolBracketOnly() {
  // Takes the memory pool mark and restores it at once, so nothing is allocated or released in
  // between.
  const state mem_state = get_memory_state();
  restore_memory_state(mem_state);
  return 0;
}

}  // namespace

extern "C" {

int measure_time_flag = KSV_MODEL_MEASURES_TIME;
const char* _ksv_force_solver = nullptr;
const int inline_work_states_ndims = 0;
int numDelayExpressionIndex = 0;
// Both tables start zeroed, so no variable reports a nominal value.
modelica_boolean hasNominalValue[kNominalEntries] = {};
modelica_real nominalValue[kNominalEntries] = {};

// A printf-style template with six %s slots: the start values x0, the empty u0, the 2x2 A matrix,
// then text appended after B, C and D. Two states, no inputs and no outputs.
const char* linear_model_frame =
    "model linear_Swaybody\n"
    "  parameter Integer n = 2; // states \n"
    "  parameter Integer k = 0; // top-level inputs \n"
    "  parameter Integer l = 0; // top-level outputs \n"
    "  parameter Real x0[2] = {%s};\n"
    "  parameter Real u0[0] = {%s};\n"
    "  parameter Real A[2,2] = [%s];\n"
    "  parameter Real B[2,0] = zeros(2,0);%s\n"
    "  parameter Real C[0,2] = zeros(0,2);%s\n"
    "  parameter Real D[0,0] = zeros(0,0);%s\n"
    "  Real x[2](start=x0);\n"
    "  input Real u[0];\n"
    "  output Real y[0];\n"
    "\n"
    "  Real x_PrevPphi = x[1];\n"
    "  Real x_PrevPw = x[2];\n"
    "      \n"
    "equation\n"
    "  der(x) = A * x + B * u;\n"
    "  y = C * x + D * u;\n"
    "end linear_Swaybody;\n";

// Allocates and zeroes the record, so every field not set below starts as zero or null, including
// the zero-crossing count. It returns null if malloc fails. The caller owns the memory, because
// deInitializeDataStruc releases only extObjs.
DATA* initializeDataStruc(void) {
  DATA* returnData = static_cast<DATA*>(std::malloc(sizeof(DATA)));
  if (returnData == nullptr) return nullptr;
  std::memset(returnData, 0, sizeof(DATA));
  returnData->nStates = NX;
  returnData->nAlgebraic = NY;
  returnData->nParameters = NP;
  returnData->nFunctions = NFUNC;
  returnData->nEquations = NEQ;
  returnData->nProfileBlocks = NPROF;
  returnData->nZeroCrossing = 0;
  returnData->nInitialResiduals = kInitialResiduals;
  returnData->nAlias = NA;
  returnData->intVariables.nAlgebraic = NYINT;
  returnData->intVariables.nParameters = NPINT;
  returnData->intVariables.nAlias = NAINT;
  returnData->boolVariables.nParameters = NPBOOL;
  returnData->stringVariables.nParameters = NPSTR;
  returnData->initFixed = init_fixed;
  returnData->var_attr = var_attr;
  returnData->modelName = model_name;
  returnData->modelFilePrefix = model_fileprefix;
  returnData->modelGUID = model_guid;
  returnData->statesNames = state_names;
  returnData->stateDerivativesNames = derivative_names;
  returnData->algebraicsNames = algvars_names;
  returnData->parametersNames = param_names;
  returnData->alias_names = alias_names;
  returnData->int_alg_names = int_alg_names;
  returnData->int_param_names = int_param_names;
  returnData->int_alias_names = int_alias_names;
  returnData->bool_alg_names = bool_alg_names;
  returnData->bool_param_names = bool_param_names;
  returnData->bool_alias_names = bool_alias_names;
  returnData->string_alg_names = string_alg_names;
  returnData->string_param_names = string_param_names;
  returnData->string_alias_names = string_alias_names;
  returnData->jacobian_names = jacobian_names;
  returnData->functionNames = function_names;
  returnData->equationInfo = equation_info;
  returnData->equationInfo_reverse_prof_index = ksv_equationInfo_reverse_prof_index;
  return returnData;
}

// The global pointer must be set before init_Alias fills the record's alias arrays.
void setLocalData(DATA* data) {
  localData = data;
  init_Alias(data);
}

// Clears extObjs after freeing it, so a second call does nothing. The record itself stays
// allocated.
void deInitializeDataStruc(DATA* data) {
  if (data->extObjs != nullptr) {
    std::free(data->extObjs);
    data->extObjs = nullptr;
  }
}

// No external objects are constructed; the pool mark is only read.
void callExternalObjectConstructors(DATA*) {
  [[maybe_unused]] const state mem_state = get_memory_state();
}

// No top-level inputs or outputs, matching k = 0 and l = 0 in the linear template.
int input_function(void) { return 0; }
int output_function(void) { return 0; }

void function_sampleInit(void) {}

int function_updateSample(void) { return poolBracketOnly(); }

int function_storeDelayed(void) { return poolBracketOnly(); }

int functionODE_inline(void) { return 0; }

int functionODE_residual(double* t, double* y, double* yprime, double* delta, fortran_integer*,
                         double*, fortran_integer*) {
  const double timeBackup = localData->timeValue;
  double* const statesBackup = localData->states;
  localData->timeValue = *t;
  localData->states = y;
  functionODE();
  for (int i = 0; i < localData->nStates; ++i)
    delta[i] = localData->statesDerivatives[i] - yprime[i];
  // Restores the caller's state pointer and time. statesDerivatives is not swapped back, so it
  // keeps the values computed for y.
  localData->states = statesBackup;
  localData->timeValue = timeBackup;
  return 0;
}

int functionAliasEquations(void) { return poolBracketOnly(); }

int function_onlyZeroCrossings(double*, double*) { return poolBracketOnly(); }

int checkForDiscreteChanges(void) { return 0; }

int checkForAsserts(void) { return 0; }

// The four Jacobian functions write nothing to the array they are given.
int functionJacA(double*) { return poolBracketOnly(); }
int functionJacB(double*) { return poolBracketOnly(); }
int functionJacC(double*) { return poolBracketOnly(); }
int functionJacD(double*) { return poolBracketOnly(); }

}  // extern "C"

// Hands the arguments to the simulation runtime, which drives all the functions above.
int main(int argc, char** argv) { return _main_SimulationRuntime(argc, argv); }
