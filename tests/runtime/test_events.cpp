// Zero crossings and the event iteration: the relation helpers, detection, location by
// bisection with the row before the event, and iterations that do not settle.
#include "fake_fixture.h"
#include "watchdog.h"
#include "text_match.h"
#include "simulation_events.h"
#include "solver_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using ksv_test::Contains;

class Events : public fake::RecordingTest {
 protected:
  // Bisections and integrator retries that never end fail here instead of hanging.
  ksv_test::Watchdog watchdog;
};

TEST_F(Events, RelationHelpersAreNegativeWhileTheRelationHolds) {
  const double eps = 2.220446049250313e-16;
  EXPECT_EQ(-eps, Less(1.0, 1.0));
  EXPECT_EQ(eps, Greater(1.0, 1.0));
  EXPECT_EQ(0.0, LessEq(1.0, 1.0));
  EXPECT_EQ(0.0, GreaterEq(1.0, 1.0));
  EXPECT_LT(Greater(3.0, 1.0), 0.0);
  EXPECT_GT(Less(3.0, 1.0), 0.0);
  EXPECT_LT(LessEq(1.0, 3.0), 0.0);
  EXPECT_GT(GreaterEq(1.0, 3.0), 0.0);
}

// One zero crossing that moves linearly from old to current over [0, 1].
TEST_F(Events, DetectionFollowsSignAndDirection) {
  struct Case {
    double old, current;
    int direction;
    int event;
  };
  const Case cases[] = {
      {0.5, 0.0, 0, 1},   {0.0, 0.0, 0, 0},  {-0.5, 0.5, 0, 1},
      {0.0, -1.0, 0, 0},  // the unknown direction becomes -1 first
      {0.0, -1.0, 1, 1},  {0.5, 0.25, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.old << " -> " << c.current << " dir " << c.direction);
    fake::reset();
    fake::shape().states = {"x"};
    fake::shape().nZeroCrossing = 1;
    fake::hooks().zeroCrossings = [c](DATA* d, double* g) {
      g[0] = c.old + (c.current - c.old) * d->timeValue;
    };
    DATA* d = fake::create();
    ASSERT_EQ(0, initializeEventData());
    d->oldTime = 0.0;
    d->timeValue = 1.0;
    gout_old[0] = c.old;
    gout[0] = c.current;
    zeroCrossingEnabled[0] = c.direction;
    int sampleFlag = 0;
    EXPECT_EQ(c.event, CheckForNewEvent(&sampleFlag));
  }
}

// x' = 2 crosses 0.6 at t = 0.3; the relation x >= 0.6 drives a discrete variable y.
TEST_F(Events, BisectionLocatesTheEventAndWritesTheRowBeforeIt) {
  fake::shape().states = {"x"};
  fake::shape().algebraics = {"y"};
  fake::shape().nZeroCrossing = 1;
  fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = 2.0; };
  fake::hooks().zeroCrossings = [](DATA* d, double* g) { g[0] = Less(d->states[0], 0.6); };
  fake::hooks().dae = [](DATA* d, int*) {
    backuprelations[0] = !(d->states[0] < 0.6);
    d->algebraics[0] = backuprelations[0];
  };
  fake::hooks().algebraics = [](DATA* d) { d->algebraics[0] = backuprelations[0]; };
  fake::hooks().discreteChanges = [](DATA* d) {
    return d->algebraics[0] != d->algebraics_saved[0] ? 1 : 0;
  };
  fake::create();
  ASSERT_EQ(0, fake::solve(fake::Run()));

  size_t after = 0;
  while (after < rows.rows.size() && rows.rows[after].algebraics[0] == 0.0) ++after;
  ASSERT_GT(after, 0u);
  ASSERT_LT(after, rows.rows.size());
  const auto& before = rows.rows[after - 1];
  EXPECT_NEAR(0.3, before.time, 1e-9);
  EXPECT_NEAR(2.0 * before.time, before.states[0], 1e-12);
  EXPECT_GT(rows.rows[after].time, before.time);
  EXPECT_LE(rows.rows[after].time - before.time, 1e-9);
  // the step after the event ends on the output grid again
  EXPECT_NEAR(0.4, rows.rows[after + 1].time, 1e-15);
}

// Both crossings lie in the step from 0.3 to 0.4: the first is handled, the second is found
// by the next step.
TEST_F(Events, TwoCrossingsInOneStepAreHandledInTurn) {
  fake::shape().states = {"x"};
  fake::shape().nZeroCrossing = 2;
  fake::hooks().zeroCrossings = [](DATA* d, double* g) {
    g[0] = Less(d->timeValue, 0.37);
    g[1] = Less(d->timeValue, 0.32);
  };
  fake::create();
  ASSERT_EQ(0, fake::solve(fake::Run().to(0.5).steps(5)));
  std::vector<double> t;
  for (const auto& r : rows.rows) t.push_back(r.time);
  // 0 .. 0.3, left of 0.32, after 0.32, left of 0.37, after 0.37, 0.4, 0.5, terminal
  ASSERT_EQ(11u, t.size());
  EXPECT_NEAR(0.32, t[4], 1e-9);
  EXPECT_NEAR(0.37, t[6], 1e-9);
  EXPECT_NEAR(0.4, t[8], 1e-15);
}

// Values that rest from 0.5 where the function of a strict relation is exactly 0 although the
// relation has not switched (Less(0.5, w) and Greater(w, 0.5)), until they pass 0.5 at 0.6.
constexpr double kRelationShift = 2.220446049250313e-16;
constexpr double kRestEnds = 0.1;
double risingWithRest(double t) {
  return std::max(std::min(t, 0.5 - kRelationShift), t - kRestEnds);
}
double fallingWithRest(double t) {
  return std::min(std::max(1.0 - t, 0.5 + kRelationShift), 1.0 + kRestEnds - t);
}

// A relation of the time, latched at each event, whose function crosses at the grid time 0.5.
// A strict relation's function crosses up to one epsilon before the relation switches: when
// the event is located there, the relation switches once its function moves on. The function
// may also rest exactly at zero, where it has no side of its own, until its relation switches at
// 0.6. A function that stays there, or a latched value further from the function than that
// shift, is kept.
TEST_F(Events, RelationThatDidNotSwitchAtItsEventSwitchesOnceItHolds) {
  static constexpr double kJustAbove = 0.5000000000000001;
  static const double kBeyondShift = std::nextafter(kRelationShift, 1.0);
  struct Case {
    const char* name;
    double (*crossing)(double t);
    bool (*relation)(double t);
    bool switches;
    double switchesAfter;
    size_t rowCount;  // grid, terminal row, and two rows per event
  };
  const Case cases[] = {
      {"turns true", [](double t) { return Less(0.5, t); }, [](double t) { return 0.5 < t; },
       true, 0.5, 9},
      {"turns false", [](double t) { return Greater(kJustAbove, t); },
       [](double t) { return kJustAbove > t; }, true, 0.5, 9},
      {"turns true after resting at zero", [](double t) { return Less(0.5, risingWithRest(t)); },
       [](double t) { return 0.5 < risingWithRest(t); }, true, 0.5 + kRestEnds, 9},
      {"turns false after resting at zero",
       [](double t) { return Greater(fallingWithRest(t), 0.5); },
       [](double t) { return fallingWithRest(t) > 0.5; }, true, 0.5 + kRestEnds, 9},
      {"rests at zero", [](double t) { return Less(0.5, std::min(t, 0.5 - kRelationShift)); },
       [](double t) { return 0.5 < std::min(t, 0.5 - kRelationShift); }, false, 0.0, 7},
      {"stays at its threshold", [](double t) { return Less(0.5, std::min(t, 0.5)); },
       [](double t) { return 0.5 < std::min(t, 0.5); }, false, 0.0, 7},
      {"beyond the shift", [](double t) { return 0.5 - t - kBeyondShift; },
       [](double t) { return 0.5 < t; }, false, 0.0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    fake::shape().states = {"x"};
    fake::shape().algebraics = {"latched"};
    fake::shape().nZeroCrossing = 1;
    fake::hooks().zeroCrossings = [c](DATA* d, double* g) { g[0] = c.crossing(d->timeValue); };
    fake::hooks().dae = [c](DATA* d, int*) {
      backuprelations[0] = c.relation(d->timeValue);
      d->algebraics[0] = backuprelations[0];
    };
    fake::hooks().algebraics = [](DATA* d) { d->algebraics[0] = backuprelations[0]; };
    fake::create();
    ASSERT_EQ(0, fake::solve(fake::Run().steps(4)));

    EXPECT_EQ(c.rowCount, rows.rows.size());
    const double atStart = rows.rows.front().algebraics[0];
    size_t changed = 0;
    while (changed < rows.rows.size() && rows.rows[changed].algebraics[0] == atStart) ++changed;
    // the terminal evaluation latches every relation anew
    if (!c.switches || changed + 1 >= rows.rows.size()) {
      EXPECT_FALSE(c.switches) << "switched only in the terminal row";
      EXPECT_GE(changed + 1, rows.rows.size());
      continue;
    }
    EXPECT_GT(rows.rows[changed].time, c.switchesAfter);
    EXPECT_LE(rows.rows[changed].time, c.switchesAfter + 1e-9);
    EXPECT_EQ(c.relation(1.0), rows.rows.back().algebraics[0] != 0.0);
  }
}

// Around 8.4e6 s neighbouring doubles lie further apart than the event time tolerance.
TEST_F(Events, BisectionEndsWhereTimesCannotBeHalved) {
  const double start = 8.4e6;
  fake::shape().states = {"x"};
  fake::shape().nZeroCrossing = 1;
  fake::hooks().zeroCrossings = [start](DATA* d, double* g) { g[0] = Less(d->timeValue, start + 0.5); };
  fake::create();
  ASSERT_EQ(0, fake::solve(fake::Run().from(start).to(start + 1).steps(1)));
  ASSERT_EQ(5u, rows.rows.size());
  EXPECT_NEAR(start + 0.5, rows.rows[1].time, 4e-9);
}

TEST_F(Events, IterationThatNeverSettlesEndsWithItsMessage) {
  fake::shape().states = {"x"};
  fake::hooks().discreteChanges = [](DATA*) { return 1; };
  fake::create();
  ASSERT_EQ(0, initializeEventData());
  struct Entry {
    const char* name;
    std::function<void()> run;
  };
  for (const Entry& e : {Entry{"state event", [] { EventHandle(0); }},
                         Entry{"sample event", [] { EventHandle(1); }},
                         Entry{"update", [] { update_DAEsystem(); }}}) {
    SCOPED_TRACE(e.name);
    fake::calls().functionDAE = 0;
    try {
      e.run();
      ADD_FAILURE() << "no failure";
    } catch (const TerminateSimulationException& ex) {
      EXPECT_EQ("ERROR: Too many Iteration. System is not consistent!\n", ex.getMessage());
    }
    // the first evaluation and 201 re-evaluations
    EXPECT_EQ(1 + IterationMax + 1, fake::calls().functionDAE);
  }
}

// The two iterations of a sample event share one limit.
TEST_F(Events, SampleEventIterationsShareTheLimit) {
  fake::shape().states = {"x"};
  int checks = 0;
  fake::hooks().discreteChanges = [&checks](DATA*) { return ++checks == 101 ? 0 : 1; };
  fake::create();
  ASSERT_EQ(0, initializeEventData());
  EXPECT_THROW(EventHandle(1), TerminateSimulationException);
  // 1 + 100 passes, 1 after the activation, then the remaining 101 passes
  EXPECT_EQ(203, fake::calls().functionDAE);
}

TEST_F(Events, IterationThatNeverSettlesInTheLoopEndsTheRun) {
  fake::shape().states = {"x"};
  fake::shape().nZeroCrossing = 1;
  fake::hooks().zeroCrossings = [](DATA* d, double* g) { g[0] = Less(d->timeValue, 0.25); };
  fake::hooks().discreteChanges = [](DATA* d) { return d->timeValue > 0.25 && !d->terminal; };
  fake::create();
  CaptureStdout();
  EXPECT_EQ(-1, fake::solve(fake::Run()));
  EXPECT_TRUE(Contains(GetCapturedStdout(), "ERROR: Too many Iteration. System is not consistent!\n"));
  EXPECT_NEAR(0.25, rows.rows.back().time, 1e-9);
}

// A writer failing at the row before an event leaves a located crossing behind; the next run
// must not handle it again.
TEST_F(Events, NextRunStartsWithEmptyEventLists) {
  fake::shape().states = {"x"};
  fake::shape().nZeroCrossing = 1;
  bool crossing = true;
  fake::hooks().zeroCrossings = [&crossing](DATA* d, double* g) {
    g[0] = crossing ? Less(d->timeValue, 0.25) : 1.0;
  };
  fake::create();

  struct FailAtEvent : fake::Recorder {
    void emit() override {
      if (rows.size() == 3) throw SimulationResultFileCloseException();
      fake::Recorder::emit();
    }
  } failing;
  failing.install();
  EXPECT_THROW(fake::solve(fake::Run()), SimulationResultFileCloseException);

  crossing = false;
  rows.install();
  ASSERT_EQ(0, fake::solve(fake::Run()));
  for (size_t i = 1; i < rows.rows.size() - 1; ++i)
    EXPECT_LT(rows.rows[i - 1].time, rows.rows[i].time) << "a second row at one time: an event";
}

TEST_F(Events, DirectionsFollowTheValues) {
  fake::shape().nZeroCrossing = 3;
  fake::shape().states = {"x"};
  fake::create();
  ASSERT_EQ(0, initializeEventData());
  gout[0] = 1.0;
  gout[1] = -1.0;
  gout[2] = 0.0;
  initializeZeroCrossings();
  EXPECT_EQ((std::vector<int32_t>{1, -1, 0}),
            std::vector<int32_t>(zeroCrossingEnabled, zeroCrossingEnabled + 3));
  gout[0] = -1.0;
  gout[1] = 0.0;
  correctDirectionZeroCrossings();
  EXPECT_EQ((std::vector<int32_t>{-1, -1, 0}),
            std::vector<int32_t>(zeroCrossingEnabled, zeroCrossingEnabled + 3));
}

}  // namespace
