// Result messages and the transfer thread: the message text for a filter, the pacing, and the
// stream of messages to a result server on loopback (or to nobody).
#include <gtest/gtest.h>

#include <cmath>

#include "socket.h"
#include "tyr_ResultManager.h"
#include "tyr_Transfer.h"
#include "worker_fixture.h"

namespace {

constexpr double kZero = 2.220446049250313e-13;

TEST(ResultMessage, TextForTheSelectedVariables) {
  struct Case {
    std::vector<std::string> variables;  // x, y (states), z (algebraic)
    std::vector<std::string> parameters;  // k
    double time;
    std::string message;
  };
  const Case cases[] = {
      {{"", "", ""}, {""}, 0.3, "result#0.3##end"},
      {{"x", "", ""}, {"k"}, 0.3, "result#0.3#x=1.5#k=2#end"},
      {{"x", "y", "z"}, {""}, 0.3, "result#0.3#x=1.5:y=0.1:z=3##end"},
      {{"", "", "z"}, {"k"}, 0.1 + kZero, "result#0.1#z=3#k=2#end"},
      {{"", "", ""}, {""}, kZero, "result#2.22045e-13##end"},
      {{"", "", ""}, {""}, 1234567.0, "result#1.23457e+06##end"},
  };
  simdatanumbers counts{2, 1, 1};
  initializeSSD_AND_SRDF(counts.nStates, counts.nAlgebraic, counts.nParameters);
  allocateSSD(*p_SimResDataForw_from_Transfer, counts);
  ssd& step = *p_SimResDataForw_from_Transfer;
  step.states = {1.5, 0.1 + kZero};
  step.algebraics = {3.0};
  step.parameters = {2.0};
  for (const Case& c : cases) {
    p_simDataNamesFilterForTransfer->variablesNames = c.variables;
    p_simDataNamesFilterForTransfer->parametersNames = c.parameters;
    step.forTimeStep = c.time;
    EXPECT_EQ(createResultMessageWithNames(2, 1, 1), c.message);
  }
}

TEST(ResultMessage, PauseIsTheStepSizeInWholeMilliseconds) {
  struct Case {
    double stepSize;
    unsigned ms;
  };
  const Case cases[] = {{0.1, 100},  {1.5, 1500},     {kZero, 0},    {0.0009, 0},
                        {0.0, 0},    {-0.1, 0},       {NAN, 0},      {INFINITY, 4294967295u},
                        {4294967.296, 0}};  // 2^32 ms: the low 32 bits
  for (const Case& c : cases) EXPECT_EQ(pauseMilliseconds(c.stepSize), c.ms) << c.stepSize;
}

TEST(TransferAddress, DefaultsUntilSet) {
  resetTransferIPandPortToDefault();
  EXPECT_EQ(getTransferActIP(), "127.0.0.1");
  EXPECT_EQ(getTransferActPort(), 10502);
  setTransferIPandPort("", 0);
  EXPECT_EQ(getTransferActIP(), "127.0.0.1");
  setTransferIPandPort("localhost", 4000);
  EXPECT_EQ(getTransferActIP(), "localhost");
  EXPECT_EQ(getTransferActPort(), 4000);
}

TEST(TransferAddress, UnknownHostNameEndsTheProcessWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setTransferIPandPort("no-such-host.invalid", 10502);
  EXPECT_EXIT(threadClientTransfer(nullptr), testing::ExitedWithCode(1), "");
}

class TransferTest : public WorkerTest {
 protected:
  /* Starts both workers (as "settransferclienturl" then "start" do) for a result server at
   * port; the solver call number parkAtInterval waits for releaseIntoShutdown. */
  void startWorkers(int port, size_t parkAtInterval) {
    setTransferIPandPort("127.0.0.1", port);
    parkAt(parkAtInterval);
    ASSERT_TRUE(producer_.Create(threadSimulationCalculation));
    ASSERT_TRUE(consumer_.Create(threadClientTransfer));
    start();
  }
  void endWorkers() {
    releaseIntoShutdown();
    EXPECT_TRUE(producer_.Join());
    EXPECT_TRUE(consumer_.Join());
  }
  Thread producer_, consumer_;
};

// Whole messages (each closed by "#end") as they arrive, with the time each one was read.
struct MessageReader {
  explicit MessageReader(Socket& socket) : s(socket) {}
  // Reads until n messages arrived in all, or the connection ended.
  void readUntil(size_t n) {
    std::string piece;
    while (messages.size() < n && s.recv(piece) > 0) {
      pending += piece;
      size_t end;
      while ((end = pending.find("#end")) != std::string::npos) {
        messages.push_back(pending.substr(0, end + 4));
        arrivals.push_back(std::chrono::steady_clock::now());
        pending.erase(0, end + 4);
      }
    }
  }
  Socket& s;
  std::string pending;
  std::vector<std::string> messages;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
};

TEST_F(TransferTest, SendsOneMessagePerStepPacedByTheStepSize) {
  stub::settings().stepSize = 0.02;
  p_simDataNamesFilterForTransfer->variablesNames = {"x", ""};
  stub::onSolve(nullptr);
  Socket listener, server;
  ASSERT_TRUE(listener.create());
  ASSERT_TRUE(listener.bind(0));
  ASSERT_TRUE(listener.listen());
  const auto started = std::chrono::steady_clock::now();
  startWorkers(listener.localPort(), 6);
  ASSERT_TRUE(listener.accept(server));
  MessageReader reader(server);
  reader.readUntil(5);
  endWorkers();
  const std::vector<std::string>& messages = reader.messages;
  ASSERT_GE(messages.size(), 5u);
  EXPECT_EQ(messages[0], "result#2.22045e-13#x=0##end");
  EXPECT_EQ(messages[1], "result#0.02#x=0##end");
  EXPECT_EQ(messages[4], "result#0.08#x=0##end");
  // The first message leaves after the start, and four pauses of 20 ms each follow one message
  // before the next. (The first message's arrival is no base: a busy reader may take the first
  // few together.)
  EXPECT_GE(reader.arrivals[4] - started, std::chrono::milliseconds(4 * 20));
  // The thread closed its connection (after at most the step it took before the shutdown).
  reader.readUntil(7);
  EXPECT_LE(messages.size(), 6u);
}

TEST_F(TransferTest, WithNobodyListeningStepsAreStillTakenAndPaced) {
  stub::settings().stepSize = 0.001;
  Socket probe;
  ASSERT_TRUE(probe.create());
  ASSERT_TRUE(probe.bind(0));
  const int port = probe.localPort();
  probe.close();
  // More steps than the queue holds: the producer gets through only if they are taken.
  startWorkers(port, 40);
  ASSERT_TRUE(waitForIntervals(40));
  // Shut down only once all is taken, so that the last step finds a free cell.
  ASSERT_TRUE(waitUntilQueueDrained());
  endWorkers();
}

}  // namespace
