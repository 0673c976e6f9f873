// Scalar arithmetic helpers for Modelica operators whose C counterparts differ.
#include "utility.h"

#include <cmath>
#include <cstdint>

#include "integer_math.h"
#include "ksv_check.h"

using ksv::arrays::real_to_integer;
using ksv::arrays::wrap_div;
using ksv::arrays::wrap_mul;
using ksv::arrays::wrap_rem;
using ksv::arrays::wrap_sub;

namespace {
constexpr const char* kUnit = "utility";
}

extern "C" {

int in_range_integer(modelica_integer i, modelica_integer start, modelica_integer stop) {
  // Descending bounds are accepted too: in_range_integer(3, 5, 1) is 1.
  return start <= stop ? (i >= start && i <= stop) : (i >= stop && i <= start);
}

int in_range_real(modelica_real x, modelica_real start, modelica_real stop) {
  return start <= stop ? (x >= start && x <= stop) : (x >= stop && x <= start);
}

modelica_real modelica_div(modelica_real x, modelica_real y) { return real_to_integer(x / y); }

modelica_real modelica_mod_real(modelica_real x, modelica_real y) {
  // Floored modulus takes the sign of y: x = -7, y = 3 gives -7 - 3 * (-3) = 2.
  const modelica_real product = y * std::floor(x / y);
  return x - product;
}

modelica_integer modelica_mod_integer(modelica_integer i, modelica_integer j) {
  KSV_CHECK_TEXT(j != 0, "j != 0", kUnit);
  return wrap_rem(i, j);
}

modelica_real modelica_rem_real(modelica_real x, modelica_real y) {
  const modelica_real product = real_to_integer(x / y) * y;
  return x - product;
}

modelica_integer modelica_rem_integer(modelica_integer i, modelica_integer j) {
  KSV_CHECK_TEXT(j != 0, "j != 0", kUnit);
  // i - (i / j) * j, with each step done by the wrapping helpers.
  return wrap_sub(i, wrap_mul(wrap_div(i, j), j));
}

modelica_integer modelica_integer_min(modelica_integer a, modelica_integer b) {
  return a < b ? a : b;
}

modelica_integer modelica_integer_max(modelica_integer a, modelica_integer b) {
  return a > b ? a : b;
}

modelica_real real_int_pow(modelica_real base, modelica_integer n) {
  // The magnitude is unsigned so that n = INT_MIN has one too.
  uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  modelica_real result = 1.0;
  while (m != 0) {
    // Square-and-multiply over the bits of m. For n = 5: result = base and the base becomes base²;
    // then base⁴; then result = base * base⁴ = base⁵ and m reaches 0.
    if (m & 1u) {
      result *= base;
      --m;
    }
    base *= base;
    m /= 2;
  }
  // A negative exponent gives the reciprocal of the positive power.
  return n < 0 ? 1.0 / result : result;
}

}  // extern "C"
