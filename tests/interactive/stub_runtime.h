/* A stand-in for the runtime services that the interactive service calls: a model record of
 * chosen names, a solver call that records each interval and leaves the model time at the
 * interval's stop as the real one does, a restart of the value history that notes its time, and
 * start-value settings chosen by the test. */
#ifndef INTERACTIVE_STUB_RUNTIME_H
#define INTERACTIVE_STUB_RUNTIME_H

#include <functional>
#include <string>
#include <vector>

#include "simulation_runtime.h"

namespace stub {

struct Interval {
  double start, stop, step;
  std::string method;
  long outputSteps;
};

/* What the start-value file would hold. */
struct Settings {
  double stepSize = 0.1;
  long outputSteps = 1;
  double tolerance = 1e-4;
  std::string method = "euler";
  std::string outputFormat = "empty";
};

Settings& settings();

/* f runs inside every later solver call, after the interval was recorded and the time
 * advanced; its result is the call's result (0 without f). */
void onSolve(std::function<int(const Interval&)> f);

/* What lastRunFailure returns (empty at first). */
void setRunFailure(std::string message);

/* The intervals solved so far (a copy taken under the stub's lock). */
std::vector<Interval> intervals();
/* The model times at which the value history was restarted, in order. */
std::vector<double> historyRestarts();
/* Calls of the start-value reader, the external-object constructor and initDelay. */
int startDataReads();
int delayInits();

/* A record with the given names as globalData; values zero. */
DATA* makeRecord(const std::vector<std::string>& states, const std::vector<std::string>& algebraics,
                 const std::vector<std::string>& parameters);
/* Releases the record and forgets the intervals, settings and hook. */
void reset();

}  // namespace stub

#endif
