// The output grid: the count of intervals in a span and the times of its points.
#include "output_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The rounding a start or stop time carries, in machine epsilons of the larger of the two: a
// span within it of a whole number of steps is that number of steps, and a time within it of a
// grid point has reached the point.
constexpr double kGridRoundingEps = 4.0;

double timeRounding(double start, double stop) {
  return kGridRoundingEps * std::numeric_limits<double>::epsilon() *
         std::max(std::fabs(start), std::fabs(stop));
}

}  // namespace

long outputStepsFor(double start, double stop, double stepSize) {
  const double quotient = (stop - start) / stepSize;
  const double whole = std::nearbyint(quotient);
  const double rounding = timeRounding(start, stop) / std::fabs(stepSize);
  const double steps = std::fabs(quotient - whole) <= rounding ? whole : std::trunc(quotient);
  if (!std::isfinite(steps) || steps < 0 || steps > INT32_MAX) return 0;
  return static_cast<long>(steps);
}

OutputGrid::OutputGrid(double start, double stop, long steps, double interval)
    : start_(start),
      stop_(stop),
      span_(stop - start),
      interval_(interval),
      steps_(steps),
      // Points a few roundings apart stay apart.
      rounding_(std::min(timeRounding(start, stop), 0.5 * interval)) {}

double OutputGrid::point(long k) const {
  if (steps_ >= 1 && k >= steps_) return stop_;
  // k times the span, then divided: 3 * 1.0 / 10 is 0.3, where 3 * 0.1 is not.
  const double kd = static_cast<double>(k);
  const double t = steps_ >= 1 ? start_ + kd * span_ / static_cast<double>(steps_)
                               : start_ + kd * interval_;
  return std::min(t, stop_);
}

long OutputGrid::firstAfter(double t, long k) const {
  for (double p = point(k); p <= t + rounding_ && p < stop_; p = point(++k)) {
  }
  return k;
}
