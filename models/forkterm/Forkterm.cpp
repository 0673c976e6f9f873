// Model code of Forkterm: one state "$dummy" that the compiler added, whose derivative is 0,
// and one initial residual; the smallest instance of the generated-model interface.
#include "model_time_measurement.h"
#include "simulation_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const model_name = "Forkterm";
const char* const model_fileprefix = "Forkterm";
[[maybe_unused]] const char* const model_dir = "";
const char* const model_guid = "{efa38613-7c67-437e-ada8-ec2d17b2d5de}";

// Set by setLocalData; every model function below reads and writes through it, so setLocalData
// must run before any of them.
DATA* localData = nullptr;

// One flag for $dummy and one for der($dummy), since nStates is 1.
char init_fixed[2] = {1, 1};
char var_attr[1] = {1};

// Position of a variable the compiler added, and of an entry without a position.
constexpr ksv_fileInfo kAddedPosition = {"", 0, 0, 0, 0, 0};
// Apart from its -1 positions, this differs from kAddedPosition only in its last field.
constexpr ksv_fileInfo kNoPosition = {"", -1, -1, -1, -1, 1};
// Fills every table that has no entries, because a C++ array cannot have length zero; its id -1
// marks it as a placeholder.
constexpr ksv_varInfo kDummyVar = {-1, "", "", kNoPosition};

const ksv_varInfo state_names[1] = {{1000, "$dummy", "", kAddedPosition}};
// The ids run 1000 and 1001 here and continue at 1002 and 1003 in equation_info.
const ksv_varInfo derivative_names[1] = {{1001, "der($dummy)", "", kAddedPosition}};
const ksv_varInfo algvars_names[1] = {kDummyVar};
const ksv_varInfo param_names[1] = {kDummyVar};
const ksv_varInfo alias_names[1] = {kDummyVar};
const ksv_varInfo int_alg_names[1] = {kDummyVar};
const ksv_varInfo int_param_names[1] = {kDummyVar};
const ksv_varInfo int_alias_names[1] = {kDummyVar};
const ksv_varInfo bool_alg_names[1] = {kDummyVar};
const ksv_varInfo bool_param_names[1] = {kDummyVar};
const ksv_varInfo bool_alias_names[1] = {kDummyVar};
const ksv_varInfo string_alg_names[1] = {kDummyVar};
const ksv_varInfo string_param_names[1] = {kDummyVar};
const ksv_varInfo string_alias_names[1] = {kDummyVar};
const ksv_varInfo jacobian_names[1] = {kDummyVar};

const ksv_functionInfo function_names[1] = {{-1, "", kNoPosition}};

// "SES_SIMPLE_ASSIGN 1" names one variable, der($dummy), hence its count of 1 in equation_info.
const ksv_varInfo* equationInfo_cref1[1] = {&derivative_names[0]};
const int nEquation = 2;
const ksv_equationInfo equation_info[nEquation] = {
    {1002, "SES_ALGORITHM 0", 0, nullptr},
    {1003, "SES_SIMPLE_ASSIGN 1", 1, equationInfo_cref1}};
// No profile blocks.
const int* const ksv_equationInfo_reverse_prof_index = nullptr;
// No profile index table, so nProfileBlocks becomes 0.
const int n_ksv_equationInfo_reverse_prof_index = 0;

// Copies as many entries as data's alias counts say, and each count must be 0 or 1, the length of
// these arrays. With nAlias 0 from initializeDataStruc and the other counts zeroed by its memset,
// nothing is copied.
void init_Alias(DATA* data) {
  const DATA_REAL_ALIAS realAlias[1] = {{nullptr, 0, -1}};
  const DATA_INT_ALIAS intAlias[1] = {{nullptr, 0, -1}};
  const DATA_BOOL_ALIAS boolAlias[1] = {{nullptr, 0, -1}};
  const DATA_STRING_ALIAS stringAlias[1] = {{nullptr, 0, -1}};
  std::copy_n(realAlias, data->nAlias, data->realAlias);
  std::copy_n(intAlias, data->intVariables.nAlias, data->intVariables.alias);
  std::copy_n(boolAlias, data->boolVariables.nAlias, data->boolVariables.alias);
  std::copy_n(stringAlias, data->stringVariables.nAlias, data->stringVariables.alias);
}

}  // namespace

extern "C" {

int measure_time_flag = KSV_MODEL_MEASURES_TIME;
const char* _ksv_force_solver = nullptr;
const int inline_work_states_ndims = 0;
int numDelayExpressionIndex = 0;
// One entry per state; $dummy has no nominal value.
modelica_boolean hasNominalValue[1] = {0};
modelica_real nominalValue[1] = {0.0};

// A format with six %s fields, filled in order: x0, u0, A, then one trailing field each after B, C
// and D.
const char* linear_model_frame =
    "model linear_Forkterm\n"
    "  parameter Integer n = 1; // states \n"
    "  parameter Integer k = 0; // top-level inputs \n"
    "  parameter Integer l = 0; // top-level outputs \n"
    "  parameter Real x0[1] = {%s};\n"
    "  parameter Real u0[0] = {%s};\n"
    "  parameter Real A[1,1] = [%s];\n"
    "  parameter Real B[1,0] = zeros(1,0);%s\n"
    "  parameter Real C[0,1] = zeros(0,1);%s\n"
    "  parameter Real D[0,0] = zeros(0,0);%s\n"
    "  Real x[1](start=x0);\n"
    "  input Real u[0];\n"
    "  output Real y[0];\n"
    "\n"
    "  Real x_P$dummy = x[1];\n"
    "      \n"
    "equation\n"
    "  der(x) = A * x + B * u;\n"
    "  y = C * x + D * u;\n"
    "end linear_Forkterm;\n";

// The caller owns the returned block. The memset leaves every count and pointer not set below at 0
// or null, extObjs included, which deInitializeDataStruc relies on. The name tables point at
// static arrays and must not be freed. Returns null when malloc fails.
DATA* initializeDataStruc(void) {
  DATA* returnData = static_cast<DATA*>(std::malloc(sizeof(DATA)));
  if (returnData == nullptr) return nullptr;
  std::memset(returnData, 0, sizeof(DATA));
  returnData->nStates = 1;
  returnData->nAlgebraic = 0;
  returnData->nParameters = 0;
  returnData->nFunctions = 0;
  returnData->nEquations = nEquation;
  returnData->nProfileBlocks = n_ksv_equationInfo_reverse_prof_index;
  returnData->nZeroCrossing = 0;
  // Matches the single initialResiduals[0] written by initial_residual.
  returnData->nInitialResiduals = 1;
  returnData->nAlias = 0;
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

void setLocalData(DATA* data) {
  localData = data;
  init_Alias(data);
}

// Frees only extObjs and nulls it, so a second call frees nothing; the DATA block itself is not
// freed here.
void deInitializeDataStruc(DATA* data) {
  if (data->extObjs != nullptr) {
    std::free(data->extObjs);
    data->extObjs = nullptr;
  }
}

// No external objects exist, so nothing is built and the memory state is only read.
void callExternalObjectConstructors(DATA*) {
  [[maybe_unused]] const state mem_state = get_memory_state();
}

int input_function(void) { return 0; }
int output_function(void) { return 0; }

void function_sampleInit(void) {}

int function_updateSample(void) {
  const state mem_state = get_memory_state();
  restore_memory_state(mem_state);
  return 0;
}

int function_storeDelayed(void) {
  const state mem_state = get_memory_state();
  restore_memory_state(mem_state);
  return 0;
}

int initial_function(void) { return 0; }

int initial_residual(double lambda) {
  const state mem_state = get_memory_state();
  localData->initialResiduals[0] = (localData->states[0] - localData->states_saved[0]) * lambda;
  if (sim_verbose == LOG_RES_INIT)
    std::printf(" Residual[%d] : $_lambda * ($dummy - pre($dummy)) = %f\n", 1,
                localData->initialResiduals[0]);
  restore_memory_state(mem_state);
  return 0;
}

int bound_parameters(void) {
  const state mem_state = get_memory_state();
  restore_memory_state(mem_state);
  return 0;
}

int functionODE(void) {
  const state mem_state = get_memory_state();
  // A constant zero derivative keeps $dummy at its start value.
  localData->statesDerivatives[0] = 0.0;  // der($dummy)
  restore_memory_state(mem_state);
  return 0;
}

int functionODE_inline(void) { return 0; }

// Points localData at the solver's t and y, evaluates functionODE, and returns delta = derivative
// − yprime; yprime 0.3 gives delta −0.3. Time and the states pointer are restored afterwards, so
// localData refers to its own states again. The unnamed trailing arguments are unused.
int functionODE_residual(double* t, double* y, double* yprime, double* delta,
                         fortran_integer*, double*, fortran_integer*) {
  const double timeBackup = localData->timeValue;
  double* const statesBackup = localData->states;
  localData->timeValue = *t;
  localData->states = y;
  functionODE();
  for (int i = 0; i < localData->nStates; ++i)
    delta[i] = localData->statesDerivatives[i] - yprime[i];
  localData->states = statesBackup;
  localData->timeValue = timeBackup;
  return 0;
}

int functionAlgebraics(void) {
  const state mem_state = get_memory_state();
  restore_memory_state(mem_state);
  return 0;
}

int functionAliasEquations(void) {
  const state mem_state = get_memory_state();
  restore_memory_state(mem_state);
  return 0;
}

int functionDAE(int* needToIterate) {
  *needToIterate = 0;
  // inUpdate is 1 only outside initialization and is reset to 0 before returning.
  inUpdate = localData->init == 0 ? 1 : 0;
  const state mem_state = get_memory_state();
  localData->statesDerivatives[0] = 0.0;  // der($dummy)
  restore_memory_state(mem_state);
  inUpdate = 0;
  return 0;
}

// nZeroCrossing is 0, so gout is never written.
int function_onlyZeroCrossings(double*, double*) {
  const state mem_state = get_memory_state();
  restore_memory_state(mem_state);
  return 0;
}

// Returns 0 because there are no discrete variables that could change.
int checkForDiscreteChanges(void) { return 0; }

int checkForAsserts(void) { return 0; }

int functionJacA(double*) { return 0; }
int functionJacB(double*) { return 0; }
int functionJacC(double*) { return 0; }
int functionJacD(double*) { return 0; }

}  // extern "C"

// All argument handling and the simulation run are left to the runtime.
int main(int argc, char** argv) { return _main_SimulationRuntime(argc, argv); }
