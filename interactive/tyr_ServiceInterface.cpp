// The service's locked access to globalData: accessors, step copies, name tables, the solver
// call for one interval and the start-value file.
#include "tyr_ServiceInterface.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

#include "ksv_check.h"
#include "simulation_input_xml.h"
#include "simulation_runtime.h"

Mutex gdMutex;
int argcTEMP = 0;
char** argvTEMP = nullptr;

namespace {

constexpr const char* kUnit = "tyr_ServiceInterface";
// The start-value file's own start and stop are not used by an interactive run.
constexpr double kIgnoredStart = 0.0;
constexpr double kIgnoredStop = 1.0;

double global_stepSize = 0.0;

// The values of the model data as they were before the first start.
struct StartState {
  bool kept = false;
  std::vector<double> reals;
  std::vector<modelica_integer> integers;
  std::vector<modelica_boolean> booleans;
  double timeValue = 0.0, oldTime = 0.0, oldTime2 = 0.0, lastEmittedTime = 0.0;
  double currentStepSize = 0.0;
  int forceEmit = 0;
};
StartState startState;

// Calls f(values, count) for every value array of the integer or Boolean block.
template <class Block, class F>
void forEachBlockArray(Block& b, F f) {
  for (auto* values : {b.algebraics, b.algebraics_old, b.algebraics_old2}) f(values, b.nAlgebraic);
  f(b.parameters, b.nParameters);
  f(b.inputVars, b.nInputVars);
  f(b.outputVars, b.nOutputVars);
}

// Calls f(values, count) for every value array of the record that lives from run to run.
template <class F>
void forEachValueArray(DATA& d, F f) {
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
}

// The copy's vector for values of the pointer's type.
std::vector<double>& keptValues(double*) { return startState.reals; }
std::vector<modelica_integer>& keptValues(modelica_integer*) { return startState.integers; }
std::vector<modelica_boolean>& keptValues(modelica_boolean*) { return startState.booleans; }

// Calls f(value of the record, kept value) for each single value of the start state.
template <class F>
void forEachSingleValue(DATA& d, StartState& k, F f) {
  f(d.timeValue, k.timeValue);
  f(d.oldTime, k.oldTime);
  f(d.oldTime2, k.oldTime2);
  f(d.lastEmittedTime, k.lastEmittedTime);
  f(d.current_stepsize, k.currentStepSize);
  f(d.forceEmit, k.forceEmit);
}

// How far each of the copy's vectors has been read back.
struct ReadPositions {
  size_t reals = 0, integers = 0, booleans = 0;
  size_t& of(double*) { return reals; }
  size_t& of(modelica_integer*) { return integers; }
  size_t& of(modelica_boolean*) { return booleans; }
};

// Runs f on the record while gdMutex is held.
template <class F>
auto locked(F f) {
  MutexLock hold(gdMutex);
  return f(*globalData);
}

double& element(double* values, int32_t count, int i) {
  KSV_CHECK(i >= 0 && i < count, kUnit);
  return values[i];
}

std::string nameAt(const ksv_varInfo* table, int32_t count, int i) {
  KSV_CHECK(i >= 0 && i < count, kUnit);
  return table != nullptr && table[i].name != nullptr ? table[i].name : "";
}

// A step record sized for the record's counts.
void checkSizes(const ssd& step, const DATA& d) {
  KSV_CHECK(step.states.size() == static_cast<size_t>(d.nStates) &&
                step.statesDerivatives.size() == static_cast<size_t>(d.nStates) &&
                step.algebraics.size() == static_cast<size_t>(d.nAlgebraic) &&
                step.parameters.size() == static_cast<size_t>(d.nParameters),
            kUnit);
}

}  // namespace

int initServiceInterfaceData(int argc, char** argv) {
  argcTEMP = argc;
  argvTEMP = argv;
  return 1;
}

// ---- Single values ----

double get_timeValue() { return locked([](DATA& d) { return d.timeValue; }); }
void set_timeValue(double v) { locked([v](DATA& d) { d.timeValue = v; }); }
double get_lastEmittedTime() { return locked([](DATA& d) { return d.lastEmittedTime; }); }
void set_lastEmittedTime(double v) { locked([v](DATA& d) { d.lastEmittedTime = v; }); }
int get_forceEmit() { return locked([](DATA& d) { return d.forceEmit; }); }
void set_forceEmit(int v) { locked([v](DATA& d) { d.forceEmit = v; }); }

double get_stepSize() {
  MutexLock hold(gdMutex);
  return global_stepSize;
}

void set_stepSize(double v) {
  MutexLock hold(gdMutex);
  global_stepSize = v;
}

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

int get_NStates() { return locked([](DATA& d) { return d.nStates; }); }
int get_NAlgebraic() { return locked([](DATA& d) { return d.nAlgebraic; }); }
int get_NParameters() { return locked([](DATA& d) { return d.nParameters; }); }
int get_NInputVars() { return locked([](DATA& d) { return d.nInputVars; }); }
int get_NOutputVars() { return locked([](DATA& d) { return d.nOutputVars; }); }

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
void allow_work_on_GD() { gdMutex.Unlock(); }

bool advancesWithTimeValue(const std::string& method) {
  for (const char* name : {"", "euler", "rungekutta", "dassl", "dassl2", "dassljac", "dasslnum"})
    if (method == name) return true;
  return false;
}

void setGlobalSimulationValuesFromSimulationStepData(ssd* step) {
  locked([step](DATA& d) {
    checkSizes(*step, d);
    d.timeValue = step->forTimeStep;
    for (int i = 0; i < d.nStates; ++i) {
      d.states[i] = step->states[i];
      d.statesDerivatives[i] = step->statesDerivatives[i];
    }
    for (int j = 0; j < d.nAlgebraic; ++j) d.algebraics[j] = step->algebraics[j];
    for (int k = 0; k < d.nParameters; ++k) d.parameters[k] = step->parameters[k];
  });
}

void fillSimulationStepDataWithValuesFromGlobalData(std::string method, ssd* step) {
  const bool byTimeValue = advancesWithTimeValue(method);
  locked([step, byTimeValue](DATA& d) {
    checkSizes(*step, d);
    step->forTimeStep = byTimeValue ? d.timeValue : d.lastEmittedTime;
    for (int i = 0; i < d.nStates; ++i) {
      step->states[i] = d.states[i];
      step->statesDerivatives[i] = d.statesDerivatives[i];
    }
    for (int j = 0; j < d.nAlgebraic; ++j) step->algebraics[j] = d.algebraics[j];
    for (int k = 0; k < d.nParameters; ++k) step->parameters[k] = d.parameters[k];
  });
}

void storeStartState() {
  locked([](DATA& d) {
    StartState& k = startState;
    k.reals.clear();
    k.integers.clear();
    k.booleans.clear();
    forEachValueArray(d, [](auto* values, int32_t count) {
      if (values != nullptr && count > 0)
        keptValues(values).insert(keptValues(values).end(), values, values + count);
    });
    forEachSingleValue(d, k, [](auto& value, auto& kept) { kept = value; });
    k.kept = true;
  });
}

void restoreStartState() {
  locked([](DATA& d) {
    StartState& k = startState;
    if (!k.kept) return;
    ReadPositions read;
    forEachValueArray(d, [&read](auto* values, int32_t count) {
      if (values == nullptr || count <= 0) return;
      size_t& at = read.of(values);
      KSV_CHECK(at + static_cast<size_t>(count) <= keptValues(values).size(), kUnit);
      std::copy_n(keptValues(values).begin() + static_cast<std::ptrdiff_t>(at), count, values);
      at += static_cast<size_t>(count);
    });
    forEachSingleValue(d, k, [](auto& value, auto& kept) { value = kept; });
  });
}

void fillSimDataNames_AND_SimDataNamesFilter_WithValuesFromGlobalData(
    sdNames* names, sdNamesForTransfer* filter) {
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
  read_input_xml(argcTEMP, argvTEMP, globalData, &start, &stop, stepSize, outputSteps, tolerance,
                 method, outputFormat, &variableFilter);
  callExternalObjectConstructors(globalData);
}

// ---- Diagnostic dump ----

namespace {

void printSection(const char* head, const ksv_varInfo* names, const double* values,
                  int32_t count) {
  if (count <= 0) return;
  std::cout << head << std::endl;
  for (int i = 0; i < count; ++i)
    std::cout << i << ": " << nameAt(names, count, i) << ": " << values[i] << std::endl;
}

}  // namespace

void printGlobalData() {
  locked([](DATA& d) {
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
