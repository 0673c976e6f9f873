// The output grid: where its points lie, the stop time as the last one, and when a time has
// reached a point (within the rounding of the times, never skipping a point).
#include "output_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(OutputGrid, PointsAreComputedAfreshAndEndAtTheStopTime) {
  // Added up, ten tenths give 0.9999999999999999 and 0.1 * 3 is 0.30000000000000004.
  const OutputGrid tenths(0.0, 1.0, 10, 0.1);
  EXPECT_EQ(0.0, tenths.point(0));
  EXPECT_EQ(0.3, tenths.point(3));
  EXPECT_EQ(0.7, tenths.point(7));
  EXPECT_EQ(1.0, tenths.point(10));
  EXPECT_EQ(1.0, tenths.point(11));
  EXPECT_EQ(0.47, OutputGrid(0.0, 1.0, 100, 0.01).point(47));

  // The span's own rounding: start + 3 * ((stop - start) / 3) is not the stop time.
  const OutputGrid offset(1000.0, 1000.3, 3, (1000.3 - 1000.0) / 3);
  EXPECT_NEAR(1000.1, offset.point(1), 1e-12);
  EXPECT_EQ(1000.3, offset.point(3));

  // Without a count the points lie an interval apart, the last one cut short at the stop time.
  const OutputGrid apart(0.0, 1.0, 0, 0.3);
  EXPECT_NEAR(0.9, apart.point(3), 1e-15);
  EXPECT_EQ(1.0, apart.point(4));
  EXPECT_EQ(1.0, apart.point(50));
}

// A point counts as reached from 4 machine epsilons of the larger of |start| and |stop| before
// it: at 3 on a grid up to 10 that is 20 units of its last place.
TEST(OutputGrid, PointWithinTheRoundingOfTheTimesCountsAsReached) {
  const OutputGrid grid(0.0, 10.0, 10, 1.0);
  const double ulp = 3.0 - std::nextafter(3.0, 0.0);
  EXPECT_EQ(4, grid.firstAfter(3.0, 1));
  EXPECT_EQ(4, grid.firstAfter(3.0 - 20 * ulp, 1));
  EXPECT_EQ(3, grid.firstAfter(3.0 - 21 * ulp, 1));
  EXPECT_EQ(3, grid.firstAfter(2.5, 1));
  // The search begins at the given point.
  EXPECT_EQ(7, grid.firstAfter(2.5, 7));
  // The stop time stays the last aim, also from within the rounding before it.
  EXPECT_EQ(10, grid.firstAfter(10.0 - 4 * ulp, 1));
  EXPECT_EQ(10, grid.firstAfter(10.0, 10));
}

// Points only a few units of rounding apart are each reached in turn.
TEST(OutputGrid, PointsCloserThanTheRoundingAreNotSkipped) {
  const double start = 1e6;
  const double ulp = std::nextafter(start, 2 * start) - start;
  const OutputGrid grid(start, start + 20 * ulp, 10, 2 * ulp);
  for (long k = 0; k < 10; ++k) EXPECT_EQ(k + 1, grid.firstAfter(grid.point(k), k)) << k;
}

}  // namespace
