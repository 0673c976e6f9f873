// Integer arithmetic with defined results: wrap-around modulo 2^32 instead of signed overflow,
// INT_MIN / -1 wraps, and Real-to-Integer conversion that never leaves the type.
#ifndef KSV_INTEGER_MATH_H
#define KSV_INTEGER_MATH_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace ksv::arrays {

constexpr int32_t kIntegerMin = std::numeric_limits<int32_t>::min();

inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Truncating division; the caller has refused b == 0.
inline int32_t wrap_div(int32_t a, int32_t b) { return b == -1 ? wrap_sub(0, a) : a / b; }
inline int32_t wrap_rem(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

// Truncation toward zero; NaN, infinities and values outside the type give INT_MIN, the
// value the processor's own conversion yields for them.
inline int32_t real_to_integer(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return kIntegerMin;
  return static_cast<int32_t>(x);
}

}  // namespace ksv::arrays

#endif
