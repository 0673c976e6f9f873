// The calling form shared by Swaybody's compiled functions: the memory bracket around a
// scalar or array result, the square-root argument check, and element access by subscript.
#ifndef SWAYBODY_FUNCTION_SUPPORT_H
#define SWAYBODY_FUNCTION_SUPPORT_H

#include <cmath>

#include "ksv_arrays.h"
#include "simulation_runtime.h"

namespace swaybody {

// Element i of a vector and element (i, j) of a matrix, subscripts from 1.
inline modelica_real& at(const real_array_t& a, int i) {
  return *real_array_element_addr1(&a, 1, i);
}
inline modelica_real& at(const real_array_t& a, int i, int j) {
  return *real_array_element_addr2(&a, 2, i, j);
}

// A new pool vector {a, b, c}.
inline real_array_t vector3(modelica_real a, modelica_real b, modelica_real c) {
  real_array_t v;
  array_alloc_scalar_real_array(&v, 3, a, b, c);
  return v;
}

// A new pool 3x3 matrix with the given rows, built as generated code builds a matrix
// literal: each element a 1x1 matrix, three of them joined into a row, three rows stacked.
real_array_t matrix3FromRows(const real_array_t& row1, const real_array_t& row2,
                             const real_array_t& row3);

// The extents of an array result; cols 0 makes it a vector.
struct Shape {
  int rows;
  int cols = 0;
};

inline void allocShaped(real_array_t* a, Shape s) {
  if (s.cols == 0) {
    alloc_real_array(a, 1, s.rows);
  } else {
    alloc_real_array(a, 2, s.rows, s.cols);
  }
}

// The memory bracket of a function with one array output. The output block is taken before
// the mark, so it belongs to the caller's frame; the working array and every temporary of
// body() are released by the restore. The value reaches the output while its blocks are
// still held, before the restore.
template <class Body>
real_array_t arrayResult(Shape shape, Body body) {
  real_array_t out;
  allocShaped(&out, shape);
  const state mark = get_memory_state();
  real_array_t work;
  allocShaped(&work, shape);
  const real_array_t value = body();
  copy_real_array_data(&value, &work);
  copy_real_array_data(&work, &out);
  restore_memory_state(mark);
  return out;
}

// The memory bracket of a function with a scalar output.
template <class Body>
modelica_real scalarResult(Body body) {
  const state mark = get_memory_state();
  const modelica_real value = body();
  restore_memory_state(mark);
  return value;
}

// The test of generated code before a square root: a negative or NaN argument records the
// model error (flag, message, an empty position) and evaluation goes on.
void checkSqrtArgument(modelica_real x);

// The square root of x after its check (NaN when the check failed).
inline modelica_real checkedSqrt(modelica_real x) {
  checkSqrtArgument(x);
  return std::sqrt(x);
}

}  // namespace swaybody

#endif
