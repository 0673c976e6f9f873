// The control message protocol: framing of the received text, the grammar check, the set-up
// of the threads, the dispatch of the operations and their answers.
#include "tyr_ControlProtocol.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "socket.h"
#include "tyr_ControlClient.h"
#include "tyr_ControlOperations.h"
#include "tyr_SharedState.h"
#include "tyr_Transfer.h"
#include "tyr_TransferFilter.h"

namespace answer {
const char* const kMissingEndHash = "Error: Missing '#' symbol to separate tokens from end";
const char* const kMissingEnd = "Error: Missing 'end' string at the end of the message";
const char* const kMissingSequenceHash =
    "Error: Missing '#' symbol to separate operation from sequence number";
const char* const kMissingAttributeHash =
    "Error: Missing '#' symbol to separate sequence number from attribute";
const char* const kUnknownOperation = "Error: Unknown operation [please view documentation]";
const char* const kMissingIpHash = "Error: Missing '#' symbol to separate ip from parameter";
const char* const kMissingPortHash = "Error: Missing '#' symbol to separate port from parameter";
const char* const kMissingTimeHash = "Error: Missing '#' symbol to separate time from parameter";
const char* const kInvalidTime = "Error: The time value is not a valid double value";
const char* const kInvalidPort = "Error: The port value is not a valid port number";

std::string unknownHost(const std::string& host) { return "Error: Unknown host name: " + host; }
std::string done(const std::string& sequence) { return "done#" + sequence + "#end"; }
}  // namespace answer

namespace {

constexpr std::string_view kEnd = "#end";
constexpr long kMaxPort = 65535;
constexpr int kDefaultPort = 0;

constexpr std::string_view kOperations[] = {
    "setcontrolclienturl", "settransferclienturl", "changevalue", "changetime", "pause",
    "start",               "stop",                 "shutdown",    "setfilter"};
constexpr size_t kLongestOperation = [] {
  size_t longest = 0;
  for (std::string_view op : kOperations) longest = std::max(longest, op.size());
  return longest;
}();
// What a dropped message keeps of its text: a "#end" and an operation name not yet followed by
// its "#" may lie in it.
constexpr size_t kDropKeptBytes = kEnd.size() + kLongestOperation;

// The operations whose attribute may be left out together with its "#".
bool takesNoAttribute(const std::string& operation) {
  return operation == "start" || operation == "pause" || operation == "stop" ||
         operation == "shutdown";
}

// text begins with an operation name and "#".
bool beginsWithOperation(std::string_view text) {
  for (std::string_view op : kOperations)
    if (text.size() > op.size() && text.substr(0, op.size()) == op && text[op.size()] == '#')
      return true;
  return false;
}

// text is the beginning of an operation name and "#", not yet complete.
bool mayBeginOperation(std::string_view text) {
  for (std::string_view op : kOperations)
    if (text.size() <= op.size() && op.substr(0, text.size()) == text) return true;
  return false;
}

// Where the text from a place on holds the end of a message: a "#end" directly followed by an
// operation name and "#" (the message ends after the "#end"), or one followed by the beginning
// of such a name up to the text's end (whether the message ends there, the next receive tells).
struct MessageEnd {
  enum Kind { none, cut, pending } kind = none;
  size_t after = std::string_view::npos;  // the place after that "#end"
};

MessageEnd findMessageEnd(std::string_view text, size_t from) {
  for (size_t at = text.find(kEnd, from); at != std::string_view::npos;
       at = text.find(kEnd, at + 1)) {
    const size_t after = at + kEnd.size();
    const std::string_view rest = text.substr(after);
    if (beginsWithOperation(rest)) return {MessageEnd::cut, after};
    if (!rest.empty() && mayBeginOperation(rest)) return {MessageEnd::pending, after};
  }
  return {};
}

// A decimal int as stream extraction reads it: white space, an optional sign, digits, up to
// the first other character. False when there are no digits or the value does not fit.
bool extractInt(const std::string& text, long& value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t firstDigit = i;
  long magnitude = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kMaxPort + 1) magnitude = kMaxPort + 1;  // too large either way
  }
  if (i == firstDigit) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

class ServiceControl final : public ControlTarget {
 public:
  void post(const std::string& text) override { createMessage(text); }
  void setControlClientAddress(const std::string& ip, int port) override {
    setControlClientIPandPort(ip, port);
  }
  void startControlClient() override { createControlClient(); }
  void setTransferAddress(const std::string& ip, int port) override {
    setTransferIPandPort(ip, port);
  }
  void startWorkers() override { createProducerAndConsumer(); }
  void start() override { startSimulation(); }
  void pause() override { pauseSimulation(); }
  void stop() override { stopSimulation(); }
  void shutdown() override { endSimulation(); }
  void changeTime(double time) override { changeSimulationTime(time); }
  void changeValue(double time, const std::string& list) override {
    changeParameterValues(time, list);
  }
  void setFilter(const std::string& attribute) override { setFilterForTransfer(attribute); }
};

}  // namespace

ControlTarget& serviceControl() {
  static ServiceControl target;
  return target;
}

// ---- Framing ----

std::vector<MessageFramer::Piece> MessageFramer::take(const std::string& received, bool more) {
  const std::string text = kept_ + received;
  kept_.clear();
  std::vector<Piece> pieces;
  size_t start = 0;
  MessageEnd end;
  while ((end = findMessageEnd(text, start)).kind == MessageEnd::cut) {
    finish(text, start, end.after, pieces);
    start = end.after;
  }
  const bool holdsEnd = (dropping_ && droppedEnd_) || text.find(kEnd, start) != std::string::npos;
  if (start < text.size() && !more && end.kind == MessageEnd::none && holdsEnd) {
    finish(text, start, text.size(), pieces);
    return pieces;
  }
  // Bytes after a pending "#end" may begin the next message and are not counted.
  const size_t least = (end.kind == MessageEnd::pending ? end.after : text.size()) - start;
  if (!dropping_ && least > kMaxMessageBytes) {
    pieces.push_back({"", true});
    dropping_ = true;
  }
  if (dropping_) {
    droppedEnd_ = holdsEnd;
    kept_ = text.substr(text.size() - std::min(text.size() - start, kDropKeptBytes));
  } else {
    kept_ = text.substr(start);
  }
  return pieces;
}

void MessageFramer::finish(const std::string& text, size_t from, size_t to,
                           std::vector<Piece>& pieces) {
  if (dropping_) {
    dropping_ = droppedEnd_ = false;  // answered when the dropping began
  } else if (to - from > kMaxMessageBytes) {
    pieces.push_back({"", true});
  } else {
    pieces.push_back({text.substr(from, to - from), false});
  }
}

// ---- Messages ----

void ControlProtocol::receive(const std::string& text, bool more) {
  for (MessageFramer::Piece& piece : framer_.take(text, more)) {
    if (shutDown_) return;
    if (piece.oversized)
      target_.post(answer::kMissingEnd);
    else
      parseMessageFromClient(std::move(piece.message));
  }
}

void ControlProtocol::parseMessageFromClient(std::string message) {
  const size_t last = message.rfind('#');
  if (last == std::string::npos) return target_.post(answer::kMissingEndHash);
  if (message.compare(last + 1, std::string::npos, "end") != 0)
    return target_.post(answer::kMissingEnd);
  const std::string body = message.substr(0, last);
  const size_t first = body.find('#');
  if (first == std::string::npos) return target_.post(answer::kMissingSequenceHash);
  const std::string operation = body.substr(0, first);
  const std::string rest = body.substr(first + 1);
  const size_t second = rest.find('#');
  std::string sequence, attribute;
  if (second != std::string::npos) {
    sequence = rest.substr(0, second);
    attribute = rest.substr(second + 1);
  } else if (takesNoAttribute(operation)) {
    sequence = rest;
  } else {
    return target_.post(answer::kMissingAttributeHash);
  }

  if (operation == "setcontrolclienturl") {
    const std::string ip = urlAddress(attribute);
    target_.setControlClientAddress(ip, parsePort(attribute));
    // A client already running keeps its connection; only the address is stored.
    if (!clientDone) {
      clientDone = true;
      target_.startControlClient();
    }
  } else if (operation == "settransferclienturl") {
    const std::string ip = urlAddress(attribute);
    target_.setTransferAddress(ip, parsePort(attribute));
    if (!transferDone) {
      transferDone = true;
      target_.startWorkers();
    }
  } else {
    completeSetUp();
    if (!dispatch(operation, attribute)) return;
  }
  target_.post(answer::done(sequence));
}

std::string ControlProtocol::parseIP(std::string attribute) {
  const size_t hash = attribute.find('#');
  if (hash == std::string::npos) {
    target_.post(answer::kMissingIpHash);
    return "";
  }
  return attribute.substr(0, hash);
}

int ControlProtocol::parsePort(std::string attribute) {
  const size_t hash = attribute.find('#');
  if (hash == std::string::npos) {
    target_.post(answer::kMissingPortHash);
    return kDefaultPort;
  }
  long port = 0;
  if (!extractInt(attribute.substr(hash + 1), port) || port < 0 || port > kMaxPort) {
    target_.post(answer::kInvalidPort);
    return kDefaultPort;
  }
  return static_cast<int>(port);
}

std::string ControlProtocol::urlAddress(const std::string& attribute) {
  const std::string host = parseIP(attribute);
  if (host.empty()) return host;
  // Resolved here, so that a name that does not resolve is answered instead of ending the
  // process when the thread connects.
  if (std::optional<std::string> address = dottedAddress(host)) return *address;
  target_.post(answer::unknownHost(host));
  return "";
}

void ControlProtocol::completeSetUp() {
  if (!clientDone) {
    target_.setControlClientAddress(control_default_client_ip, kControlClientDefaultPort);
    clientDone = true;
    target_.startControlClient();
  }
  if (!transferDone) {
    target_.setTransferAddress(transfer_default_server_ip, kTransferDefaultPort);
    transferDone = true;
    target_.startWorkers();
  }
}

bool ControlProtocol::dispatch(const std::string& operation, const std::string& attribute) {
  double time = 0.0;
  if (operation == "changevalue") {
    const size_t hash = attribute.find('#');
    if (hash == std::string::npos) {
      target_.post(answer::kMissingTimeHash);
      return false;
    }
    if (!convertToDouble(attribute.substr(0, hash), time)) {
      target_.post(answer::kInvalidTime);
      return false;
    }
    target_.changeValue(time, attribute.substr(hash + 1));
  } else if (operation == "changetime") {
    if (!convertToDouble(attribute, time)) {
      target_.post(answer::kInvalidTime);
      return false;
    }
    target_.changeTime(time);
  } else if (operation == "pause") {
    target_.pause();
  } else if (operation == "start") {
    target_.start();
  } else if (operation == "stop") {
    target_.stop();
  } else if (operation == "shutdown") {
    shutDown_ = true;
    target_.shutdown();
  } else if (operation == "setfilter") {
    target_.setFilter(attribute);
  } else {
    target_.post(answer::kUnknownOperation);
    return false;
  }
  return true;
}
