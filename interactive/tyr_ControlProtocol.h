/* The control message protocol: the received text cut into messages, each message checked
 * (operation "#" sequence ["#" attribute] "#end"), the set-up of the other threads, the
 * operation dispatched and answered with "done#<sequence>#end" or an "Error: " text. */
#ifndef KSV_TYR_CONTROL_PROTOCOL_H
#define KSV_TYR_CONTROL_PROTOCOL_H

#include <string>
#include <vector>

/* The answers of the protocol (error texts carry no terminator). */
namespace answer {
extern const char* const kMissingEndHash;     // no "#" at all
extern const char* const kMissingEnd;         // the text after the last "#" is not "end"
extern const char* const kMissingSequenceHash;
extern const char* const kMissingAttributeHash;
extern const char* const kUnknownOperation;
extern const char* const kMissingIpHash;
extern const char* const kMissingPortHash;
extern const char* const kMissingTimeHash;
extern const char* const kInvalidTime;
extern const char* const kInvalidPort;
/* "Error: Unknown host name: <host>" */
std::string unknownHost(const std::string& host);
/* "done#<sequence>#end" */
std::string done(const std::string& sequence);
}  // namespace answer

/* What a message sets in motion: the service's threads and operations, or a stand-in. */
class ControlTarget {
 public:
  virtual ~ControlTarget() = default;
  /* Queues an answer for the controlling client. */
  virtual void post(const std::string& text) = 0;
  /* Address "" and port 0 mean the defaults. */
  virtual void setControlClientAddress(const std::string& ip, int port) = 0;
  virtual void startControlClient() = 0;
  virtual void setTransferAddress(const std::string& ip, int port) = 0;
  virtual void startWorkers() = 0;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void shutdown() = 0;
  virtual void changeTime(double time) = 0;
  virtual void changeValue(double time, const std::string& list) = 0;
  virtual void setFilter(const std::string& attribute) = 0;
};

/* The service's own target: the control client, the workers and the control operations. */
ControlTarget& serviceControl();

/* Cuts received text into messages. A message ends at a "#end" that is directly followed by
 * an operation name and "#" (so "pause#1#endstart#2#end" is two messages, while an attribute
 * such as "endTime" is never cut). When no more text follows at once, a message that holds a
 * "#end" also ends at the end of the text, unless the text ends in "#end" and the beginning of
 * an operation name. Text not ended so is kept and joined with the next receive. A message
 * longer than kMaxMessageBytes gives one oversized piece and is dropped up to its own end,
 * found by the same rules, so nothing inside it becomes a message. */
class MessageFramer {
 public:
  /* Bytes of a message beyond which it is dropped. */
  static constexpr size_t kMaxMessageBytes = 64 * 1024;

  /* A message, or the place of one that was dropped for its length. */
  struct Piece {
    std::string message;
    bool oversized = false;
  };

  /* The messages of the kept text and received, in order. more: the text goes on in the next
   * receive, so nothing is cut at its end. */
  std::vector<Piece> take(const std::string& received, bool more = false);
  /* The text kept for the next receive: the message begun, or while one is dropped its last
   * bytes, in which its end may begin. */
  const std::string& kept() const { return kept_; }

 private:
  // The message text[from, to) complete: a piece, or nothing when it was being dropped.
  void finish(const std::string& text, size_t from, size_t to, std::vector<Piece>& pieces);

  std::string kept_;
  bool dropping_ = false;    // an oversized message is dropped up to its end
  bool droppedEnd_ = false;  // the dropped message holds a "#end"
};

/* One controlling client's messages; keeps the flags clientDone and transferDone. */
class ControlProtocol {
 public:
  explicit ControlProtocol(ControlTarget& target) : target_(target) {}

  /* One receive: every complete message in it is parsed in order; after "shutdown" the rest
   * is ignored. A message past the cap is answered with kMissingEnd in its place. more: the
   * text goes on in the next receive. */
  void receive(const std::string& text, bool more = false);
  /* One message, checked and dispatched as the grammar says; every answer is posted. */
  void parseMessageFromClient(std::string message);
  /* True once a shutdown was dispatched. */
  bool shutDown() const { return shutDown_; }

  /* The text before the first "#" of a URL attribute; without "#" kMissingIpHash is posted
   * and the address is empty. */
  std::string parseIP(std::string attribute);
  /* The decimal number after the first "#" (stream extraction: white space, sign, digits).
   * 0 (the default) without "#" (kMissingPortHash posted) and for a value that is not a port
   * of 1..65535 (kInvalidPort posted); 0 itself is the default without a message. */
  int parsePort(std::string attribute);

 private:
  // The URL operations' address: parsed, then resolved to a dotted address (the default,
  // after an error answer, when the name does not resolve).
  std::string urlAddress(const std::string& attribute);
  void completeSetUp();
  // The operations other than the URL ones; false for an unknown operation or a bad attribute
  // (answered already).
  bool dispatch(const std::string& operation, const std::string& attribute);

  ControlTarget& target_;
  MessageFramer framer_;
  bool shutDown_ = false;
};

#endif
