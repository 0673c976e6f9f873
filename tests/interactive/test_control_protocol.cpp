// The control protocol over a recording stand-in for the service: the grammar, the answers,
// the set-up of the threads, the framing of what the receives bring (also past the length
// cap, receives that fill their buffer, and random streams cut at random), and the port and
// host checks of the URL operations.
#include "tyr_ControlProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "socket.h"
#include "tyr_ControlServer.h"
#include "tyr_SharedState.h"

namespace {

// Records every call as one line of text.
class RecordingTarget final : public ControlTarget {
 public:
  std::vector<std::string> calls;

  void post(const std::string& text) override { calls.push_back(text); }
  void setControlClientAddress(const std::string& ip, int port) override {
    calls.push_back("reply address " + ip + ":" + std::to_string(port));
  }
  void startControlClient() override { calls.push_back("start control client"); }
  void setTransferAddress(const std::string& ip, int port) override {
    calls.push_back("result address " + ip + ":" + std::to_string(port));
  }
  void startWorkers() override { calls.push_back("start workers"); }
  void start() override { calls.push_back("start"); }
  void pause() override { calls.push_back("pause"); }
  void stop() override { calls.push_back("stop"); }
  void shutdown() override { calls.push_back("shutdown"); }
  void changeTime(double time) override { calls.push_back("changetime " + number(time)); }
  void changeValue(double time, const std::string& list) override {
    calls.push_back("changevalue " + number(time) + " " + list);
  }
  void setFilter(const std::string& attribute) override {
    calls.push_back("setfilter " + attribute);
  }

 private:
  static std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  }
};

// The calls of the default set-up that the first other command makes.
const std::vector<std::string> kDefaultSetUp = {
    "reply address 127.0.0.1:10500", "start control client", "result address 127.0.0.1:10502",
    "start workers"};

std::vector<std::string> withSetUp(std::vector<std::string> calls) {
  calls.insert(calls.begin(), kDefaultSetUp.begin(), kDefaultSetUp.end());
  return calls;
}

struct Case {
  const char* name;
  std::vector<std::string> receives;  // one entry per receive
  bool setUpDone;                     // the threads were started before
  std::vector<std::string> calls;
};

std::vector<std::string> run(const Case& c) {
  clientDone = transferDone = c.setUpDone;
  RecordingTarget target;
  ControlProtocol protocol(target);
  for (const std::string& text : c.receives) protocol.receive(text);
  return target.calls;
}

// The first difference of two lists of long texts, told shortly; empty when they are equal.
std::string firstDifference(const std::vector<std::string>& actual,
                            const std::vector<std::string>& expected) {
  auto brief = [](const std::string& t) {
    return t.size() <= 60 ? t : t.substr(0, 40) + "... (" + std::to_string(t.size()) + " bytes)";
  };
  for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const std::string a = i < actual.size() ? actual[i] : "(none)";
    const std::string e = i < expected.size() ? expected[i] : "(none)";
    if (a != e) return "entry " + std::to_string(i) + ": " + brief(a) + " instead of " + brief(e);
  }
  return "";
}

TEST(ControlProtocol, GrammarDispatchAndAnswers) {
  using namespace answer;
  const std::string port = kInvalidPort;
  const Case cases[] = {
      {"start", {"start#7#end"}, true, {"start", "done#7#end"}},
      {"attribute of start ignored", {"start#7#x#end"}, true, {"start", "done#7#end"}},
      {"line end after end", {"start#7#end\n"}, true, {kMissingEnd}},
      {"no sequence", {"start#end"}, true, {kMissingSequenceHash}},
      {"setfilter without attribute starts nothing", {"setfilter#5#end"}, false,
       {kMissingAttributeHash}},
      {"unknown operation after the set-up", {"foo#1#a#end"}, false,
       withSetUp({kUnknownOperation})},
      {"unknown operation without attribute", {"foo#1#end"}, true, {kMissingAttributeHash}},
      {"two commands in one receive", {"pause#1#endstart#2#end"}, true,
       {"pause", "done#1#end", "start", "done#2#end"}},
      {"first command starts the threads", {"stop#1#end"}, false,
       withSetUp({"stop", "done#1#end"})},
      {"empty time is 0", {"changetime#3##end"}, true, {"changetime 0", "done#3#end"}},
      {"changetime", {"changetime#3# 2.5#end"}, true, {"changetime 2.5", "done#3#end"}},
      {"time with #", {"changetime#3#2.0#x#end"}, true, {kInvalidTime}},
      {"time not a number", {"changetime#3#abc#end"}, true, {kInvalidTime}},
      {"time with trailing text", {"changetime#3#1.5s#end"}, true, {kInvalidTime}},
      {"time not finite", {"changetime#3#nan#end"}, true, {kInvalidTime}},
      {"time infinite", {"changetime#3#-inf#end"}, true, {kInvalidTime}},
      {"time overflowing", {"changevalue#4#1e999#k=1#end"}, true, {kInvalidTime}},
      {"changevalue", {"changevalue#4#1.5#k=2:m=x#end"}, true,
       {"changevalue 1.5 k=2:m=x", "done#4#end"}},
      {"changevalue with an unknown parameter", {"changevalue#4#0.3#nosuch=1#end"}, true,
       {"changevalue 0.3 nosuch=1", "done#4#end"}},
      {"changevalue without time", {"changevalue#4#1.5#end"}, true, {kMissingTimeHash}},
      {"filter", {"setfilter#5#x:y#p#end"}, true, {"setfilter x:y#p", "done#5#end"}},
      {"parameter named endTime", {"setfilter#5#x#endTime#end"}, true,
       {"setfilter x#endTime", "done#5#end"}},
      {"sequence echoed", {"stop#abc#end"}, true, {"stop", "done#abc#end"}},
      {"reply address", {"setcontrolclienturl#1#10.0.0.5#10500#end"}, false,
       {"reply address 10.0.0.5:10500", "start control client", "done#1#end"}},
      {"result address", {"settransferclienturl#2#127.0.0.1#4000#end"}, false,
       {"result address 127.0.0.1:4000", "start workers", "done#2#end"}},
      {"host name resolved", {"setcontrolclienturl#1#localhost#4000#end"}, false,
       {"reply address 127.0.0.1:4000", "start control client", "done#1#end"}},
      {"URL without # at all", {"setcontrolclienturl#1#abc#end"}, false,
       {kMissingIpHash, kMissingPortHash, "reply address :0", "start control client",
        "done#1#end"}},
      {"URL without a port", {"settransferclienturl#2#127.0.0.1#end"}, false,
       {kMissingIpHash, kMissingPortHash, "result address :0", "start workers", "done#2#end"}},
      {"unknown host", {"setcontrolclienturl#1#no-such-host.invalid#4000#end"}, false,
       {unknownHost("no-such-host.invalid"), "reply address :4000", "start control client",
        "done#1#end"}},
      {"second URL only stores the address", {"setcontrolclienturl#1#127.0.0.1#4001#end"}, true,
       {"reply address 127.0.0.1:4001", "done#1#end"}},
      {"shutdown ends the parsing", {"shutdown#1#endstart#2#end"}, true,
       {"shutdown", "done#1#end"}},
      {"first command shutdown", {"shutdown#1#end"}, false,
       withSetUp({"shutdown", "done#1#end"})},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), c.calls) << c.name;
}

TEST(ControlProtocol, PortsOfTheUrlOperations) {
  struct PortCase {
    const char* text;  // after "<host>#"
    int port;
    bool error;
  };
  const PortCase cases[] = {
      {"1", 1, false},          {"65535", 65535, false}, {"10500#x", 10500, false},
      {" 42", 42, false},       {"+8", 8, false},        {"0", 0, false},
      {"-1", 0, true},          {"65536", 0, true},      {"99999999999999999999", 0, true},
      {"x", 0, true},           {"", 0, true},           {"-", 0, true},
  };
  for (const PortCase& p : cases) {
    const std::string message =
        std::string("settransferclienturl#1#127.0.0.1#") + p.text + "#end";
    std::vector<std::string> calls = {"result address 127.0.0.1:" + std::to_string(p.port),
                                      "done#1#end"};
    if (p.error) calls.insert(calls.begin(), answer::kInvalidPort);
    EXPECT_EQ(run({"", {message}, true, calls}), calls) << p.text;
  }
}

TEST(ControlProtocol, MessagesSplitOverReceivesRunOnceWhole) {
  const Case cases[] = {
      {"cut in the attribute", {"setfilter#5#x#e", "ndTime#end"}, true,
       {"setfilter x#endTime", "done#5#end"}},
      {"cut in the next operation", {"pause#1#endsta", "rt#2#end"}, true,
       {"pause", "done#1#end", "start", "done#2#end"}},
      {"cut before the end", {"paus", "e#1#e", "nd"}, true, {"pause", "done#1#end"}},
      {"cut right after the end", {"pause#1#end", "start#2#end"}, true,
       {"pause", "done#1#end", "start", "done#2#end"}},
      {"cut right after the operation's #", {"pause#1#endstart#", "2#end"}, true,
       {"pause", "done#1#end", "start", "done#2#end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), c.calls) << c.name;
}

// text as the server receives it: pieces of at most one buffer.
std::vector<std::string> inReceives(const std::string& text) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < text.size(); at += Socket::kReceiveBytes)
    pieces.push_back(text.substr(at, Socket::kReceiveBytes));
  return pieces;
}

// "setfilter#<sequence>#" + names + "#end" of exactly size bytes; its names are x<i>.
std::string filterOfSize(const std::string& sequence, size_t size) {
  const std::string head = "setfilter#" + sequence + "#", tail = "#end";
  std::string names;
  for (int i = 0; names.size() + head.size() + tail.size() < size; ++i)
    names += (i == 0 ? "x" : ":x") + std::to_string(i);
  names.resize(size - head.size() - tail.size(), 'x');
  return head + names + tail;
}

TEST(ControlProtocol, OversizedMessagesAreDroppedWholeAndTheNextIsAnswered) {
  using answer::kMissingEnd;
  constexpr size_t kCap = MessageFramer::kMaxMessageBytes;
  const std::string atCap = filterOfSize("5", kCap), pastCap = filterOfSize("5", kCap + 1);
  const std::string names = "setfilter#3#" + std::string(kCap, 'z');
  const std::string commandsInside = names + "#shutdown#4#end" + "pause#5#end";
  const Case cases[] = {
      {"text without end, then a command, then the next receive",
       [] {
         std::vector<std::string> receives =
             inReceives(std::string(100 * 1024, 'A') + "pause#after#end");
         receives.push_back("stop#3#end");
         return receives;
       }(),
       true, {kMissingEnd, "stop", "done#3#end"}},
      {"a legal filter past the cap", inReceives(filterOfSize("h1", 84019) + "pause#h2#end"),
       true, {kMissingEnd, "pause", "done#h2#end"}},
      {"a message of the cap's length", inReceives(atCap), true,
       {"setfilter " + atCap.substr(12, kCap - 16), "done#5#end"}},
      {"one byte longer", inReceives(pastCap + "pause#3#end"), true,
       {kMissingEnd, "pause", "done#3#end"}},
      {"cap passed by the receive that brings the command",
       {std::string(kCap - 4, 'A'), "AAAAAAAA#endpause#after#end"}, true,
       {kMissingEnd, "pause", "done#after#end"}},
      {"a known operation begins the dropped message",
       inReceives("pause#1#endstop#" + std::string(kCap, 'A') + "#endstart#2#end"), true,
       {"pause", "done#1#end", kMissingEnd, "start", "done#2#end"}},
      {"commands inside a dropped message, one receive", {commandsInside}, true,
       {kMissingEnd, "pause", "done#5#end"}},
      {"commands inside a dropped message, server receives", inReceives(commandsInside), true,
       {kMissingEnd, "pause", "done#5#end"}},
      {"every operation inside a dropped message",
       inReceives(names + "#setcontrolclienturl#6#10.0.0.5#4000#start#7#x:stop#8##end" +
                  "pause#9#end"),
       true, {kMissingEnd, "pause", "done#9#end"}},
      {"a dropped message ends with a receive, as a short one does",
       {names + "#endTime", "pause#2#end"}, true, {kMissingEnd, "pause", "done#2#end"}},
      {"a dropped message without its end waits for it",
       {names + "#shutdown#4#", "x", "#end", "pause#2#end"}, true,
       {kMissingEnd, "pause", "done#2#end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), c.calls) << c.name;
}

// The end of a dropped message, and the operation name that follows it, cut by the receives
// at every place, with and without more text at once: nothing of the next message may be lost
// with the dropped text.
TEST(ControlProtocol, TheEndOfADroppedMessageIsFoundWhereverTheReceivesCutIt) {
  clientDone = transferDone = true;
  const std::string dropped = "setfilter#1#" + std::string(MessageFramer::kMaxMessageBytes, 'z');
  const std::string end = "#endsettransferclienturl#9#127.0.0.1#4000#end";
  const std::vector<std::string> calls = {answer::kMissingEnd, "result address 127.0.0.1:4000",
                                          "done#9#end"};
  // Each receive but the last with more text following at once, or none.
  auto run = [&](const std::vector<std::string>& receives, bool more) {
    RecordingTarget target;
    ControlProtocol protocol(target);
    for (size_t i = 0; i < receives.size(); ++i)
      protocol.receive(receives[i], more && i + 1 < receives.size());
    return target.calls;
  };
  for (bool more : {false, true}) {
    for (size_t cut = 1; cut < end.size(); ++cut)
      EXPECT_EQ(run({dropped, end.substr(0, cut), end.substr(cut)}, more), calls)
          << "cut after " << end.substr(0, cut) << ", more " << more;
    std::vector<std::string> bytes = {dropped};
    for (char c : end) bytes.emplace_back(1, c);
    EXPECT_EQ(run(bytes, more), calls) << "one byte a receive, more " << more;
  }
}

// Receives that end inside a message, with or without more text at once: a dropped message
// ends where the same message would end if it were short.
TEST(ControlProtocol, ADroppedMessageEndsWhereAShortOneWould) {
  clientDone = transferDone = true;
  struct Receive {
    std::string text;
    bool more;
  };
  struct Script {
    const char* name;
    std::vector<Receive> receives;   // the first one follows the message's beginning
    std::vector<std::string> calls;  // of the short message
  };
  const std::string pause = "pause#2#end";
  const Script scripts[] = {
      {"its #end in a full receive, its text ended by a later one",
       {{"#endTime" + std::string(30, 'x'), true}, {"yy", false}, {pause, false}},
       {answer::kMissingEnd, "pause", "done#2#end"}},
      {"a name after its #end that is none",
       {{"#endpau", false}, {"sex#end", false}, {pause, false}},
       {"setfilter x#endpausex", "done#1#end", "pause", "done#2#end"}},
      {"its #end at the end of a full receive", {{"#end", true}, {pause, false}},
       {"setfilter x", "done#1#end", "pause", "done#2#end"}},
  };
  const std::vector<std::string> dropped = {answer::kMissingEnd, "pause", "done#2#end"};
  for (const Script& script : scripts)
    for (bool oversized : {false, true}) {
      RecordingTarget target;
      ControlProtocol protocol(target);
      const std::string head =
          "setfilter#1#" + (oversized ? std::string(MessageFramer::kMaxMessageBytes, 'z') : "x");
      for (size_t i = 0; i < script.receives.size(); ++i)
        protocol.receive((i == 0 ? head : "") + script.receives[i].text, script.receives[i].more);
      EXPECT_EQ(target.calls, oversized ? dropped : script.calls)
          << script.name << (oversized ? ", oversized" : "");
    }
}

// A command connection whose receives are scripted: recv takes the next piece (none left: the
// client has closed), recvPending only a piece that has arrived already.
class ScriptedConnection final : public Socket {
 public:
  struct Piece {
    std::string text;
    bool arrived;  // pending when the receive before it ends
  };
  explicit ScriptedConnection(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

  int recv(std::string& text) override { return next(text); }
  int recvPending(std::string& text) override {
    if (at_ < pieces_.size() && pieces_[at_].arrived) return next(text);
    text.clear();
    return 0;
  }

 private:
  int next(std::string& text) {
    text = at_ < pieces_.size() ? pieces_[at_++].text : "";
    return static_cast<int>(text.size());
  }
  std::vector<Piece> pieces_;
  size_t at_ = 0;
};

// head + "setfilter#pad#yyy##end" + tail, of one buffer's length.
std::string fullReceive(const std::string& head, const std::string& tail) {
  const std::string filter = "setfilter#pad#", end = "##end";
  return head + filter +
         std::string(Socket::kReceiveBytes - head.size() - filter.size() - end.size() -
                         tail.size(),
                     'y') +
         end + tail;
}

// The call of the filter in fullReceive's text.
std::string padCall(const std::string& text) {
  return "setfilter " + std::string(std::count(text.begin(), text.end(), 'y'), 'y') + "#";
}

TEST(ControlServer, AFullReceiveGoesOnWithWhatHasArrived) {
  clientDone = transferDone = true;
  const std::string first = fullReceive("", "setfilter#sp#xx#end");
  const std::string second = fullReceive("Time#end", "pause#1#endsta");
  struct ReceiveCase {
    const char* name;
    std::vector<ScriptedConnection::Piece> pieces;
    std::vector<std::string> calls;  // of one receiveCommands
  };
  const ReceiveCase cases[] = {
      {"cut after an #end inside an attribute", {{first, true}, {"Time#end", true}},
       {padCall(first), "done#pad#end", "setfilter xx#endTime", "done#sp#end"}},
      {"nothing more has arrived: the message is complete", {{first, true}, {"Time#end", false}},
       {padCall(first), "done#pad#end", "setfilter xx", "done#sp#end"}},
      {"full receives in a row", {{first, true}, {second, true}, {"rt#2#end", true}},
       {padCall(first), "done#pad#end", "setfilter xx#endTime", "done#sp#end", padCall(second),
        "done#pad#end", "pause", "done#1#end", "start", "done#2#end"}},
  };
  for (const ReceiveCase& c : cases) {
    RecordingTarget target;
    ControlProtocol protocol(target);
    ScriptedConnection connection(c.pieces);
    EXPECT_TRUE(receiveCommands(connection, protocol)) << c.name;
    EXPECT_EQ(target.calls, c.calls) << c.name;
  }
  RecordingTarget target;
  ControlProtocol protocol(target);
  ScriptedConnection closed({});
  EXPECT_FALSE(receiveCommands(closed, protocol));
  EXPECT_TRUE(target.calls.empty());
}

// A message of L bytes whose first byte came alone, the rest in full receives with the next
// command, so that a full receive ends inside the name "pause" for L up to the cap: a message
// is measured without the beginning of the next one.
TEST(ControlServer, MessagesUpToTheCapAreAnsweredWhenAReceiveEndsInTheNextName) {
  clientDone = transferDone = true;
  constexpr size_t kCap = MessageFramer::kMaxMessageBytes;
  constexpr size_t kBufferEnd = 1 + 64 * Socket::kReceiveBytes;  // where a full receive ends
  for (size_t length = kCap - 4; length <= kCap + 1; ++length) {
    const std::string n = std::to_string(length);
    const std::string message = filterOfSize("z" + n, length);
    const std::string rest = message.substr(1) + "pause#n" + n + "#end";
    std::vector<ScriptedConnection::Piece> pieces = {{message.substr(0, 1), false}};
    for (size_t at = 0; at < rest.size(); at += Socket::kReceiveBytes)
      pieces.push_back({rest.substr(at, Socket::kReceiveBytes), true});
    ASSERT_TRUE(length > kCap || (kBufferEnd > length && kBufferEnd <= length + 5)) << n;
    const size_t head = std::string("setfilter#z" + n + "#").size(), end = 4;
    std::vector<std::string> calls = {"pause", "done#n" + n + "#end"};
    if (length <= kCap)
      calls.insert(calls.begin(), {"setfilter " + message.substr(head, length - head - end),
                                   "done#z" + n + "#end"});
    else
      calls.insert(calls.begin(), answer::kMissingEnd);
    RecordingTarget target;
    ControlProtocol protocol(target);
    ScriptedConnection connection(pieces);
    EXPECT_TRUE(receiveCommands(connection, protocol));  // the first byte alone
    EXPECT_TRUE(target.calls.empty()) << n;
    EXPECT_TRUE(receiveCommands(connection, protocol));
    EXPECT_EQ(firstDifference(target.calls, calls), "") << n;
  }
}

TEST(ControlProtocol, TextWithoutAnyHashIsAnsweredWhenParsedAlone) {
  clientDone = transferDone = true;
  RecordingTarget target;
  ControlProtocol protocol(target);
  protocol.parseMessageFromClient("hello");
  protocol.receive("hello");  // no "#end" yet: kept, no answer
  EXPECT_EQ(target.calls, std::vector<std::string>{answer::kMissingEndHash});
}

// ---- Random streams ----

// Parts of long attributes: operation names with their "#", and never a "#end".
const char* const kFiller[] = {"zz",     "x:", "shutdown#4#", "pause#p", "settransferclienturl#",
                               "start#", "#e", "stop",        "setcontrolclienturl#9#10.0.0.5#4000#"};
constexpr size_t kFillerRoom = 40;  // the longest filler and "#end" fit in it

// A well-formed filter of exactly size bytes whose names hold kFiller's texts.
std::string fillerFilter(std::mt19937& random, const std::string& sequence, size_t size) {
  std::uniform_int_distribution<size_t> part(0, std::size(kFiller) - 1);
  std::string text = "setfilter#" + sequence + "#";
  while (text.size() + kFillerRoom < size) text += kFiller[part(random)];
  text.resize(size - 4, 'z');
  return text + "#end";
}

// A valid, malformed or oversized message; each begins with an operation name and "#" and
// holds "#end" only at its end, so that the framing alone separates it from its neighbours.
std::string randomMessage(std::mt19937& random, int index) {
  constexpr size_t kCap = MessageFramer::kMaxMessageBytes;
  const std::string n = std::to_string(index);
  auto upTo = [&random](size_t most) {
    return std::uniform_int_distribution<size_t>(0, most)(random);
  };
  switch (upTo(11)) {
    case 0: return "pause#" + n + "#end";
    case 1: return "stop#" + n + "#end";
    case 2: return "start#" + n + "#x#end";
    case 3: return "changetime#" + n + "#abc#end";
    case 4: return "setfilter#" + n + "#end";
    case 5: return "start#end";
    case 6: return "changevalue#" + n + "#1.5#k=1#end";
    case 7: return "settransferclienturl#" + n + "#127.0.0.1#4000#end";
    case 8: return "setcontrolclienturl#" + n + "#abc#end";
    case 9: return fillerFilter(random, n, kCap - upTo(2));
    case 10: return fillerFilter(random, n, kCap + 1 + upTo(2));
    default: return fillerFilter(random, n, kCap + 1 + upTo(20000));
  }
}

// A piece as one line: the message, or a mark for an oversized one.
std::vector<std::string> lines(const std::vector<MessageFramer::Piece>& pieces) {
  std::vector<std::string> result;
  for (const MessageFramer::Piece& p : pieces)
    result.push_back(p.oversized ? "(oversized)" : p.message);
  return result;
}

// The seed of a random test: KSV_TEST_SEED when it is set (to repeat a failure), else new.
unsigned testSeed() {
  const char* text = std::getenv("KSV_TEST_SEED");
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10))
                         : std::random_device{}();
}

// Random sequences of messages, cut at random places and at the places that matter (inside
// and right after operation names, inside "#end", at "#" inside dropped messages), each
// receive with or without more text at once: the framing must give exactly what each message
// gives alone, one piece, oversized for a message past the cap.
TEST(MessageFramer, RandomStreamsCutAtRandomGiveWhatEachMessageGivesAlone) {
  constexpr int kStreams = 12, kMessages = 24, kRandomCuts = 40;
  const unsigned seed = testSeed();
  SCOPED_TRACE("KSV_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  auto coin = [&random] { return std::bernoulli_distribution(0.5)(random); };
  auto within = [&random](size_t from, size_t to) {
    return std::uniform_int_distribution<size_t>(from, to)(random);
  };
  for (int stream = 0; stream < kStreams; ++stream) {
    std::string text;
    std::vector<std::string> expected;
    std::vector<size_t> cuts;
    for (int i = 0; i < kMessages; ++i) {
      const std::string message = randomMessage(random, i);
      MessageFramer alone;
      const std::vector<std::string> own = lines(alone.take(message));
      ASSERT_EQ(own.size(), 1u) << message.substr(0, 40);
      ASSERT_EQ(own[0], message.size() > MessageFramer::kMaxMessageBytes ? "(oversized)" : message);
      expected.push_back(own[0]);
      const size_t at = text.size(), name = message.find('#');
      for (size_t cut : {at + within(1, name), at + name + 1, message.size() + at - within(1, 3)})
        if (coin()) cuts.push_back(cut);
      for (size_t hash = message.find('#', name + 1);
           hash != std::string::npos && hash + 4 < message.size();
           hash = message.find('#', hash + 1))
        if (within(0, 200) == 0) cuts.push_back(at + hash + within(0, 1));
      text += message;
    }
    for (int i = 0; i < kRandomCuts; ++i) cuts.push_back(within(1, text.size() - 1));
    cuts.push_back(text.size());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    MessageFramer framer;
    std::vector<std::string> actual;
    size_t from = 0;
    for (size_t cut : cuts) {
      const bool more = cut < text.size() && coin();
      for (std::string& piece : lines(framer.take(text.substr(from, cut - from), more)))
        actual.push_back(std::move(piece));
      from = cut;
    }
    EXPECT_EQ(firstDifference(actual, expected), "") << "stream " << stream;
    EXPECT_EQ(framer.kept(), "") << "stream " << stream;
  }
}

}  // namespace
