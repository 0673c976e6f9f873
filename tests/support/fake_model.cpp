// The scriptable fake model: the generated-model interface over the shape and hooks of the
// current test, and the in-memory result writer.
#include "fake_model.h"

#include "simulation_delay.h"
#include "simulation_events.h"
#include "solver_main.h"

#include <cstdlib>
#include <cstring>

namespace fake {
namespace {

// Everything the fake holds for the current test. The record made by initializeDataStruc keeps raw
// pointers into the vectors below. So those vectors may be refilled only by the next
// initializeDataStruc, and the shape's strings must stay unchanged while a record lives.
struct Model {
  ModelShape shape;
  Hooks hooks;
  Calls calls;
  // Tables the record points into; rebuilt by initializeDataStruc.
  std::vector<ksv_varInfo> states, derivatives, algebraics, parameters, aliases, intAlgebraics,
      intParameters, intAliases, boolAlgebraics, boolParameters, boolAliases, stringAlgebraics,
      stringParameters, stringAliases, inputs, outputs, jacobianVars;
  std::vector<std::string> derivativeNames;
  std::vector<ksv_functionInfo> functions;
  std::vector<ksv_equationInfo> equations;
  std::vector<int> profileBlocks;
  std::vector<char> initFixed, varAttr;
};

// One model for the whole process, built on first use and emptied again by reset() rather than
// destroyed.
Model& model() {
  static Model m;
  return m;
}

// Hooks and the residual function see whichever record create() last made global; it is null
// before create() and after reset().
DATA* data() { return globalData; }

// The position shared by every name entry, and the value reset() puts back into TermInfo.
const ksv_fileInfo kNoPosition = {"", -1, -1, -1, -1, 1};
// Returned for an empty category so that its name table is never null; only inputs and outputs are
// left null when empty.
const ksv_varInfo kDummyVar = {-1, "", "", kNoPosition};
const ksv_functionInfo kDummyFunction = {-1, "", kNoPosition};

// One entry per item, named by `name(item)`; a category without variables points to the dummy
// entry. The names must outlive the table, so they are taken from the shape's own strings.
template <class Item, class Name>
const ksv_varInfo* nameTable(std::vector<ksv_varInfo>& table, const std::vector<Item>& items,
                             int firstId, Name name) {
  // The ids count up from firstId: states {"x", "y"} with 1000 get ids 1000 and 1001.
  table.clear();
  for (size_t i = 0; i < items.size(); ++i)
    table.push_back({firstId + static_cast<int>(i), name(items[i]).c_str(), "", kNoPosition});
  return table.empty() ? &kDummyVar : table.data();
}

// The lambda's return type is spelled as a reference so that c_str() points into the shape's
// string; a deduced return type would copy it, and the stored pointer would dangle.
const ksv_varInfo* nameTable(std::vector<ksv_varInfo>& table, const std::vector<std::string>& names,
                             int firstId) {
  return nameTable(table, names, firstId, [](const std::string& n) -> const std::string& { return n; });
}

// Alias tables take their names from each alias's name field.
template <class A>
const ksv_varInfo* aliasNameTable(std::vector<ksv_varInfo>& table, const std::vector<A>& aliases,
                                  int firstId) {
  return nameTable(table, aliases, firstId, [](const A& a) -> const std::string& { return a.name; });
}

// Narrows a vector size to the int counts of the record.
int count(size_t n) { return static_cast<int>(n); }

// The address an alias reads through, in the record's arrays. Algebraic falls out of the switch to
// the last line. The index is used as given, so it must be below the count of its target.
double* realTarget(DATA* d, const RealAlias& a) {
  switch (a.target) {
    case Target::State: return &d->states[a.index];
    case Target::Derivative: return &d->statesDerivatives[a.index];
    case Target::Parameter: return &d->parameters[a.index];
    case Target::Algebraic: break;
  }
  return &d->algebraics[a.index];
}

// For hooks that return nothing: the model function then always reports 0, whatever the hook did.
// T is the hook's whole signature.
template <class T>
int run(const std::function<T>& hook) {
  if (hook) hook(data());
  return 0;
}

// The hook's own return value passes through; an empty hook gives 0.
int runInt(const std::function<int(DATA*)>& hook) { return hook ? hook(data()) : 0; }

}  // namespace

// Tests change the shape and hooks before create(), because initializeDataStruc reads the shape to
// size the record.
ModelShape& shape() { return model().shape; }
Hooks& hooks() { return model().hooks; }
Calls& calls() { return model().calls; }

// The shape and the hook are set before create(), since the record's arrays are sized from the
// shape. The start value can only be written once the states array exists.
DATA* decay() {
  shape().states = {"x"};
  hooks().ode = [](DATA* d) { d->statesDerivatives[0] = -d->states[0]; };
  DATA* d = create();
  d->states[0] = 1.0;
  return d;
}

// setLocalData reads the counts and arrays of the record, so it is skipped when the record is
// null, as with shape().nullRecord.
DATA* create() {
  globalData = initializeDataStruc2(initializeDataStruc());
  if (globalData) setLocalData(globalData);
  return globalData;
}

// The record is released while the old shape and hooks still stand, and only then are they
// replaced. The record came from calloc, hence free.
void reset() {
  deinitializeEventData();
  if (globalData) {
    deInitializeDataStruc2(globalData);
    std::free(globalData);
    globalData = nullptr;
  }
  deinitDelay();
  Model& m = model();
  m.shape = ModelShape();
  m.hooks = Hooks();
  m.calls = Calls();

  // Only unset: the writer belongs to whoever made it, such as a Recorder on the test's stack.
  sim_result = nullptr;
  sim_verbose = 0;
  modelErrorCode = 0;
  interactiveSimulation = 0;
  sim_noemit = 0;
  jac_flag = 0;
  num_jac_flag = 0;
  modelTermination = 0;
  terminationAssert = 0;
  terminationTerminate = 0;
  warningLevelAssert = 0;
  TermMsg.clear();
  TermInfo = kNoPosition;
  inUpdate = 0;

  measure_time_flag = 0;
  _ksv_force_solver = nullptr;
  numDelayExpressionIndex = 0;
  // Both arrays are cleared over all kMaxNominal entries, whatever the model's size.
  std::memset(hasNominalValue, 0, sizeof(modelica_boolean) * kMaxNominal);
  std::memset(nominalValue, 0, sizeof(modelica_real) * kMaxNominal);
}

// Run().flag("-v") gives argc 2 and argv {"fake_model", "-v", null}. The argv pointers point into
// words, which must live until readCommandLine returns.
int solve(const Run& run, double* usedStepSize) {
  std::vector<std::string> words = {"fake_model"};
  words.insert(words.end(), run.flags.begin(), run.flags.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const RunSettings settings =
      runSettings(readCommandLine(static_cast<int>(words.size()), argv.data()), "", "", "",
                  run.start, run.stop, run.stepSize, run.outputSteps, run.tolerance);
  if (usedStepSize) *usedStepSize = settings.outputInterval();
  // As callSolver reports a failure of the run; writer failures pass through for the tests
  // that follow them.
  try {
    // A writer exception, and a Failure whose end is the program, leave solve. Any other Failure
    // is reported and its status becomes the result.
    return solver_main(settings, run.method);
  } catch (const SimulationResultBaseException&) {
    throw;
  } catch (const ksv::Failure& f) {
    if (f.ends() == ksv::Ends::program) throw;
    f.report();
    return f.status();
  }
}

// Only clears sim_result if it still points here. A dead recorder is never left installed, and a
// writer installed after it stays.
Recorder::~Recorder() {
  if (sim_result == this) sim_result = nullptr;
}

// Each row copies nStates states and derivatives and nAlgebraic algebraics of globalData at the
// moment of the call.
void Recorder::emit() {
  storeExtrapolationData();
  const DATA* d = globalData;
  rows.push_back({d->timeValue, std::vector<double>(d->states, d->states + d->nStates),
                  std::vector<double>(d->statesDerivatives, d->statesDerivatives + d->nStates),
                  std::vector<double>(d->algebraics, d->algebraics + d->nAlgebraic)});
}

std::vector<double> Recorder::times() const {
  std::vector<double> t;
  for (const Row& r : rows) t.push_back(r.time);
  return t;
}

}  // namespace fake

using fake::model;

/* ---- Model globals and the generated-model interface ---- */
extern "C" {

// Defined with C linkage so the runtime links against them as it would against generated code.
int measure_time_flag = 0;
const char* _ksv_force_solver = nullptr;
const int inline_work_states_ndims = fake::kInlineWorkStates;
int numDelayExpressionIndex = 0;
modelica_boolean hasNominalValue[fake::kMaxNominal] = {0};
modelica_real nominalValue[fake::kMaxNominal] = {0};
// Six "%s" places are filled in order: x0, u0, A, B, C, D.
const char* linear_model_frame =
    "model linear_FakeModel\n  x0 = {%s};\n  u0 = {%s};\n  A = [%s];\n  B = [%s];\n"
    "  C = [%s];\n  D = [%s];\nend linear_FakeModel;\n";

// The call is counted even when the record comes back null. calloc zero-fills the record, so every
// field not set below starts at zero or null.
DATA* initializeDataStruc(void) {
  auto& m = model();
  const fake::ModelShape& s = m.shape;
  ++m.calls.initializeDataStruc;
  if (s.nullRecord) return nullptr;
  DATA* d = static_cast<DATA*>(std::calloc(1, sizeof(DATA)));
  if (!d) return nullptr;

  d->nStates = fake::count(s.states.size());
  d->nAlgebraic = fake::count(s.algebraics.size());
  d->nParameters = fake::count(s.parameters.size());
  d->nInputVars = fake::count(s.inputs.size());
  d->nOutputVars = fake::count(s.outputs.size());
  d->nFunctions = fake::count(s.functions.size());
  d->nEquations = fake::count(s.equations.size());
  d->nProfileBlocks = fake::count(s.profileBlocks.size());
  // These counts come straight from the shape's numbers; no names are made for them.
  d->nZeroCrossing = s.nZeroCrossing;
  d->nJacobianvars = fake::count(s.jacobianVars.size());
  d->nRelations = s.nRelations;
  d->nInitialResiduals = s.nInitialResiduals;
  d->nHelpVars = s.nHelpVars;
  d->nAlias = fake::count(s.aliases.size());
  d->nRawSamples = fake::count(s.samples.size());
  d->intVariables.nAlgebraic = fake::count(s.intAlgebraics.size());
  d->intVariables.nParameters = fake::count(s.intParameters.size());
  d->intVariables.nAlias = fake::count(s.intAliases.size());
  d->boolVariables.nAlgebraic = fake::count(s.boolAlgebraics.size());
  d->boolVariables.nParameters = fake::count(s.boolParameters.size());
  d->boolVariables.nAlias = fake::count(s.boolAliases.size());
  d->stringVariables.nAlgebraic = fake::count(s.stringAlgebraics.size());
  d->stringVariables.nParameters = fake::count(s.stringParameters.size());
  d->stringVariables.nAlias = fake::count(s.stringAliases.size());

  // Kept in the model so that the derivative names outlive the record: states {"x"} give "der(x)"
  // with id 2000.
  m.derivativeNames.clear();
  for (const auto& n : s.states) m.derivativeNames.push_back("der(" + n + ")");
  // The id bases lie 1000 apart. A category with more than 1000 entries gets ids running into the
  // next base.
  d->statesNames = fake::nameTable(m.states, s.states, 1000);
  d->stateDerivativesNames = fake::nameTable(m.derivatives, m.derivativeNames, 2000);
  d->algebraicsNames = fake::nameTable(m.algebraics, s.algebraics, 3000);
  d->parametersNames = fake::nameTable(m.parameters, s.parameters, 4000);
  d->alias_names = fake::aliasNameTable(m.aliases, s.aliases, 5000);
  d->int_alg_names = fake::nameTable(m.intAlgebraics, s.intAlgebraics, 6000);
  d->int_param_names = fake::nameTable(m.intParameters, s.intParameters, 7000);
  d->int_alias_names = fake::aliasNameTable(m.intAliases, s.intAliases, 8000);
  d->bool_alg_names = fake::nameTable(m.boolAlgebraics, s.boolAlgebraics, 9000);
  d->bool_param_names = fake::nameTable(m.boolParameters, s.boolParameters, 10000);
  d->bool_alias_names = fake::aliasNameTable(m.boolAliases, s.boolAliases, 11000);
  d->string_alg_names = fake::nameTable(m.stringAlgebraics, s.stringAlgebraics, 12000);
  d->string_param_names = fake::nameTable(m.stringParameters, s.stringParameters, 13000);
  d->string_alias_names =
      fake::aliasNameTable(m.stringAliases, s.stringAliases, 14000);
  d->jacobian_names = fake::nameTable(m.jacobianVars, s.jacobianVars, 15000);
  // Unlike the other categories, empty inputs and outputs give null rather than the dummy entry.
  d->inputNames = s.inputs.empty() ? nullptr : fake::nameTable(m.inputs, s.inputs, 16000);
  d->outputNames = s.outputs.empty() ? nullptr : fake::nameTable(m.outputs, s.outputs, 17000);

  m.functions.clear();
  for (size_t i = 0; i < s.functions.size(); ++i)
    m.functions.push_back({static_cast<int>(i), s.functions[i].c_str(), fake::kNoPosition});
  d->functionNames = m.functions.empty() ? &fake::kDummyFunction : m.functions.data();
  m.equations.clear();
  for (size_t i = 0; i < s.equations.size(); ++i)
    m.equations.push_back({static_cast<int>(i), s.equations[i].c_str(), 0, nullptr});
  d->equationInfo = m.equations.data();
  m.profileBlocks = s.profileBlocks;
  d->equationInfo_reverse_prof_index = m.profileBlocks.data();

  // String algebraics are not counted here. With 1 state, 2 real algebraics and 1 parameter,
  // initFixed gets 2*1+2+1 = 5 bytes and varAttr 1+2+1 = 4 bytes. Bytes missing from the shape
  // become 1, and extra ones are cut off.
  const int nA = d->nAlgebraic + d->intVariables.nAlgebraic + d->boolVariables.nAlgebraic;
  m.initFixed = s.initFixed;
  m.initFixed.resize(2 * d->nStates + nA + d->nParameters, 1);
  m.varAttr = s.varAttr;
  m.varAttr.resize(d->nStates + nA + d->nParameters, 1);
  d->initFixed = m.initFixed.data();
  d->var_attr = m.varAttr.data();

  // These point into the shape's strings and are valid only until the shape is changed.
  d->modelName = s.name.c_str();
  d->modelFilePrefix = s.filePrefix.c_str();
  d->modelGUID = s.guid.c_str();
  return d;
}

// Points each alias at its target's slot in the record. It needs the value arrays to exist, which
// is why create() calls it after initializeDataStruc2. Each entry also keeps the alias's negate
// flag and its own position.
void setLocalData(DATA* d) {
  auto& m = model();
  const fake::ModelShape& s = m.shape;
  ++m.calls.setLocalData;
  for (int i = 0; i < d->nAlias; ++i)
    d->realAlias[i] = {fake::realTarget(d, s.aliases[i]), s.aliases[i].negate, i};
  for (int i = 0; i < d->intVariables.nAlias; ++i) {
    const auto& a = s.intAliases[i];
    // The alias's parameter flag chooses the array within its own block; index is used unchecked
    // within it.
    auto* block = a.parameter ? d->intVariables.parameters : d->intVariables.algebraics;
    d->intVariables.alias[i] = {&block[a.index], a.negate, i};
  }
  for (int i = 0; i < d->boolVariables.nAlias; ++i) {
    const auto& a = s.boolAliases[i];
    auto* block = a.parameter ? d->boolVariables.parameters : d->boolVariables.algebraics;
    d->boolVariables.alias[i] = {&block[a.index], a.negate, i};
  }
  for (int i = 0; i < d->stringVariables.nAlias; ++i) {
    const auto& a = s.stringAliases[i];
    auto* block = a.parameter ? d->stringVariables.parameters : d->stringVariables.algebraics;
    d->stringVariables.alias[i] = {const_cast<char**>(&block[a.index]), a.negate, i};
  }
}

// Counted, then the release hook, if any, gets the record.
void deInitializeDataStruc(DATA* d) {
  ++model().calls.deInitializeDataStruc;
  if (model().hooks.releaseExternalObjects) model().hooks.releaseExternalObjects(d);
}

void callExternalObjectConstructors(DATA* d) {
  ++model().calls.callExternalObjectConstructors;
  if (model().hooks.externalObjects) model().hooks.externalObjects(d);
}

int bound_parameters(void) {
  ++model().calls.bound_parameters;
  return fake::runInt(model().hooks.boundParameters);
}

int initial_function(void) {
  ++model().calls.initial_function;
  return fake::runInt(model().hooks.initialFunction);
}

// The hook returns nothing, so the residual function always reports 0.
int initial_residual(double lambda) {
  ++model().calls.initial_residual;
  if (model().hooks.initialResidual) model().hooks.initialResidual(fake::data(), lambda);
  return 0;
}

int functionODE(void) {
  ++model().calls.functionODE;
  return fake::run(model().hooks.ode);
}

// Evaluates the ODE at the given t and y by lending them to the record, then restores the record's
// time and states pointer. The result is delta = f(t, y) - y'. For decay with y = 1 and y' = -0.5,
// delta is -1 - (-0.5) = -0.5. Each call also raises the count for functionODE.
int functionODE_residual(double* t, double* y, double* yprime, double* delta,
                         fortran_integer* /*ires*/, double* /*rpar*/, fortran_integer* /*ipar*/) {
  ++model().calls.functionODE_residual;
  DATA* d = fake::data();
  const double timeBackup = d->timeValue;
  double* statesBackup = d->states;
  d->timeValue = *t;
  d->states = y;
  functionODE();
  for (int i = 0; i < d->nStates; ++i) delta[i] = d->statesDerivatives[i] - yprime[i];
  d->states = statesBackup;
  d->timeValue = timeBackup;
  return 0;
}

int functionODE_inline(void) {
  ++model().calls.functionODE_inline;
  return fake::runInt(model().hooks.inlineStep);
}

int functionAlgebraics(void) {
  ++model().calls.functionAlgebraics;
  return fake::run(model().hooks.algebraics);
}

int functionAliasEquations(void) {
  ++model().calls.functionAliasEquations;
  return fake::run(model().hooks.aliasEquations);
}

int function_storeDelayed(void) {
  ++model().calls.function_storeDelayed;
  return fake::run(model().hooks.storeDelayed);
}

// needToIterate starts at 0, so it is set only if the dae hook sets it. inUpdate is 1 only outside
// initialization (init == 0). The ode and algebraics hooks are called directly, so their model
// functions' counts do not rise.
int functionDAE(int* needToIterate) {
  auto& m = model();
  ++m.calls.functionDAE;
  DATA* d = fake::data();
  *needToIterate = 0;
  inUpdate = d->init == 0;
  fake::run(m.hooks.ode);
  fake::run(m.hooks.algebraics);
  if (m.hooks.dae) m.hooks.dae(d, needToIterate);
  inUpdate = 0;
  return 0;
}

// The hook writes the crossing values into g; the time argument is not used.
int function_onlyZeroCrossings(double* g, double* /*t*/) {
  ++model().calls.function_onlyZeroCrossings;
  if (model().hooks.zeroCrossings) model().hooks.zeroCrossings(fake::data(), g);
  return 0;
}

int checkForDiscreteChanges(void) {
  ++model().calls.checkForDiscreteChanges;
  return fake::runInt(model().hooks.discreteChanges);
}

int checkForAsserts(void) {
  ++model().calls.checkForAsserts;
  return fake::run(model().hooks.asserts);
}

void function_sampleInit(void) {
  auto& m = model();
  ++m.calls.function_sampleInit;
  DATA* d = fake::data();
  // Copies no more samples than the record counts, should the shape and record no longer agree.
  for (size_t i = 0; i < m.shape.samples.size() && static_cast<int>(i) < d->nRawSamples; ++i)
    d->rawSampleExps[i] = m.shape.samples[i];
  fake::run(m.hooks.sampleInit);
}

int function_updateSample(void) {
  ++model().calls.function_updateSample;
  return fake::run(model().hooks.updateSample);
}

// With no hook, the matrix is left as it was and 0 is returned.
static int jacobian(const std::function<int(DATA*, double*)>& hook, double* jac) {
  return hook ? hook(fake::data(), jac) : 0;
}

int functionJacA(double* jac) {
  ++model().calls.functionJacA;
  return jacobian(model().hooks.jacA, jac);
}

int functionJacB(double* jac) {
  ++model().calls.functionJacB;
  return jacobian(model().hooks.jacB, jac);
}

int functionJacC(double* jac) {
  ++model().calls.functionJacC;
  return jacobian(model().hooks.jacC, jac);
}

int functionJacD(double* jac) {
  ++model().calls.functionJacD;
  return jacobian(model().hooks.jacD, jac);
}

// Neither of these is counted nor scripted.
int input_function(void) { return 0; }
int output_function(void) { return 0; }

}  // extern "C"
