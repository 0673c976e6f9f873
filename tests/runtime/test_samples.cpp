// Sample events: the table of instants, the step check, activation and the sample()
// operator, and sample instants inside a run.
#include "fake_fixture.h"
#include "simulation_events.h"
#include "solver_main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds fake models with one state "x", the given sample() entries and a number of help
// variables, and reads back the table of instants that initSample fills from them.
class Samples : public fake::ModelTest {
 protected:
  // A model with the given sample() calls and one help variable per call.
  static DATA* model(std::vector<sample_raw_time> samples, int helpVars = 4) {
    fake::shape().states = {"x"};
    fake::shape().nHelpVars = helpVars;
    fake::shape().samples = std::move(samples);
    return fake::create();
  }

  // Copies the events time of each of the nSampleTimes entries in table order, so that a test can
  // compare the whole sequence at once.
  static std::vector<double> instants() {
    const DATA* d = globalData;
    std::vector<double> t;
    for (int i = 0; i < d->nSampleTimes; ++i) t.push_back(d->sampleTimes[i].events);
    return t;
  }
};

TEST_F(Samples, TableHoldsTheInstantsUpToTheStopTime) {
  model({{0.0, 0.1, 0}});
  initSample(0.0, 1.0);
  std::vector<double> t = instants();
  ASSERT_EQ(11u, t.size());
  EXPECT_EQ(0.0, t.front());
  // Ten additions of 0.1 to 0.0 give 0.9999999999999999, not 1.0. So the table holds 11 instants,
  // with this value as the last.
  EXPECT_EQ(0.9999999999999999, t.back());

  // the capacity would allow 101; repeated addition passes 0.1 after 100
  fake::reset();
  model({{0.0, 0.001, 0}});
  initSample(0.0, 0.1);
  EXPECT_EQ(100u, instants().size());

  fake::reset();
  // A start of 2.0 lies beyond the stop time 1.0. The table stays empty, the next sample time
  // reads -1 and the entry is never activated.
  model({{2.0, 0.1, 0}});
  initSample(0.0, 1.0);
  EXPECT_TRUE(instants().empty());
  EXPECT_EQ(-1.0, getNextSampleTimeFMU());
  EXPECT_EQ(0, globalData->sampleTimes[0].activated);
}

TEST_F(Samples, TwinsAreMergedAndOtherHelpVariablesKept) {
  // The two equal entries with help variable 1 give one instant per time. The entry with help
  // variable 2 adds its own instants at 0.5 and 1.0, so times that share an instant appear once
  // per help variable.
  model({{0.0, 0.5, 1}, {0.0, 0.5, 1}, {0.5, 0.5, 2}});
  initSample(0.0, 1.0);
  EXPECT_EQ((std::vector<double>{0.0, 0.5, 0.5, 1.0, 1.0}), instants());
  std::vector<int> help;
  for (int i = 0; i < globalData->nSampleTimes; ++i) help.push_back(globalData->sampleTimes[i].zc_index);
  EXPECT_EQ((std::vector<int>{1, 1, 2, 1, 2}), help);
  EXPECT_EQ(0.0, getNextSampleTimeFMU());
}

TEST_F(Samples, UnusableIntervalsAndSizesAreRefused) {
  struct Case {
    sample_raw_time raw;
    std::string message;
  };
  // A tiny interval and a start of minus infinity both pass the interval check but end with the
  // allocation message instead.
  const std::string allocation = "| info LOG_EVENTS | Could not allocate Memory for initSample!";
  for (const Case& c : {Case{{0.0, 0.0, 0}, "Error: sample(0, 0) needs a positive finite interval."},
                        Case{{0.0, -1.0, 0}, "Error: sample(0, -1) needs a positive finite interval."},
                        Case{{0.0, NAN, 0}, "Error: sample(0, nan) needs a positive finite interval."},
                        Case{{0.0, INFINITY, 0}, "Error: sample(0, inf) needs a positive finite interval."},
                        Case{{0.0, 1e-300, 0}, allocation}, Case{{-INFINITY, 1.0, 0}, allocation}}) {
    SCOPED_TRACE(c.message);
    fake::reset();
    model({c.raw});
    try {
      // A refused entry ends the program through a ksv::Failure. Catching it lets the test check
      // its message, status, stream and scope.
      initSample(0.0, 1.0);
      ADD_FAILURE() << "accepted";
    } catch (const ksv::Failure& f) {
      // The program ends with status 1 and the message on standard error.
      EXPECT_EQ(c.message + "\n", f.message());
      EXPECT_EQ(1, f.status());
      EXPECT_EQ(ksv::Stream::err, f.stream());
      EXPECT_EQ(ksv::Ends::program, f.ends());
    }
  }
}

TEST_F(Samples, StepCheckEndsTheStepOnTheNextInstant) {
  struct Case {
    double time, step;
    int result;
    double newStep;
  };
  // next instant at 0.5
  for (const Case& c : {Case{0.4, 0.1 + 5e-15, 1, 0.1 + 5e-15}, Case{0.4, 0.11, 1, 0.5 - 0.4},
                        Case{0.6, 0.1, 1, 0.0}, Case{0.3, 0.1, 0, 0.1}}) {
    SCOPED_TRACE(testing::Message() << c.time << " + " << c.step);
    fake::reset();
    DATA* d = model({{0.5, 1.0, 0}});
    initSample(0.0, 1.0);
    d->timeValue = c.time;
    d->current_stepsize = c.step;
    // The next instant is 0.5. A step from 0.4 that ends 5e-15 past it counts as a hit and is
    // kept. One of 0.11 passes it and is cut to 0.1. At 0.6 the instant is behind, so the step
    // becomes 0. From 0.3 the step falls short and nothing changes.
    EXPECT_EQ(c.result, checkForSampleEvent());
    EXPECT_EQ(c.newStep, d->current_stepsize);
  }
}

TEST_F(Samples, ActiveEntriesAnswerTheSampleOperatorUntilEnded) {
  DATA* d = model({{0.5, 1.0, 3}, {0.5, 1.0, 1}});
  initSample(0.0, 2.0);
  d->timeValue = 0.49995;
  EXPECT_EQ(0, activateSampleEvents());  // 0.5 is not due yet
  d->timeValue = 0.5;
  // Activation is due at 0.5 but not at 0.49995, so it returns 1 only on the second call.
  EXPECT_EQ(1, activateSampleEvents());
  d->timeValue = 0.49995;
  // Once activated, sample() answers 1 slightly before the instant for the active help index 3 but
  // 0 for index 2. At 0.4998 it answers 0 even for index 3.
  EXPECT_EQ(1.0, sample(0.5, 1.0, 3));
  EXPECT_EQ(0.0, sample(0.5, 1.0, 2));
  d->timeValue = 0.4998;
  EXPECT_EQ(0.0, sample(0.5, 1.0, 3));

  d->helpVars[1] = d->helpVars[3] = 1.0;
  // Deactivation clears the help variables of both active entries, moves curSampleTimeIx past both
  // entries at 0.5 to 2, and calls function_updateSample once.
  deactivateSampleEventsandEquations();
  EXPECT_EQ(2, d->curSampleTimeIx);
  EXPECT_EQ(0.0, d->helpVars[1]);
  EXPECT_EQ(0.0, d->helpVars[3]);
  EXPECT_EQ(1, fake::calls().function_updateSample);
  d->timeValue = 0.5;
  EXPECT_EQ(0.0, sample(0.5, 1.0, 3));
}

TEST_F(Samples, SmoothClockForm) {
  // The smooth form answers -1, 0 and 1 for these three times.
  EXPECT_EQ(-1.0, Sample(0.4, 1.0, 2.0));
  EXPECT_EQ(0.0, Sample(1.0, 1.0, 2.0));
  EXPECT_EQ(1.0, Sample(1.5, 1.0, 2.0));
}

// sample(0.05, 0.1): the steps end on the instants and the next step on the grid again.
TEST_F(Samples, InstantsShortenTheStepsOfARun) {
  model({{0.05, 0.1, 0}}, 1);
  std::vector<double> seen;  // the times at which sample() fired in the discrete equations
  // The discrete equations record each time sample() fires and set the single help variable, which
  // must be zero again after the run.
  fake::hooks().dae = [&seen](DATA* d, int*) {
    if (sample(0.05, 0.1, 0) == 1.0) {
      seen.push_back(d->timeValue);
      d->helpVars[0] = 1.0;
    }
  };
  initSample(0.0, 0.3);
  fake::Recorder rows;
  rows.install();
  ASSERT_EQ(0, fake::solve(fake::Run().to(0.3).steps(3)));
  const std::vector<double> t = rows.times();
  // 0, three rows at each instant (before, consistent, after), the grid point, ...
  const std::vector<double> expected = {0.0,  0.05, 0.05, 0.05, 0.1, 0.15, 0.15,
                                        0.15, 0.2,  0.25, 0.25, 0.25, 0.3, 0.3};
  ASSERT_EQ(expected.size(), t.size());
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(expected[i], t[i], 1e-15) << i;
  ASSERT_EQ(3u, seen.size());
  EXPECT_NEAR(0.25, seen.back(), 1e-15);
  // All three instants 0.05, 0.15 and 0.25 were consumed, so the index ends at 3.
  EXPECT_EQ(3, globalData->curSampleTimeIx);
  EXPECT_EQ(0.0, globalData->helpVars[0]);
}

TEST_F(Samples, InstantAtTheStartTimeIsHandledBeforeTheFirstRow) {
  model({{0.0, 1.0, 0}}, 1);
  int fired = 0;
  fake::hooks().dae = [&fired](DATA*, int*) { fired += sample(0.0, 1.0, 0) == 1.0; };
  initSample(0.0, 0.5);
  fake::Recorder rows;
  rows.install();
  // The instant at the start time 0.0 fires before the first row. One step to 0.5 then gives three
  // rows.
  ASSERT_EQ(0, fake::solve(fake::Run().to(0.5).steps(1)));
  EXPECT_GE(fired, 1);
  EXPECT_EQ(1, globalData->curSampleTimeIx);
  EXPECT_EQ(3u, rows.rows.size());
}

TEST_F(Samples, SampleEventWritesTwoRowsUnlessTracing) {
  // The same event is handled without tracing and with LOG_EVENTS. Tracing adds a third row, and
  // the captured output is shown if that count differs.
  for (int verbose : {0, LOG_EVENTS}) {
    fake::reset();
    model({{0.0, 1.0, 0}}, 1);
    initSample(0.0, 1.0);
    ASSERT_EQ(0, initializeEventData());
    fake::Recorder rows;
    rows.install();
    sim_verbose = verbose;
    testing::internal::CaptureStdout();
    EventHandle(1);
    const std::string out = testing::internal::GetCapturedStdout();
    if (verbose == 0) EXPECT_EQ(2u, rows.rows.size());
    else EXPECT_EQ(3u, rows.rows.size()) << out;
  }
}

}  // namespace
