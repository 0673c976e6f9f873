// The pool and array functions exist with C linkage (the table is built by a C translation unit
// that includes the public header as generated code does).
#include <gtest/gtest.h>

extern "C" {
typedef void (*ksv_any_function)(void);
extern const ksv_any_function ksv_array_functions[];
extern const unsigned ksv_array_function_count;
}

namespace {

// 19 pool functions and 213 array and arithmetic functions.
constexpr unsigned kExpectedFunctions = 232;

TEST(Exports, EveryPoolAndArrayFunctionLinksFromC) {
  ASSERT_EQ(ksv_array_function_count, kExpectedFunctions);
  for (unsigned i = 0; i < ksv_array_function_count; ++i) {
    EXPECT_NE(ksv_array_functions[i], nullptr) << "entry " << i;
  }
}

}  // namespace
