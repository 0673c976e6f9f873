// Small arrays on the pool for the array tests, and their contents read back as vectors.
#ifndef KSV_ARRAY_BUILDERS_H
#define KSV_ARRAY_BUILDERS_H

#include <vector>

#include "ksv_arrays.h"

namespace ksv_test {

// Elements are the given values, or 1, 2, 3, ... when none are given.
template <class T>
base_array_t make_array(const std::vector<int>& extents, const std::vector<T>& values = {}) {
  // The extents go into the pool's size buffer and the elements into its real or integer buffer,
  // so the array lives only until the pool mark is restored, as PoolTest does after each test.
  base_array_t a;
  a.ndims = static_cast<int>(extents.size());
  a.dim_size = size_alloc(a.ndims);
  for (int i = 0; i < a.ndims; ++i) a.dim_size[i] = extents[i];
  const size_t n = base_array_nr_of_elements(&a);
  T* data;
  // Only the element size picks the buffer: a T as wide as modelica_real takes real storage and
  // any other T takes integer storage.
  if constexpr (sizeof(T) == sizeof(modelica_real)) {
    data = real_alloc(static_cast<int>(n));
  } else {
    data = integer_alloc(static_cast<int>(n));
  }
  // With no values the elements count up from 1 in row-major order; for example, extents {2, 3}
  // give 1 to 6. A non-empty values vector is read at every index below n without a length check.
  for (size_t i = 0; i < n; ++i) data[i] = values.empty() ? T(i + 1) : values[i];
  a.data = data;
  return a;
}

inline real_array_t real_array(const std::vector<int>& extents,
                               const std::vector<double>& values = {}) {
  return make_array<modelica_real>(extents, values);
}

inline integer_array_t integer_array(const std::vector<int>& extents,
                                     const std::vector<modelica_integer>& values = {}) {
  return make_array<modelica_integer>(extents, values);
}

template <class T = modelica_real>
std::vector<T> elements(const base_array_t& a) {
  // T must match the type the array was built with, because the block is read as T for the full
  // element count.
  const T* p = static_cast<const T*>(a.data);
  return std::vector<T>(p, p + base_array_nr_of_elements(&a));
}

inline std::vector<int> extents(const base_array_t& a) {
  // This copies the extents, so the vector stays valid after the pool is restored.
  return std::vector<int>(a.dim_size, a.dim_size + a.ndims);
}

}  // namespace ksv_test

#endif
