// Reporting a failure on its stream.
#include "ksv_failure.h"

#include <cstdio>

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

}  // namespace ksv
