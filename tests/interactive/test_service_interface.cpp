// Locked access to the model data: accessors, the lock held across a control operation and a
// solver run, the time rule of a filled step, the name tables, the start state and the
// diagnostic dump.
#include <gtest/gtest.h>

#include <future>

#include "worker_fixture.h"

namespace {

using namespace std::chrono_literals;
using ServiceInterfaceTest = WorkerTest;

// Writes every value through a setter and reads some back through the record's fields and others
// through the getters, so both paths are checked against the same record; the counts and the names
// x, der(x), y and k are those the fixture's record is expected to hold.
TEST_F(ServiceInterfaceTest, AccessorsReadAndWriteTheRecord) {
  set_timeValue(1.5);
  set_lastEmittedTime(1.25);
  set_forceEmit(1);
  set_stepSize(0.1);
  set_StateValue(0, 2.0);
  set_StateDerivativesValue(0, -2.0);
  set_AlgebraicValue(0, 3.0);
  set_ParameterValue(0, 4.0);
  EXPECT_EQ(data_->timeValue, 1.5);
  EXPECT_EQ(get_lastEmittedTime(), 1.25);
  EXPECT_EQ(get_forceEmit(), 1);
  EXPECT_EQ(get_stepSize(), 0.1);
  EXPECT_EQ(data_->states[0], 2.0);
  EXPECT_EQ(get_StateDerivativesValue(0), -2.0);
  EXPECT_EQ(get_AlgebraicValue(0), 3.0);
  EXPECT_EQ(get_ParameterValue(0), 4.0);
  EXPECT_EQ(get_NStates(), 1);
  EXPECT_EQ(get_NAlgebraic(), 1);
  EXPECT_EQ(get_NParameters(), 1);
  EXPECT_EQ(get_NInputVars(), 0);
  EXPECT_EQ(get_StateName(0), "x");
  EXPECT_EQ(get_StateDerivativesName(0), "der(x)");
  EXPECT_EQ(get_AlgebraicName(0), "y");
  EXPECT_EQ(get_ParameterName(0), "k");
}

// Takes a snapshot while every value equals its index, changes all of them, then restores the
// snapshot. Any value the snapshot leaves out keeps its changed value: reals[2] is entry 11 of
// values, so after setAll(1) it holds 12, and only a restore that covers it brings back 11.
TEST_F(ServiceInterfaceTest, StartStateBringsBackEveryValueARunReads) {
  // One value of each kind that lives from run to run, beside those of the stand-in record.
  double reals[7] = {};
  modelica_integer integers[4] = {};
  modelica_boolean booleans[4] = {};
  DATA& d = *data_;
  d.states_old = &reals[0];
  d.states_old2 = &reals[1];
  d.statesDerivatives_old = &reals[2];
  d.statesDerivatives_old2 = &reals[3];
  d.algebraics_old = &reals[4];
  d.algebraics_old2 = &reals[5];
  d.helpVars = &reals[6];
  d.nHelpVars = 1;
  // Gives the integer and Boolean blocks one algebraic, one parameter and the two older algebraic
  // copies each, pointing into their four-element arrays.
  const auto attach = [](auto& block, auto* values) {
    block.algebraics = &values[0];
    block.algebraics_old = &values[1];
    block.algebraics_old2 = &values[2];
    block.parameters = &values[3];
    block.nAlgebraic = block.nParameters = 1;
  };
  // Value-initialised first, so that the fields attach leaves alone start at zero.
  d.intVariables = DATA_INT{};
  attach(d.intVariables, integers);
  d.boolVariables = DATA_BOOL{};
  attach(d.boolVariables, booleans);
  std::vector<double*> values = {d.states, d.statesDerivatives, d.algebraics, d.parameters,
                                 &d.timeValue, &d.oldTime, &d.oldTime2, &d.lastEmittedTime,
                                 &d.current_stepsize};
  for (double& r : reals) values.push_back(&r);
  // Every value set to its index plus base (the Booleans to its parity with base).
  const auto setAll = [&](int base) {
    for (size_t i = 0; i < values.size(); ++i) *values[i] = base + static_cast<double>(i);
    for (int i = 0; i < 4; ++i) {
      integers[i] = base + i;
      // With base 0 the Booleans read 0,1,0,1 and with base 1 they read 1,0,1,0, so every one of
      // them flips between the snapshot and the restore.
      booleans[i] = static_cast<modelica_boolean>((base + i) % 2);
    }
    d.forceEmit = base;
  };
  setAll(0);
  storeStartState();
  setAll(1);
  restoreStartState();
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(*values[i], static_cast<double>(i)) << i;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(integers[i], i);
    EXPECT_EQ(booleans[i], i % 2);
  }
  EXPECT_EQ(d.forceEmit, 0);
}

// Holds the model-data lock on this thread across a whole step copy. A reader on another thread
// still waits after 100 ms and gets the copied step time 0.7 only after the lock is released.
TEST_F(ServiceInterfaceTest, ControlSideHoldsTheLockAcrossSeveralSteps) {
  ssd step;
  allocateSSD(step, kCounts);
  step.forTimeStep = 0.7;
  step.states[0] = 1.0;
  step.parameters[0] = 9.0;
  denied_work_on_GD();
  setGlobalSimulationValuesFromSimulationStepData(&step);  // re-enters on this thread
  auto reader = std::async(std::launch::async, [] { return get_timeValue(); });
  EXPECT_EQ(reader.wait_for(100ms), std::future_status::timeout);
  allow_work_on_GD();
  EXPECT_EQ(reader.get(), 0.7);
  EXPECT_EQ(data_->states[0], 1.0);
  EXPECT_EQ(data_->parameters[0], 9.0);
}

// The stub's solve callback runs inside callSolverFromKV, so a reader started there must still
// wait after 100 ms. It gets 0.5 once the run has given up the lock, and the stub's 3 comes back
// as the call's result.
TEST_F(ServiceInterfaceTest, SolverRunHoldsTheLockThroughout) {
  std::future_status whileSolving = std::future_status::ready;
  std::future<double> reader;
  stub::onSolve([&](const stub::Interval&) {
    reader = std::async(std::launch::async, [] { return get_timeValue(); });
    whileSolving = reader.wait_for(100ms);
    return 3;
  });
  EXPECT_EQ(callSolverFromKV("euler", "csv", 0.0, 0.5, 0.5, 1, 1e-6), 3);
  EXPECT_EQ(whileSolving, std::future_status::timeout);
  EXPECT_EQ(reader.get(), 0.5);
}

// Euler, rungekutta, the empty name and the DASSL names take the step time from timeValue (2.0).
// The inline methods and "Dassl", whose case differs, take it from lastEmittedTime (1.0). The
// algebraic is copied the same way for every method.
TEST_F(ServiceInterfaceTest, FilledStepTakesItsTimeByTheMethod) {
  struct Case {
    const char* method;
    bool byTimeValue;
  };
  const Case cases[] = {{"euler", true},          {"rungekutta", true},
                        {"dassl", true},          {"dassl2", true},
                        {"dassljac", true},       {"dasslnum", true},
                        {"", true},               {"inline-euler", false},
                        {"inline-rungekutta", false}, {"Dassl", false}};
  data_->timeValue = 2.0;
  data_->lastEmittedTime = 1.0;
  data_->algebraics[0] = 5.0;
  for (const Case& c : cases) {
    ssd step;
    allocateSSD(step, kCounts);
    fillSimulationStepDataWithValuesFromGlobalData(c.method, &step);
    EXPECT_EQ(step.forTimeStep, c.byTimeValue ? 2.0 : 1.0) << '"' << c.method << '"';
    EXPECT_EQ(step.algebraics[0], 5.0);
  }
}

// The filter lists keep their lengths but every entry becomes empty, so two variable names turn
// into two empty strings.
TEST_F(ServiceInterfaceTest, NameTablesFilledAndEveryFilterSlotEmptied) {
  p_simDataNamesFilterForTransfer->variablesNames = {"x", "y"};
  p_simDataNamesFilterForTransfer->parametersNames = {"k"};
  fillSimDataNames_AND_SimDataNamesFilter_WithValuesFromGlobalData(
      p_simDataNames_SimulationResult, p_simDataNamesFilterForTransfer);
  EXPECT_EQ(p_simDataNames_SimulationResult->statesNames, std::vector<std::string>{"x"});
  EXPECT_EQ(p_simDataNames_SimulationResult->stateDerivativesNames,
            std::vector<std::string>{"der(x)"});
  EXPECT_EQ(p_simDataNames_SimulationResult->algebraicsNames, std::vector<std::string>{"y"});
  EXPECT_EQ(p_simDataNames_SimulationResult->parametersNames, std::vector<std::string>{"k"});
  EXPECT_EQ(p_simDataNamesFilterForTransfer->variablesNames, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(p_simDataNamesFilterForTransfer->parametersNames, std::vector<std::string>{""});
}

// The stub's settings are given in the order step size, output steps, tolerance, method and
// format, matching the five values getSimulationStartData hands back.
TEST_F(ServiceInterfaceTest, StartDataComesFromTheFile) {
  stub::settings() = {0.02, 50, 1e-6, "dassl", "plt"};
  double stepSize = 0;
  long outputSteps = 0;
  double tolerance = 0;
  std::string method, format;
  getSimulationStartData(&stepSize, &outputSteps, &tolerance, &method, &format);
  EXPECT_EQ(stepSize, 0.02);
  EXPECT_EQ(outputSteps, 50);
  EXPECT_EQ(tolerance, 1e-6);
  EXPECT_EQ(method, "dassl");
  EXPECT_EQ(format, "plt");
}

// The record has no inputs, so no input section appears. lastEmittedTime prints the fixture's 0.
// The output has no name, so its line reads "0: : 6.5".
TEST_F(ServiceInterfaceTest, DumpShowsOnlySectionsThatHaveEntries) {
  // Outputs but no inputs; the model has no output names.
  double output = 6.5;
  data_->nOutputVars = 1;
  data_->outputVars = &output;
  data_->timeValue = 0.5;
  data_->states[0] = 1.0;
  data_->algebraics[0] = 2.0;
  data_->parameters[0] = 3.0;
  testing::internal::CaptureStdout();
  printGlobalData();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OutPutGlobalData***********\n"
            "lastEmittedTime: 0 --------------------\n"
            "timeValue: 0.5 --------------------\n"
            "---States---\n0: x: 1\n"
            "---Algebraics---\n0: y: 2\n"
            "---Parmeters--- \n0: k: 3\n"
            "---OutputVars--- \n0: : 6.5\n");
  // An output without a name gives an empty string, while its value is still read.
  EXPECT_EQ(get_OutputVarName(0), "");
  EXPECT_EQ(get_OutputVarValue(0), 6.5);
}

}  // namespace
