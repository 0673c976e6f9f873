// Division and arithmetic helpers: Modelica div, mod and rem, range tests, integer powers,
// the integer edge cases, and the once-per-process division report.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "array_test_support.h"
#include "ksv_arrays.h"

namespace {

using ksv_test::check_failure;

TEST(Utility, RangeTests) {
  // Both range tests are inclusive and accept the bounds in either order. 5 lies in 10..1, 11 lies
  // outside it, and 1..1 holds 1.
  struct Case {
    modelica_integer i, start, stop;
    int expected;
  } cases[] = {{5, 10, 1, 1}, {0, 1, 10, 0}, {1, 1, 1, 1}, {11, 10, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(in_range_integer(c.i, c.start, c.stop), c.expected);
  EXPECT_EQ(in_range_real(1.0, 1.0, 1.0), 1);
  EXPECT_EQ(in_range_real(2.5, 3.0, 2.0), 1);
  // A NaN in the value or in a bound gives 0.
  EXPECT_EQ(in_range_real(std::nan(""), 0.0, 1.0), 0);
  EXPECT_EQ(in_range_real(0.5, std::nan(""), 1.0), 0);
}

TEST(Utility, RealDivModRemTable) {
  struct Case {
    double x, y, div, mod, rem;
  } cases[] = {
      {-7.5, 2, -3, 0.5, -1.5}, {7.5, 2, 3, 1.5, 1.5},    {5.5, 2, 2, 1.5, 1.5},
      {-5.5, 2, -2, 0.5, -1.5}, {5.5, -2, -2, -0.5, 1.5}, {-1, 3, 0, 2, -1},
  };
  // div truncates toward zero, mod takes the sign of y, and rem takes the sign of x. For -7.5 and
  // 2: div is -3, mod is -7.5 - floor(-3.75)*2 = 0.5, and rem is -7.5 - (-3)*2 = -1.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(modelica_div(c.x, c.y), c.div);
    EXPECT_EQ(modelica_mod_real(c.x, c.y), c.mod);
    EXPECT_EQ(modelica_rem_real(c.x, c.y), c.rem);
  }
  // A quotient that no 32-bit integer holds has a defined result.
  EXPECT_EQ(modelica_div(1, 0), static_cast<double>(INT_MIN));
  // 1/0 is infinite and 1e10 exceeds INT_MAX; both come back as INT_MIN.
  EXPECT_EQ(modelica_div(1e10, 1), static_cast<double>(INT_MIN));
}

// mod of Integers keeps the truncating remainder (the sign of i), as callers expect.
TEST(Utility, IntegerModRemMinMax) {
  struct Case {
    modelica_integer i, j, mod, rem;
  } cases[] = {{-1, 3, -1, -1}, {-7, 3, -1, -1}, {7, -3, 1, 1}, {INT_MIN, -1, 0, 0}};
  // -7 mod 3 is -1, not 2. INT_MIN with -1 gives 0 for both functions without a trap.
  for (const Case& c : cases) {
    EXPECT_EQ(modelica_mod_integer(c.i, c.j), c.mod);
    EXPECT_EQ(modelica_rem_integer(c.i, c.j), c.rem);
  }
  EXPECT_EQ(modelica_integer_min(3, -4), -4);
  EXPECT_EQ(modelica_integer_max(3, -4), 3);
  EXPECT_EQ(modelica_integer_max(5, 5), 5);
}

TEST(UtilityDeathTest, IntegerDivisionByZeroIsRefused) {
  // A zero divisor ends the process for both functions.
  EXPECT_DEATH(modelica_mod_integer(7, 0), check_failure("utility", "j != 0"));
  EXPECT_DEATH(modelica_rem_integer(7, 0), check_failure("utility", "j != 0"));
}

TEST(Utility, IntegerPowers) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double base;
    modelica_integer n;
    double expected;
  } cases[] = {
      {3, 4, 81},   {2, -2, 0.25}, {0, 0, 1},       {std::nan(""), 0, 1},
      {0, -1, inf}, {-2, 3, -8},   {1, INT_MIN, 1}, {2, INT_MIN, 0},
  };
  // The power is exact for small exponents. 0^-1 is infinity, and anything to the power 0, NaN
  // included, is 1. With exponent INT_MIN, 1 stays 1 and 2 gives 0.
  for (const Case& c : cases)
    EXPECT_EQ(real_int_pow(c.base, c.n), c.expected) << c.base << "^" << c.n;
}

TEST(DivisionDeathTest, ReportsOnlyTheFirstDivisionByZero) {
  auto run = [] {
    // Both zero signs return 0.0. Only the first call's text reaches stderr; the regex admits
    // nothing from the c / d call. The child process starts with the report not yet made.
    const bool same = division_error(0.0, "a / b") == 0.0 && division_error(-0.0, "c / d") == 0.0;
    std::fprintf(stderr, "[%s]", same ? "ok" : "bad");
    std::exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0),
              "^ERROR: Division by zero in partial equation: a / b\\.\n\\[ok\\]$");
}

}  // namespace
