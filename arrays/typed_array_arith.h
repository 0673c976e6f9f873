// Arithmetic shared by the Real and Integer families: element-wise operations, scalar and
// matrix products, guarded division, the matrix power and promotion.
#ifndef KSV_TYPED_ARRAY_ARITH_H
#define KSV_TYPED_ARRAY_ARITH_H

#include "typed_array_shape.h"

namespace ksv::arrays {

template <class Tr>
struct TypedArrayArith : TypedArrayShape<Tr> {
  using A = TypedArray<Tr>;
  using S = TypedArrayShape<Tr>;
  using T = typename Tr::T;
  static constexpr const char* kUnit = Tr::kUnit;

  // dest[i] = f(i) over the elements of a; the operands' shapes are the caller's promise.
  template <class F>
  static void each(const base_array_t* a, T* dest, F f) {
    const size_t n = A::count(a);
    for (size_t i = 0; i < n; ++i) dest[i] = f(i);
  }

  static void add(const base_array_t* a, const base_array_t* b, base_array_t* dest) {
    const T* x = A::elems(a);
    const T* y = A::elems(b);
    each(a, A::elems(dest), [&](size_t i) { return Tr::add(x[i], y[i]); });
  }
  static void add_alloc(const base_array_t* a, const base_array_t* b, base_array_t* dest) {
    A::alloc_like(a, dest);
    add(a, b, dest);
  }
  static void sub_mem(const base_array_t* a, const base_array_t* b, T* dest) {
    const T* x = A::elems(a);
    const T* y = A::elems(b);
    each(a, dest, [&](size_t i) { return Tr::sub(x[i], y[i]); });
  }
  static void sub(const base_array_t* a, const base_array_t* b, base_array_t* dest) {
    sub_mem(a, b, A::elems(dest));
  }
  static void sub_alloc(const base_array_t* a, const base_array_t* b, base_array_t* dest) {
    A::alloc_like(a, dest);
    sub(a, b, dest);
  }
  static void usub(base_array_t* a) {
    T* x = A::elems(a);
    each(a, x, [&](size_t i) { return Tr::neg(x[i]); });
  }
  static void mul_scalar_array(T s, const base_array_t* a, base_array_t* dest) {
    const T* x = A::elems(a);
    each(a, A::elems(dest), [&](size_t i) { return Tr::mul(s, x[i]); });
  }
  static void mul_alloc_scalar_array(T s, const base_array_t* a, base_array_t* dest) {
    A::alloc_like(a, dest);
    mul_scalar_array(s, a, dest);
  }
  static void mul_array_scalar(const base_array_t* a, T s, base_array_t* dest) {
    const T* x = A::elems(a);
    each(a, A::elems(dest), [&](size_t i) { return Tr::mul(x[i], s); });
  }
  static void mul_alloc_array_scalar(const base_array_t* a, T s, base_array_t* dest) {
    A::alloc_like(a, dest);
    mul_array_scalar(a, s, dest);
  }
  static void div_array_scalar(const base_array_t* a, T s, base_array_t* dest) {
    const T* x = A::elems(a);
    each(a, A::elems(dest), [&](size_t i) { return Tr::quotient(x[i], s); });
  }
  static void div_alloc_array_scalar(const base_array_t* a, T s, base_array_t* dest) {
    A::alloc_like(a, dest);
    div_array_scalar(a, s, dest);
  }
  // A zero divisor is reported once per process (division_error); the quotients are then
  // those of the element type's rules for that divisor.
  static void division_array_scalar(const base_array_t* a, T s, base_array_t* dest,
                                    const char* division_str) {
    const T* x = A::elems(a);
    each(a, A::elems(dest), [&](size_t i) { return Tr::guarded_quotient(x[i], s, division_str); });
  }
  static void division_alloc_array_scalar(const base_array_t* a, T s, base_array_t* dest,
                                          const char* division_str) {
    A::alloc_like(a, dest);
    division_array_scalar(a, s, dest, division_str);
  }

  // ---- products ----

  static T scalar_product(const base_array_t* a, const base_array_t* b) {
    const T* x = A::elems(a);
    const T* y = A::elems(b);
    T sum = 0;
    const size_t n = A::count(a);
    for (size_t i = 0; i < n; ++i) sum = Tr::add(sum, Tr::mul(x[i], y[i]));
    return sum;
  }
  // dest (R x Q) = a (R x K) times b (K x Q), b addressed with row length Q.
  static void matrix_product(const base_array_t* a, const base_array_t* b, base_array_t* dest) {
    const size_t rows = A::dim(dest, 0), cols = A::dim(dest, 1), inner = A::dim(a, 1);
    const T* x = A::elems(a);
    const T* y = A::elems(b);
    T* out = A::elems(dest);
    for (size_t i = 0; i < rows; ++i) {
      for (size_t j = 0; j < cols; ++j) {
        T sum = 0;
        for (size_t k = 0; k < inner; ++k)
          sum = Tr::add(sum, Tr::mul(x[i * inner + k], y[k * cols + j]));
        *out++ = sum;
      }
    }
  }
  static void matrix_vector(const base_array_t* a, const base_array_t* b, base_array_t* dest) {
    const size_t rows = A::dim(a, 0), cols = A::dim(a, 1);
    const T* x = A::elems(a);
    const T* y = A::elems(b);
    T* out = A::elems(dest);
    for (size_t i = 0; i < rows; ++i) {
      T sum = 0;
      for (size_t k = 0; k < cols; ++k) sum = Tr::add(sum, Tr::mul(x[i * cols + k], y[k]));
      out[i] = sum;
    }
  }
  static void vector_matrix(const base_array_t* a, const base_array_t* b, base_array_t* dest) {
    const size_t rows = A::dim(a, 0), cols = A::dim(b, 1);
    const T* x = A::elems(a);
    const T* y = A::elems(b);
    T* out = A::elems(dest);
    for (size_t j = 0; j < cols; ++j) {
      T sum = 0;
      for (size_t k = 0; k < rows; ++k) sum = Tr::add(sum, Tr::mul(x[k], y[k * cols + j]));
      out[j] = sum;
    }
  }
  // The product that the operands' ndims call for. Any other pair is refused: returning
  // with dest unset would let the caller read an array that was never made.
  static void product_smart(const base_array_t* a, const base_array_t* b, base_array_t* dest) {
    if (a->ndims == 1 && b->ndims == 2) {
      A::simple_alloc_1d(dest, b->dim_size[1]);
      vector_matrix(a, b, dest);
    } else if (a->ndims == 2 && b->ndims == 2) {
      A::simple_alloc_2d(dest, a->dim_size[0], b->dim_size[1]);
      matrix_product(a, b, dest);
    } else if (a->ndims == 2 && b->ndims == 1) {
      A::simple_alloc_1d(dest, a->dim_size[0]);
      matrix_vector(a, b, dest);
    } else {
      std::printf("Invalid size of matrix\n");
      ksv_check_failed(
          "(a->ndims == 1 || a->ndims == 2) && b->ndims <= 2 && "
          "(a->ndims == 2 || b->ndims == 2)",
          kUnit);
    }
  }

  // ---- matrix power ----

  static void exp(const base_array_t* a, modelica_integer n, base_array_t* dest) {
    KSV_CHECK_TEXT(n >= 0, "n >= 0", kUnit);
    if (n == 0) {
      S::identity(a->dim_size[0], dest);
      return;
    }
    // The caller's dest is checked against a's shape, never re-described to fit it.
    if (n == 1) {
      A::copy_data(a, dest);
      return;
    }
    KSV_CHECK_TEXT(base_array_shape_eq(a, dest), "base_array_shape_eq(a, dest)", kUnit);
    base_array_t t;
    A::copy(a, &t);
    for (modelica_integer i = 1; i < n; ++i) {
      matrix_product(a, &t, dest);
      A::copy_data(dest, &t);
    }
    A::free_data(&t);  // t's block is the last one taken, so the buffer is as before
  }
  static void exp_alloc(const base_array_t* a, modelica_integer n, base_array_t* dest) {
    A::alloc_like(a, dest);
    exp(a, n, dest);
  }

  // ---- promotion ----

  // dest = a with n more trailing extents of 1, sharing a's elements.
  static void promote(const base_array_t* a, int n, base_array_t* dest) {
    const int ndims = a->ndims + n;
    _index_t* extents = size_alloc(ndims);
    for (int i = 0; i < ndims; ++i) extents[i] = i < a->ndims ? a->dim_size[i] : 1;
    dest->data = a->data;
    dest->ndims = ndims;
    dest->dim_size = extents;
  }
  static void promote_scalar(T s, int n, base_array_t* dest) {
    dest->ndims = n;
    dest->dim_size = size_alloc(n);
    for (int i = 0; i < n; ++i) dest->dim_size[i] = 1;
    A::alloc_data(dest);
    A::elems(dest)[0] = s;
  }
};

}  // namespace ksv::arrays

#endif
