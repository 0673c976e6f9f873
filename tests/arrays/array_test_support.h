// Shared helpers of the array and pool tests: the always-on check's report as a death-test
// pattern (whitespace in the expression ignored), a fixture that restores the pool, and
// builders of small arrays on the pool.
#ifndef KSV_ARRAY_TEST_SUPPORT_H
#define KSV_ARRAY_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "memory_pool.h"

namespace ksv_test {

// Pattern of "<unit>: Assertion `<expr>' failed." for EXPECT_DEATH.
inline std::string check_failure(const std::string& unit, const std::string& expr) {
  std::string out = unit + ": Assertion `";
  for (char c : expr) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
    out += "[[:space:]]*";
  }
  return out + "' failed";
}

// Every test leaves the pool as it found it.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = get_memory_state(); }
  void TearDown() override { restore_memory_state(saved_); }
  state saved_{};
};

inline bool same_state(const state& a, const state& b) {
  return a.real_buffer_ptr == b.real_buffer_ptr && a.integer_buffer_ptr == b.integer_buffer_ptr &&
         a.string_buffer_ptr == b.string_buffer_ptr &&
         a.boolean_buffer_ptr == b.boolean_buffer_ptr && a.size_buffer_ptr == b.size_buffer_ptr &&
         a.index_buffer_ptr == b.index_buffer_ptr && a.char_buffer_ptr == b.char_buffer_ptr;
}

}  // namespace ksv_test

#endif
