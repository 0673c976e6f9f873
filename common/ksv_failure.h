/* The one failure type of the project: the message, the stream it belongs on, the status it
 * ends with, and what it ends: the whole program (reported by the program's start-up, which
 * exits with the status) or one simulation run (reported by the call that runs it, which
 * returns the status). Raised where the failure happens and reported once, at that top. */
#ifndef KSV_FAILURE_H
#define KSV_FAILURE_H

#ifdef __cplusplus
#include <exception>
#include <string>

namespace ksv {

enum class Stream { out, err };
enum class Ends { program, run };

class Failure : public std::exception {
 public:
  /* message is the exact text to print, line ends included; it may be empty when the failing
   * routine has already printed its own lines. */
  Failure(int status, Stream stream, std::string message, Ends ends = Ends::program)
      : status_(status), stream_(stream), ends_(ends), message_(std::move(message)) {}

  int status() const noexcept { return status_; }
  Stream stream() const noexcept { return stream_; }
  Ends ends() const noexcept { return ends_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  /* Writes the message to its stream (standard output first flushed, so that the order of the
   * two streams stays as written). */
  void report() const;

 private:
  int status_;
  Stream stream_;
  Ends ends_;
  std::string message_;
};

/* printf into a string, for the messages of failures. */
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ksv
#endif

#endif
