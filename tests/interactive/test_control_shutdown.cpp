// The shutdown of the service: workers waiting at their gates or in the result store are
// woken and end, the shutdown waits for both workers of a running simulation, and a reply
// receiver that reads nothing holds up neither the commands nor the end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "socket.h"
#include "tyr_ControlClient.h"
#include "tyr_ControlOperations.h"
#include "tyr_ControlServer.h"
#include "tyr_Transfer.h"
#include "worker_fixture.h"

namespace {

using namespace std::chrono_literals;

TEST_F(StoreTest, ReleasedConsumerTakesNothing) {
  auto consumer = std::async(std::launch::async, [&] { return getResultData(&taken_); });
  EXPECT_FALSE(finishesWithin(consumer, 100ms));  // nothing queued
  releaseResultStoreWaiters();
  ASSERT_TRUE(finishesWithin(consumer, 10s));
  EXPECT_FALSE(consumer.get());
  EXPECT_EQ(taken_.forTimeStep, -1.0);
}

TEST_F(StoreTest, ReleasedProducerStoresNothing) {
  for (int k = 0; k < kQueueCells; ++k) offer(0.1 * k);
  step_.forTimeStep = 9.0;
  auto producer = std::async(std::launch::async, [&] { return setResultData(&step_); });
  EXPECT_FALSE(finishesWithin(producer, 100ms));  // the queue is full
  releaseResultStoreWaiters();
  ASSERT_TRUE(finishesWithin(producer, 10s));
  EXPECT_FALSE(producer.get());
  EXPECT_NE(getMaxTime_inSSD(), 9.0);
}

TEST_F(WorkerTest, GateWaiterEndsAtShutdown) {
  auto worker = std::async(std::launch::async, passGate);
  EXPECT_FALSE(finishesWithin(worker, 100ms));  // stopped: it waits for a start
  setStatus(kShutDown);
  waitForResume->Post();
  ASSERT_TRUE(finishesWithin(worker, 10s));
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
  const auto begin = std::chrono::steady_clock::now();
  endSimulation();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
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

// A listener on 127.0.0.1 whose one place holds a connection it never accepts: a further
// connect to it is not answered until the held one is taken.
class UnansweringListener {
 public:
  UnansweringListener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    listening_ = socket(AF_INET, SOCK_STREAM, 0);
    held_ = socket(AF_INET, SOCK_STREAM, 0);
    ready_ = bind(listening_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
             listen(listening_, 0) == 0 &&
             getsockname(listening_, reinterpret_cast<sockaddr*>(&a), &length) == 0 &&
             connect(held_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    port_ = ntohs(a.sin_port);
  }
  ~UnansweringListener() {
    close(held_);
    close(listening_);
  }
  UnansweringListener(const UnansweringListener&) = delete;
  UnansweringListener& operator=(const UnansweringListener&) = delete;

  bool ready() const { return ready_; }
  int port() const { return port_; }
  /* Takes the held connection, so that the next try of a waiting connect is answered. */
  void answer() { close(accept(listening_, nullptr, nullptr)); }

 private:
  int listening_ = -1, held_ = -1, port_ = 0;
  bool ready_ = false;
};

// A transfer thread that outlasts the shutdown's wait for it (here in a connect that is not
// answered) is noted, so that the program does not end normally under it.
TEST_F(WorkerTest, TransferThreadLeftRunningIsNoted) {
  UnansweringListener unanswering;
  ASSERT_TRUE(unanswering.ready());
  setTransferIPandPort("127.0.0.1", unanswering.port());
  initialize();
  transferDone = true;
  testing::internal::CaptureStdout();
  createProducerAndConsumer();
  endSimulation();
  EXPECT_TRUE(producerThreads.JoinFor(0));
  EXPECT_FALSE(consumerThreads.JoinFor(0));
  EXPECT_FALSE(workersEnded());
  // The connect comes about at its next try and the thread ends at its gate.
  unanswering.answer();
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
  ASSERT_EQ(poster.wait_for(30s), std::future_status::ready);
  createMessage("done#9#end");
  finishMessagesToClient();
  constexpr unsigned kServiceEndWait = 5000;
  EXPECT_TRUE(client.JoinFor(kServiceEndWait));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Message send: " + answer), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 13), "Fail to send\n");
}

}  // namespace
