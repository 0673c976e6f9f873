// The two integrators of the side-by-side benchmark, run on one problem through all its output
// times with every residual call counted (also those that form difference quotients).
#ifndef KSV_BENCH_INTEGRATORS_H
#define KSV_BENCH_INTEGRATORS_H

#include "problem.h"

namespace ksv::bench {

enum class JacobianKind { differences, analytic };

struct Counts {
  long long steps = 0, residuals = 0, jacobians = 0;
};

struct Outcome {
  Counts counts;
  Trajectory outputs;  // the solution at each output time
};

// Both raise ksv::Failure when the integration or its set-up fails.
Outcome solve_dassl(const Problem& problem, const Tolerances& tolerances, JacobianKind jacobian);
Outcome solve_ida(const Problem& problem, const Tolerances& tolerances, JacobianKind jacobian);

}  // namespace ksv::bench

#endif
