// Model code of Kinkblend: a state whose derivative switches at the time event 0.5, and the
// mixed system MIXED3, the Boolean a = x < -1 around a nonlinear system in y, x and z.
#include "model_time_measurement.h"
#include "simulation_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
// MINPACK's hybrid Powell solver, linked under our name with int32 integers.
typedef void (*ksv_hybrd_fcn)(const fortran_integer* n, const double* x, double* fvec,
                              fortran_integer* iflag);
void _ksv_hybrd_(ksv_hybrd_fcn fcn, const fortran_integer* n, double* x, double* fvec,
                 const double* xtol, const fortran_integer* maxfev, const fortran_integer* ml,
                 const fortran_integer* mu, const double* epsfcn, double* diag,
                 const fortran_integer* mode, const double* factor, const fortran_integer* nprint,
                 fortran_integer* info, fortran_integer* nfev, double* fjac,
                 const fortran_integer* ldfjac, double* r, const fortran_integer* lr, double* qtf,
                 double* wa1, double* wa2, double* wa3, double* wa4);
}

namespace {

const char* const model_name = "Kinkblend";
const char* const model_fileprefix = "Kinkblend";
[[maybe_unused]] const char* const model_dir = "";
const char* const model_guid = "{4fb471c8-9f4c-4000-8535-92c1df395082}";

DATA* localData = nullptr;

constexpr int NX = 1;      // states
constexpr int NY = 3;      // real algebraic variables
constexpr int NYBOOL = 1;  // Boolean algebraic variables
constexpr int NG = 2;      // zero crossings (relations)
constexpr int NR = 6;      // initial residuals

// xx, der(xx), z, y, x, a
char init_fixed[NX + NX + NY + NYBOOL] = {1, 1, 0, 0, 0, 0};
// xx, z, y, x Real; a Boolean
char var_attr[NX + NY + NYBOOL] = {1, 1, 1, 1, 24};

// Source position of a declaration in Kinkblend.mo, and of an entry without a position.
constexpr ksv_fileInfo declaredAt(int lineStart, int colStart, int lineEnd, int colEnd) {
  return {"Kinkblend.mo", lineStart, colStart, lineEnd, colEnd, 0};
}
constexpr ksv_fileInfo kNoPosition = {"", -1, -1, -1, -1, 1};
constexpr ksv_varInfo kDummyVar = {-1, "", "", kNoPosition};

const ksv_varInfo state_names[NX] = {{1000, "xx", "", declaredAt(6, 3, 6, 19)}};
const ksv_varInfo derivative_names[NX] = {{1001, "der(xx)", "", declaredAt(6, 3, 6, 19)}};
const ksv_varInfo algvars_names[NY] = {{1002, "z", "", declaredAt(4, 3, 4, 19)},
                                       {1003, "y", "", declaredAt(3, 3, 3, 19)},
                                       {1004, "x", "", declaredAt(2, 3, 2, 19)}};
const ksv_varInfo param_names[1] = {kDummyVar};
const ksv_varInfo alias_names[1] = {kDummyVar};
const ksv_varInfo int_alg_names[1] = {kDummyVar};
const ksv_varInfo int_param_names[1] = {kDummyVar};
const ksv_varInfo int_alias_names[1] = {kDummyVar};
const ksv_varInfo bool_alg_names[NYBOOL] = {{1005, "a", "", declaredAt(5, 3, 5, 35)}};
const ksv_varInfo bool_param_names[1] = {kDummyVar};
const ksv_varInfo bool_alias_names[1] = {kDummyVar};
const ksv_varInfo string_alg_names[1] = {kDummyVar};
const ksv_varInfo string_param_names[1] = {kDummyVar};
const ksv_varInfo string_alias_names[1] = {kDummyVar};
const ksv_varInfo jacobian_names[1] = {kDummyVar};

const ksv_functionInfo function_names[1] = {{-1, "", kNoPosition}};

const ksv_varInfo* equationInfo_cref2[1] = {&derivative_names[0]};
const int nEquation = 3;
const ksv_equationInfo equation_info[nEquation] = {
    {1006, "MIXED3", 0, nullptr},
    {1007, "SES_ALGORITHM 1", 0, nullptr},
    {1008, "SES_SIMPLE_ASSIGN 2", 1, equationInfo_cref2}};
// The mixed system is the one profile block.
const int ksv_equationInfo_reverse_prof_index[1] = {0};
const int n_ksv_equationInfo_reverse_prof_index = 1;
constexpr int kMixedSystemBlock = 0;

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

// Places of the variables in the record.
double& xx() { return localData->states[0]; }
double& der_xx() { return localData->statesDerivatives[0]; }
double& z() { return localData->algebraics[0]; }
double& y() { return localData->algebraics[1]; }
double& x() { return localData->algebraics[2]; }
modelica_boolean& a() { return localData->boolVariables.algebraics[0]; }
modelica_boolean pre_a() { return localData->boolVariables.algebraics_saved[0]; }

// The two relations: time < 0.5 and x < -1.0.
constexpr double kTimeEventAt = 0.5;
constexpr double kXThreshold = -1.0;

}  // namespace

extern "C" {

int measure_time_flag = KSV_MODEL_MEASURES_TIME;
const char* _ksv_force_solver = nullptr;
const int inline_work_states_ndims = 0;
int numDelayExpressionIndex = 0;
modelica_boolean hasNominalValue[NX + NY] = {0, 0, 0, 0};
modelica_real nominalValue[NX + NY] = {0.0, 0.0, 0.0, 0.0};

const char* linear_model_frame =
    "model linear_Kinkblend\n"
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
    "  Real x_Pxx = x[1];\n"
    "      \n"
    "equation\n"
    "  der(x) = A * x + B * u;\n"
    "  y = C * x + D * u;\n"
    "end linear_Kinkblend;\n";

DATA* initializeDataStruc(void) {
  DATA* returnData = static_cast<DATA*>(std::malloc(sizeof(DATA)));
  if (returnData == nullptr) return nullptr;
  std::memset(returnData, 0, sizeof(DATA));
  returnData->nStates = NX;
  returnData->nAlgebraic = NY;
  returnData->nParameters = 0;
  returnData->nFunctions = 0;
  returnData->nEquations = nEquation;
  returnData->nProfileBlocks = n_ksv_equationInfo_reverse_prof_index;
  returnData->nZeroCrossing = NG;
  returnData->nInitialResiduals = NR;
  returnData->nAlias = 0;
  returnData->boolVariables.nAlgebraic = NYBOOL;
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

void deInitializeDataStruc(DATA* data) {
  if (data->extObjs != nullptr) {
    std::free(data->extObjs);
    data->extObjs = nullptr;
  }
}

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
  const double w1 = lambda;
  const double w2 = 1.0 - lambda;
  const struct {
    double value;
    const char* equation;
  } residuals[NR] = {
      {w1 * (xx() - localData->states_saved[0]), "$_lambda * (xx - pre(xx))"},
      {w2 * (xx() - localData->states_saved[0]), "(1.0 - $_lambda) * (xx - pre(xx))"},
      {w2 * (x() - localData->algebraics_saved[2]), "(1.0 - $_lambda) * (x - pre(x))"},
      {w2 * (y() - localData->algebraics_saved[1]), "(1.0 - $_lambda) * (y - pre(y))"},
      {w2 * (z() - localData->algebraics_saved[0]), "(1.0 - $_lambda) * (z - pre(z))"},
      {w2 * static_cast<double>(a() - pre_a()), "(1.0 - $_lambda) * (a - pre(a))"}};
  for (int i = 0; i < NR; ++i) {
    localData->initialResiduals[i] = residuals[i].value;
    if (sim_verbose == LOG_RES_INIT)
      std::printf(" Residual[%d] : %s = %f\n", i + 1, residuals[i].equation, residuals[i].value);
  }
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
  der_xx() = backuprelations[0] ? 1.0 : 0.0;  // time < 0.5 as latched by functionDAE
  restore_memory_state(mem_state);
  return 0;
}

int functionODE_inline(void) { return 0; }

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

int functionAliasEquations(void) {
  const state mem_state = get_memory_state();
  restore_memory_state(mem_state);
  return 0;
}

int function_onlyZeroCrossings(double* gout, double*) {
  const state mem_state = get_memory_state();
  gout[0] = Less(localData->timeValue, kTimeEventAt);
  gout[1] = Less(x(), kXThreshold);
  restore_memory_state(mem_state);
  return 0;
}

int checkForDiscreteChanges(void) {
  const int before = pre_a() != 0;
  const int now = a() != 0;
  if (before == now) return 0;
  if (sim_verbose >= LOG_EVENTS) std::printf("Discrete Var a : %d to %d\n", before, now);
  return 1;
}

int checkForAsserts(void) { return 0; }

int functionJacA(double*) { return 0; }
int functionJacB(double*) { return 0; }
int functionJacC(double*) { return 0; }
int functionJacD(double*) { return 0; }

// Residuals of the nonlinear system of MIXED3 at v = (y, x, z); the time term moves with a.
void residualFunc3(const fortran_integer*, const double* v, double* fvec, fortran_integer*) {
  const state mem_state = get_memory_state();
  const double yv = v[0], xv = v[1], zv = v[2];
  const double time = localData->timeValue;
  const bool av = a() != 0;
  fvec[0] = (zv + yv) * (zv + yv) - (av ? 0.0 : time);
  fvec[1] = (zv + xv) * (zv + xv);
  fvec[2] = (yv + xv) * (yv + xv) - (av ? time : 0.0);
  restore_memory_state(mem_state);
}

}  // extern "C"

namespace {

// Element k of the solver vector (y, x, z) lives in algebraics[kSolverVar3[k]].
constexpr int kSolverVar3[3] = {1, 2, 0};

// Settings of every hybrd call.
constexpr fortran_integer kN = 3;
constexpr double kXtol = 1e-12;
constexpr fortran_integer kMaxfev = 8000;
constexpr fortran_integer kBandwidth = kN - 1;  // dense Jacobian
constexpr double kEpsfcn = 1e-12;
constexpr fortran_integer kScaleInternally = 1;
constexpr fortran_integer kNoPrint = 0;
constexpr fortran_integer kLdfjac = kN;
constexpr fortran_integer kLr = kN * (kN + 1) / 2;
constexpr double kInitialFactor = 100.0;
// The retry ladder after "no progress": three calls with the factor divided, then two from
// start points shifted by kStartShift; then once more from the previous output point.
constexpr double kFactorDivisor = 10.0;
constexpr int kFactorRetries = 3;
constexpr int kLadderLength = 5;
constexpr double kStartShift = 0.1;
// The squared equations fix x only to about the square root of the residual tolerance.
constexpr double kXAccuracy = 1e-6;

// hybrd result codes.
constexpr fortran_integer kImproperInput = 0;
constexpr fortran_integer kConverged = 1;
constexpr fortran_integer kMaxfevReached = 2;
constexpr fortran_integer kNoProgressJacobian = 4;
constexpr fortran_integer kNoProgressIterations = 5;

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// hybrd says "converged" once its steps become tiny, also where it is stuck away from a root
// (as at y = x = z = 0 for time > 0). That answer is believed only when the residual is small
// too, relative to the iterate as in hybrd's own test.
bool residualIsSmall(const double* v, const double* fvec) {
  return norm3(fvec) <= kXtol * std::max(1.0, norm3(v));
}

// The system has no solution at this time: the error code ends the run, and the message says so,
// with the trace of the last values (y, x, z) and their residuals.
void reportNoSolution(const double* v, const double* fvec) {
  modelErrorCode = ERROR_NONLINSYS;
  printErrorEqSyst(ERROR_AT_TIME, equation_info[0], localData->timeValue);
  if (sim_verbose >= LOG_NONLIN_SYS) {
    for (int k = 0; k < kN; ++k) {
      std::printf(" residual[%d] = %f\n", k, fvec[k]);
      std::printf(" x[%d] = %f\n", k, v[k]);
    }
  }
}

// Where a solve starts: on the line through the last two output points, or at the present values.
enum class StartAt { extrapolated, presentValues };

// One solve of the nonlinear system. y, x and z are written back whatever the outcome. Returns
// true when solved; false when it failed for good, after storing ERROR_NONLINSYS in
// modelErrorCode and saying so.
bool solveNonlinearSystem3(StartAt start = StartAt::extrapolated) {
  double v[kN] = {}, fvec[kN] = {}, xold[kN] = {}, diag[kN] = {}, fjac[kLdfjac * kN] = {};
  double r[kLr] = {}, qtf[kN] = {}, wa1[kN] = {}, wa2[kN] = {}, wa3[kN] = {}, wa4[kN] = {};
  fortran_integer info = 0, nfev = 0;
  double factor = kInitialFactor;
  const ksv_equationInfo& eq = equation_info[0];
  const double t = localData->timeValue;
  const double t1 = localData->oldTime;
  const double t2 = localData->oldTime2;

  // Start values on the line through the last two output points, when there are two.
  const bool extrapolate = start == StartAt::extrapolated && t1 != t2;
  for (int k = 0; k < kN; ++k) {
    const int i = kSolverVar3[k];
    const double w_old = localData->algebraics_old[i];
    const double w_old2 = localData->algebraics_old2[i];
    v[k] = extrapolate ? (w_old - w_old2) / (t1 - t2) * t + (t1 * w_old2 - t2 * w_old) / (t1 - t2)
                       : localData->algebraics[i];
    xold[k] = w_old;
  }

  int retries = 0;
  bool restarted = false;
  for (;;) {
    _ksv_hybrd_(residualFunc3, &kN, v, fvec, &kXtol, &kMaxfev, &kBandwidth, &kBandwidth, &kEpsfcn,
                diag, &kScaleInternally, &factor, &kNoPrint, &info, &nfev, fjac, &kLdfjac, r, &kLr,
                qtf, wa1, wa2, wa3, wa4);
    if (info == kImproperInput) printErrorEqSyst(IMPROPER_INPUT, eq, t);
    if (info == kConverged && !residualIsSmall(v, fvec)) info = kNoProgressJacobian;
    // The other way round, "no progress" where the residual is already as small as hybrd's own
    // test asks is a root found: at the double roots the Jacobian is singular, so a solve that
    // starts on a root (the event iteration's, an interactive interval's) can make none.
    if ((info == kNoProgressJacobian || info == kNoProgressIterations) &&
        residualIsSmall(v, fvec))
      info = kConverged;
    if (info != kNoProgressJacobian && info != kNoProgressIterations) break;
    if (retries < kFactorRetries) {
      ++retries;
      factor /= kFactorDivisor;
      if (sim_verbose & LOG_NONLIN_SYS) printErrorEqSyst(NO_PROGRESS_FACTOR, eq, factor);
    } else if (retries < kLadderLength) {
      for (double& e : v) e += kStartShift;
      ++retries;
      if (sim_verbose >= LOG_NONLIN_SYS) printErrorEqSyst(NO_PROGRESS_START_POINT, eq, kStartShift);
    } else if (!restarted) {
      std::copy_n(xold, kN, v);  // factor keeps its reduced value
      restarted = true;
      retries = 0;
    } else {
      break;
    }
  }

  const bool failed = info >= kMaxfevReached && info <= kNoProgressIterations;
  if (failed) reportNoSolution(v, fvec);
  for (int k = 0; k < kN; ++k) localData->algebraics[kSolverVar3[k]] = v[k];
  return !failed;
}

// a = x < -1 as the mixed system decides it. Near t = 4 the solve with a false places x just
// below -1 and the one with a true just above, so that a would flip on every pass: a true, as the
// event at x = -1 made it, stays true while x lies within the solve's accuracy of -1.
bool aFromX(bool aBefore) {
  return x() < kXThreshold || (aBefore && x() < kXThreshold + kXAccuracy);
}

// The mixed system MIXED3: the nonlinear system together with a. When a flips, the system is
// solved once more with a = false; when that turns a true again, the loop ends with a true and
// values solved for it, or fails when these put x above -1 by more than the solve's accuracy.
void solveMixedSystem3() {
  int changes = 0;
  for (;;) {
    const bool before = a() != 0;
    solveNonlinearSystem3();
    a() = aFromX(before);
    backuprelations[1] = a();
    if (before == (a() != 0)) break;
    if (++changes > 1) {
      // This pass, solved with a false, put x below -1 with y = z = -x. There the system with a
      // true has a singular Jacobian and its roots on both sides of -1 in reach, so its solve
      // starts on its root with this x (y = x, z = -x), z moved off it by the ladder's shift to
      // make the Jacobian regular; x + y < 0 then leads to the root below -1.
      const double xBelow = x();
      y() = xBelow;
      z() = -xBelow + kStartShift;
      if (solveNonlinearSystem3(StartAt::presentValues) && !aFromX(true)) {
        const double v[kN] = {y(), x(), z()};
        double fvec[kN];
        fortran_integer iflag = 1;
        residualFunc3(&kN, v, fvec, &iflag);
        reportNoSolution(v, fvec);
      }
      break;
    }
    a() = 0;
  }
  if (sim_verbose >= LOG_NONLIN_SYS) {
    const char* name = bool_alg_names[0].name;
    std::printf("Result of mixed system discrete variables:\n");
    std::printf("%s = %d  pre(%s)= %d\n", name, static_cast<int>(a()), name,
                static_cast<int>(pre_a()));
  }
}

}  // namespace

extern "C" {

int functionAlgebraics(void) {
  KSV_PROFILE_BLOCK(localData, kMixedSystemBlock);
  const state mem_state = get_memory_state();
  solveNonlinearSystem3();
  restore_memory_state(mem_state);
  return 0;
}

int functionDAE(int* needToIterate) {
  *needToIterate = 0;
  inUpdate = localData->init == 0 ? 1 : 0;
  const state mem_state = get_memory_state();
  {
    KSV_PROFILE_BLOCK(localData, kMixedSystemBlock);
    solveMixedSystem3();
  }
  backuprelations[0] = localData->timeValue < kTimeEventAt;
  der_xx() = backuprelations[0] ? 1.0 : 0.0;
  restore_memory_state(mem_state);
  inUpdate = 0;
  return 0;
}

}  // extern "C"

int main(int argc, char** argv) { return _main_SimulationRuntime(argc, argv); }
