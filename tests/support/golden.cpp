// Golden files read with their markers filled in.
#include "golden.h"

#include <gtest/gtest.h>

#include "process.h"

namespace ksv_test {

std::string golden(const std::string& path, const std::vector<GoldenValue>& values) {
  std::string text = readFile(path);
  // Reported as a test failure without stopping, so the markers are still looked for in whatever
  // was read.
  EXPECT_FALSE(text.empty()) << "no golden file " << path;
  for (const auto& [marker, value] : values) {
    size_t at = text.find(marker);
    EXPECT_NE(at, std::string::npos) << marker << " is not in " << path;
    // The search goes on after the inserted value, so a value that holds its own marker is not
    // replaced again.
    for (; at != std::string::npos; at = text.find(marker, at + value.size()))
      text.replace(at, marker.size(), value);
  }
  return text;
}

}  // namespace ksv_test
