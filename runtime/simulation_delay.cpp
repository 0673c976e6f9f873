// Delay buffers: one (time, value) history per delay() expression, appended after every
// accepted point and read by linear interpolation.
#include "simulation_delay.h"

#include "runtime_internal.h"
#include "simulation_events.h"

#include <cstdio>

// Keeps one (time, value) history per delay expression. initDelay must run first: it sets tStart
// and sizes delayStructure to numDelayExpressionIndex. storeDelayedExpression then appends at the
// current time. delayImpl finds the delayed time by bisection and interpolates between
// neighbouring points.
double tStart = 0.0;
std::vector<ringbuffer<_TimeAndValue>> delayStructure;

namespace {

const char* const kUnit = "simulation_delay";

ringbuffer<_TimeAndValue>& history(int exprNumber) {
  KSV_CHECK_TEXT(exprNumber < numDelayExpressionIndex &&
                     exprNumber < static_cast<int>(delayStructure.size()),
                 "exprNumber < numDelayExpressionIndex", kUnit);
  return delayStructure[exprNumber];
}

double interpolate(double t0, double y0, double t1, double y1, double t) {
  // Linear interpolation, which needs t1 != t0; with (0, 0), (2, 4) and t = 1 it gives (1*0 + 1*4)
  // / 2 = 2.
  return ((t1 - t) * y0 + (t - t0) * y1) / (t1 - t0);
}

}  // namespace

extern "C" void initDelay(double startTime) {
  KSV_CHECK(numDelayExpressionIndex >= 0, kUnit);
  tStart = startTime;
  delayStructure.clear();
  delayStructure.resize(numDelayExpressionIndex);
  if (ksv::tracing(LOG_SOLVER)) printf("initDelay called with startTime = %f\n", startTime);
}

extern "C" void deinitDelay(void) {
  // Swapping with an empty vector frees the capacity as well, which clear() would keep.
  std::vector<ringbuffer<_TimeAndValue>>().swap(delayStructure);
}

extern "C" void storeDelayedExpression(int exprNumber, double value) {
  const double time = globalData->timeValue;
  // A negative index or a time before tStart stores nothing.
  if (exprNumber < 0 || time < tStart) return;
  ringbuffer<_TimeAndValue>& points = history(exprNumber);
  // The left side of an event comes after the step that passed it.
  int keep = points.length();
  while (keep > 0 && points[keep - 1].time > time) --keep;
  // With stored times 1, 2, 3 and time 2.5, keep ends at 2, so one point is dropped before 2.5 is
  // appended.
  points.dequeue_n_last(points.length() - keep);
  points.append({time, value});
}

extern "C" double delayImpl(int exprNumber, double currentValue, double time, double delayTime,
                            double maxDelayTime) {
  KSV_CHECK_TEXT(exprNumber >= 0, "exprNumber >= 0", kUnit);
  ringbuffer<_TimeAndValue>& points = history(exprNumber);
  if (time <= tStart) return currentValue;
  if (delayTime < 0.0)
    throw TerminateSimulationException(globalData->timeValue, "Negative delay requested.\n");
  const int length = points.length();
  if (length == 0) return currentValue;
  // While the delayed time lies at or before tStart, the oldest point stands for the past.
  if (tStart + delayTime >= time) return points[0].value;
  KSV_CHECK_TEXT(delayTime >= 0.0, "delayTime >= 0.0", kUnit);

  const double td = time - delayTime;
  const _TimeAndValue newest = points[length - 1];
  // A delayed time after the newest point lies between it and (time, currentValue).
  if (td > newest.time) {
    if (time == td) return currentValue;
    return interpolate(newest.time, newest.value, time, currentValue, td);
  }

  int lo = 0;
  int hi = length;
  int mid;
  // With times 0, 1, 2, 3 and td 1.5: mid 2 sets hi to 2, mid 1 sets lo to 1, and the loop stops
  // with lo at 1.
  do {
    mid = (lo + hi) / 2;
    if (points[mid].time <= td) lo = mid;
    else hi = mid;
  } while (points[mid].time != td && lo + 1 < hi);
  const int i = lo;
  KSV_CHECK_TEXT(i < length, "i < length", kUnit);

  // A constant delay no longer needs the points before the left one (one is kept).
  const bool trim = i > 0 && delayTime == maxDelayTime;
  // The left point is the last one, so its value is returned without interpolation.
  if (i + 1 == length) {
    const double value = points[i].value;
    if (trim) points.dequeue_n_first(i - 1);
    return value;
  }
  const _TimeAndValue left = points[i];
  const _TimeAndValue right = points[i + 1];
  if (trim) points.dequeue_n_first(i - 1);
  if (left.time == td) return left.value;
  if (right.time == td) return right.value;
  return interpolate(left.time, left.value, right.time, right.value, td);
}
