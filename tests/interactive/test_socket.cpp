// The socket over loopback: 1024-byte receives, the cut at a NUL byte, end of stream, pending
// receives, whole sends, the send timeout, what counts as the peer taking bytes and a slowly
// taking peer, a connect not answered within the timeout, a pausing peer without a timeout, a
// peer that closed, host names and the fatal failures.
#include "socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ksv_failure.h"
#include "silent_listener.h"

namespace {

// A connected pair over 127.0.0.1 on a free port.
struct Pair {
  Socket listener, server, client;
  Pair(const std::string& host = "127.0.0.1") {
    EXPECT_TRUE(listener.create());
    EXPECT_TRUE(listener.bind(0));
    EXPECT_TRUE(listener.listen());
    const int port = listener.localPort();
    EXPECT_GT(port, 0);
    EXPECT_TRUE(client.create());
    EXPECT_TRUE(client.connect(host, port));
    EXPECT_TRUE(listener.accept(server));
  }
};

// Reads until n bytes arrived (a loopback stream may split a send).
std::string receiveBytes(Socket& s, size_t n, std::vector<int>* counts = nullptr) {
  std::string all, piece;
  while (all.size() < n) {
    const int got = s.recv(piece);
    if (got <= 0) break;
    if (counts) counts->push_back(got);
    all += piece;
  }
  return all;
}

TEST(Socket, ReceivesInPiecesOfAtMost1024Bytes) {
  Pair p;
  const std::string text(2500, 'a');
  ASSERT_TRUE(p.client.send(text));
  std::vector<int> counts;
  EXPECT_EQ(receiveBytes(p.server, text.size(), &counts), text);
  for (int c : counts) EXPECT_LE(c, 1024);
  EXPECT_GE(counts.size(), 3u);
}

TEST(Socket, MessagesAndTheirReceivedTexts) {
  struct Case {
    const char* name;
    std::string sent;
    std::string text;  // the text of the receive
  };
  const Case cases[] = {
      {"plain", "start#1#end", "start#1#end"},
      {"cut at the first NUL", std::string("res\0ult#end", 11), "res"},
      {"NUL first", std::string("\0abc", 4), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    ASSERT_TRUE(p.client.send(c.sent));
    std::string text;
    EXPECT_EQ(p.server.recv(text), static_cast<int>(c.sent.size()));
    EXPECT_EQ(text, c.text);
  }
}

TEST(Socket, EmptySendIsTrueAndEndOfStreamReturnsZero) {
  Pair p;
  EXPECT_TRUE(p.client.send(""));
  p.client.close();
  std::string text = "old";
  EXPECT_EQ(p.server.recv(text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(p.server.recv(text), 0);  // again at once
}

TEST(Socket, PendingReceiveTakesOnlyWhatHasArrived) {
  Pair p;
  std::string text = "old";
  EXPECT_EQ(p.server.recvPending(text), 0);  // nothing yet: no wait
  EXPECT_EQ(text, "");
  const std::string sent(1500, 'a');
  ASSERT_TRUE(p.client.send(sent));
  std::string all;
  while (all.size() < sent.size()) {
    ASSERT_LE(p.server.recvPending(text), Socket::kReceiveBytes);
    all += text;
  }
  EXPECT_EQ(all, sent);
  p.client.close();
  EXPECT_EQ(p.server.recvPending(text), 0);
  EXPECT_EQ(p.server.recv(text), 0);
}

TEST(Socket, SendTimeoutEndsASendThePeerTakesNothingOf) {
  constexpr unsigned kTimeout = 100;
  Pair p;
  p.client.setSendTimeout(kTimeout);
  EXPECT_FALSE(p.client.send(std::string(16 << 20, 'x')));  // more than the buffers hold
}

// What a waiting send counts as its peer taking bytes: an acknowledgement (all that is seen of
// a peer on another host) as well as a read of a peer on this host.
TEST(Socket, WhatCountsAsThePeerTakingBytes) {
  using Progress = Socket::PeerProgress;
  struct Case {
    const char* name;
    Progress before, now;
    bool took;
  };
  const Case cases[] = {
      {"acknowledged, peer on another host", {100, {}}, {60, {}}, true},
      {"acknowledged, nothing read", {100, 50u}, {60, 50u}, true},
      {"read, nothing acknowledged", {100, 50u}, {100, 20u}, true},
      {"acknowledged and read", {100, 50u}, {60, 20u}, true},
      {"nothing changed", {100, 50u}, {100, 50u}, false},
      {"more arrived, nothing read", {100, 50u}, {100, 80u}, false},
      {"nothing known", {}, {}, false},
      {"known only now", {}, {60, 20u}, false},
      {"known only before", {100, 50u}, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.now.tookBytesSince(c.before), c.took) << c.name;
}

// A peer that takes a little of what has arrived after each of several pauses well below the
// send timeout, then either takes the rest at once or stops taking. The takes are far too small
// for the peer's system to acknowledge any, so the sender's socket reports no room meanwhile,
// and the pauses add up to twice the timeout.
TEST(Socket, SendTimeoutCountsFromTheLastBytesThePeerTook) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  constexpr unsigned kTimeout = 1000;
  constexpr milliseconds kPause(kTimeout / 5);
  // The sender looks at the peer's progress every eighth of the timeout, so a pause counts as
  // below the timeout while one take's start to the next one's end stays below this.
  constexpr milliseconds kBelowTheTimeout(kTimeout * 7 / 8);
  constexpr size_t kSentBytes = 32 << 20;  // many times what the buffers hold
  constexpr size_t kTakeBytes = 4 << 10;
  struct Case {
    const char* name;
    int slowTakes;
    bool takesTheRest;  // else it stops taking (and keeps the connection)
  };
  const Case cases[] = {{"slow, then the rest", 10, true}, {"slow, then nothing", 2, false}};
  // A loaded machine may stretch a pause past the timeout; such a try does not count, and the
  // next one decides. The tries of both cases begin within this budget, which leaves a try
  // begun last ample time below the test's time limit; a case that no try decided within it
  // skips the test, since load alone is no fault.
  constexpr auto kTryBudget = std::chrono::seconds(25);
  const Clock::time_point budgetEnds = Clock::now() + kTryBudget;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int attempt = 1;; ++attempt) {
      if (Clock::now() >= budgetEnds)
        GTEST_SKIP() << "case \"" << c.name << "\": each of " << attempt - 1
                     << " tries had a pause stretched past the timeout by the machine's load";
      Pair p;
      p.client.setSendTimeout(kTimeout);
      Clock::duration longestPause{};
      Clock::time_point lastTakeBegan = Clock::now();
      std::atomic<bool> sendEnded{false};
      size_t received = 0;
      std::thread peer([&] {
        std::string piece;
        // One take: what read gets, timed from the start of the take before it.
        const auto take = [&](const std::function<int()>& read) {
          const Clock::time_point began = Clock::now();
          const int n = read();
          longestPause = std::max(longestPause, Clock::now() - lastTakeBegan);
          lastTakeBegan = began;
          if (n > 0) received += static_cast<size_t>(n);
          return n > 0;
        };
        for (int k = 0; k < c.slowTakes; ++k) {
          std::this_thread::sleep_for(kPause);
          take([&] {
            int taken = 0;
            for (int n; taken < static_cast<int>(kTakeBytes) &&
                        (n = p.server.recvPending(piece)) > 0;)
              taken += n;
            return taken;
          });
        }
        // The rest is taken at once, but a loaded machine may hold this thread up too.
        if (c.takesTheRest)
          while (received < kSentBytes && take([&] { return p.server.recv(piece); })) {
          }
        while (!sendEnded) std::this_thread::sleep_for(milliseconds(10));
      });
      const bool sent = p.client.send(std::string(kSentBytes, 'x'));
      const Clock::time_point ended = Clock::now();
      p.client.close();  // the peer reads what is under way and then the end
      sendEnded = true;
      peer.join();
      if (longestPause >= kBelowTheTimeout) continue;
      EXPECT_EQ(sent, c.takesTheRest);
      if (c.takesTheRest) {
        EXPECT_EQ(received, kSentBytes);
      } else {
        // Given up no earlier than the timeout after the last take began.
        EXPECT_GE(ended - lastTakeBegan, milliseconds(kTimeout));
      }
      break;
    }
  }
}

TEST(Socket, SendToAPeerThatClosedFailsWithoutKillingTheSender) {
  Pair p;
  p.server.close();
  // The first send may still be taken by the kernel; a later one sees the reset.
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) failed = !p.client.send(std::string(4096, 'x'));
  EXPECT_TRUE(failed);
}

TEST(Socket, WholeLargeMessageArrives) {
  Pair p;
  std::string text;
  for (int i = 0; i < 200000; ++i) text += static_cast<char>('a' + i % 26);
  // A send larger than the socket buffers completes only when the peer reads meanwhile.
  std::string received;
  std::thread reader([&] { received = receiveBytes(p.server, text.size()); });
  EXPECT_TRUE(p.client.send(text));
  reader.join();
  EXPECT_EQ(received, text);
}

// A send without a send timeout, as on the result connection, waits for a peer that pauses
// before each message: every message arrives whole, none cut short and glued to the next.
TEST(Socket, SendWithoutATimeoutWaitsForAPausingPeer) {
  constexpr size_t kMessages = 3;
  constexpr size_t kMessageBytes = 8 << 20;  // more than the buffers hold
  constexpr std::chrono::milliseconds kPause(300);
  Pair p;
  std::atomic<bool> sendFailed{false};
  std::string received;
  std::thread peer([&] {
    for (size_t m = 0; m < kMessages; ++m) {
      // The sender is held up meanwhile; a send that gave up ends the pause.
      const auto pauseEnd = std::chrono::steady_clock::now() + kPause;
      while (!sendFailed && std::chrono::steady_clock::now() < pauseEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      received += receiveBytes(p.server, kMessageBytes);
    }
  });
  std::string expected;
  for (size_t m = 0; m < kMessages; ++m) {
    const std::string message(kMessageBytes, static_cast<char>('a' + m));
    expected += message;
    if (!p.client.send(message)) sendFailed = true;
  }
  p.client.close();  // a peer short of bytes sees the end
  peer.join();
  EXPECT_FALSE(sendFailed);
  EXPECT_TRUE(received == expected) << "received " << received.size() << " of "
                                    << expected.size() << " bytes, or not in order";
}

TEST(Socket, HostNamesAreLookedUp) { Pair p("localhost"); }

TEST(Socket, OperationsWithoutASocketReturnFalse) {
  Socket s;
  EXPECT_FALSE(s.bind(0));
  EXPECT_FALSE(s.listen());
  EXPECT_FALSE(s.connect("127.0.0.1", 1));
  EXPECT_FALSE(s.send("x"));
  EXPECT_TRUE(s.close());
  EXPECT_EQ(s.localPort(), 0);
}

TEST(Socket, ConnectionRefusedIsFalse) {
  Socket probe;
  ASSERT_TRUE(probe.create());
  ASSERT_TRUE(probe.bind(0));
  const int port = probe.localPort();
  probe.close();  // bound once, nobody listens there now
  Socket s;
  ASSERT_TRUE(s.create());
  EXPECT_FALSE(s.connect("127.0.0.1", port));
}

// A connect that is not answered is given up once the send timeout has passed in full, also a
// timeout shorter than the milliseconds the wait is counted in.
TEST(Socket, UnansweredConnectIsGivenUpNoEarlierThanTheSendTimeout) {
  using Clock = std::chrono::steady_clock;
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  for (unsigned timeout : {1u, 10u}) {
    Socket s;
    ASSERT_TRUE(s.create());
    s.setSendTimeout(timeout);
    const Clock::time_point before = Clock::now();
    EXPECT_FALSE(s.connect("127.0.0.1", silent.port()));
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(timeout)) << timeout << " ms";
  }
}

// A program that ended a session closed its side first, so the port's connection waits a
// minute in the kernel; the next program must still be able to listen there, while a second
// listener next to a live one is refused.
TEST(Socket, PortOfAnEndedSessionCanBeListenedOnAgain) {
  int port = 0;
  {
    Pair p;
    port = p.listener.localPort();
    p.server.close();  // the service's side ends the connection first
    p.listener.close();
  }
  Socket again;
  ASSERT_TRUE(again.create());
  EXPECT_TRUE(again.bind(port));
  EXPECT_TRUE(again.listen());
  Socket second;
  ASSERT_TRUE(second.create());
  EXPECT_FALSE(second.bind(port) && second.listen());
}

// The fatal failures raise the failure that ends the process with its text and status 1.
void expectFatal(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no failure raised";
  } catch (const ksv::Failure& e) {
    EXPECT_EQ(e.message(), message);
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.stream(), ksv::Stream::out);
  }
}

TEST(Socket, FatalFailuresCarryTheirTexts) {
  Socket s;
  s.create();
  expectFatal([&] { s.connect("no-such-host.invalid", 10502); },
              "Unknown host name: no-such-host.invalid!\n");
  Socket none;
  std::string text;
  expectFatal([&] { none.recv(text); }, "Error in Socket::recv\n");
  expectFatal([&] { none.UDP_recv(text); }, "Socket::UDP_recv: failed to receive data!\n");
  expectFatal([&] { none.UDP_send("no-such-host.invalid", "d", 1); },
              "Socket::UDP_send: Unknown host address: no-such-host.invalid!\n");
  expectFatal([&] { none.UDP_send("127.0.0.1", "data", 1); },
              "Socket::UDP_send: Could not send data: data!\n");
}

TEST(Socket, DatagramRoundTrip) {
  Socket receiver, sender;
  ASSERT_TRUE(receiver.UDP_create());
  ASSERT_TRUE(receiver.bind(0));
  ASSERT_TRUE(sender.UDP_create());
  EXPECT_TRUE(sender.UDP_send("127.0.0.1", "hello", receiver.localPort()));
  std::string text;
  EXPECT_EQ(receiver.UDP_recv(text), 5);
  EXPECT_EQ(text, "hello");
}

}  // namespace
