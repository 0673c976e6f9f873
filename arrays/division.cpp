// The division-by-zero report: one message per process, whichever equation comes first.
#include "division.h"

#include <cstdio>

namespace {
bool division_reported = false;
}

extern "C" modelica_real division_error(modelica_real value, const char* division_str) {
  if (!division_reported) {
    std::fprintf(stderr, "ERROR: Division by zero in partial equation: %s.\n",
                 division_str ? division_str : "");
    division_reported = true;
  }
  return value;
}
