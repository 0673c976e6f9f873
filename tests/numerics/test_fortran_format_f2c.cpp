// Compares the Fortran-style formatter field by field with the f2c runtime's own formatted
// internal writes, over a table of values and edit descriptors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fortran_format.h"

// The f2c runtime's internal-write interface, declared here as this library was built
// (32-bit integers throughout).
extern "C" {
// The runtime reads this block through a pointer, so the field order and widths must match its own
// internal-file control block. The fields are the error flag, the record buffer, the end flag, the
// format text, the record length and the record count.
struct f2c_icilist {
  int32_t icierr;
  char* iciunit;
  int32_t iciend;
  const char* icifmt;
  int32_t icirlen;
  int32_t icirnum;
};
// The calls must come in this order for each item: s_wsfi opens an internal formatted write,
// do_fio transfers items, and e_wsfi closes the write.
int s_wsfi(f2c_icilist*);
int do_fio(int32_t* count, char* item, int32_t length);
int e_wsfi();
}

namespace {

// Writes one item with the format into a record exactly w characters long.
template <typename T>
std::string f2c_field(const std::string& format, int w, T item) {
  // The record is exactly w characters long, so the runtime's field can be compared directly with
  // the formatter's string.
  std::string record(static_cast<std::size_t>(w), '\0');
  // Both flags are 0, the record length is w, and there is one record.
  f2c_icilist control{0, record.data(), 0, format.c_str(), w, 1};
  int32_t count = 1;
  s_wsfi(&control);
  // The item is passed as raw bytes together with its size: 8 for double and 4 for int32_t.
  do_fio(&count, reinterpret_cast<char*>(&item), static_cast<int32_t>(sizeof item));
  e_wsfi();
  return record;
}

// e is the exponent width, and 0 leaves it out of the format. scale is the P scale factor, and 0
// leaves it out.
struct Descriptor {
  char kind;  // 'F', 'E', 'D' or 'G'
  int w, d, e, scale;
};

// For example, {'E', 12, 4, 3, 0} gives "(E12.4E3)", {'D', 15, 6, 0, 1} gives "(1PD15.6)" and
// scale -3 gives "(-3PE12.4)".
std::string format_text(const Descriptor& x) {
  std::string text = "(";
  if (x.scale != 0) text += std::to_string(x.scale) + "P";
  text += std::string(1, x.kind) + std::to_string(x.w) + "." + std::to_string(x.d);
  if (x.e > 0) text += "E" + std::to_string(x.e);
  return text + ")";
}

// F and D take no exponent width. Every kind other than F, E and D goes to G.
std::string ours(const Descriptor& x, double v) {
  switch (x.kind) {
    case 'F': return ksv::f77::F(v, x.w, x.d, x.scale);
    case 'E': return ksv::f77::E(v, x.w, x.d, x.e, x.scale);
    case 'D': return ksv::f77::D(v, x.w, x.d, x.scale);
    default: return ksv::f77::G(v, x.w, x.d, x.e, x.scale);
  }
}

const std::vector<Descriptor> kDescriptors = {
    // the numerical routines' own forms
    {'D', 21, 13, 0, 0}, {'D', 15, 6, 0, 1}, {'D', 18, 10, 0, 1}, {'D', 11, 4, 0, 1},
    {'D', 23, 15, 0, 1}, {'D', 15, 6, 0, 0}, {'G', 12, 5, 0, 0}, {'G', 11, 4, 0, 0},
    {'G', 13, 5, 0, 0}, {'G', 13, 6, 0, 0}, {'G', 14, 6, 0, 0},
    // scale factors, exponent widths, narrow fields
    {'E', 12, 4, 0, 0}, {'E', 12, 4, 0, 1}, {'E', 12, 4, 0, 2}, {'E', 12, 4, 0, 3},
    {'E', 12, 4, 0, 5}, {'E', 12, 4, 0, -1}, {'E', 12, 4, 0, -3}, {'E', 12, 4, 0, 6},
    {'E', 12, 4, 0, -4}, {'E', 12, 4, 3, 0}, {'E', 12, 4, 1, 0}, {'E', 6, 1, 0, 0},
    {'E', 7, 1, 0, 0}, {'E', 7, 1, 3, 0}, {'D', 7, 1, 0, 1}, {'E', 30, 20, 0, 0},
    {'F', 8, 3, 0, 0}, {'F', 10, 2, 0, 0}, {'F', 8, 3, 0, 1}, {'F', 8, 3, 0, -2},
    {'F', 5, 0, 0, 0}, {'F', 3, 1, 0, 0}, {'F', 4, 0, 0, 0}, {'F', 40, 2, 0, 0},
    {'G', 12, 5, 3, 0}, {'G', 12, 5, 0, 1}, {'G', 12, 5, 0, 2}, {'G', 5, 2, 0, 0},
    {'G', 8, 1, 0, 0}, {'G', 7, 1, 0, 0}, {'G', 10, 4, 0, 0}, {'G', 4, 2, 0, 0},
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The values straddle rounding and form boundaries (0.099995, 99999.5, 999995) and exponents past
// two digits (1e100, 1e-101). They also include a subnormal, the extremes of double, infinities
// and NaNs of both signs.
const std::vector<double> kValues = {
    0.0, -0.0, 1.0, -1.0, 0.1, 0.09999999, 0.0999949, 0.099995, 0.5, -0.5, 0.99999999,
    9.999999, 9.99996, 123.456, -0.001234, 1e-5, 1.5e-7, 99999.4, 99999.5, -99999.5,
    100000.0, 999995.0, 12345678.9, 1e30, 1e100, 1e101, -1e-101, 1e-99, 0.5e-99, 9.9999999e99,
    1e300, 1e-310, DBL_MAX, DBL_MIN, -M_PI * 1e5, 2.5, 0.4, -0.4, -0.04, 9.96,
    kInf, -kInf, kNaN, -kNaN,
};

// Every descriptor is tried with every value, and a failure names the format and the value.
TEST(FortranFormatOracle, RealFieldsMatchTheF2cRuntime) {
  for (const Descriptor& x : kDescriptors) {
    const std::string format = format_text(x);
    for (double v : kValues) {
      EXPECT_EQ(ours(x, v), f2c_field(format, x.w, v)) << format << " of " << v;
    }
  }
}

TEST(FortranFormatOracle, IntegerFieldsMatchTheF2cRuntime) {
  const std::vector<int32_t> values = {0, 7, -7, 12, -12, 9999, -999, 123456, -12345,
                                       -123456, INT32_MAX, INT32_MIN};
  // Width 12 is wider than any 32-bit value, INT32_MIN included, while the narrow widths force
  // overflowing fields.
  for (int w : {1, 2, 3, 4, 5, 6, 12}) {
    const std::string format = "(I" + std::to_string(w) + ")";
    for (int32_t v : values) {
      EXPECT_EQ(ksv::f77::I(v, w), f2c_field(format, w, v)) << format << " of " << v;
    }
  }
}

}  // namespace
