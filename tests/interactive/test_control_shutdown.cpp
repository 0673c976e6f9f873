// The shutdown of the service: workers waiting at their gates or in the result store are
// woken and end, the shutdown waits for both workers of a running simulation and notes one it
// cannot wait for, a reply receiver that reads nothing holds up neither the commands nor the
// end, one that reads late gets every reply, and a reply address that never answers holds up
// the end only for its wait and is given up after the bound of a receiver that takes nothing.
// (The reply sender starts once in a process: each test runs in a process of its own.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "silent_listener.h"
#include "socket.h"
#include "tyr_ControlClient.h"
#include "tyr_ControlOperations.h"
#include "tyr_ControlServer.h"
#include "tyr_SharedState.h"
#include "tyr_Transfer.h"
#include "worker_fixture.h"

namespace {

using namespace std::chrono_literals;

// Only a hang takes this long, also on a machine busy many times over.
constexpr auto kHangGuard = 300s;
// A bound of a receiver that takes nothing far beyond how long load can hold up a reader that
// does take bytes, for the tests in which the bound must not be met.
constexpr unsigned kStallBeyondAnyLoad = 300000;
// The system gives up a connect that is never answered after about two minutes (six retries of
// its first packet); an end within a minute did not wait for it.
constexpr auto kFarBelowTheConnectTimeout = 60s;

TEST_F(StoreTest, ReleasedConsumerTakesNothing) {
  auto consumer = std::async(std::launch::async, [&] { return getResultData(&taken_); });
  EXPECT_FALSE(finishesWithin(consumer, 100ms));  // nothing queued
  releaseResultStoreWaiters();
  ASSERT_TRUE(finishesWithin(consumer, kHangGuard));
  EXPECT_FALSE(consumer.get());
  EXPECT_EQ(taken_.forTimeStep, -1.0);
}

TEST_F(StoreTest, ReleasedProducerStoresNothing) {
  for (int k = 0; k < kQueueCells; ++k) offer(0.1 * k);
  step_.forTimeStep = 9.0;
  auto producer = std::async(std::launch::async, [&] { return setResultData(&step_); });
  EXPECT_FALSE(finishesWithin(producer, 100ms));  // the queue is full
  releaseResultStoreWaiters();
  ASSERT_TRUE(finishesWithin(producer, kHangGuard));
  EXPECT_FALSE(producer.get());
  EXPECT_NE(getMaxTime_inSSD(), 9.0);
}

TEST_F(WorkerTest, GateWaiterEndsAtShutdown) {
  auto worker = std::async(std::launch::async, passGate);
  EXPECT_FALSE(finishesWithin(worker, 100ms));  // stopped: it waits for a start
  setStatus(kShutDown);
  waitForResume->Post();
  ASSERT_TRUE(finishesWithin(worker, kHangGuard));
  EXPECT_EQ(worker.get(), kShutDown);
}

// Both workers of a running simulation: the producer blocked on a full queue, the transfer
// thread pacing messages to a port where nobody listens, by a step size shorter or far longer
// than the shutdown waits for it. (The workers start once in a process: one step size each.)
class ShutdownOfRunningWorkers : public WorkerTest, public testing::WithParamInterface<double> {};

TEST_P(ShutdownOfRunningWorkers, EndsBoth) {
  Socket probe;
  ASSERT_TRUE(probe.create());
  ASSERT_TRUE(probe.bind(0));
  setTransferIPandPort("127.0.0.1", probe.localPort());
  probe.close();
  stub::settings().stepSize = GetParam();
  initialize();
  transferDone = true;
  testing::internal::CaptureStdout();
  createProducerAndConsumer();
  startSimulation();
  ASSERT_TRUE(waitForIntervals(kQueueCells + 2));
  endSimulation();
  // A transfer thread whose pause the shutdown did not end would outlast the shutdown's wait.
  EXPECT_TRUE(workersEnded());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(producerThreads.JoinFor(0));
  EXPECT_TRUE(consumerThreads.JoinFor(0));
  EXPECT_TRUE(workersEnded());
  EXPECT_NE(out.find("Calculation end: calculationInterrupted -> 0"), std::string::npos) << out;
  EXPECT_TRUE(shutDownSignal);
  shutDownSignal = false;
}

INSTANTIATE_TEST_SUITE_P(StepSizes, ShutdownOfRunningWorkers, testing::Values(0.5, 60.0),
                         [](const testing::TestParamInfo<double>& info) {
                           return info.param < 1 ? "HalfASecond" : "AMinute";
                         });

// A transfer thread that outlasts the shutdown's wait for it (here in a connect that is not
// answered) is noted, so that the program does not end normally under it.
TEST_F(WorkerTest, TransferThreadLeftRunningIsNoted) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  setTransferIPandPort("127.0.0.1", silent.port());
  initialize();
  transferDone = true;
  testing::internal::CaptureStdout();
  createProducerAndConsumer();
  endSimulation();
  EXPECT_TRUE(producerThreads.JoinFor(0));
  EXPECT_FALSE(consumerThreads.JoinFor(0));
  EXPECT_FALSE(workersEnded());
  // Refused now, the connect ends at its next try and the thread at its gate.
  silent.close();
  EXPECT_TRUE(consumerThreads.Join());
  testing::internal::GetCapturedStdout();
  shutDownSignal = false;
}

// The answers of a flood of commands, more than the reply connection's buffers and the queue
// hold, to a receiver that never reads: the sender gives the receiver up and the answers after
// it are dropped, so that the poster goes on and the end comes within the service's wait.
TEST(ControlClientEnd, AReceiverThatReadsNothingIsGivenUp) {
  constexpr size_t kFloodMessages = 16 * 1024;
  const std::string answer(1024, 'x');
  Socket listener, receiver;
  ASSERT_TRUE(listener.create());
  ASSERT_TRUE(listener.bind(0));
  ASSERT_TRUE(listener.listen());
  setControlClientIPandPort("127.0.0.1", listener.localPort());
  testing::internal::CaptureStdout();
  Thread client;
  ASSERT_TRUE(client.Create(threadClientControl));
  ASSERT_TRUE(listener.accept(receiver));
  auto poster = std::async(std::launch::async, [&] {
    for (size_t i = 0; i < kFloodMessages; ++i) createMessage(answer);
  });
  ASSERT_EQ(poster.wait_for(kHangGuard), std::future_status::ready);
  createMessage("done#9#end");
  finishMessagesToClient();
  constexpr unsigned kServiceEndWait = 5000;
  EXPECT_TRUE(client.JoinFor(kServiceEndWait));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Message send: " + answer), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 13), "Fail to send\n");
}

// A controller that has taken none of its replies when the service ends, one of them far
// larger than the reply connection's buffers: once connected, the reply sender is waited for
// beyond the wait for a connection, until every reply, the shutdown's done included, is out.
TEST(ControlClientEnd, AReceiverThatReadsLateGetsEveryReplyQueuedAtTheEnd) {
  using Clock = std::chrono::steady_clock;
  constexpr unsigned kWait = 50;  // the service's wait, lowered
  // Far past the wait, far below the bound of a receiver that takes nothing.
  constexpr auto kReadAfter = 10 * std::chrono::milliseconds(kWait);
  const std::string large(16 << 20, 'x');
  Socket listener, receiver;
  ASSERT_TRUE(listener.create());
  ASSERT_TRUE(listener.bind(0));
  ASSERT_TRUE(listener.listen());
  setControlClientIPandPort("127.0.0.1", listener.localPort());
  clientDone = true;
  testing::internal::CaptureStdout();
  createControlClient(kStallBeyondAnyLoad);
  ASSERT_TRUE(listener.accept(receiver));
  createMessage(large);
  createMessage("done#9#end");
  std::atomic<bool> endReturned{false};
  auto reader = std::async(std::launch::async, [&] {
    const Clock::time_point readFrom = Clock::now() + kReadAfter;
    while (!endReturned && Clock::now() < readFrom) std::this_thread::sleep_for(5ms);
    std::string received, piece;
    while (receiver.recv(piece) > 0) received += piece;
    return received;
  });
  endReplies(kWait);
  endReturned = true;
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(serviceThreadsEnded());
  const std::string received = reader.get();
  EXPECT_TRUE(received == large + "done#9#end")
      << "received " << received.size() << " of " << large.size() + 10 << " bytes";
}

// The end of the service waits for a reply sender still in its connect only for its bound, not
// for the system's connect timeout, and then counts it as left running.
TEST(ControlClientEnd, AReplyAddressThatNeverAnswersHoldsUpTheEndOnlyForTheWait) {
  using Clock = std::chrono::steady_clock;
  constexpr unsigned kWait = 300;  // the service's wait, lowered
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  setControlClientIPandPort("127.0.0.1", silent.port());
  clientDone = true;
  createMessage("done#9#end");
  // The sender must still be in its connect when the end has waited.
  createControlClient(kStallBeyondAnyLoad);
  const Clock::time_point begin = Clock::now();
  // Left to itself when it fails, so that the test ends.
  const auto ended = std::make_shared<std::promise<void>>();
  std::thread([ended] {
    endReplies(kWait);
    ended->set_value();
  }).detach();
  ASSERT_EQ(ended->get_future().wait_for(kFarBelowTheConnectTimeout), std::future_status::ready)
      << "the end waits for the connect";
  EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(kWait));
  EXPECT_FALSE(serviceThreadsEnded());
  // Refused now, the sender's next try ends its connect, and it ends before the process does.
  silent.close();
  EXPECT_TRUE(threadClient.Join());
}

// A reply address that never answers the connect is given up as a receiver that takes no byte
// is, after the same bound (lowered here), not after the system's connect timeout: the replies
// are dropped and the sender ends. Its end is timed by the sender itself against a clock started
// before the sender, so before its bound began.
TEST(ControlClientEnd, AReplyAddressThatNeverAnswersIsGivenUpAfterTheBound) {
  using Clock = std::chrono::steady_clock;
  constexpr unsigned kBound = 400;
  constexpr int kReplies = 3;
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  setControlClientIPandPort("127.0.0.1", silent.port());
  for (int i = 0; i < kReplies; ++i) createMessage("done#" + std::to_string(i) + "#end");
  finishMessagesToClient();
  testing::internal::CaptureStdout();
  const Clock::time_point begin = Clock::now();
  auto sender = std::async(std::launch::async, [] {
    sendReplies(kBound);
    return Clock::now();
  });
  const bool endedFarBelowTheConnectTimeout =
      sender.wait_for(kFarBelowTheConnectTimeout) == std::future_status::ready;
  // Refused now, a connect still under way ends at its next try.
  silent.close();
  const Clock::duration took = sender.get() - begin;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(endedFarBelowTheConnectTimeout)
      << "the sender waits for the system's connect timeout";
  EXPECT_GE(took, std::chrono::milliseconds(kBound));
  std::string failures;
  for (int i = 0; i < kReplies; ++i) failures += "Fail to send\n";
  EXPECT_EQ(out, failures);
}

}  // namespace
