/* The one failure type of the project: the message, the stream it belongs on and the exit
 * status of the program it ends. Raised where the failure happens and reported once, at the
 * top (the program's start-up, or the call that runs one simulation). */
#ifndef KSV_FAILURE_H
#define KSV_FAILURE_H

#ifdef __cplusplus
#include <exception>
#include <string>

namespace ksv {

enum class Stream { out, err };

class Failure : public std::exception {
 public:
  /* message is the exact text to print, line ends included; it may be empty when the failing
   * routine has already printed its own lines. */
  Failure(int status, Stream stream, std::string message)
      : status_(status), stream_(stream), message_(std::move(message)) {}

  int status() const noexcept { return status_; }
  Stream stream() const noexcept { return stream_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  /* Writes the message to its stream (standard output first flushed, so that the order of the
   * two streams stays as written). */
  void report() const;

 private:
  int status_;
  Stream stream_;
  std::string message_;
};

}  // namespace ksv
#endif

#endif
