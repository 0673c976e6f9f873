// Initialization: the two methods around the optimizers, the selection of the unknowns
// (unfixed states and plain real parameters), the least-squares objectives and the drivers of
// the simplex and NEWUOA minimizers.
#include "simulation_init.h"

#include "runtime_internal.h"

#include "minimizers.h"
#include "run_settings.h"
#include "simulation_events.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using ksv::tracing;

namespace {

// The attribute byte of a plain Real variable.
constexpr char kRealAttribute = 1;

// Status of a run whose initialization choices are refused, as of one whose initialization
// failed.
constexpr int kRefusedChoice = -1;

constexpr const char* kDefaultMethod = "state";
constexpr const char* kDefaultOptimizer = "simplex";

// A least-squares value up to this is a consistent start; residuals above the second limit
// are listed when it is not.
constexpr double kConsistentValue = 1e-5;
constexpr double kReportedResidual = 1e-6;

// MINIM settings: evaluations per unknown, stopping criterion on the spread of the vertex
// values, progress report interval, and the step of a nonzero start value as its fraction.
constexpr long long kSimplexEvaluationsPerUnknown = 5000;
constexpr double kSimplexStopCriterion = 1e-12;
constexpr double kSimplexFitLimit = 1e-12;
constexpr fortran_integer kSimplexReportInterval = 100;
constexpr double kSimplexStepDivisor = 1000.0;
// An evaluation limit reached at a value this small still counts as a solution.
constexpr double kSimplexAcceptedValue = 1e-12;

// NEWUOA settings: trust-region radii, evaluation limit and print level when tracing.
constexpr double kNewuoaRhoBegin = 10.0;
constexpr double kNewuoaRhoEnd = 1e-6;
constexpr fortran_integer kNewuoaMaxEvaluations = 50000;
constexpr fortran_integer kNewuoaPrintLevel = 2;

// Number of algebraic variables of all kinds, which lie between states and parameters.
int algebraicCount(const DATA* d) {
  return d->nAlgebraic + d->intVariables.nAlgebraic + d->boolVariables.nAlgebraic;
}

/* Calls visit(value, nominal index, name, kind) for every unknown, in the one order that
 * counting, filling and the objectives share: unfixed states, then unfixed plain real
 * parameters. kind is "state" or "parameter". */
template <class Visit>
void forEachUnknown(DATA* d, Visit&& visit) {
  const int n = d->nStates;
  const int a = algebraicCount(d);
  for (int i = 0; i < n; ++i)
    if (d->initFixed[i] == 0) visit(d->states[i], i, d->statesNames[i].name, "state");
  for (int j = 0; j < d->nParameters; ++j)
    if (d->initFixed[2 * n + a + j] == 0 && d->var_attr[n + a + j] == kRealAttribute)
      visit(d->parameters[j], n + d->nAlgebraic + j, d->parametersNames[j].name, "parameter");
}

// A nominal value of 0 or one that is not finite would make the scaled search meaningless.
double scaleOf(int variable) {
  if (!hasNominalValue[variable]) return 1.0;
  const double nominal = std::fabs(nominalValue[variable]);
  return std::isfinite(nominal) && nominal != 0.0 ? nominal : 1.0;
}

/* The pre values that the initial residuals compare with; the old method sets init only after
 * its first event iteration. */
void preparePreValues(bool oldMethod) {
  saveall();
  initial_function();
  storeExtrapolationDataEvent();
  saveall();
  update_DAEsystem();
  if (oldMethod) globalData->init = 1;
  restoreExtrapolationDataOld();
  restoreHelpVars();
  saveall();
  globalData->init = 1;
}

void completeInitialization() {
  settleAndStorePreValues();
  globalData->init = 0;
}

std::string unknownMethodMessage(const std::string& method) {
  return "error   | unrecognized option -iim " + method +
         "\n        | current options are: state or old\n";
}

std::string unknownOptimizerMessage(const std::string& optimizer) {
  return "error   | unrecognized option -im " + optimizer +
         "\n        | current options are: simplex or newuoa\n";
}

bool hasUnknowns(DATA* d) {
  bool found = false;
  forEachUnknown(d, [&](double&, int, const char*, const char*) { found = true; });
  return found;
}

[[noreturn]] void refuseChoice(ksv::Stream stream, std::string message) {
  throw ksv::Failure(kRefusedChoice, stream, std::move(message), ksv::Ends::run);
}

}  // namespace

void checkInitializationChoices(const RunSettings& s) {
  if (s.oldInitFlag)
    refuseChoice(ksv::Stream::out,
                 "Error: old flag:      initialization-method [im] is rejected\n"
                 "       new flag: init-initialization-method [iim] current options are: state "
                 "or old\n"
                 "       new flag:   init-optimization-method [iom] current options are: simplex "
                 "or newuoa\n");
  const std::string method = s.initMethod.value_or(kDefaultMethod);
  if (method != "state" && method != "old")
    refuseChoice(ksv::Stream::err, unknownMethodMessage(method));
  // The state method consults the optimizer only when its own search fails.
  const std::string optimizer = s.initOptimizer.value_or(kDefaultOptimizer);
  if (method == "old" && optimizer != "simplex" && optimizer != "newuoa" &&
      optimizer != "nelder_mead_ex" && hasUnknowns(globalData))
    refuseChoice(ksv::Stream::err, unknownOptimizerMessage(optimizer));
}

void settleAndStorePreValues() {
  saveall();
  storeExtrapolationDataEvent();
  update_DAEsystem();
  SaveZeroCrossings();
  saveall();
  storeExtrapolationDataEvent();
}

extern "C" int initialization(const char* method, const char* optimizer) {
  const std::string initMethod = method ? method : kDefaultMethod;
  const std::string initOptimizer = optimizer ? optimizer : kDefaultOptimizer;
  if (tracing(LOG_INIT)) {
    printf("info    | initialization | initialization method: %s\n", initMethod.c_str());
    printf("info    | initialization | optimization method:   %s\n", initOptimizer.c_str());
  }
  if (initMethod == "old") return old_initialization(initOptimizer.c_str());
  if (initMethod == "state") return state_initialization(initOptimizer.c_str());
  fputs(unknownMethodMessage(initMethod).c_str(), stderr);
  return -1;
}

int state_initialization(const char* optimizer) {
  preparePreValues(false);
  const int result = initialize("nelder_mead_ex");
  completeInitialization();
  if (result == 0) return 0;
  if (tracing(LOG_INIT)) printf("warning | state_initialization | init. failed! use old initialization method\n");
  return old_initialization(optimizer);
}

int old_initialization(const char* optimizer) {
  preparePreValues(true);
  const std::string name = optimizer;
  int result = initialize(optimizer);
  if (result != 0) {
    if (name == "simplex") result = initialize("newuoa");
    else if (name == "newuoa") result = initialize("simplex");
    if (result != 0) {
      printf("info    | Initialization of the current initial set of equations and initial "
             "guesses fails!\n");
      printf("        | Try with better Initial guesses for the states.\n");
    }
  }
  completeInitialization();
  return result;
}

int initialize(const char* optimizer) {
  DATA* d = globalData;
  const bool trace = tracing(LOG_INIT);
  const std::string name = optimizer;

  std::vector<double> z;
  std::vector<double> scale;
  forEachUnknown(d, [&](double& value, int nominalIndex, const char* varName, const char* kind) {
    if (trace) printf("info    | %s %s is unfixed.\n", kind, varName);
    z.push_back(value);
    scale.push_back(scaleOf(nominalIndex));
  });
  fortran_integer count = static_cast<fortran_integer>(z.size());

  if (trace) {
    printf("info    | initialize | initialization by method: %s\n", optimizer);
    printf("info    | initialize | fixed attribute for states:\n");
    for (int i = 0; i < d->nStates; ++i)
      printf("info    | initialize | %s(fixed=%s)\n", d->statesNames[i].name,
             d->initFixed[i] ? "true" : "false");
    printf("info    | initialize | number of non-fixed variables: %d\n", count);
  }
  if (count == 0) {
    if (trace) printf("info    | no initial values to calculate\n");
    return 0;
  }

  if (name == "simplex") return simplex_initialization(count, z.data());
  if (name == "nelder_mead_ex") return nelderMeadEx_initialization(count, z.data(), scale.data());
  if (name == "newuoa") return newuoa_initialization(count, z.data());
  fputs(unknownOptimizerMessage(name).c_str(), stderr);
  return -1;
}

/* ---- Objectives and the residual report ---- */

double leastSquareWithLambda(long /*n*/, const double* z, const double* scale, double lambda) {
  DATA* d = globalData;
  long k = 0;
  forEachUnknown(d, [&](double& value, int, const char*, const char*) {
    value = scale ? z[k] * scale[k] : z[k];
    ++k;
  });
  bound_parameters();
  functionODE();
  functionAlgebraics();
  initial_residual(lambda);
  double sum = 0.0;
  for (int i = 0; i < d->nInitialResiduals; ++i) sum += d->initialResiduals[i] * d->initialResiduals[i];
  return sum;
}

extern "C" void leastSquare(fortran_integer* /*n*/, double* z, double* value) {
  *value = leastSquareWithLambda(0, z, nullptr, 1.0);
  if (tracing(LOG_INIT)) printf("info    | leastSquare | leastSquare-Value: %g\n", *value);
}

int reportResidualValue(double f) {
  // Written so that a NaN value or residual counts as not consistent.
  if (f <= kConsistentValue) return 0;
  fprintf(stderr, "error   | reportResidualValue | error in initialization. System of initial "
                  "equations are not consistent.\n");
  fprintf(stderr, "error   | reportResidualValue | (Least Square function value is %g)\n", f);
  const DATA* d = globalData;
  for (int i = 0; i < d->nInitialResiduals; ++i) {
    const double r = d->initialResiduals[i];
    if (!(std::fabs(r) <= kReportedResidual))
      fprintf(stderr, "info    | reportResidualValue | residual[%d] = %g\n", i, r);
  }
  return 1;
}

/* ---- Drivers of the numerical minimizers ---- */

/* MINIM from the current unknowns. -1 when it reports a fault (an evaluation limit reached at a
 * value of at most 1e-12 is accepted), else the residual report. */
int simplex_initialization(fortran_integer& n, double* z) {
  std::vector<double> step(n);
  std::vector<double> variances(n, 0.0);
  for (fortran_integer i = 0; i < n; ++i)
    step[i] = z[i] == 0.0 ? 1.0 : std::fabs(z[i]) / kSimplexStepDivisor;
  fortran_integer maxEvaluations = static_cast<fortran_integer>(
      std::min<long long>(kSimplexEvaluationsPerUnknown * n, INT32_MAX));
  fortran_integer iprint = tracing(LOG_INIT) ? kSimplexReportInterval : -1;
  double stopCriterion = kSimplexStopCriterion;
  fortran_integer nloop = n;
  fortran_integer iquad = 0;
  double simp = kSimplexFitLimit;
  fortran_integer ifault = 0;

  double f = 0.0;
  leastSquare(&n, z, &f);
  if (f == 0.0) {
    if (tracing(LOG_INIT))
      fprintf(stderr, "info    | simplex_initialization | Result of leastSquare method = %g. The "
                      "initial guess fits to the system\n", f);
  } else {
    nelmead_(z, step.data(), &n, &f, &maxEvaluations, &iprint, &stopCriterion, &nloop, &iquad,
             &simp, variances.data(), leastSquare, &ifault);
  }
  leastSquare(&n, z, &f);  // loads the result into the model
  if (tracing(LOG_INIT)) printf("info    | leastSquare=%g\n", f);

  switch (ifault) {
    case 1:
      if (f <= kSimplexAcceptedValue) break;
      printf("Error in initialization. Solver iterated %d times without finding a solution\n",
             maxEvaluations);
      return -1;
    case 2: printf("Error in initialization. Inconsistent initial conditions.\n"); return -1;
    case 3: printf("Error in initialization. Number of initial values to calculate < 1\n"); return -1;
    case 4: printf("Error in initialization. Internal error, NLOOP < 1.\n"); return -1;
    default: break;
  }
  return reportResidualValue(f);
}

/* NEWUOA with 2n + 1 interpolation points from the current unknowns; the residual report. */
int newuoa_initialization(fortran_integer& n, double* z) {
  fortran_integer npt = 2 * n + 1;
  double rhoBegin = kNewuoaRhoBegin;
  double rhoEnd = kNewuoaRhoEnd;
  fortran_integer iprint = tracing(LOG_INIT) ? kNewuoaPrintLevel : 0;
  fortran_integer maxEvaluations = kNewuoaMaxEvaluations;
  const std::size_t points = static_cast<std::size_t>(npt);
  const std::size_t unknowns = static_cast<std::size_t>(n);
  std::vector<double> work((points + 13) * (points + unknowns) + 3 * unknowns * (unknowns + 3) / 2);

  newuoa_(&n, &npt, z, &rhoBegin, &rhoEnd, &iprint, &maxEvaluations, work.data(), leastSquare);
  double f = 0.0;
  leastSquare(&n, z, &f);
  return reportResidualValue(f);
}
