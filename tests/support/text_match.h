// Text assertions shared by the tests that read captured output.
#ifndef KSV_TEST_TEXT_MATCH_H
#define KSV_TEST_TEXT_MATCH_H

#include <gtest/gtest.h>

#include <string>

namespace ksv_test {

/* Succeeds when part occurs in text; on failure shows the whole text. */
inline testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

}  // namespace ksv_test

#endif
