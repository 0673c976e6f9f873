// Real arrays: the Real traits, the exported names of the family and the Real-only negation.
#include "real_array.h"

#include <cmath>

#include "array_exports.h"
#include "division.h"

namespace {

struct RealTraits {
  using T = modelica_real;
  static constexpr const char* kUnit = "real_array";
  static constexpr const char* kTopBlockText = "(modelica_real*)a->data + n == real_alloc(0)";
  static constexpr T kEmptyMax = 0.0;
  static constexpr T kEmptyMin = 0.0;
  static T* alloc(int n) { return real_alloc(n); }
  static void release(int n) { real_free(n); }
  using VaType = double;  // generated code passes the constructor values as doubles
  static void print(T v) { std::printf("%e", v); }
  static T add(T a, T b) { return a + b; }
  static T sub(T a, T b) { return a - b; }
  static T mul(T a, T b) { return a * b; }
  static T neg(T a) { return -a; }
  static T quotient(T a, T b) { return a / b; }
  // Dividing by what division_error returns gives the IEEE quotient by that zero.
  static T guarded_quotient(T a, T s, const char* division_str) {
    return s != 0.0 ? a / s : a / division_error(s, division_str);
  }
  static int range_count(T start, T stop, T step) {
    return ksv::arrays::range_pool_count(std::floor((stop - start) / step) + 1, kUnit);
  }
};

}  // namespace

extern "C" {

KSV_ARRAY_FAMILY_EXPORTS(real, modelica_real, ksv::arrays::TypedArrayArith<RealTraits>)

void usub_real_array(real_array_t* a) { ksv::arrays::TypedArrayArith<RealTraits>::usub(a); }

}  // extern "C"
