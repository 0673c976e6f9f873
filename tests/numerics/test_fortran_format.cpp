// The Fortran-style formatter's fields that the numerical routines' messages depend on,
// spelled out, and the record writer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fortran_format.h"

namespace {

using namespace ksv::f77;

TEST(FortranFormat, ExponentForms) {
  EXPECT_EQ(D(1.0, 21, 13), "   .1000000000000E+01");  // no leading zero
  EXPECT_EQ(D(1e101, 21, 13), "   .1000000000000+102");  // letter gives way to the digit
  EXPECT_EQ(D(1e100, 21, 13), "   .1000000000000+101");
  EXPECT_EQ(D(-2.5e-3, 15, 6, 1), "  -2.500000E-03");
  EXPECT_EQ(D(1e-100, 15, 6, 1), "   1.000000-100");
  EXPECT_EQ(D(-0.0, 15, 6, 1), "   0.000000E+00");  // -0 unsigned
  EXPECT_EQ(E(9.99996, 12, 4, 0, 1), "  1.0000E+01");  // rounding carries into the exponent
  EXPECT_EQ(E(1.0, 12, 4, 3), "  .1000E+001");
  EXPECT_EQ(E(1e10, 12, 4, 1), "************");
  EXPECT_EQ(E(-1.0, 6, 1), "******");
  EXPECT_EQ(E(1.0, 12, 4, 0, 6), "************");  // scale factor beyond d+1
}

TEST(FortranFormat, NonFiniteValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(D(inf, 15, 6, 1), "            INF");
  EXPECT_EQ(D(-inf, 15, 6, 1), "           -INF");
  EXPECT_EQ(D(nan, 21, 13), "                  NAN");
  EXPECT_EQ(D(std::copysign(nan, -1.0), 21, 13), "                 -NAN");
  EXPECT_EQ(E(-inf, 6, 1), "******");  // no wider than a number of that sign may be
  EXPECT_EQ(G(inf, 12, 5), "         INF");
}

TEST(FortranFormat, FixedAndGeneralForms) {
  EXPECT_EQ(F(0.5, 8, 3), "    .500");
  EXPECT_EQ(F(-0.0001, 8, 3), "    .000");  // a value that rounds to zero is unsigned
  EXPECT_EQ(F(0.4, 5, 0), "   0.");
  EXPECT_EQ(F(123.456, 8, 3, 1), "1234.560");
  EXPECT_EQ(F(1e10, 8, 3), "********");
  EXPECT_EQ(G(0.0, 12, 5), "   .0000    ");
  EXPECT_EQ(G(1.5, 12, 5), "  1.5000    ");
  EXPECT_EQ(G(0.1, 12, 5), "  .10000    ");
  EXPECT_EQ(G(0.09999999, 12, 5), "  .10000E+00");  // chosen on the unrounded value
  EXPECT_EQ(G(99999.5, 12, 5), " 100000.    ");
  EXPECT_EQ(G(-1e-30, 12, 5), " -.10000E-29");
  EXPECT_EQ(G(12.0, 5, 2), "*    ");
  EXPECT_EQ(I(-12345, 6), "-12345");
  EXPECT_EQ(I(123456, 5), "*****");
}

// MINIM's general field: the form follows the value rounded to d significant digits, and the
// exponent form has a zero before the point.
TEST(FortranFormat, MinimGeneralForm) {
  const struct {
    double value;
    int w, d;
    const char* text;
  } cases[] = {
      {0.99999999, 12, 5, "  1.0000    "},    // rounds to 1: four decimals, not five
      {0.0999999999, 12, 5, "  .10000    "},  // rounds to 0.1: fixed
      {99999.9999, 12, 5, " 0.10000E+06"},    // rounds to 10^5: exponent
      {99999.4, 12, 5, "  99999.    "},
      {0.09999, 12, 5, " 0.99990E-01"},
      {5.01525e-14, 14, 6, "  0.501525E-13"},
      {-5.01525e-14, 14, 6, " -0.501525E-13"},
      {0.0, 11, 4, "   .000    "},
      {-0.0, 11, 4, "   .000    "},
      {14.0, 12, 5, "  14.000    "},
      {-0.25, 11, 4, " -.2500    "},
      {1e-120, 12, 5, " 0.10000-119"},     // the letter gives way to a third digit
      {-1.5e-300, 11, 5, "***********"},  // wider than the field
  };
  for (const auto& c : cases) EXPECT_EQ(G0(c.value, c.w, c.d), c.text) << c.value;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(G0(-inf, 12, 5), G(-inf, 12, 5));
  EXPECT_EQ(G0(std::nan(""), 12, 5), G(std::nan(""), 12, 5));
}

TEST(FortranFormat, WriteRecordEndsTheLine) {
  testing::internal::CaptureStdout();
  write_record(" EVAL." + I(12, 4));
  write_record("");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " EVAL.  12\n\n");
}

}  // namespace
