/* A scriptable stand-in for generated model code: it defines every function and global of the
 * generated-model interface, so that runtime unit tests can link the runtime without a real
 * model, shape the record (counts, names, identity) and script each model function.
 *
 * Typical test:
 *   fake::reset();                                  // fresh model, runtime globals cleared
 *   fake::shape().states = {"x"};                    // shape of the next record
 *   fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = -d->states[0]; };
 *   DATA* d = fake::create();                       // as the start-up does it; sets globalData
 *   d->states[0] = 1.0;                             // start values
 *   fake::Recorder rows; rows.install();            // sim_result records every emitted row
 *   fake::solve(fake::Run().steps(10));             // solver_main as callSolver runs it
 *   ... rows.rows[i].time, .states, .derivatives, .algebraics, rows.times() ...
 *   fake::reset();                                  // releases everything again
 * The fixture bases of fake_fixture.h make the resets and hold the recorder.
 *
 * Model functions and their defaults (each hook is optional; an empty hook does nothing):
 *   functionODE                -> hooks().ode
 *   functionAlgebraics         -> hooks().algebraics
 *   functionAliasEquations     -> hooks().aliasEquations
 *   function_storeDelayed      -> hooks().storeDelayed
 *   functionDAE(need)          -> *need = 0; inUpdate = (init == 0); ode; algebraics;
 *                                 hooks().dae(d, need) (discrete equations, relations);
 *                                 inUpdate = 0 -- the whole model, as generated code evaluates it
 *   function_onlyZeroCrossings -> hooks().zeroCrossings(d, gout)
 *   checkForDiscreteChanges    -> hooks().discreteChanges(d), else 0
 *   checkForAsserts            -> hooks().asserts(d)
 *   function_sampleInit        -> the shape's samples are copied into rawSampleExps, then
 *                                 hooks().sampleInit(d)
 *   function_updateSample      -> hooks().updateSample(d)
 *   bound_parameters, initial_function -> hooks(), else 0
 *   initial_residual(lambda)   -> hooks().initialResidual(d, lambda)
 *   functionODE_inline         -> hooks().inlineStep(d), else 0
 *   functionODE_residual       -> the interface contract, through functionODE
 *   functionJacA..D            -> hooks().jacA..jacD, else nothing written, 0
 *   callExternalObjectConstructors, deInitializeDataStruc -> hooks(), counted
 * Every call of a model function is counted in calls().
 *
 * Model globals: measure_time_flag, _ksv_force_solver, numDelayExpressionIndex,
 * hasNominalValue and nominalValue (kMaxNominal entries, indexed states, real algebraics,
 * real parameters) are writable and cleared by reset();
 * inline_work_states_ndims is the constant kInlineWorkStates; linear_model_frame is a small
 * template with six "%s" places. */
#ifndef FAKE_MODEL_H
#define FAKE_MODEL_H

#include "simulation_runtime.h"
#include "simulation_result.h"

#include <functional>
#include <string>
#include <vector>

namespace fake {

constexpr int kInlineWorkStates = 2;
constexpr int kMaxNominal = 64;

/* Where a real alias points. */
enum class Target { State, Derivative, Algebraic, Parameter };

struct RealAlias {
  std::string name;
  Target target = Target::Algebraic;
  int index = 0;
  bool negate = false;
};

/* Integer, Boolean and string aliases point into the algebraics (or the parameters) of their
 * own block. */
struct BlockAlias {
  std::string name;
  bool parameter = false;
  int index = 0;
  bool negate = false;
};

/* The shape of the record that initializeDataStruc creates. Counts follow the name lists
 * unless stated; derivative names are "der(<state>)". */
struct ModelShape {
  bool nullRecord = false;  // initializeDataStruc returns null
  std::string name = "FakeModel";
  std::string filePrefix = "FakeModel";
  std::string guid = "{01234567-89ab-cdef-0123-456789abcdef}";

  std::vector<std::string> states, algebraics, parameters;
  std::vector<std::string> intAlgebraics, intParameters;
  std::vector<std::string> boolAlgebraics, boolParameters;
  std::vector<std::string> stringAlgebraics, stringParameters;
  std::vector<std::string> inputs, outputs, jacobianVars;
  std::vector<RealAlias> aliases;
  std::vector<BlockAlias> intAliases, boolAliases, stringAliases;

  int nZeroCrossing = 0;
  int nHelpVars = 0;
  int nInitialResiduals = 0;
  int nRelations = 0;
  std::vector<sample_raw_time> samples;  // nRawSamples; copied by function_sampleInit

  std::vector<std::string> functions;    // nFunctions
  std::vector<std::string> equations;    // nEquations (blocks without variables)
  std::vector<int> profileBlocks;        // nProfileBlocks: indices into equations

  /* One byte per variable in the model's layout (states, derivatives, real/int/bool
   * algebraics, parameters); empty means every start value is fixed. */
  std::vector<char> initFixed;
  /* One byte per variable (states, real/int/bool algebraics, parameters); empty means all
   * Real (1). */
  std::vector<char> varAttr;
};

struct Hooks {
  std::function<void(DATA*)> ode, algebraics, aliasEquations, storeDelayed;
  std::function<void(DATA*, int* needToIterate)> dae;
  std::function<void(DATA*, double* gout)> zeroCrossings;
  std::function<int(DATA*)> discreteChanges;
  std::function<void(DATA*)> asserts;
  std::function<void(DATA*)> sampleInit;
  std::function<void(DATA*)> updateSample;
  std::function<int(DATA*)> boundParameters, initialFunction, inlineStep;
  std::function<void(DATA*, double lambda)> initialResidual;
  std::function<int(DATA*, double* jac)> jacA, jacB, jacC, jacD;
  std::function<void(DATA*)> externalObjects, releaseExternalObjects;
};

struct Calls {
  int initializeDataStruc = 0, setLocalData = 0, deInitializeDataStruc = 0;
  int callExternalObjectConstructors = 0, bound_parameters = 0, initial_function = 0;
  int initial_residual = 0, functionODE = 0, functionODE_residual = 0, functionODE_inline = 0;
  int functionAlgebraics = 0, functionAliasEquations = 0, function_storeDelayed = 0;
  int functionDAE = 0, function_onlyZeroCrossings = 0, checkForDiscreteChanges = 0;
  int checkForAsserts = 0, function_sampleInit = 0, function_updateSample = 0;
  int functionJacA = 0, functionJacB = 0, functionJacC = 0, functionJacD = 0;
};

ModelShape& shape();
Hooks& hooks();
Calls& calls();

/* Creates the record as the start-up does (initializeDataStruc, initializeDataStruc2,
 * setLocalData) and makes it globalData. Null when shape().nullRecord is set. */
DATA* create();

/* The decay model x' = -x with x(0) = 1: one state "x"; creates the record. */
DATA* decay();

/* Releases the record (deInitializeDataStruc2, free), the event data and the delay buffers;
 * restores the default shape, hooks and call counts; clears the model globals and the runtime
 * globals that tests change (verbosity, flags, error code, termination record, sim_result,
 * which is not deleted). Call it at the start and at the end of every test. */
void reset();

/* Settings of one solver_main run; the command line is a program name and flags.
 * fake::solve(fake::Run().to(0.5).steps(5).with(SOLVER_RUNGEKUTTA)) */
struct Run {
  double start = 0.0;
  double stop = 1.0;
  long outputSteps = 10;
  double stepSize = 0.0;
  double tolerance = 1e-6;
  int method = 1;  // SOLVER_EULER
  std::vector<std::string> flags;

  Run& from(double t) { start = t; return *this; }
  Run& to(double t) { stop = t; return *this; }
  Run& steps(long n) { outputSteps = n; return *this; }
  Run& step(double h) { stepSize = h; return *this; }
  Run& with(int m) { method = m; return *this; }
  Run& flag(const std::string& f) { flags.push_back(f); return *this; }
};

/* Runs solver_main on globalData as callSolver does, reporting a failure of the run as
 * callSolver does; returns the run's status and, when asked, the output interval it used. */
int solve(const Run& run, double* usedStepSize = nullptr);

/* A result writer that keeps every emitted row in memory. Like every writer, emit() first
 * moves the value history (storeExtrapolationData). */
class Recorder : public simulation_result {
 public:
  struct Row {
    double time;
    std::vector<double> states, derivatives, algebraics;
  };
  Recorder() : simulation_result("recorder", 0) {}
  ~Recorder() override;
  /* Makes this writer sim_result until it is destroyed. */
  void install() { sim_result = this; }
  void emit() override;
  const char* result_type() override { return "recorder"; }
  /* The times of the rows, in the order they were emitted. */
  std::vector<double> times() const;
  std::vector<Row> rows;
};

}  // namespace fake

#endif
