// The calling form shared by Swaybody's compiled functions: the memory bracket around a
// scalar or array result, the square-root argument check, and element access by subscript.
#ifndef SWAYBODY_FUNCTION_SUPPORT_H
#define SWAYBODY_FUNCTION_SUPPORT_H

#include <cmath>

#include "Swaybody_functions.h"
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

// A new pool vector {a, b, c, d}.
inline real_array_t vector4(modelica_real a, modelica_real b, modelica_real c, modelica_real d) {
  real_array_t v;
  array_alloc_scalar_real_array(&v, 4, a, b, c, d);
  return v;
}

// A new pool copy of a 3-vector, element by element.
inline real_array_t copyVector3(const real_array_t& a) {
  return vector3(at(a, 1), at(a, 2), at(a, 3));
}

// A new pool 3x3 matrix of the nine values (row by row), built as generated code builds a
// matrix literal: each element a 1x1 matrix, three of them joined into a row, three rows
// stacked.
real_array_t matrix3(const modelica_real (&elements)[3][3]);

// The same from three row vectors, and a new pool copy of a 3x3 matrix.
real_array_t matrix3FromRows(const real_array_t& row1, const real_array_t& row2,
                             const real_array_t& row3);
real_array_t copyMatrix3(const real_array_t& T);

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

// The memory bracket of a function whose output is an orientation record: its matrix and
// vector are taken before the mark, like two array outputs, and body() gives the value as
// two pool arrays.
template <class Body>
Modelica_Mechanics_MultiBody_Frames_Orientation orientationResult(Body body) {
  Modelica_Mechanics_MultiBody_Frames_Orientation out;
  allocShaped(&out.T, {3, 3});
  allocShaped(&out.w, {3});
  const state mark = get_memory_state();
  Modelica_Mechanics_MultiBody_Frames_Orientation work;
  allocShaped(&work.T, {3, 3});
  allocShaped(&work.w, {3});
  const Modelica_Mechanics_MultiBody_Frames_Orientation value = body();
  copy_real_array_data(&value.T, &work.T);
  copy_real_array_data(&value.w, &work.w);
  copy_real_array_data(&work.T, &out.T);
  copy_real_array_data(&work.w, &out.w);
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

// What every failed check of generated code does: the flag, the message, the position of
// the check; evaluation goes on, and the last failure's message and position remain.
void recordModelFailure(const char* message, const ksv_fileInfo& position);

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
