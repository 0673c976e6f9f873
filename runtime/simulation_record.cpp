// The services of the model data record: allocation and release of its value arrays, the
// value history before and after events, the output-grid proposal and the status report.
#include "runtime_internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using ksv::copyValues;

namespace {

// Unit name passed with every allocation check, next to the text of the group that failed.
constexpr const char* kUnit = "simulation_runtime";

template <class T>
T* zeroed(int32_t n) {
  // A zero count gives a null pointer without calling calloc, so an empty group is never taken for
  // a failed allocation; calloc zero-fills, so each new array starts at 0 or false.
  return n == 0 ? nullptr : static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
}

// Allocates the arrays of one group for count n; a failed one stops the process with the
// group's text.
template <class... T>
void allocateGroup(int32_t n, const char* text, T**... arrays) {
  ((*arrays = zeroed<T>(n)), ...);
  // Every array of the group is allocated before the single check, so one failure stops the
  // process with the text of the whole group; a zero count skips the check because the null
  // pointers are expected.
  if (n != 0) KSV_CHECK_TEXT(((*arrays != nullptr) && ...), text, kUnit);
}

// Each pointer is taken by reference and nulled after free, so releasing it again frees nothing;
// the const_cast lets arrays of const elements pass through the same call.
template <class... T>
void release(T*&... arrays) {
  ((std::free(const_cast<void*>(static_cast<const void*>(arrays))), arrays = nullptr), ...);
}

// Calls f(current, old, old2, count) for each kind of value that keeps a history.
template <class F>
void forEachHistory(DATA& d, F f) {
  // States and their derivatives share nStates, so both histories always have the same length.
  f(d.states, d.states_old, d.states_old2, d.nStates);
  f(d.statesDerivatives, d.statesDerivatives_old, d.statesDerivatives_old2, d.nStates);
  f(d.algebraics, d.algebraics_old, d.algebraics_old2, d.nAlgebraic);
  // Integer and Boolean algebraics keep their own counts in their sub-records; string values and
  // parameters keep no history and are not visited.
  DATA_INT& iv = d.intVariables;
  f(iv.algebraics, iv.algebraics_old, iv.algebraics_old2, iv.nAlgebraic);
  DATA_BOOL& bv = d.boolVariables;
  f(bv.algebraics, bv.algebraics_old, bv.algebraics_old2, bv.nAlgebraic);
}

}  // namespace

// The counts in r must be set before the call; each array is sized by its count and zero-filled. A
// null record gives null, and any failed allocation stops the process, so otherwise r itself comes
// back.
DATA* initializeDataStruc2(DATA* r) {
  if (r == nullptr) return nullptr;
  // The filter arrays are allocated with their values and start at zero, and text_columns writes a
  // variable while its flag is zero, so every variable is written until a flag is set.
  allocateGroup(r->nStates, "returnData->states&&returnData->states_old&&returnData->states_old2",
                &r->states, &r->statesFilterOutput, &r->states_old, &r->states_old2);
  allocateGroup(r->nStates,
                "returnData->statesDerivatives&&returnData->statesDerivatives_old&&"
                "returnData->statesDerivatives_old2&&returnData->statesDerivativesBackup",
                &r->statesDerivatives, &r->statesDerivativesFilterOutput,
                &r->statesDerivatives_old, &r->statesDerivatives_old2,
                &r->statesDerivativesBackup);
  allocateGroup(r->nHelpVars, "returnData->helpVars", &r->helpVars);
  allocateGroup(r->nAlgebraic,
                "returnData->algebraics&&returnData->algebraics_old&&returnData->algebraics_old2",
                &r->algebraics, &r->algebraicsFilterOutput, &r->algebraics_old,
                &r->algebraics_old2);
  allocateGroup(r->stringVariables.nAlgebraic, "returnData->stringVariables.algebraics",
                &r->stringVariables.algebraics);
  DATA_INT& iv = r->intVariables;
  allocateGroup(iv.nAlgebraic,
                "returnData->intVariables.algebraics&&returnData->intVariables.algebraics_old&&"
                "returnData->intVariables.algebraics_old2",
                &iv.algebraics, &iv.algebraicsFilterOutput, &iv.algebraics_old,
                &iv.algebraics_old2);
  DATA_BOOL& bv = r->boolVariables;
  allocateGroup(bv.nAlgebraic,
                "returnData->boolVariables.algebraics&&returnData->boolVariables.algebraics_old&&"
                "returnData->boolVariables.algebraics_old2",
                &bv.algebraics, &bv.algebraicsFilterOutput, &bv.algebraics_old,
                &bv.algebraics_old2);
  allocateGroup(r->nParameters, "returnData->parameters", &r->parameters);
  allocateGroup(r->stringVariables.nParameters, "returnData->stringVariables.parameters",
                &r->stringVariables.parameters);
  allocateGroup(iv.nParameters, "returnData->intVariables.parameters", &iv.parameters);
  allocateGroup(bv.nParameters, "returnData->boolVariables.parameters", &bv.parameters);
  allocateGroup(r->nOutputVars, "returnData->outputVars", &r->outputVars);
  allocateGroup(r->nInputVars, "returnData->inputVars", &r->inputVars);
  // Real aliases and their filter flags are checked as two groups of the same count nAlias.
  allocateGroup(r->nAlias, "returnData->realAlias", &r->realAlias);
  allocateGroup(r->nAlias, "returnData->aliasFilterOutput", &r->aliasFilterOutput);
  allocateGroup(iv.nAlias, "returnData->intVariables.alias", &iv.alias);
  allocateGroup(iv.nAlias, "returnData->intVariables.aliasFilterOutput", &iv.aliasFilterOutput);
  allocateGroup(bv.nAlias, "returnData->boolVariables.alias", &bv.alias);
  allocateGroup(bv.nAlias, "returnData->boolVariables.aliasFilterOutput", &bv.aliasFilterOutput);
  allocateGroup(r->stringVariables.nAlias, "returnData->stringVariables.alias",
                &r->stringVariables.alias);
  allocateGroup(r->nJacobianvars, "returnData->jacobianVars", &r->jacobianVars);
  allocateGroup(r->nInitialResiduals, "returnData->initialResiduals", &r->initialResiduals);
  allocateGroup(r->nRawSamples, "returnData->rawSampleExps", &r->rawSampleExps);
  return r;
}

// deInitializeDataStruc runs before any array is freed; afterwards every array allocated by
// initializeDataStruc2 is freed and its pointer nulled.
void deInitializeDataStruc2(DATA* d) {
  if (d == nullptr) return;
  deInitializeDataStruc(d);
  DATA_INT& iv = d->intVariables;
  DATA_BOOL& bv = d->boolVariables;
  DATA_STRING& sv = d->stringVariables;
  release(d->states, d->states_old, d->states_old2, d->statesDerivatives,
          d->statesDerivatives_old, d->statesDerivatives_old2, d->algebraics, d->algebraics_old,
          d->algebraics_old2, d->parameters, d->inputVars, d->outputVars);
  release(iv.algebraics, iv.algebraics_old, iv.algebraics_old2, bv.algebraics, bv.algebraics_old,
          bv.algebraics_old2);
  release(d->realAlias, iv.alias, bv.alias, sv.alias, d->jacobianVars, d->initialResiduals,
          d->rawSampleExps);
  release(d->statesFilterOutput, d->statesDerivativesFilterOutput, d->algebraicsFilterOutput,
          d->aliasFilterOutput, iv.algebraicsFilterOutput, iv.aliasFilterOutput,
          bv.algebraicsFilterOutput, bv.aliasFilterOutput, d->helpVars,
          d->statesDerivativesBackup, sv.algebraics, sv.parameters, iv.parameters,
          bv.parameters);
}

// Shifts the history of globalData one step. With oldTime 0.2, oldTime2 0.1 and timeValue 0.3, the
// times become oldTime 0.3 and oldTime2 0.2, and the values move the same way.
void storeExtrapolationData(void) {
  DATA* d = globalData;
  // A repeated row at the same time must not shift the history twice.
  if (d->timeValue == d->oldTime && d->init != 1) return;
  // old goes into old2 before current overwrites old; in the other order both history slots would
  // end up holding the current values.
  forEachHistory(*d, [](auto* current, auto* old, auto* old2, int32_t n) {
    copyValues(old2, old, n);
    copyValues(old, current, n);
  });
  d->oldTime2 = d->oldTime;
  d->oldTime = d->timeValue;
}

// Fills both history slots and both times with the current point, so no value from before this
// point remains in the history.
void storeExtrapolationDataEvent(void) {
  DATA* d = globalData;
  forEachHistory(*d, [](auto* current, auto* old, auto* old2, int32_t n) {
    copyValues(old, current, n);
    copyValues(old2, current, n);
  });
  d->oldTime2 = d->timeValue;
  d->oldTime = d->timeValue;
}

// Puts the values of the last stored point back and rewinds the time to it; old2 and oldTime2 stay
// as they are.
void restoreExtrapolationDataOld(void) {
  DATA* d = globalData;
  forEachHistory(*d, [](auto* current, auto* old, auto*, int32_t n) {
    copyValues(current, old, n);
  });
  d->timeValue = d->oldTime;
}

// Proposes the next time, clipped to stop, and records the step size taken. With step 0.01, t
// 0.0095 and lastEmittedTime 0, the candidate 0.0105 passes the grid point 0.01, so 0.01 is
// returned and forceEmit is set. Short of a grid point, t advances by 0.001 and nothing is forced.
double newTime(double t, double step, double stop) {
  // Steps above this length are walked in small increments snapped to the output grid.
  constexpr double kIncrement = 0.001;
  constexpr double kGridTolerance = 1e-10;
  DATA* d = globalData;
  double candidate;
  if (step > kIncrement) {
    candidate = t + kIncrement;
    const double nextGrid = d->lastEmittedTime + step;
    // A candidate within 1e-10 below the grid point is snapped onto it, so no sliver of a step is
    // left before that point.
    if (candidate - nextGrid >= -kGridTolerance) {
      candidate = nextGrid;
      d->lastEmittedTime = candidate;
      d->forceEmit = 1;
    }
  } else {
    // With step 0.0005 and t 0.001, floor((0.001 + 1e-10) / 0.0005) is 2, giving 0.0015. The
    // tolerance moves a t that rounding put just under a grid point on to the next point, instead
    // of proposing the same point again.
    candidate = (std::floor((t + kGridTolerance) / step) + 1.0) * step;
    d->lastEmittedTime = candidate;
    d->forceEmit = 1;
  }
  const double result = std::min(stop, candidate);
  // When stop clips the candidate, the recorded step is the distance left to stop.
  d->current_stepsize = result - t;
  return result;
}

// The argument is ignored; the report goes to standard output, the phase is always UNKNOWN, a null
// model prefix prints as empty, and the result is always 0.
int SimulationRuntime_printStatus(int) {
  const DATA* d = globalData;
  std::printf("<status>\n");
  std::printf("<model>%s</model>\n", d->modelFilePrefix ? d->modelFilePrefix : "");
  std::printf("<phase>UNKNOWN</phase>\n");
  std::printf("<currentStepSize>%g</currentStepSize>\n", d->current_stepsize);
  std::printf("<oldTime>%.12g</oldTime>\n", d->oldTime);
  std::printf("<oldTime2>%.12g</oldTime2>\n", d->oldTime2);
  std::printf("<diffOldTime>%g</diffOldTime>\n", d->oldTime - d->oldTime2);
  std::printf("<currentTime>%g</currentTime>\n", d->timeValue);
  std::printf("<diffCurrentTime>%g</diffCurrentTime>\n", d->timeValue - d->oldTime);
  std::printf("</status>\n");
  return 0;
}

