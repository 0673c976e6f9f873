// The message that a call fails with, for tests of code that raises its failures.
#ifndef KSV_TEST_FAILURE_MATCH_H
#define KSV_TEST_FAILURE_MATCH_H

#include <gtest/gtest.h>

#include <string>

namespace ksv_test {

/* Runs f and returns the message of the E it raises; a test failure when it raises none. */
template <class E, class F>
std::string failureMessage(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.message();
  }
  ADD_FAILURE() << "nothing was raised";
  return {};
}

}  // namespace ksv_test

#endif
