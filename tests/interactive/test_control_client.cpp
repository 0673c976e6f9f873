// The control client thread: every queued answer goes out on the reply connection, in order
// and unchanged, also those queued before the thread connected and after the shutdown.
#include <gtest/gtest.h>

#include <string>

#include "socket.h"
#include "tyr_ControlClient.h"
#include "tyr_SharedState.h"

namespace {

TEST(ControlClient, SendsEveryAnswerInOrderUntilTheQueueIsFinished) {
  Socket listener, server;
  ASSERT_TRUE(listener.create());
  ASSERT_TRUE(listener.bind(0));
  ASSERT_TRUE(listener.listen());
  setControlClientIPandPort("127.0.0.1", listener.localPort());
  const std::vector<std::string> answers = {
      "Error: Missing '#' symbol to separate tokens from end",  // before the thread runs
      "Error: Parameter k not found", "done#1#end", "done#2#end",
      "Error: The time value is not a valid double value", "done#3#end"};
  createMessage(answers[0]);
  createMessage(answers[1]);
  testing::internal::CaptureStdout();
  Thread client;
  ASSERT_TRUE(client.Create(threadClientControl));
  ASSERT_TRUE(listener.accept(server));
  for (size_t i = 2; i < answers.size(); ++i) createMessage(answers[i]);
  shutDownSignal = true;  // the answers queued still go out
  finishMessagesToClient();
  ASSERT_TRUE(client.JoinFor(10000));
  const std::string out = testing::internal::GetCapturedStdout();

  std::string expected, lines, piece, received;
  for (const std::string& a : answers) {
    expected += a;
    lines += "Message send: " + a + "\n";
  }
  while (server.recv(piece) > 0) received += piece;  // until the thread closed
  EXPECT_EQ(received, expected);
  EXPECT_EQ(out, lines);
  shutDownSignal = false;
}

}  // namespace
