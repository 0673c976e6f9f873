// Integer arrays: the Integer traits (wrap-around arithmetic, truncating and guarded
// division), the exported names of the family, the Integer-only operations and the casts.
#include "integer_array.h"

#include <cstdint>

#include "array_exports.h"
#include "division.h"
#include "integer_math.h"

namespace {

using namespace ksv::arrays;

constexpr const char* kUnit = "integer_array";

// floor(a / b) for b != 0.
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct IntegerTraits {
  using T = modelica_integer;
  using VaType = int;
  static constexpr const char* kUnit = ::kUnit;
  static constexpr const char* kTopBlockText = "(modelica_integer*)a->data + n == integer_alloc(0)";
  static constexpr T kEmptyMax = 0;
  static constexpr T kEmptyMin = -2147483647;
  static T* alloc(int n) { return integer_alloc(n); }
  static void release(int n) { integer_free(n); }
  static void print(T v) { std::printf("%ld", static_cast<long>(v)); }
  static T add(T a, T b) { return wrap_add(a, b); }
  static T sub(T a, T b) { return wrap_sub(a, b); }
  static T mul(T a, T b) { return wrap_mul(a, b); }
  static T neg(T a) { return wrap_sub(0, a); }
  static T quotient(T a, T b) {
    KSV_CHECK_TEXT(b != 0, "divisor != 0", kUnit);
    return wrap_div(a, b);
  }
  // By zero: the Real quotient by the zero that division_error returns, which no Integer
  // holds, converts to -2147483648.
  static T guarded_quotient(T a, T s, const char* division_str) {
    return s != 0 ? wrap_div(a, s) : real_to_integer(a / division_error(0.0, division_str));
  }
  static int range_count(T start, T stop, T step) {
    KSV_CHECK_TEXT(step != 0, "step != 0", kUnit);
    return range_pool_count(floor_div(int64_t{stop} - start, step) + 1, kUnit);
  }
};

using I = TypedArrayArith<IntegerTraits>;

}  // namespace

extern "C" {

KSV_ARRAY_FAMILY_EXPORTS(integer, modelica_integer, I)

int integer_le(int a, int b) { return a <= b; }
int integer_ge(int a, int b) { return a >= b; }

// Filled by count, not by comparing a running value with stop, which near the Integer limits
// would overflow and run past the block.
void create_integer_range_array(integer_array_t* dest, int start, int step, int stop) {
  KSV_CHECK_TEXT(step != 0, "step != 0", kUnit);
  const bool nonempty = step > 0 ? integer_le(start, stop) : integer_ge(start, stop);
  const int64_t n = nonempty ? (int64_t{stop} - start) / step + 1 : 0;
  const int count = range_pool_count(n, kUnit);
  modelica_integer* data = integer_alloc(count);
  simple_alloc_1d_base_array(dest, count, data);
  for (int i = 0; i < count; ++i)
    data[i] = static_cast<modelica_integer>(start + int64_t{i} * step);
}

void fill_alloc_integer_array(integer_array_t* dest, modelica_integer value, int ndims, ...) {
  KSV_VA_FORWARD(ndims, I::alloc_va(dest, ndims, ap));
  I::fill(dest, value);
}

void identity_alloc_integer_array(int n, integer_array_t* dest) {
  alloc_integer_array(dest, 2, n, n);
  I::identity(n, dest);
}

_index_t* integer_array_make_index_array(const integer_array_t* a) {
  return static_cast<_index_t*>(a->data);
}

void cast_integer_array_to_real(const integer_array_t* a, real_array_t* dest) {
  clone_base_array_spec(a, dest);
  alloc_real_array_data(dest);
  const size_t n = base_array_nr_of_elements(a);
  for (size_t i = 0; i < n; ++i) put_real_element(integer_get(a, i), i, dest);
}

void cast_real_array_to_integer(const real_array_t* a, integer_array_t* dest) {
  clone_base_array_spec(a, dest);
  alloc_integer_array_data(dest);
  const size_t n = base_array_nr_of_elements(a);
  for (size_t i = 0; i < n; ++i) put_integer_element(real_to_integer(real_get(a, i)), i, dest);
}

}  // extern "C"
