// Time events: the sorted table of sample instants, their activation around a step, and the
// sample() operator of generated code.
#include "simulation_samples.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "runtime_internal.h"

using ksv::tracing;

namespace {

// A table that cannot be built ends the program with this status.
constexpr int kRefusedTable = 1;
// A step ending this close to a sample instant ends on it.
constexpr double kSampleStepTolerance = 1e-14;
// Sample instants this close are the same instant when merging the table.
constexpr double kSampleMergeTolerance = 1e-10;
// sample() answers from this long before its start on.
constexpr double kSampleStartAllowance = 1e-4;
// The table holds one entry more than the instants, and its size must stay an int.
constexpr double kMaxSampleInstants = static_cast<double>(INT_MAX) - 1.0;
constexpr double kTwoPi = 6.283185307179586;
// The text of a table that cannot be sized or allocated.
const char* const kSampleAllocation =
    "| info LOG_EVENTS | Could not allocate Memory for initSample!";
// Storage of globalData->sampleTimes; lives until the process ends.
std::vector<sample_time> sampleTable;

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

[[noreturn]] void refuseTable(const std::string& message) {
  throw ksv::Failure(kRefusedTable, ksv::Stream::err, message + "\n");
}

std::string sampleIntervalMessage(const sample_raw_time& raw) {
  return ksv::formatted("Error: sample(%g, %g) needs a positive finite interval.", raw.start,
                        raw.interval);
}

// Number of instants up to stop, summed over the raw entries; refuses what cannot be a table.
int sampleCapacity(const DATA* d, double stop) {
  double total = 0.0;
  for (int k = 0; k < d->nRawSamples; ++k) {
    const sample_raw_time& raw = d->rawSampleExps[k];
    if (!(std::isfinite(raw.interval) && raw.interval > 0.0))
      refuseTable(sampleIntervalMessage(raw));
    if (raw.start <= stop) total += std::trunc((stop - raw.start) / raw.interval + 1.0);
  }
  if (!(total <= kMaxSampleInstants)) refuseTable(kSampleAllocation);
  return static_cast<int>(total);
}

bool sampleEntryActive(const DATA* d, int i) {
  return d->sampleTimes && i < d->nSampleTimes && d->sampleTimes[i].activated == 1;
}

}  // namespace

extern "C" void initSample(double /*start*/, double stop) {
  DATA* d = globalData;
  function_sampleInit();
  const int maxEvents = sampleCapacity(d, stop);
  try {
    sampleTable.assign(static_cast<size_t>(maxEvents) + 1, sample_time{});
  } catch (const std::bad_alloc&) {
    refuseTable(kSampleAllocation);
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
