// The report of model asserts and terminate requests, and the messages printed for
// generated code.
#include "fake_fixture.h"
#include "simulation_events.h"
#include "simulation_varinfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class Termination : public fake::ModelTest {
 protected:
  // One state and time 1.5 give every message its "at time 1.500000".
  void SetUp() override {
    ModelTest::SetUp();
    fake::shape().states = {"x"};
    fake::create()->timeValue = 1.5;
  }
};

TEST_F(Termination, ReportFollowsTheRecordedKind) {
  struct Case {
    int assertFlag, terminateFlag, warning;
    bool raises;
    std::string out;
  };
  const std::string position = "[:-1:-1--1:-1:readonly] ";
  const std::string warning =
      "| model warning | Simulation call assert() at time 1.500000\nLevel : warning\nMessage : x > 0 failed";
  const std::string terminate = "| model terminate | Simulation call terminate() at time 1.500000\nMessage : x > 0 failed";
  // The position prints once, ahead of all messages. An assert at warning level prints but does
  // not raise, and at error level it raises. A terminate request raises, and after a warning it
  // prints with no line break between them.
  const Case cases[] = {
      {0, 0, 0, false, ""},
      {1, 0, 1, false, position + warning},
      {1, 1, 1, true, position + warning + terminate},
      {1, 1, 0, true,
       position + "| model error | Simulation call assert() at time 1.500000\nLevel : error\nMessage : x > 0 failed"},
      {0, 1, 0, true, position + terminate},
  };
  setTermMsg("x > 0 failed");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    terminationAssert = c.assertFlag;
    terminationTerminate = c.terminateFlag;
    warningLevelAssert = c.warning;
    CaptureStdout();
    bool raised = false;
    try {
      checkTermination();
    } catch (const TerminateSimulationException& e) {
      raised = true;
      // The exception carries no text, only the model time.
      EXPECT_EQ("", e.getMessage());
      EXPECT_EQ(1.5, e.getTime());
    }
    EXPECT_EQ(c.out, GetCapturedStdout());
    EXPECT_EQ(c.raises, raised);
    // the flags are the loop's to clear
    EXPECT_EQ(c.assertFlag, terminationAssert);
    EXPECT_EQ(c.terminateFlag, terminationTerminate);
  }
}

// Messages come from model text: they are printed, never interpreted.
TEST_F(Termination, MessageIsCopiedAndPrintedAsText) {
  std::string text = "100%s of %n";
  setTermMsg(text.c_str());
  // Changing the source afterwards leaves the stored message as it was, so setTermMsg keeps its
  // own copy; its "%s" and "%n" come out as written.
  text = "changed";
  terminationTerminate = 1;
  // These fields make the position "[:1:2-3:4:writable]", and the null file name prints as
  // nothing.
  TermInfo = {nullptr, 1, 2, 3, 4, 0};
  CaptureStdout();
  EXPECT_THROW(checkTermination(), TerminateSimulationException);
  EXPECT_EQ("[:1:2-3:4:writable] | model terminate | Simulation call terminate() at time "
            "1.500000\nMessage : 100%s of %n",
            GetCapturedStdout());

  // A null message clears the stored one to empty.
  setTermMsg(nullptr);
  EXPECT_EQ("", TermMsg);
}

TEST_F(Termination, EquationSystemMessages) {
  ksv_equationInfo eq = {1006, "MIXED3", 0, nullptr};
  struct Case {
    int kind;
    double value;
    std::string out;
  };
  // Known kinds have their own wording. Any other value, such as 7 or -1, prints a generic line
  // with the number, the system's name and the value. Values print in short form, as "2" and
  // "+0.01".
  const Case cases[] = {
      {ERROR_AT_TIME, 0.5, "Error solving nonlinear system MIXED3 at time 0.5\n"},
      {NO_PROGRESS_START_POINT, 0.01,
       "Solving nonlinear system MIXED3: iteration not making progress, trying with different "
       "starting points (+0.01)\n"},
      {NO_PROGRESS_FACTOR, 10,
       "Solving nonlinear system MIXED3: iteration not making progress, trying to decrease factor to 10\n"},
      {IMPROPER_INPUT, 2, "improper input parameters to nonlinear eq. syst: MIXED3 at time 2\n"},
      {7, 2.0, "Unknown equation system error: 7 MIXED3 2\n"},
      {-1, 2.0, "Unknown equation system error: -1 MIXED3 2\n"},
  };
  for (const Case& c : cases) {
    CaptureStdout();
    // The cast lets numbers outside the enumerators reach the generic line.
    printErrorEqSyst(static_cast<equationSystemError>(c.kind), eq, c.value);
    EXPECT_EQ(c.out, GetCapturedStdout());
  }
}

}  // namespace
