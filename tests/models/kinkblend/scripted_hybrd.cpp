/* The scripted hybrd, linked in place of our MINPACK wrapper. */
#include "scripted_hybrd.h"

#include "simulation_runtime.h"
#include "simulation_events.h"

#include "ksv_hybrd.h"

#include <algorithm>

namespace scripted {

// Function-local static, so every caller shares one queue, which the hybrd below consumes front
// first.
std::deque<Answer>& script() {
  static std::deque<Answer> answers;
  return answers;
}

std::vector<Call>& calls() {
  static std::vector<Call> recorded;
  return recorded;
}

// Empties both lists so that answers left unused, or calls recorded, in one case do not carry into
// the next.
void reset() {
  script().clear();
  calls().clear();
}

}  // namespace scripted

namespace {

// An empty range (n = 0) counts as all zero.
bool allZero(const double* v, int n) {
  return std::all_of(v, v + n, [](double e) { return e == 0.0; });
}

}  // namespace

extern "C" void _ksv_hybrd_(ksv_hybrd_fcn fcn, const fortran_integer* n, double* x, double* fvec,
                            const double* xtol, const fortran_integer* maxfev,
                            const fortran_integer* ml, const fortran_integer* mu,
                            const double* epsfcn, double* diag, const fortran_integer* mode,
                            const double* factor, const fortran_integer* nprint,
                            fortran_integer* info, fortran_integer* nfev, double* fjac,
                            const fortran_integer* ldfjac, double* r, const fortran_integer* lr,
                            double* qtf, double* wa1, double* wa2, double* wa3, double* wa4) {
  scripted::Call call{};
  call.start = {x[0], x[1], x[2]};
  call.factor = *factor;
  call.time = globalData->timeValue;
  call.a = globalData->boolVariables.algebraics[0] != 0;
  call.inUpdate = inUpdate;
  call.freshWork = allZero(fvec, 3) && allZero(diag, 3) && allZero(fjac, 9) && allZero(r, 6) &&
                   allZero(qtf, 3) && allZero(wa1, 3) && allZero(wa2, 3) && allZero(wa3, 3) &&
                   allZero(wa4, 3) && *info == 0 && *nfev == 0;
  call.settingsOk = *n == 3 && *xtol == 1e-12 && *maxfev == 8000 && *ml == 2 && *mu == 2 &&
                    *epsfcn == 1e-12 && *mode == 1 && *nprint == 0 && *ldfjac == 3 && *lr == 6;
  scripted::calls().push_back(call);

  // With no scripted answer left, the call returns info 4 and leaves x at its start point.
  scripted::Answer answer{4, call.start};
  if (!scripted::script().empty()) {
    answer = scripted::script().front();
    scripted::script().pop_front();
  }
  std::copy(answer.end.begin(), answer.end.end(), x);
  fortran_integer iflag = 1;
  // Evaluated once at the end point, so fvec holds that point's residuals on return.
  fcn(n, x, fvec, &iflag);
  // Mark the work space as used, as the real solver does.
  std::fill(diag, diag + 3, 1.0);
  std::fill(fjac, fjac + 9, 1.0);
  *info = answer.info;
  *nfev = 1;
}
