// State events: the zero-crossing values and their pre values, detection after a step,
// location by bisection with the row before the event, and the handling of an event.
#include "simulation_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

#include "runtime_internal.h"

using ksv::copyValues;
using ksv::emitRow;
using ksv::tracing;

extern "C" {
double* gout = nullptr;
double* gout_old = nullptr;
int32_t* zeroCrossingEnabled = nullptr;
modelica_boolean* backuprelations = nullptr;
int inUpdate = 0;
}

namespace {

// Shift of the strict relations, so that a < b does not hold at equality.
constexpr double kRelationEpsilon = 2.220446049250313e-16;
// An event interval no longer than this is not halved further.
constexpr double kEventTimeTolerance = 1e-9;

// The crossings found in the current step.
std::list<int> EventList;
// Candidates of the location; empty whenever FindRoot is entered.
std::list<int> rootCandidates;
// Per crossing: the function's value after the last event when its latched relation did not
// switch there although the function had reached or crossed zero, and whether the relation holds
// there; the relation switches once the function moves on beyond that value, downwards for one
// that does not hold.
struct Unswitched {
  double at;
  bool holds;
};
std::vector<std::optional<Unswitched>> unswitchedAt;

template <class T>
bool allocateZeroed(T*& p, int n) {
  p = nullptr;
  if (n <= 0) return true;
  p = static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
  return p != nullptr;
}

template <class T>
void release(T*& p) {
  std::free(p);
  p = nullptr;
}

// Diagnostic rows of the event iteration.
void emitTraceRow() {
  if (tracing(LOG_EVENTS)) emitRow();
}

void traceZeroCrossing(int i) {
  if (tracing(LOG_ZEROCROSSINGS))
    printf("| info LOG_ZEROCROSSINGS | ZeroCrossing ID: %d \t old = %g \t current = %g \t "
           "Direction = %li\n", i, gout_old[i], gout[i], static_cast<long>(zeroCrossingEnabled[i]));
}

// Takes the indices from the front of the list, printing them at LOG_EVENTS as "a, b, c"
// (with a blank after each index when asked).
template <class Take>
void drainList(std::list<int>& list, bool blankAfterIndex, Take take) {
  while (!list.empty()) {
    const int i = list.front();
    list.pop_front();
    if (tracing(LOG_EVENTS)) {
      printf(blankAfterIndex ? "%d " : "%d", i);
      if (!list.empty()) fputs(", ", stdout);
    }
    take(i);
  }
}

bool crossedSign(int i) {
  return (gout[i] <= 0 && gout_old[i] > 0) || (gout[i] >= 0 && gout_old[i] < 0);
}

bool againstDirection(int i) {
  return (gout[i] > 0 && zeroCrossingEnabled[i] < 0) || (gout[i] < 0 && zeroCrossingEnabled[i] > 0);
}

bool movedOnFromUnswitched(int i) {
  const std::optional<Unswitched>& u = unswitchedAt[i];
  return u && (u->holds ? gout[i] > u->at : gout[i] < u->at);
}

// A strict relation's function crosses up to the relation shift before the relation itself
// switches, so an event located there can leave the latched value behind its function. A
// function that ends exactly at zero has no side of its own: when the event turned its direction
// to the side its relation has not reached, moving there is neither a change of sign nor against
// the direction.
// A latched value further from its function is the model's own and is kept.
void noteUnswitchedRelations() {
  for (int i = 0; i < globalData->nZeroCrossing; ++i) {
    const bool holds = backuprelations[i];
    const bool disagrees = holds ? gout[i] > 0 : gout[i] < 0;
    const bool turnedAtZero = gout[i] == 0 && zeroCrossingEnabled[i] == (holds ? 1 : -1);
    if ((disagrees || turnedAtZero) && std::fabs(gout[i]) <= kRelationEpsilon)
      unswitchedAt[i] = Unswitched{gout[i], holds};
    else
      unswitchedAt[i].reset();
  }
}

}  // namespace

/* ---- Relation helpers ---- */

extern "C" double Less(double a, double b) { return a - b - kRelationEpsilon; }
extern "C" double LessEq(double a, double b) { return a - b; }
extern "C" double Greater(double a, double b) { return (b - a) + kRelationEpsilon; }
extern "C" double GreaterEq(double a, double b) { return b - a; }

/* ---- Event data ---- */

extern "C" int initializeEventData(void) {
  DATA* d = globalData;
  deinitializeEventData();
  EventList.clear();
  rootCandidates.clear();
  inUpdate = 0;
  const int n = d->nZeroCrossing;
  unswitchedAt.assign(static_cast<size_t>(std::max(n, 0)), std::nullopt);
  const bool ok = allocateZeroed(gout, n) && allocateZeroed(gout_old, n) &&
                  allocateZeroed(backuprelations, n) &&
                  allocateZeroed(d->helpVars_saved, d->nHelpVars) &&
                  allocateZeroed(d->states_saved, d->nStates) &&
                  allocateZeroed(d->statesDerivatives_saved, d->nStates) &&
                  allocateZeroed(d->algebraics_saved, d->nAlgebraic) &&
                  allocateZeroed(d->intVariables.algebraics_saved, d->intVariables.nAlgebraic) &&
                  allocateZeroed(d->boolVariables.algebraics_saved, d->boolVariables.nAlgebraic) &&
                  allocateZeroed(d->stringVariables.algebraics_saved,
                                 d->stringVariables.nAlgebraic) &&
                  allocateZeroed(zeroCrossingEnabled, n);
  if (!ok) {
    fprintf(stderr, "Could not allocate memory for global event data structures\n");
    deinitializeEventData();
    return -1;
  }
  return 0;
}

extern "C" void deinitializeEventData(void) {
  unswitchedAt.clear();
  release(gout);
  release(gout_old);
  release(backuprelations);
  release(zeroCrossingEnabled);
  if (DATA* d = globalData) {
    release(d->helpVars_saved);
    release(d->states_saved);
    release(d->statesDerivatives_saved);
    release(d->algebraics_saved);
    release(d->intVariables.algebraics_saved);
    release(d->boolVariables.algebraics_saved);
    release(d->stringVariables.algebraics_saved);
  }
}

/* ---- Pre values and zero-crossing values ---- */

extern "C" void saveall(void) {
  DATA* d = globalData;
  copyValues(d->states_saved, d->states, d->nStates);
  copyValues(d->statesDerivatives_saved, d->statesDerivatives, d->nStates);
  copyValues(d->algebraics_saved, d->algebraics, d->nAlgebraic);
  copyValues(d->intVariables.algebraics_saved, d->intVariables.algebraics, d->intVariables.nAlgebraic);
  copyValues(d->boolVariables.algebraics_saved, d->boolVariables.algebraics, d->boolVariables.nAlgebraic);
  copyValues(d->helpVars_saved, d->helpVars, d->nHelpVars);
  copyValues(d->stringVariables.algebraics_saved, d->stringVariables.algebraics, d->stringVariables.nAlgebraic);
}

extern "C" void restoreHelpVars(void) {
  DATA* d = globalData;
  if (d->nHelpVars > 0) std::fill_n(d->helpVars, d->nHelpVars, 0.0);
}

extern "C" void SaveZeroCrossings(void) {
  DATA* d = globalData;
  if (tracing(LOG_ZEROCROSSINGS)) printf("| info LOG_ZEROCROSSINGS | Save ZeroCrossings!\n");
  copyValues(gout_old, gout, d->nZeroCrossing);
  function_onlyZeroCrossings(gout, &d->timeValue);
}

extern "C" void SaveZeroCrossingsAfterEvent(void) {
  DATA* d = globalData;
  if (tracing(LOG_ZEROCROSSINGS))
    printf("| info LOG_ZEROCROSSINGS | Save ZeroCrossings after an Event!\n");
  function_onlyZeroCrossings(gout, &d->timeValue);
  copyValues(gout_old, gout, d->nZeroCrossing);
}

extern "C" void initializeZeroCrossings(void) {
  for (int i = 0; i < globalData->nZeroCrossing; ++i) {
    if (zeroCrossingEnabled[i] != 0) continue;
    if (gout[i] > 0) zeroCrossingEnabled[i] = 1;
    else if (gout[i] < 0) zeroCrossingEnabled[i] = -1;
  }
}

extern "C" void correctDirectionZeroCrossings(void) {
  for (int i = 0; i < globalData->nZeroCrossing; ++i) {
    if (zeroCrossingEnabled[i] == -1 && gout[i] > 0) zeroCrossingEnabled[i] = 1;
    else if (zeroCrossingEnabled[i] == 1 && gout[i] < 0) zeroCrossingEnabled[i] = -1;
  }
}

/* ---- Detection, location and iteration ---- */

extern "C" int CheckForNewEvent(int* sampleactived) {
  DATA* d = globalData;
  initializeZeroCrossings();
  if (tracing(LOG_EVENTS)) printf("| info LOG_EVENTS | Check for events ...\n");
  for (int i = 0; i < d->nZeroCrossing; ++i) {
    traceZeroCrossing(i);
    if ((gout_old[i] == 0 && againstDirection(i)) || crossedSign(i) || movedOnFromUnswitched(i)) {
      if (tracing(LOG_EVENTS))
        printf("| info LOG_EVENTS | adding event %d at time: %f\n", i, d->timeValue);
      EventList.push_front(i);
    }
  }
  if (EventList.empty()) return 0;

  // The sample instant is met again by a later step.
  if (sampleactived && *sampleactived == 1) {
    *sampleactived = 0;
    deactivateSampleEvents();
  }
  double eventTime = 0.0;
  FindRoot(&eventTime);
  EventHandle(0);
  if (tracing(LOG_EVENTS))
    printf("| info LOG_EVENTS | Event Handling at EventTime: %f done!\n", eventTime);
  return 1;
}

extern "C" void FindRoot(double* EventTime) {
  DATA* d = globalData;
  const int n = d->nStates;
  if (tracing(LOG_ZEROCROSSINGS))
    for (int i : EventList)
      printf("| info LOG_ZEROCROSSINGS | Search for current event. Events in list: %d\n", i);

  std::vector<double> statesRight(d->states, d->states + n);
  std::vector<double> statesLeft(d->states_old, d->states_old + n);
  double timeLeft = d->oldTime;
  double timeRight = d->timeValue;
  *EventTime = BiSection(&timeLeft, &timeRight, statesLeft.data(), statesRight.data(),
                         &rootCandidates);

  if (rootCandidates.empty()) {
    double minimum = INFINITY;
    for (int i : EventList) minimum = std::min(minimum, std::fabs(gout[i]));
    if (tracing(LOG_ZEROCROSSINGS))
      printf("| info LOG_ZEROCROSSINGS | Minimum value: %g\n", minimum);
    for (int i : EventList) {
      if (std::fabs(gout[i]) != minimum) continue;
      rootCandidates.push_back(i);
      if (tracing(LOG_ZEROCROSSINGS)) printf("| info LOG_ZEROCROSSINGS | added tmp event : %d\n", i);
    }
  }

  EventList.clear();
  if (tracing(LOG_EVENTS))
    printf(rootCandidates.size() > 1 ? "| info LOG_EVENTS | Found events: "
                                     : "| info LOG_EVENTS | Found event: ");
  drainList(rootCandidates, true, [](int i) { EventList.push_front(i); });
  if (tracing(LOG_EVENTS))
    printf("\n| info LOG_EVENTS | at time: %g \nTime at Point left: %g\nTime at Point right: %g\n",
           *EventTime, timeLeft, timeRight);

  // The row just before the event.
  d->timeValue = timeLeft;
  copyValues(d->states, statesLeft.data(), n);
  functionODE();
  functionAlgebraics();
  function_storeDelayed();
  saveall();
  emitRow();

  // The event iteration evaluates the model at the right side.
  d->timeValue = timeRight;
  copyValues(d->states, statesRight.data(), n);
}

double BiSection(double* a, double* b, double* states_a, double* states_b,
                 std::list<int>* tmpEventList) {
  DATA* d = globalData;
  const int n = d->nStates;
  const int nz = d->nZeroCrossing;
  std::vector<double> goutRight(gout, gout + nz);
  if (tracing(LOG_ZEROCROSSINGS)) {
    printf("| info LOG_ZEROCROSSINGS | Check interval [%g,%g]\n", *a, *b);
    printf("| info LOG_ZEROCROSSINGS | TTOL is set to: %g\n", kEventTimeTolerance);
  }
  while (std::fabs(*b - *a) > kEventTimeTolerance) {
    const double c = (*b + *a) * 0.5;
    // Late in a long run neighbouring times lie further apart than the tolerance.
    if (c == *a || c == *b) break;
    d->timeValue = c;
    for (int i = 0; i < n; ++i) d->states[i] = (states_a[i] + states_b[i]) * 0.5;
    functionODE();
    functionAlgebraics();
    function_onlyZeroCrossings(gout, &d->timeValue);
    if (CheckZeroCrossings(tmpEventList)) {
      copyValues(states_b, d->states, n);
      *b = c;
      copyValues(goutRight.data(), gout, nz);
    } else {
      copyValues(states_a, d->states, n);
      *a = c;
      copyValues(gout_old, gout, nz);
      copyValues(gout, goutRight.data(), nz);
    }
  }
  return (*a + *b) * 0.5;
}

int CheckZeroCrossings(std::list<int>* tmpEventList) {
  tmpEventList->clear();
  for (int i : EventList) {
    traceZeroCrossing(i);
    if (crossedSign(i) || againstDirection(i) || movedOnFromUnswitched(i))
      tmpEventList->push_front(i);
  }
  return tmpEventList->empty() ? 0 : 1;
}

extern "C" int EventHandle(int flag) {
  DATA* d = globalData;
  int needToIterate = 0;
  int passes = 0;
  if (flag == 0) {
    if (tracing(LOG_EVENTS)) printf("| info LOG_EVENTS | Handle Event caused by ZeroCrossings: ");
    drainList(EventList, false, [](int i) { zeroCrossingEnabled[i] = -zeroCrossingEnabled[i]; });
    if (tracing(LOG_EVENTS)) printf("\n");
    functionDAE(&needToIterate);
    functionAliasEquations();
    emitTraceRow();
    iterateDiscreteEquations(needToIterate, passes, {.withAliases = true});
  } else if (flag == 1) {
    if (tracing(LOG_EVENTS))
      printf("| info LOG_EVENTS | Event Handling for Sample : %f!\n", d->timeValue);
    emitRow();
    functionDAE(&needToIterate);
    iterateDiscreteEquations(needToIterate, passes, {});
    saveall();
    // The consistent values before the sample is active.
    emitRow();
    activateSampleEvents();
    functionDAE(&needToIterate);
    emitTraceRow();
    iterateDiscreteEquations(needToIterate, passes, {});
    deactivateSampleEventsandEquations();
    if (tracing(LOG_EVENTS))
      printf("| info LOG_EVENTS | Event Handling for Sample : %f done!\n", d->timeValue);
  }
  SaveZeroCrossingsAfterEvent();
  correctDirectionZeroCrossings();
  noteUnswitchedRelations();
  return 0;
}

/* ---- Diagnostics ---- */

extern "C" void printAllPreValues(void) {
  const DATA* d = globalData;
  auto line = [](const char* label, int i, const auto& value) {
    std::cout << "info    | " << label << "[" << i << "] = " << value << std::endl;
  };
  for (int i = 0; i < d->nStates; ++i) {
    line("x_saved", i, d->states_saved[i]);
    line("xd_saved", i, d->statesDerivatives_saved[i]);
  }
  for (int i = 0; i < d->nAlgebraic; ++i) line("y_saved", i, d->algebraics_saved[i]);
  for (int i = 0; i < d->intVariables.nAlgebraic; ++i)
    line("int_saved", i, d->intVariables.algebraics_saved[i]);
  for (int i = 0; i < d->boolVariables.nAlgebraic; ++i)
    line("bool_saved", i, d->boolVariables.algebraics_saved[i] ? "true" : "false");
  for (int i = 0; i < d->nHelpVars; ++i) line("h_saved", i, d->helpVars_saved[i]);
  for (int i = 0; i < d->stringVariables.nAlgebraic; ++i) {
    const char* s = d->stringVariables.algebraics_saved[i];
    line("str_saved", i, s ? s : "");
  }
}

extern "C" void debugPrintHelpVars(void) {
  const DATA* d = globalData;
  if (!tracing(LOG_EVENTS)) return;
  printf("| info LOG_EVENTS | *'*'*'*  HELP VARS  *'*'*'*\n");
  for (int i = 0; i < d->nHelpVars; ++i)
    printf("| info LOG_EVENTS | HelpVar[%d] pre: %f, current: %f\n", i, d->helpVars_saved[i],
           d->helpVars[i]);
}
