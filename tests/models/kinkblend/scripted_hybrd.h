/* A scripted stand-in for MINPACK's hybrd: each call is recorded and answered with the next
 * scripted result code and end point; the residuals of that point come from the model's own
 * residual function, as the real solver would leave them. */
#ifndef SCRIPTED_HYBRD_H
#define SCRIPTED_HYBRD_H

#include <array>
#include <deque>
#include <vector>

namespace scripted {

using Vec3 = std::array<double, 3>;

struct Answer {
  int info;
  Vec3 end;  // the solver vector (y, x, z) on return
};

/* What the model handed to one call. */
struct Call {
  Vec3 start;
  double factor;
  double time;
  bool a;            // the Boolean a as the residual function sees it
  int inUpdate;
  bool freshWork;    // every work array zero and info, nfev 0 on the solve's first call
  bool settingsOk;   // n, xtol, maxfev, ml, mu, epsfcn, mode, nprint, ldfjac, lr as fixed
};

/* Answers still to give; an empty script answers "no progress" (info 4) at the start point. */
std::deque<Answer>& script();
std::vector<Call>& calls();
void reset();

}  // namespace scripted

#endif
