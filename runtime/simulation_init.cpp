// Initialization: the two methods around the optimizers, the selection of the unknowns
// (unfixed states and plain real parameters) and the optimizer drivers.
#include "simulation_init.h"

#include "simulation_events.h"
#include "solver_main.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The attribute byte of a plain Real variable.
constexpr char kRealAttribute = 1;

bool tracing() { return sim_verbose >= LOG_INIT; }

// Number of algebraic variables of all kinds, which lie between states and parameters.
int algebraicCount(const DATA* d) {
  return d->nAlgebraic + d->intVariables.nAlgebraic + d->boolVariables.nAlgebraic;
}

bool stateIsUnknown(const DATA* d, int i) { return d->initFixed[i] == 0; }

bool parameterIsUnknown(const DATA* d, int j) {
  const int n = d->nStates;
  const int a = algebraicCount(d);
  return d->initFixed[2 * n + a + j] == 0 && d->var_attr[n + a + j] == kRealAttribute;
}

double scaleOf(int variable) {
  return hasNominalValue[variable] ? std::fabs(nominalValue[variable]) : 1.0;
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
  saveall();
  storeExtrapolationDataEvent();
  update_DAEsystem();
  SaveZeroCrossings();
  saveall();
  storeExtrapolationDataEvent();
  globalData->init = 0;
}

int optimizerNotBuiltIn(const char* driver) {
  fprintf(stderr, "error   | %s | this program was built without this optimizer; it cannot "
                  "compute initial values\n", driver);
  return -1;
}

}  // namespace

extern "C" int initialization(const char* method, const char* optimizer) {
  const std::string initMethod = method ? method : "state";
  const std::string initOptimizer = optimizer ? optimizer : "simplex";
  if (tracing()) {
    printf("info    | initialization | initialization method: %s\n", initMethod.c_str());
    printf("info    | initialization | optimization method:   %s\n", initOptimizer.c_str());
  }
  if (initMethod == "old") return old_initialization(initOptimizer.c_str());
  if (initMethod == "state") return state_initialization(initOptimizer.c_str());
  fprintf(stderr, "error   | unrecognized option -iim %s\n", initMethod.c_str());
  fprintf(stderr, "        | current options are: state or old\n");
  return -1;
}

int state_initialization(const char* optimizer) {
  preparePreValues(false);
  const int result = initialize("nelder_mead_ex");
  completeInitialization();
  if (result == 0) return 0;
  if (tracing()) printf("warning | state_initialization | init. failed! use old initialization method\n");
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
  const DATA* d = globalData;
  const int n = d->nStates;
  const bool trace = tracing();
  const std::string name = optimizer;

  std::vector<double> z;
  std::vector<double> scale;
  for (int i = 0; i < n; ++i) {
    if (!stateIsUnknown(d, i)) continue;
    if (trace) printf("info    | state %s is unfixed.\n", d->statesNames[i].name);
    z.push_back(d->states[i]);
    scale.push_back(scaleOf(i));
  }
  for (int j = 0; j < d->nParameters; ++j) {
    if (!parameterIsUnknown(d, j)) continue;
    if (trace) printf("info    | parameter %s is unfixed.\n", d->parametersNames[j].name);
    z.push_back(d->parameters[j]);
    scale.push_back(scaleOf(n + d->nAlgebraic + j));
  }
  long count = static_cast<long>(z.size());

  if (trace) {
    printf("info    | initialize | initialization by method: %s\n", optimizer);
    printf("info    | initialize | fixed attribute for states:\n");
    for (int i = 0; i < n; ++i)
      printf("info    | initialize | %s(fixed=%s)\n", d->statesNames[i].name,
             d->initFixed[i] ? "true" : "false");
    printf("info    | initialize | number of non-fixed variables: %ld\n", count);
  }
  if (count == 0) {
    if (trace) printf("info    | no initial values to calculate\n");
    return 0;
  }

  if (name == "simplex") return simplex_initialization(count, z.data());
  if (name == "nelder_mead_ex") return nelderMeadEx_initialization(count, z.data(), scale.data());
  if (name == "newuoa") return newuoa_initialization(count, z.data());
  fprintf(stderr, "error   | unrecognized option -im %s\n", optimizer);
  fprintf(stderr, "        | current options are: simplex or newuoa\n");
  return -1;
}

/* ---- Optimizer drivers ---- */

int simplex_initialization(long& /*n*/, double* /*z*/) {
  return optimizerNotBuiltIn("simplex_initialization");
}

int newuoa_initialization(long& /*n*/, double* /*z*/) {
  return optimizerNotBuiltIn("newuoa_initialization");
}

int nelderMeadEx_initialization(long& /*n*/, double* /*z*/, double* /*scale*/) {
  return optimizerNotBuiltIn("nelderMeadEx_initialization");
}
