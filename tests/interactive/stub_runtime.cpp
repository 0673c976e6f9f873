// The stand-in runtime of the interactive service's unit tests.
#include "stub_runtime.h"

#include <deque>
#include <mutex>

#include "simulation_input_xml.h"

// Holds the record that makeRecord built. callSolver and storeExtrapolationDataEvent read its
// timeValue, so a record must exist before either of them runs.
DATA* globalData = nullptr;

namespace stub {
namespace {

// Guards the interval and restart lists, the hook and the failure text, which both the calculation
// thread and the test thread touch.
std::mutex lock;
std::vector<Interval> solved;
std::vector<double> restarts;
Settings current;
std::function<int(const Interval&)> hook;
int reads = 0;
int delays = 0;
std::string failure;

// Names and values of the record; deques keep the name texts in place.
std::deque<std::string> texts;
std::vector<ksv_varInfo> stateInfo, derivativeInfo, algebraicInfo, parameterInfo;
// One buffer holds the states, then the derivatives, the algebraics and the parameters. The record
// points into it, so the next makeRecord's assign replaces the data behind the previous pointers.
std::vector<double> values;

// Builds each name from the prefix, the name and a closing parenthesis when the prefix is
// non-empty, so "der(" and "x" give "der(x)". push_back on a deque leaves earlier strings in
// place, so earlier c_str pointers stay valid.
std::vector<ksv_varInfo> infos(const std::vector<std::string>& names, const char* prefix) {
  std::vector<ksv_varInfo> out;
  for (const std::string& n : names) {
    texts.push_back(prefix + n + (*prefix ? ")" : ""));
    ksv_varInfo info{};
    info.name = texts.back().c_str();
    out.push_back(info);
  }
  return out;
}

}  // namespace

Settings& settings() { return current; }
void setRunFailure(std::string message) {
  std::lock_guard<std::mutex> hold(lock);
  failure = std::move(message);
}
void onSolve(std::function<int(const Interval&)> f) {
  std::lock_guard<std::mutex> hold(lock);
  hook = std::move(f);
}

std::vector<Interval> intervals() {
  std::lock_guard<std::mutex> hold(lock);
  return solved;
}

std::vector<double> historyRestarts() {
  std::lock_guard<std::mutex> hold(lock);
  return restarts;
}

int startDataReads() { return reads; }
int delayInits() { return delays; }

DATA* makeRecord(const std::vector<std::string>& states, const std::vector<std::string>& algebraics,
                 const std::vector<std::string>& parameters) {
  // Deletes any earlier record first, so globalData never points at a record that has been
  // dropped.
  reset();
  stateInfo = infos(states, "");
  derivativeInfo = infos(states, "der(");
  algebraicInfo = infos(algebraics, "");
  parameterInfo = infos(parameters, "");
  const size_t ns = states.size(), na = algebraics.size(), np = parameters.size();
  // For example, 2 states, 1 algebraic and 1 parameter give 6 values: states at 0–1, derivatives
  // at 2–3, the algebraic at 4 and the parameter at 5.
  values.assign(2 * ns + na + np, 0.0);
  DATA* d = new DATA{};
  d->nStates = static_cast<fortran_integer>(ns);
  d->nAlgebraic = static_cast<fortran_integer>(na);
  d->nParameters = static_cast<fortran_integer>(np);
  d->states = values.data();
  d->statesDerivatives = values.data() + ns;
  d->algebraics = values.data() + 2 * ns;
  d->parameters = values.data() + 2 * ns + na;
  d->statesNames = stateInfo.data();
  d->stateDerivativesNames = derivativeInfo.data();
  d->algebraicsNames = algebraicInfo.data();
  d->parametersNames = parameterInfo.data();
  globalData = d;
  return d;
}

void reset() {
  delete globalData;
  globalData = nullptr;
  std::lock_guard<std::mutex> hold(lock);
  solved.clear();
  restarts.clear();
  current = Settings{};
  hook = nullptr;
  failure.clear();
  reads = delays = 0;
}

}  // namespace stub

int callSolver(int, char**, std::string method, std::string, std::string, double start,
               double stop, double stepSize, long outputSteps, double) {
  const stub::Interval interval{start, stop, stepSize, method, outputSteps};
  // The hook is copied under the lock and called after the lock is released. A hook that calls
  // intervals(), setRunFailure or onSolve would otherwise block on the non-recursive mutex.
  std::function<int(const stub::Interval&)> hook;
  {
    std::lock_guard<std::mutex> hold(stub::lock);
    stub::solved.push_back(interval);
    hook = stub::hook;
  }
  // The time is set before the hook runs, so the hook sees the model time already at the
  // interval's stop.
  globalData->timeValue = stop;
  return hook ? hook(interval) : 0;
}

std::string lastRunFailure() {
  std::lock_guard<std::mutex> hold(stub::lock);
  return stub::failure;
}

void read_input_xml(int, char**, DATA*, double* start, double* stop, double* stepSize,
                    long* outputSteps, double* tolerance, std::string* method,
                    std::string* outputFormat, std::string* variableFilter) {
  // Start and stop are always 0 and 1. The other values come from the test's Settings.
  ++stub::reads;
  *start = 0.0;
  *stop = 1.0;
  *stepSize = stub::current.stepSize;
  *outputSteps = stub::current.outputSteps;
  *tolerance = stub::current.tolerance;
  *method = stub::current.method;
  *outputFormat = stub::current.outputFormat;
  *variableFilter = "";
}

void callExternalObjectConstructors(DATA*) {}
// Notes the model time of each history restart, in call order, for historyRestarts.
extern "C" void storeExtrapolationDataEvent(void) {
  std::lock_guard<std::mutex> hold(stub::lock);
  stub::restarts.push_back(globalData->timeValue);
}
extern "C" void initDelay(double) { ++stub::delays; }
