// The control protocol over a recording stand-in for the service: the grammar, the answers,
// the set-up of the threads, the framing of what the receives bring (also past the length
// cap, and receives that fill their buffer), and the port and host checks of the URL
// operations.
#include "tyr_ControlProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  constexpr size_t kCap = MessageFramer::kMaxKeptBytes;
  const std::string atCap = filterOfSize("5", kCap), pastCap = filterOfSize("5", kCap + 1);
  const Case cases[] = {
      {"text without end, then a command", inReceives(std::string(100 * 1024, 'A') +
                                                      "pause#after#end"),
       true, {kMissingEnd, "pause", "done#after#end"}},
      {"a legal filter past the cap", inReceives(filterOfSize("h1", 84019) + "pause#h2#end"),
       true, {kMissingEnd, "pause", "done#h2#end"}},
      {"a message of the cap's length", inReceives(atCap), true,
       {"setfilter " + atCap.substr(12, kCap - 16), "done#5#end"}},
      {"one byte longer", inReceives(pastCap + "pause#3#end"), true,
       {kMissingEnd, "pause", "done#3#end"}},
      {"cap passed by the receive that brings the command",
       {std::string(kCap - 4, 'A'), "AAAAAAAApause#after#end"}, true,
       {kMissingEnd, "pause", "done#after#end"}},
      {"operation name split over receives", {std::string(kCap + 1, 'A'), "AAApau", "se#9#end"},
       true, {kMissingEnd, "pause", "done#9#end"}},
      {"a known operation begins the dropped message",
       inReceives("pause#1#endstop#" + std::string(kCap, 'A') + "start#2#end"), true,
       {"pause", "done#1#end", kMissingEnd, "start", "done#2#end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), c.calls) << c.name;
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

TEST(ControlProtocol, TextWithoutAnyHashIsAnsweredWhenParsedAlone) {
  clientDone = transferDone = true;
  RecordingTarget target;
  ControlProtocol protocol(target);
  protocol.parseMessageFromClient("hello");
  protocol.receive("hello");  // no "#end" yet: kept, no answer
  EXPECT_EQ(target.calls, std::vector<std::string>{answer::kMissingEndHash});
}

}  // namespace
