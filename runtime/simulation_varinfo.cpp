// Source positions and equation-system messages printed on behalf of generated code.
#include "simulation_varinfo.h"

namespace {
// Keeps a null pointer out of %s, so missing names print as nothing.
const char* text(const char* s) { return s ? s : ""; }
}  // namespace

extern "C" void printInfo(FILE* stream, ksv_fileInfo info) {
  // Any nonzero readonly field prints "readonly".
  fprintf(stream, "[%s:%d:%d-%d:%d:%s]", text(info.filename), info.lineStart, info.colStart,
          info.lineEnd, info.colEnd, info.readonly ? "readonly" : "writable");
}

extern "C" void printErrorEqSyst(equationSystemError kind, ksv_equationInfo eq, double value) {
  const char* name = text(eq.name);
  // The meaning of value follows kind: a time for ERROR_AT_TIME and IMPROPER_INPUT, an added
  // start-point shift for NO_PROGRESS_START_POINT, the new factor for NO_PROGRESS_FACTOR.
  switch (kind) {
    case ERROR_AT_TIME:
      printf("Error solving nonlinear system %s at time %g\n", name, value);
      break;
    case NO_PROGRESS_START_POINT:
      printf("Solving nonlinear system %s: iteration not making progress, trying with different "
             "starting points (+%g)\n", name, value);
      break;
    case NO_PROGRESS_FACTOR:
      printf("Solving nonlinear system %s: iteration not making progress, trying to decrease "
             "factor to %g\n", name, value);
      break;
    case IMPROPER_INPUT:
      printf("improper input parameters to nonlinear eq. syst: %s at time %g\n", name, value);
      break;
    default:
      // A kind outside the four enumerators, such as one cast from 7, is printed as its number.
      printf("Unknown equation system error: %d %s %g\n", static_cast<int>(kind), name, value);
      break;
  }
}
