/* The output grid of a run: how many intervals a span holds, and where each grid point lies, so
 * that rows land on the same times however the steps before them went. */
#ifndef OUTPUT_GRID_H
#define OUTPUT_GRID_H

/* The output steps of the span from start to stop at stepSize: the quotient truncated, or the
 * whole number it lies at when the rounding of the times can explain the distance (0.3 / 0.1
 * is 2.9999999999999996). 0 for a quotient that is negative, not finite or beyond the 32-bit
 * count. */
long outputStepsFor(double start, double stop, double stepSize);

class OutputGrid {
 public:
  /* With steps >= 1 the span is divided into that many equal intervals; otherwise the points lie
   * interval apart, the last cut short at stop. */
  OutputGrid(double start, double stop, long steps, double interval);

  /* Grid point k >= 0: computed afresh from the start, never from the point before, so that no
   * rounding accumulates; the stop time itself from the last point on. */
  double point(long k) const;

  /* The index of the first point from k on that lies after time t; a point within the rounding
   * of the times of t counts as reached. Never beyond the point at the stop time. */
  long firstAfter(double t, long k) const;

 private:
  double start_, stop_, span_, interval_;
  long steps_;
  double rounding_;
};

#endif
