// The control client thread: every queued answer goes out on the reply connection, in order
// and unchanged, also those queued before the thread connected, after the shutdown and while
// the receiver did not read for a while; without a sender the queue keeps the newest answers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "socket.h"
#include "tyr_ControlClient.h"
#include "tyr_SharedState.h"

namespace {

using namespace std::chrono_literals;

// A bound of a receiver that takes nothing far beyond how long load can hold up the test's
// reader, which takes bytes.
constexpr unsigned kStallBeyondAnyLoad = 300000;
// Only a hang takes this long, also on a machine busy many times over.
constexpr unsigned kHangGuardMilliseconds = 300000;

// More answer text than the reply connection's buffers and the queue hold together.
constexpr size_t kFloodMessages = 4 * 1024;
constexpr size_t kFloodMessageBytes = 4 * 1024;

std::string floodMessage(size_t i) {
  std::string text = "done#" + std::to_string(i) + "#end";
  text.resize(kFloodMessageBytes, '.');
  return text;
}

TEST(ControlClient, SendsEveryAnswerInOrderUntilTheQueueIsFinished) {
  Socket listener, server;
  ASSERT_TRUE(listener.create());
  ASSERT_TRUE(listener.bind(0));
  ASSERT_TRUE(listener.listen());
  setControlClientIPandPort("127.0.0.1", listener.localPort());
  std::vector<std::string> answers = {
      "Error: Missing '#' symbol to separate tokens from end",  // before the thread runs
      "Error: Parameter k not found", "done#1#end", "done#2#end",
      "Error: The time value is not a valid double value", "done#3#end"};
  createMessage(answers[0]);
  createMessage(answers[1]);
  testing::internal::CaptureStdout();
  Thread client;
  ASSERT_TRUE(client.Create([](void*) { return sendReplies(kStallBeyondAnyLoad); }));
  ASSERT_TRUE(listener.accept(server));
  for (size_t i = 2; i < answers.size(); ++i) createMessage(answers[i]);
  const size_t queuedBefore = answers.size();
  for (size_t i = 0; i < kFloodMessages; ++i) answers.push_back(floodMessage(i));
  std::string expected, lines, piece, received;
  received.reserve(kFloodMessages * kFloodMessageBytes * 2);
  for (const std::string& a : answers) {
    expected += a;
    lines += "Message send: " + a + "\n";
  }
  // The receiver reads nothing for a while: the poster is held back, and nothing is lost.
  auto poster = std::async(std::launch::async, [&] {
    for (size_t i = queuedBefore; i < answers.size(); ++i) createMessage(answers[i]);
  });
  EXPECT_EQ(poster.wait_for(200ms), std::future_status::timeout);
  while (received.size() < expected.size() && server.recv(piece) > 0) received += piece;
  poster.get();
  shutDownSignal = true;  // the answers queued still go out
  createMessage("done#4#end");
  finishMessagesToClient();
  ASSERT_TRUE(client.JoinFor(kHangGuardMilliseconds));
  const std::string out = testing::internal::GetCapturedStdout();
  expected += "done#4#end";
  lines += "Message send: done#4#end\n";
  while (server.recv(piece) > 0) received += piece;  // until the thread closed
  EXPECT_TRUE(received == expected) << "received " << received.size() << " of "
                                    << expected.size() << " bytes, or not in order";
  EXPECT_TRUE(out == lines);
  shutDownSignal = false;
}

TEST(ControlClient, WithoutASenderTheOldestAnswersGiveWay) {
  constexpr size_t kPosted = 2 * 1024;  // twice what the queue holds
  for (size_t i = 0; i < kPosted; ++i) createMessage(floodMessage(i));
  std::vector<std::string> taken;
  for (std::string text; tryTakeMessage(text);) taken.push_back(text);
  ASSERT_FALSE(taken.empty());
  EXPECT_LT(taken.size(), kPosted);
  for (size_t i = 0; i < taken.size(); ++i)
    EXPECT_EQ(taken[i], floodMessage(kPosted - taken.size() + i)) << i;
}

}  // namespace
