// Reporting a failure on its stream.
#include "ksv_failure.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ksv {

void Failure::report() const {
  if (message_.empty()) return;
  if (stream_ == Stream::out) {
    std::fputs(message_.c_str(), stdout);
  } else {
    std::fflush(stdout);
    std::fputs(message_.c_str(), stderr);
  }
}

std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The second formatting pass needs its own va_list, since the measuring call uses up args.
  va_copy(again, args);
  // With a null buffer and size 0 this only counts: "x=%d" with 123 gives 5, and the buffer then
  // takes 6 with the terminating null.
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace ksv
