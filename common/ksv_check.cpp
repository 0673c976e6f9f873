// Failure path of the always-on contract checks.
#include "ksv_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" void ksv_check_failed(const char* expr, const char* unit) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: Assertion `%s' failed.\n", unit, expr);
  std::fflush(stderr);
  std::abort();
}
