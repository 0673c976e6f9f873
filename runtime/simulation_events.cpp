// State events (detection, bisection, event iteration), the sample table of time events, and
// the report of model asserts and terminate requests.
#include "simulation_events.h"

#include "simulation_result.h"
#include "simulation_varinfo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <vector>

extern "C" {
const int IterationMax = 200;
double* gout = nullptr;
double* gout_old = nullptr;
int32_t* zeroCrossingEnabled = nullptr;
modelica_boolean* backuprelations = nullptr;
int inUpdate = 0;

ksv_fileInfo TermInfo = {"", -1, -1, -1, -1, 1};
int terminationAssert = 0;
int terminationTerminate = 0;
int warningLevelAssert = 0;
}

std::string TermMsg;

namespace {

// Shift of the strict relations, so that a < b does not hold at equality.
constexpr double kRelationEpsilon = 2.220446049250313e-16;
// An event interval no longer than this is not halved further.
constexpr double kEventTimeTolerance = 1e-9;
// A step ending this close to a sample instant ends on it.
constexpr double kSampleStepTolerance = 1e-14;
// Sample instants this close are the same instant when merging the table.
constexpr double kSampleMergeTolerance = 1e-10;
// sample() answers from this long before its start on.
constexpr double kSampleStartAllowance = 1e-4;
// The table holds one entry more than the instants, and its size must stay an int.
constexpr double kMaxSampleInstants = static_cast<double>(INT_MAX) - 1.0;
constexpr double kTwoPi = 6.283185307179586;

const char* const kSampleAllocation =
    "| info LOG_EVENTS | Could not allocate Memory for initSample!";

// The crossings found in the current step.
std::list<int> EventList;
// Candidates of the location; empty whenever FindRoot is entered.
std::list<int> rootCandidates;
// Storage of globalData->sampleTimes; lives until the process ends.
std::vector<sample_time> sampleTable;

bool tracing(int level) { return sim_verbose >= level; }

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

template <class T>
void copyValues(const T* from, T* to, int n) {
  if (n > 0) std::copy_n(from, n, to);
}

void emitRow() {
  if (sim_result) sim_result->emit();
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

/* Re-evaluates the discrete equations until nothing changes; passes counts the
 * re-evaluations and may continue from an earlier iteration of the same event. */
void iterateEvent(int& needToIterate, int& passes, bool withAliases) {
  for (;;) {
    if (needToIterate) {
      if (tracing(LOG_EVENTS)) printf("| info LOG_EVENTS | reinit call. Iteration needed!\n");
    } else {
      if (!checkForDiscreteChanges()) return;
      if (tracing(LOG_EVENTS)) printf("| info LOG_EVENTS | discrete Var changed. Iteration needed!\n");
    }
    saveall();
    functionDAE(&needToIterate);
    if (withAliases) functionAliasEquations();
    emitTraceRow();
    if (++passes >= IterationMax + 1) eventIterationNotSettled();
  }
}

bool crossedSign(int i) {
  return (gout[i] <= 0 && gout_old[i] > 0) || (gout[i] >= 0 && gout_old[i] < 0);
}

bool againstDirection(int i) {
  return (gout[i] > 0 && zeroCrossingEnabled[i] < 0) || (gout[i] < 0 && zeroCrossingEnabled[i] > 0);
}

// 0 when a and b are within the sample step tolerance, else the sign of a - b.
int compdbl(double a, double b) {
  const double diff = a - b;
  if (diff > -kSampleStepTolerance && diff < kSampleStepTolerance) return 0;
  return a > b ? 1 : -1;
}

// 0 for the same help variable at the same instant (within the merge tolerance).
int compSampleZC(const sample_time& a, const sample_time& b) {
  const double diff = a.events - b.events;
  if (diff > -kSampleMergeTolerance && diff < kSampleMergeTolerance && a.zc_index == b.zc_index)
    return 0;
  return a.events > b.events ? 1 : -1;
}

std::string sampleIntervalMessage(const sample_raw_time& raw) {
  char text[160];
  snprintf(text, sizeof text, "Error: sample(%g, %g) needs a positive finite interval.",
           raw.start, raw.interval);
  return text;
}

// Number of instants up to stop, summed over the raw entries; refuses what cannot be a table.
int sampleCapacity(const DATA* d, double stop) {
  double total = 0.0;
  for (int k = 0; k < d->nRawSamples; ++k) {
    const sample_raw_time& raw = d->rawSampleExps[k];
    if (!(std::isfinite(raw.interval) && raw.interval > 0.0))
      throw TerminateSimulationException(0.0, sampleIntervalMessage(raw));
    if (raw.start <= stop) total += std::trunc((stop - raw.start) / raw.interval + 1.0);
  }
  if (!(total <= kMaxSampleInstants)) throw TerminateSimulationException(0.0, kSampleAllocation);
  return static_cast<int>(total);
}

bool sampleEntryActive(const DATA* d, int i) {
  return d->sampleTimes && i < d->nSampleTimes && d->sampleTimes[i].activated == 1;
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
  copyValues(d->states, d->states_saved, d->nStates);
  copyValues(d->statesDerivatives, d->statesDerivatives_saved, d->nStates);
  copyValues(d->algebraics, d->algebraics_saved, d->nAlgebraic);
  copyValues(d->intVariables.algebraics, d->intVariables.algebraics_saved,
             d->intVariables.nAlgebraic);
  copyValues(d->boolVariables.algebraics, d->boolVariables.algebraics_saved,
             d->boolVariables.nAlgebraic);
  copyValues(d->helpVars, d->helpVars_saved, d->nHelpVars);
  copyValues(d->stringVariables.algebraics, d->stringVariables.algebraics_saved,
             d->stringVariables.nAlgebraic);
}

extern "C" void restoreHelpVars(void) {
  DATA* d = globalData;
  if (d->nHelpVars > 0) std::fill_n(d->helpVars, d->nHelpVars, 0.0);
}

extern "C" void SaveZeroCrossings(void) {
  DATA* d = globalData;
  if (tracing(LOG_ZEROCROSSINGS)) printf("| info LOG_ZEROCROSSINGS | Save ZeroCrossings!\n");
  copyValues(gout, gout_old, d->nZeroCrossing);
  function_onlyZeroCrossings(gout, &d->timeValue);
}

extern "C" void SaveZeroCrossingsAfterEvent(void) {
  DATA* d = globalData;
  if (tracing(LOG_ZEROCROSSINGS))
    printf("| info LOG_ZEROCROSSINGS | Save ZeroCrossings after an Event!\n");
  function_onlyZeroCrossings(gout, &d->timeValue);
  copyValues(gout, gout_old, d->nZeroCrossing);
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
    if ((gout_old[i] == 0 && againstDirection(i)) || crossedSign(i)) {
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
  copyValues(statesLeft.data(), d->states, n);
  functionODE();
  functionAlgebraics();
  function_storeDelayed();
  saveall();
  emitRow();

  // The event iteration evaluates the model at the right side.
  d->timeValue = timeRight;
  copyValues(statesRight.data(), d->states, n);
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
      copyValues(d->states, states_b, n);
      *b = c;
      copyValues(gout, goutRight.data(), nz);
    } else {
      copyValues(d->states, states_a, n);
      *a = c;
      copyValues(gout, gout_old, nz);
      copyValues(goutRight.data(), gout, nz);
    }
  }
  return (*a + *b) * 0.5;
}

int CheckZeroCrossings(std::list<int>* tmpEventList) {
  tmpEventList->clear();
  for (int i : EventList) {
    traceZeroCrossing(i);
    if (crossedSign(i) || againstDirection(i)) tmpEventList->push_front(i);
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
    iterateEvent(needToIterate, passes, true);
  } else if (flag == 1) {
    if (tracing(LOG_EVENTS))
      printf("| info LOG_EVENTS | Event Handling for Sample : %f!\n", d->timeValue);
    emitRow();
    functionDAE(&needToIterate);
    iterateEvent(needToIterate, passes, false);
    saveall();
    // The consistent values before the sample is active.
    emitRow();
    activateSampleEvents();
    functionDAE(&needToIterate);
    emitTraceRow();
    iterateEvent(needToIterate, passes, false);
    deactivateSampleEventsandEquations();
    if (tracing(LOG_EVENTS))
      printf("| info LOG_EVENTS | Event Handling for Sample : %f done!\n", d->timeValue);
  }
  SaveZeroCrossingsAfterEvent();
  correctDirectionZeroCrossings();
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

/* ---- Sample events ---- */

extern "C" void initSample(double /*start*/, double stop) {
  DATA* d = globalData;
  function_sampleInit();
  const int maxEvents = sampleCapacity(d, stop);
  try {
    sampleTable.assign(static_cast<size_t>(maxEvents) + 1, sample_time{});
  } catch (const std::bad_alloc&) {
    throw TerminateSimulationException(0.0, kSampleAllocation);
  }

  int ix = 0;
  for (int k = 0; k < d->nRawSamples; ++k) {
    const sample_raw_time& raw = d->rawSampleExps[k];
    if (tracing(LOG_EVENTS))
      printf("| info LOG_EVENTS | Generate times for sample(%f,%f)\n", raw.start, raw.interval);
    // Repeated addition, as the model's clock counts.
    for (double t = raw.start; ix < maxEvents && t <= stop; t += raw.interval) {
      sampleTable[ix++] = {t, raw.zc_index, 0};
      if (tracing(LOG_EVENTS))
        printf("| info LOG_EVENTS | Generate sample(%f,%f,%d)\n", t, raw.interval, raw.zc_index);
    }
  }

  // Equal instants are ordered by help variable, so that twins end up next to each other.
  std::sort(sampleTable.begin(), sampleTable.begin() + ix,
            [](const sample_time& a, const sample_time& b) {
              return a.events < b.events || (a.events == b.events && a.zc_index < b.zc_index);
            });
  int nuniq = ix > 0 ? 1 : 0;
  for (int i = 1; i < ix; ++i)
    if (compSampleZC(sampleTable[i], sampleTable[nuniq - 1]) != 0) sampleTable[nuniq++] = sampleTable[i];

  if (tracing(LOG_EVENTS)) {
    printf("| info LOG_EVENTS | Number of sorted, unique sample events: %d\n", nuniq);
    for (int i = 0; i < nuniq; ++i)
      printf("| info LOG_EVENTS | %f\t HelpVar[%d]\n", sampleTable[i].events,
             sampleTable[i].zc_index);
  }
  d->sampleTimes = sampleTable.data();
  d->curSampleTimeIx = 0;
  d->nSampleTimes = nuniq;
}

extern "C" int checkForSampleEvent(void) {
  DATA* d = globalData;
  KSV_CHECK(d->curSampleTimeIx < d->nSampleTimes, "simulation_events");
  const double t = d->timeValue;
  const double h = d->current_stepsize;
  const double s = d->sampleTimes[d->curSampleTimeIx].events;
  const bool trace = tracing(LOG_EVENTS);
  if (trace) {
    printf("| info LOG_EVENTS | Check for Sample Events. Current Index: %li\n",
           static_cast<long>(d->curSampleTimeIx));
    printf("| info LOG_EVENTS | *** Next step : %f\n", t + h);
    printf("| info LOG_EVENTS | *** Next sample Time : %f\n", s);
  }
  const int r = compdbl(t + h, s);
  if (r < 0) return 0;
  if (trace) printf("| info LOG_EVENTS | ** Sample Event ** \n");
  if (r > 0) {
    d->current_stepsize = std::max(s - t, 0.0);
    if (trace) printf("| info LOG_EVENTS | ** Change Stepsize : %f\n", d->current_stepsize);
  }
  return 1;
}

extern "C" int activateSampleEvents(void) {
  DATA* d = globalData;
  const int first = d->curSampleTimeIx;
  if (first >= d->nSampleTimes) return 0;
  const bool trace = tracing(LOG_EVENTS);
  if (trace) {
    printf("| info LOG_EVENTS | Activate Sample Events.\n");
    printf("| info LOG_EVENTS | Current Index: %li\n", static_cast<long>(first));
  }
  auto due = [d](int i) { return compdbl(d->timeValue, d->sampleTimes[i].events) >= 0; };
  if (!due(first)) return 0;
  for (int i = first; i < d->nSampleTimes && due(i); ++i) {
    d->sampleTimes[i].activated = 1;
    if (trace) printf("| info LOG_EVENTS | Activate Sample Events index: %li\n", static_cast<long>(i));
  }
  return 1;
}

extern "C" void deactivateSampleEventsandEquations(void) {
  DATA* d = globalData;
  while (sampleEntryActive(d, d->curSampleTimeIx)) {
    sample_time& entry = d->sampleTimes[d->curSampleTimeIx];
    if (tracing(LOG_EVENTS))
      printf("| info LOG_EVENTS | Deactivate Sample Events index: %li\n",
             static_cast<long>(d->curSampleTimeIx));
    entry.activated = 0;
    d->helpVars[entry.zc_index] = 0.0;
    ++d->curSampleTimeIx;
  }
  function_updateSample();
}

void deactivateSampleEvents() {
  DATA* d = globalData;
  for (int i = d->curSampleTimeIx; sampleEntryActive(d, i); ++i) d->sampleTimes[i].activated = 0;
}

extern "C" double sample(double start, double interval, int hindex) {
  DATA* d = globalData;
  double tmp = 1.0;
  for (int i = d->curSampleTimeIx; sampleEntryActive(d, i); ++i)
    if (d->sampleTimes[i].zc_index == hindex) tmp = 0.0;
  const bool fires = d->timeValue >= start - kSampleStartAllowance &&
                     tmp >= -kSampleStartAllowance && tmp < kSampleStartAllowance;
  if (tracing(LOG_EVENTS)) {
    printf("| info LOG_EVENTS | Calling sample(%f,%f)\n", start, interval);
    printf(fires ? "| info LOG_EVENTS | +generating an event at time: %f \t tmp: %f\n"
                 : "| info LOG_EVENTS |    -NO event at time: %f \t tmp: %f\n",
           d->timeValue, tmp);
  }
  return fires ? 1.0 : 0.0;
}

extern "C" double Sample(double t, double start, double interval) {
  if (start + (-0.25 * interval) > t) return -1.0;
  return std::sin((t - start) * kTwoPi / interval);
}

extern "C" double getNextSampleTimeFMU(void) {
  const DATA* d = globalData;
  if (d->curSampleTimeIx < d->nSampleTimes) return d->sampleTimes[d->curSampleTimeIx].events;
  return -1.0;
}

/* ---- Asserts and terminate ---- */

extern "C" void setTermMsg(const char* msg) { TermMsg = msg ? msg : ""; }

extern "C" void checkTermination(void) {
  if (!terminationAssert && !terminationTerminate) return;
  const double time = globalData->timeValue;
  printInfo(stdout, TermInfo);
  printf(" ");
  if (terminationAssert) {
    if (warningLevelAssert) {
      printf("| model warning | Simulation call assert() at time %f\nLevel : warning\nMessage : %s",
             time, TermMsg.c_str());
    } else {
      printf("| model error | Simulation call assert() at time %f\nLevel : error\nMessage : %s",
             time, TermMsg.c_str());
      throw TerminateSimulationException(time);
    }
  }
  if (terminationTerminate) {
    printf("| model terminate | Simulation call terminate() at time %f\nMessage : %s", time,
           TermMsg.c_str());
    throw TerminateSimulationException(time);
  }
}

/* ---- The exception that ends a run ---- */

void eventIterationNotSettled() {
  throw TerminateSimulationException(globalData->timeValue,
                                     "ERROR: Too many Iteration. System is not consistent!\n");
}

TerminateSimulationException::TerminateSimulationException() : currentTime(0.0) {}
TerminateSimulationException::TerminateSimulationException(const std::string& msg)
    : currentTime(0.0), errorMessage(msg) {}
TerminateSimulationException::TerminateSimulationException(double time) : currentTime(time) {}
TerminateSimulationException::TerminateSimulationException(double time, const std::string& msg)
    : currentTime(time), errorMessage(msg) {}
TerminateSimulationException::~TerminateSimulationException() {}
