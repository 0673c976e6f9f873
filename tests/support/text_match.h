// Text helpers shared by the tests that read captured output or written files.
#ifndef KSV_TEST_TEXT_MATCH_H
#define KSV_TEST_TEXT_MATCH_H

#include <gtest/gtest.h>
#include <regex.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace ksv_test {

/* Succeeds when part occurs in text; on failure shows the whole text. */
inline testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

/* How often part occurs in text, overlapping occurrences included. */
inline size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

/* The lines of text without their line ends; a last line without one counts too. */
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

/* Whether the whole line matches a POSIX extended regular expression; false when the
 * expression does not compile. */
inline bool matches(const std::string& line, const char* pattern) {
  regex_t re;
  if (regcomp(&re, (std::string("^") + pattern + "$").c_str(), REG_EXTENDED | REG_NOSUB) != 0)
    return false;
  const bool found = regexec(&re, line.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return found;
}

}  // namespace ksv_test

#endif
