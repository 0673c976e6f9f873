// The service's locked access to globalData: accessors, step copies, name tables, the solver
// call for one interval and the start-value file.
#include "tyr_ServiceInterface.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "ksv_check.h"
#include "simulation_input_xml.h"
#include "simulation_runtime.h"

// Guards globalData and global_stepSize. Every accessor below takes it for its whole access, and
// denied_work_on_GD and allow_work_on_GD expose it to callers that need several steps under one
// lock.
Mutex gdMutex;
// The command line stored by initServiceInterfaceData and handed on to callSolver and
// read_input_xml. It stays 0 and nullptr until that call.
int argcTEMP = 0;
char** argvTEMP = nullptr;

namespace {

// The unit name every KSV_CHECK in this file reports.
constexpr const char* kUnit = "tyr_ServiceInterface";
// The start-value file's own start and stop are not used by an interactive run.
constexpr double kIgnoredStart = 0.0;
// read_input_xml writes its start and stop into locals that are dropped afterwards. These are only
// their initial values.
constexpr double kIgnoredStop = 1.0;

// The service's output interval. It is kept outside the record and guarded by gdMutex through
// get_stepSize and set_stepSize.
double global_stepSize = 0.0;

// The model data as they were before the first start, and before the last zero step.
ModelState startState;
// Both copies start with kept false, so restoreStartState or restoreZeroStepStart before the
// matching store changes nothing.
ModelState zeroStepStart;

// Calls f(values, count) for every value array of the integer or Boolean block.
template <class Block, class F>
void forEachBlockArray(Block& b, F f) {
  // The three algebraic arrays share nAlgebraic. The fixed visiting order is part of the byte
  // layout that keepModelState writes and restoreModelState reads back.
  for (auto* values : {b.algebraics, b.algebraics_old, b.algebraics_old2}) f(values, b.nAlgebraic);
  f(b.parameters, b.nParameters);
  f(b.inputVars, b.nInputVars);
  f(b.outputVars, b.nOutputVars);
}

// Calls f(values, count) for every value of the record that lives from run to run: the value
// arrays, and the times and flags as arrays of one.
template <class F>
void forEachValue(DATA& d, F f) {
  // This order is the layout of a ModelState's bytes. keepModelState, modelStateSize and
  // restoreModelState all walk it, so an entry added here is kept, counted and restored alike.
  for (double* values : {d.states, d.statesDerivatives, d.states_old, d.states_old2,
                         d.statesDerivatives_old, d.statesDerivatives_old2})
    f(values, d.nStates);
  for (double* values : {d.algebraics, d.algebraics_old, d.algebraics_old2})
    f(values, d.nAlgebraic);
  f(d.parameters, d.nParameters);
  f(d.inputVars, d.nInputVars);
  f(d.outputVars, d.nOutputVars);
  f(d.helpVars, d.nHelpVars);
  forEachBlockArray(d.intVariables, f);
  forEachBlockArray(d.boolVariables, f);
  // Single fields are passed as arrays of one, so the same generic callback handles them. f takes
  // auto* because the element types differ between these and the block arrays.
  for (double* value : {&d.timeValue, &d.oldTime, &d.oldTime2, &d.lastEmittedTime,
                        &d.current_stepsize})
    f(value, 1);
  f(&d.forceEmit, 1);
}

// The bytes of count values from values on; none for a missing or empty array.
template <class T>
size_t byteCount(const T* values, int32_t count) {
  // For example, count 3 of double gives 3 * sizeof(double) bytes. A null array or a count of zero
  // or less gives 0, so that entry is neither kept nor restored.
  return values != nullptr && count > 0 ? static_cast<size_t>(count) * sizeof(T) : 0;
}

// Runs f on the record while gdMutex is held.
template <class F>
auto locked(F f) {
  // The lock lives until f's result is returned. The return type follows f, so setters return void
  // and getters return their value.
  MutexLock hold(gdMutex);
  return f(*globalData);
}

// Getters and setters share this reference. An index outside [0, count) fails KSV_CHECK before any
// array access.
double& element(double* values, int32_t count, int i) {
  KSV_CHECK(i >= 0 && i < count, kUnit);
  return values[i];
}

// The index is checked even when the table is null. A null table or a null entry gives an empty
// string.
std::string nameAt(const ksv_varInfo* table, int32_t count, int i) {
  KSV_CHECK(i >= 0 && i < count, kUnit);
  return table != nullptr && table[i].name != nullptr ? table[i].name : "";
}

// A step record sized for the record's counts.
void checkSizes(const ssd& step, const DATA& d) {
  // Only these four arrays are checked. A mismatch fails before any copy, so the callers' loops
  // index the step without further bounds checks.
  KSV_CHECK(step.states.size() == static_cast<size_t>(d.nStates) &&
                step.statesDerivatives.size() == static_cast<size_t>(d.nStates) &&
                step.algebraics.size() == static_cast<size_t>(d.nAlgebraic) &&
                step.parameters.size() == static_cast<size_t>(d.nParameters),
            kUnit);
}

}  // namespace

// Only the pointer is kept, not the strings, so argv must outlive every later callSolverFromKV and
// getSimulationStartData. Always returns 1.
int initServiceInterfaceData(int argc, char** argv) {
  argcTEMP = argc;
  argvTEMP = argv;
  return 1;
}

// ---- Single values ----

double get_timeValue() { return locked([](DATA& d) { return d.timeValue; }); }
// Each accessor locks on its own, so a get followed by a set is not one atomic update. Use
// denied_work_on_GD for that.
void set_timeValue(double v) { locked([v](DATA& d) { d.timeValue = v; }); }
double get_lastEmittedTime() { return locked([](DATA& d) { return d.lastEmittedTime; }); }
void set_lastEmittedTime(double v) { locked([v](DATA& d) { d.lastEmittedTime = v; }); }
int get_forceEmit() { return locked([](DATA& d) { return d.forceEmit; }); }
void set_forceEmit(int v) { locked([v](DATA& d) { d.forceEmit = v; }); }

// global_stepSize is not a record field, so this locks directly instead of going through locked.
double get_stepSize() {
  MutexLock hold(gdMutex);
  return global_stepSize;
}

void set_stepSize(double v) {
  MutexLock hold(gdMutex);
  global_stepSize = v;
}

// Indexed accessors go through element, so a bad index stops at the check instead of reading
// outside the array.
double get_StateValue(int i) {
  return locked([i](DATA& d) { return element(d.states, d.nStates, i); });
}
void set_StateValue(int i, double v) {
  locked([i, v](DATA& d) { element(d.states, d.nStates, i) = v; });
}
double get_StateDerivativesValue(int i) {
  return locked([i](DATA& d) { return element(d.statesDerivatives, d.nStates, i); });
}
void set_StateDerivativesValue(int i, double v) {
  locked([i, v](DATA& d) { element(d.statesDerivatives, d.nStates, i) = v; });
}
double get_AlgebraicValue(int i) {
  return locked([i](DATA& d) { return element(d.algebraics, d.nAlgebraic, i); });
}
void set_AlgebraicValue(int i, double v) {
  locked([i, v](DATA& d) { element(d.algebraics, d.nAlgebraic, i) = v; });
}
double get_ParameterValue(int i) {
  return locked([i](DATA& d) { return element(d.parameters, d.nParameters, i); });
}
void set_ParameterValue(int i, double v) {
  locked([i, v](DATA& d) { element(d.parameters, d.nParameters, i) = v; });
}
double get_InputVarValue(int i) {
  return locked([i](DATA& d) { return element(d.inputVars, d.nInputVars, i); });
}
void set_InputVarValue(int i, double v) {
  locked([i, v](DATA& d) { element(d.inputVars, d.nInputVars, i) = v; });
}
double get_OutputVarValue(int i) {
  return locked([i](DATA& d) { return element(d.outputVars, d.nOutputVars, i); });
}
void set_OutputVarValue(int i, double v) {
  locked([i, v](DATA& d) { element(d.outputVars, d.nOutputVars, i) = v; });
}

// The counts are read under the lock like every other field.
int get_NStates() { return locked([](DATA& d) { return d.nStates; }); }
int get_NAlgebraic() { return locked([](DATA& d) { return d.nAlgebraic; }); }
int get_NParameters() { return locked([](DATA& d) { return d.nParameters; }); }
int get_NInputVars() { return locked([](DATA& d) { return d.nInputVars; }); }
int get_NOutputVars() { return locked([](DATA& d) { return d.nOutputVars; }); }

// Names are returned as copies, so the caller holds nothing pointing into the record once the lock
// is released.
std::string get_StateName(int i) {
  return locked([i](DATA& d) { return nameAt(d.statesNames, d.nStates, i); });
}
std::string get_StateDerivativesName(int i) {
  return locked([i](DATA& d) { return nameAt(d.stateDerivativesNames, d.nStates, i); });
}
std::string get_AlgebraicName(int i) {
  return locked([i](DATA& d) { return nameAt(d.algebraicsNames, d.nAlgebraic, i); });
}
std::string get_ParameterName(int i) {
  return locked([i](DATA& d) { return nameAt(d.parametersNames, d.nParameters, i); });
}
std::string get_InputVarName(int i) {
  return locked([i](DATA& d) { return nameAt(d.inputNames, d.nInputVars, i); });
}
std::string get_OutputVarName(int i) {
  return locked([i](DATA& d) { return nameAt(d.outputNames, d.nOutputVars, i); });
}

// ---- Block access and copies ----

void denied_work_on_GD() { gdMutex.Lock(); }
// Pairs with denied_work_on_GD. Until it is called, every other function here that takes gdMutex
// waits.
void allow_work_on_GD() { gdMutex.Unlock(); }

// Exact, case-sensitive comparison. A name differing only in case returns false and the step is
// timed by lastEmittedTime.
bool advancesWithTimeValue(const std::string& method) {
  for (const char* name : {"", "euler", "rungekutta", "dassl", "dassl2", "dassljac", "dasslnum"})
    if (method == name) return true;
  return false;
}

void setGlobalSimulationValuesFromSimulationStepData(ssd* step) {
  locked([step](DATA& d) {
    checkSizes(*step, d);
    // restoreModelState replaces the times and every value array, including the discrete values
    // and their history. Only the parameters are then taken from the step.
    if (step->continuation.kept) {
      // Everything the run went on from after the step, the discrete values and their history
      // too.
      restoreModelState(step->continuation);
    } else {
      // Without a kept continuation, only the time, states, derivatives and algebraics are taken.
      // Inputs, outputs and discrete values keep their current values.
      d.timeValue = step->forTimeStep;
      for (int i = 0; i < d.nStates; ++i) {
        d.states[i] = step->states[i];
        d.statesDerivatives[i] = step->statesDerivatives[i];
      }
      for (int j = 0; j < d.nAlgebraic; ++j) d.algebraics[j] = step->algebraics[j];
      // The history belongs to the time the run left, not to the step it jumps to.
      storeExtrapolationDataEvent();
    }
    // Those a changevalue edits in the step.
    for (int k = 0; k < d.nParameters; ++k) d.parameters[k] = step->parameters[k];
  });
}

// The method is classified before the lock is taken, so the string comparisons do not hold up
// other threads.
void fillSimulationStepDataWithValuesFromGlobalData(std::string method, ssd* step) {
  const bool byTimeValue = advancesWithTimeValue(method);
  locked([step, byTimeValue](DATA& d) {
    checkSizes(*step, d);
    // For example, "euler" stamps the step with timeValue, and any name not in
    // advancesWithTimeValue stamps it with lastEmittedTime.
    step->forTimeStep = byTimeValue ? d.timeValue : d.lastEmittedTime;
    for (int i = 0; i < d.nStates; ++i) {
      step->states[i] = d.states[i];
      step->statesDerivatives[i] = d.statesDerivatives[i];
    }
    for (int j = 0; j < d.nAlgebraic; ++j) step->algebraics[j] = d.algebraics[j];
    for (int k = 0; k < d.nParameters; ++k) step->parameters[k] = d.parameters[k];
  });
}

// time is stored as given, not read from the record. storeStartState and storeZeroStepStart pass
// 0.0.
void keepModelState(ModelState& into, double time) {
  locked([&into, time](DATA& d) {
    // Cleared, not released: a copy kept again into the same record allocates nothing.
    std::vector<unsigned char>& kept = into.bytes;
    kept.clear();
    forEachValue(d, [&](auto* values, int32_t count) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(values);
      // Appends each entry's raw bytes in forEachValue order, skipping null or empty arrays.
      kept.insert(kept.end(), bytes, bytes + byteCount(values, count));
    });
    into.time = time;
    into.kept = true;
  });
}

// Sums the same walk without copying. For example, with 8-byte doubles, 2 states alone contribute
// six arrays × 2 × 8 = 96 bytes.
size_t modelStateSize() {
  return locked([](DATA& d) {
    size_t bytes = 0;
    forEachValue(d, [&](auto* values, int32_t count) { bytes += byteCount(values, count); });
    return bytes;
  });
}

// Raw bytes are copied back in the order they were kept, so the copy is only meaningful while the
// record's counts are those it was kept with.
void restoreModelState(const ModelState& from) {
  locked([&from](DATA& d) {
    if (!from.kept) return;
    const std::vector<unsigned char>& kept = from.bytes;
    size_t at = 0;
    forEachValue(d, [&](auto* values, int32_t count) {
      const size_t n = byteCount(values, count);
      // A copy shorter than the current layout fails here. Surplus bytes at the end of a longer
      // copy are left unread.
      KSV_CHECK(at + n <= kept.size(), kUnit);
      if (n > 0) std::memcpy(values, kept.data() + at, n);
      at += n;
    });
  });
}

// Both copies are kept with time 0.0.
void storeStartState() { keepModelState(startState, 0.0); }
void restoreStartState() { restoreModelState(startState); }
void storeZeroStepStart() { keepModelState(zeroStepStart, 0.0); }
void restoreZeroStepStart() { restoreModelState(zeroStepStart); }

void fillSimDataNames_AND_SimDataNamesFilter_WithValuesFromGlobalData(
    sdNames* names, sdNamesForTransfer* filter) {
  // The name tables and the filter must already be sized for the record's counts, or the check
  // fails before anything is written.
  locked([names, filter](DATA& d) {
    const auto n = [](int32_t count) { return static_cast<size_t>(count); };
    KSV_CHECK(names->statesNames.size() == n(d.nStates) &&
                  names->stateDerivativesNames.size() == n(d.nStates) &&
                  names->algebraicsNames.size() == n(d.nAlgebraic) &&
                  names->parametersNames.size() == n(d.nParameters) &&
                  filter->variablesNames.size() == n(d.nStates + d.nAlgebraic) &&
                  filter->parametersNames.size() == n(d.nParameters),
              kUnit);
    for (int i = 0; i < d.nStates; ++i) {
      names->statesNames[i] = nameAt(d.statesNames, d.nStates, i);
      // The filter's variable slots put state i at i and algebraic j at nStates + j. For example,
      // with 3 states algebraic 0 is slot 3. Clearing them means nothing is sent until the control
      // side fills slots.
      filter->variablesNames[i].clear();
      names->stateDerivativesNames[i] = nameAt(d.stateDerivativesNames, d.nStates, i);
    }
    for (int j = 0; j < d.nAlgebraic; ++j) {
      names->algebraicsNames[j] = nameAt(d.algebraicsNames, d.nAlgebraic, j);
      filter->variablesNames[d.nStates + j].clear();
    }
    for (int k = 0; k < d.nParameters; ++k) {
      names->parametersNames[k] = nameAt(d.parametersNames, d.nParameters, k);
      filter->parametersNames[k].clear();
    }
  });
}

// ---- Solver run and start values ----

int callSolverFromKV(std::string method, std::string outputFormat, double start, double stop,
                     double stepSize, long outputSteps, double tolerance) {
  // gdMutex is held for the whole solver interval, so every accessor above blocks until callSolver
  // returns.
  MutexLock hold(gdMutex);
  return callSolver(argcTEMP, argvTEMP, method, outputFormat, "", start, stop, stepSize,
                    outputSteps, tolerance);
}

void getSimulationStartData(double* stepSize, long* outputSteps, double* tolerance,
                            std::string* method, std::string* outputFormat) {
  MutexLock hold(gdMutex);
  double start = kIgnoredStart;
  double stop = kIgnoredStop;
  std::string variableFilter;
  // Fills globalData and the caller's out-parameters from the start-value file. The file's start,
  // stop and variable filter are discarded.
  read_input_xml(argcTEMP, argvTEMP, globalData, &start, &stop, stepSize, outputSteps, tolerance,
                 method, outputFormat, &variableFilter);
  // Runs after the read, under the same lock, so the constructors see the file's values.
  callExternalObjectConstructors(globalData);
}

// ---- Diagnostic dump ----

namespace {

void printSection(const char* head, const ksv_varInfo* names, const double* values,
                  int32_t count) {
  // A section with no entries prints neither heading nor lines. A missing name table prints empty
  // names.
  if (count <= 0) return;
  std::cout << head << std::endl;
  for (int i = 0; i < count; ++i)
    std::cout << i << ": " << nameAt(names, count, i) << ": " << values[i] << std::endl;
}

}  // namespace

void printGlobalData() {
  locked([](DATA& d) {
    // Flushes C stdio first so pending printf output appears before this dump.
    std::fflush(stdout);
    std::cout << "OutPutGlobalData***********" << std::endl;
    std::cout << "lastEmittedTime: " << d.lastEmittedTime << " --------------------" << std::endl;
    std::cout << "timeValue: " << d.timeValue << " --------------------" << std::endl;
    printSection("---States---", d.statesNames, d.states, d.nStates);
    printSection("---Algebraics---", d.algebraicsNames, d.algebraics, d.nAlgebraic);
    printSection("---Parmeters--- ", d.parametersNames, d.parameters, d.nParameters);
    printSection("---InputVars--- ", d.inputNames, d.inputVars, d.nInputVars);
    printSection("---OutputVars--- ", d.outputNames, d.outputVars, d.nOutputVars);
  });
}
