// Golden files: expected texts kept next to the tests that read them, with marked places for
// the parts that vary from run to run.
#ifndef KSV_TEST_GOLDEN_H
#define KSV_TEST_GOLDEN_H

#include <string>
#include <utility>
#include <vector>

namespace ksv_test {

/* A marker of a golden file and the text that takes its place. */
using GoldenValue = std::pair<std::string, std::string>;

/* The text of the golden file at path with every occurrence of each marker replaced by its
 * value; a test failure when the file is missing or empty or a marker is not in it. */
std::string golden(const std::string& path, const std::vector<GoldenValue>& values = {});

}  // namespace ksv_test

#endif
