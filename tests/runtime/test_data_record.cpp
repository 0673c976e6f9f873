// The model data record: allocation and release of its value arrays, the value history that
// every output row moves, and the output-grid proposal of newTime.
#include <gtest/gtest.h>

#include "fake_fixture.h"

namespace {

// Each test fills fake::shape() with the model's variable names and counts, then calls
// fake::create() to build the record from that shape.
class DataRecord : public fake::ModelTest {};

template <class T>
bool allZero(const T* a, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != 0) return false;
  return true;
}

// Every array whose count is nonzero must exist and be zero-filled; arrays whose count is 0, or
// that are allocated elsewhere or by nobody, must stay null.
TEST_F(DataRecord, AllocatesZeroFilledArraysOnlyForPresentCounts) {
  fake::ModelShape& s = fake::shape();
  s.states = {"x", "y"};
  s.algebraics = {"a", "b", "c"};
  s.intAlgebraics = {"i"};
  s.boolParameters = {"bp"};
  s.stringAlgebraics = {"s"};
  // The alias targets state 0, so realAlias[0].alias must hold the address of states[0].
  s.aliases = {{"al", fake::Target::State, 0, false}};
  s.nInitialResiduals = 2;
  s.nHelpVars = 1;
  DATA* d = fake::create();
  ASSERT_NE(d, nullptr);

  // All seven state arrays, including the derivative histories and the derivative backup, have one
  // entry per state: 2 here.
  for (double* a : {d->states, d->statesDerivatives, d->states_old, d->states_old2,
                    d->statesDerivatives_old, d->statesDerivatives_old2,
                    d->statesDerivativesBackup}) {
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(allZero(a, 2));
  }
  for (double* a : {d->algebraics, d->algebraics_old, d->algebraics_old2}) {
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(allZero(a, 3));
  }
  EXPECT_TRUE(allZero(d->statesFilterOutput, 2));
  EXPECT_TRUE(allZero(d->statesDerivativesFilterOutput, 2));
  EXPECT_TRUE(allZero(d->algebraicsFilterOutput, 3));
  EXPECT_TRUE(allZero(d->initialResiduals, 2));
  EXPECT_TRUE(allZero(d->helpVars, 1));
  // The one int algebraic gives intVariables its history arrays down to depth 2.
  EXPECT_TRUE(allZero(d->intVariables.algebraics_old2, 1));
  EXPECT_TRUE(allZero(d->boolVariables.parameters, 1));
  // String and alias output arrays are checked only for presence, not for zero contents.
  EXPECT_NE(d->stringVariables.algebraics, nullptr);
  EXPECT_NE(d->aliasFilterOutput, nullptr);
  EXPECT_EQ(d->realAlias[0].alias, &d->states[0]);

  // Counts of 0, and the arrays that other parts or nobody allocate.
  EXPECT_EQ(d->parameters, nullptr);
  EXPECT_EQ(d->inputVars, nullptr);
  EXPECT_EQ(d->outputVars, nullptr);
  EXPECT_EQ(d->jacobianVars, nullptr);
  EXPECT_EQ(d->rawSampleExps, nullptr);
  EXPECT_EQ(d->boolVariables.algebraics, nullptr);
  EXPECT_EQ(d->intVariables.parameters, nullptr);
  EXPECT_EQ(d->intVariables.alias, nullptr);
  EXPECT_EQ(d->states_saved, nullptr);
  EXPECT_EQ(d->helpVars_saved, nullptr);
  EXPECT_EQ(d->statesBackup, nullptr);
  EXPECT_EQ(d->sampleTimes, nullptr);
  EXPECT_EQ(d->intVariables.inputVars, nullptr);
}

TEST_F(DataRecord, ModelWithoutStatesHasNoStateArrays) {
  fake::shape().algebraics = {"a"};
  DATA* d = fake::create();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->states, nullptr);
  EXPECT_EQ(d->statesDerivatives, nullptr);
  EXPECT_EQ(d->statesFilterOutput, nullptr);
  EXPECT_EQ(d->states_old2, nullptr);
  EXPECT_EQ(d->statesDerivativesBackup, nullptr);
  EXPECT_NE(d->algebraics, nullptr);
}

// A null record yields null instead of an allocation.
TEST_F(DataRecord, NoRecordGivesNoRecord) { EXPECT_EQ(initializeDataStruc2(nullptr), nullptr); }

// The model's release hook must run while the arrays still exist, and after release every array is
// null, so a second call frees nothing; the null call does not reach the model, so
// deInitializeDataStruc is counted 2 times for 3 calls.
TEST_F(DataRecord, ReleaseLetsTheModelGoFirstAndIsHarmlessTwice) {
  fake::shape().states = {"x"};
  fake::shape().intAliases = {{"ia", false, 0, false}};
  fake::shape().intAlgebraics = {"i"};
  fake::shape().stringParameters = {"sp"};
  bool arraysPresentForModel = false;
  fake::hooks().releaseExternalObjects = [&](DATA* d) {
    // This is evaluated inside the release, before the record's own arrays are freed.
    arraysPresentForModel = d->states != nullptr;
  };
  DATA* d = fake::create();
  deInitializeDataStruc2(d);
  EXPECT_TRUE(arraysPresentForModel);
  EXPECT_EQ(d->states, nullptr);
  EXPECT_EQ(d->statesDerivativesBackup, nullptr);
  EXPECT_EQ(d->intVariables.alias, nullptr);
  EXPECT_EQ(d->intVariables.aliasFilterOutput, nullptr);
  EXPECT_EQ(d->stringVariables.parameters, nullptr);
  deInitializeDataStruc2(d);  // frees nothing twice (the sanitizer build checks)
  deInitializeDataStruc2(nullptr);
  EXPECT_EQ(fake::calls().deInitializeDataStruc, 2);
}

// A record with one value per history-carrying category, set to v.
class ValueHistory : public DataRecord {
 protected:
  void SetUp() override {
    DataRecord::SetUp();
    fake::shape().states = {"x"};
    fake::shape().algebraics = {"a"};
    fake::shape().intAlgebraics = {"i"};
    fake::shape().boolAlgebraics = {"b"};
    d = fake::create();
  }
  // Each category gets a distinct multiple of v so that a mixed-up history shows; v = 2 gives 2,
  // 20, 200, 2 and false.
  void set(double t, int v) {
    d->timeValue = t;
    d->states[0] = v;
    d->statesDerivatives[0] = 10 * v;
    d->algebraics[0] = 100 * v;
    d->intVariables.algebraics[0] = v;
    d->boolVariables.algebraics[0] = static_cast<modelica_boolean>(v % 2);
  }
  // Expects the _old (depth 1) or _old2 (depth 2) values to be those that set(v) gave.
  void expectHistory(int depth, int v) {
    // Any depth other than 1 reads the _old2 arrays.
    const bool old = depth == 1;
    EXPECT_EQ((old ? d->states_old : d->states_old2)[0], v);
    EXPECT_EQ((old ? d->statesDerivatives_old : d->statesDerivatives_old2)[0], 10 * v);
    EXPECT_EQ((old ? d->algebraics_old : d->algebraics_old2)[0], 100 * v);
    EXPECT_EQ((old ? d->intVariables.algebraics_old : d->intVariables.algebraics_old2)[0], v);
    EXPECT_EQ((old ? d->boolVariables.algebraics_old : d->boolVariables.algebraics_old2)[0],
              v % 2);
  }
  DATA* d = nullptr;
};

// Outside initialization the history shifts only when the time has moved: current goes to _old and
// _old goes to _old2. A second row at time 1.0 with v = 3 leaves both depths at 2 and 1.
TEST_F(ValueHistory, EachRowShiftsOnceOutsideInitialization) {
  set(0.5, 1);
  storeExtrapolationData();
  set(1.0, 2);
  storeExtrapolationData();
  expectHistory(1, 2);
  expectHistory(2, 1);
  EXPECT_EQ(d->oldTime, 1.0);
  EXPECT_EQ(d->oldTime2, 0.5);

  set(1.0, 3);  // a second row at the same time
  storeExtrapolationData();
  expectHistory(1, 2);
  expectHistory(2, 1);
  EXPECT_EQ(d->oldTime2, 0.5);
}

// With init set, rows at the same time 0.0 still shift, so v = 1 reaches _old2.
TEST_F(ValueHistory, EveryRowShiftsDuringInitialization) {
  d->init = 1;
  set(0.0, 1);
  storeExtrapolationData();
  set(0.0, 2);
  storeExtrapolationData();
  expectHistory(1, 2);
  expectHistory(2, 1);
}

// An event discards the older history: both depths and both old times take the current values (v =
// 4 at 0.7).
TEST_F(ValueHistory, EventRestartsTheHistoryAtTheCurrentValues) {
  set(0.5, 1);
  storeExtrapolationData();
  set(0.7, 4);
  storeExtrapolationDataEvent();
  expectHistory(1, 4);
  expectHistory(2, 4);
  EXPECT_EQ(d->oldTime, 0.7);
  EXPECT_EQ(d->oldTime2, 0.7);
}

// Restoring copies _old into the current values and time, which discards the unsaved row (0.9, 5);
// _old keeps 0.8 and _old2 keeps v = 1 at 0.5.
TEST_F(ValueHistory, RestoreOldPutsTheOldValuesBackAsCurrent) {
  set(0.5, 1);
  storeExtrapolationData();
  set(0.8, 2);
  storeExtrapolationData();
  set(0.9, 5);
  restoreExtrapolationDataOld();
  EXPECT_EQ(d->timeValue, 0.8);
  EXPECT_EQ(d->oldTime, 0.8);
  EXPECT_EQ(d->oldTime2, 0.5);
  EXPECT_EQ(d->states[0], 2);
  EXPECT_EQ(d->statesDerivatives[0], 20);
  EXPECT_EQ(d->algebraics[0], 200);
  EXPECT_EQ(d->intVariables.algebraics[0], 2);
  // 2 % 2 gives false.
  EXPECT_EQ(d->boolVariables.algebraics[0], 0);
  expectHistory(2, 1);
}

// With a long output step, a row at 0.3 advances only 0.001, to 0.301, and keeps lastEmittedTime
// at 0.3 with no forced emit. From 0.399 the step reaches the grid point 0.4, which is emitted and
// forced. When the stop time cuts the step, the stop time is returned; if a grid point lies beyond
// it (0.1 past 0.09955), that point still becomes lastEmittedTime.
TEST_F(DataRecord, NewTimeProposesTheNextStepOnTheOutputGrid) {
  struct Case {
    double lastEmitted, t, step, stop;
    double expected, expectedLastEmitted;
    int expectedForceEmit;
  };
  const Case cases[] = {
      // Long steps advance by 0.001 until the next grid point is (nearly) reached.
      {0.3, 0.3, 0.1, 10, 0.301, 0.3, 0},
      {0.3, 0.399, 0.1, 10, 0.4, 0.4, 1},
      {0.3, 0.39899999995, 0.1, 10, 0.4, 0.4, 1},
      // Short steps go to the next grid point after t.
      {0.0, 0.0005, 0.001, 10, 0.001, 0.001, 1},
      {0.0, 0.001, 0.001, 10, 0.002, 0.002, 1},
      // Never beyond the stop time.
      {0.3, 0.3, 0.1, 0.3005, 0.3005, 0.3, 0},
      {0.0, 0.0995, 0.001, 0.09955, 0.09955, 0.1, 1},
  };
  DATA* d = fake::create();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t=" << c.t << " step=" << c.step << " stop=" << c.stop);
    d->lastEmittedTime = c.lastEmitted;
    // Cleared so that each case's flag comes only from its own call.
    d->forceEmit = 0;
    const double next = newTime(c.t, c.step, c.stop);
    EXPECT_DOUBLE_EQ(next, c.expected);
    EXPECT_DOUBLE_EQ(d->lastEmittedTime, c.expectedLastEmitted);
    EXPECT_EQ(d->forceEmit, c.expectedForceEmit);
    // The proposed step is also recorded as the current step size.
    EXPECT_DOUBLE_EQ(d->current_stepsize, next - c.t);
  }
}

// With verbosity at LOG_SOLVER, LOG_INIT is also reported as active and LOG_EVENTS is not.
TEST_F(DataRecord, VerbosityAndInteractiveQueries) {
  sim_verbose = LOG_SOLVER;
  EXPECT_EQ(useVerboseOutput(LOG_INIT), 1);
  EXPECT_EQ(useVerboseOutput(LOG_SOLVER), 1);
  EXPECT_EQ(useVerboseOutput(LOG_EVENTS), 0);
  interactiveSimulation = 1;
  EXPECT_EQ(isInteractiveSimulation(), 1);
}

}  // namespace
