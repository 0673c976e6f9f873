// Shape functions, reductions and layout conversion shared by the Real and Integer families.
#ifndef KSV_TYPED_ARRAY_SHAPE_H
#define KSV_TYPED_ARRAY_SHAPE_H

#include "typed_array.h"

namespace ksv::arrays {

// Adds shape builders, reductions and row-/column-major conversion on top of TypedArray's storage
// helpers; TypedArrayArith derives from this struct.
template <class Tr>
struct TypedArrayShape : TypedArray<Tr> {
  using A = TypedArray<Tr>;
  using T = typename Tr::T;
  static constexpr const char* kUnit = Tr::kUnit;

  static T scalar(const base_array_t* a) {
    KSV_CHECK_TEXT(base_array_ok(a), "base_array_ok(a)", kUnit);
    // After the descriptor passes the one-element check, the first stored element is returned.
    KSV_CHECK_TEXT(base_array_one_element_ok(a), "base_array_one_element_ok(a)", kUnit);
    return A::elems(a)[0];
  }
  static void vector(const base_array_t* a, base_array_t* dest) {
    // All of a's elements are copied whatever a's shape, so dest must hold count(a) elements.
    A::copy_elements(A::elems(a), A::elems(dest), A::count(a));
  }
  static void vector_scalar(T s, base_array_t* dest) { A::elems(dest)[0] = s; }
  static void matrix(const base_array_t* a, base_array_t* dest) {
    dest->dim_size[0] = a->dim_size[0];
    // A 1-D a of extent n becomes n x 1. dest's extents are overwritten but its ndims is not, and
    // only d0 * d1 elements are copied: a 2 x 3 x 4 a gives its first 6.
    dest->dim_size[1] = a->ndims < 2 ? 1 : a->dim_size[1];
    A::copy_elements(A::elems(a), A::elems(dest), A::dim(dest, 0) * A::dim(dest, 1));
  }
  static void matrix_scalar(T s, base_array_t* dest) {
    // ndims and both extents are written into dest's existing dim_size, which must have room for
    // two entries.
    dest->ndims = 2;
    dest->dim_size[0] = 1;
    dest->dim_size[1] = 1;
    A::elems(dest)[0] = s;
  }
  static void transpose(const base_array_t* a, base_array_t* dest) {
    // A 1-D array is its own transpose, so it is simply copied.
    if (a->ndims == 1) {
      A::copy_data(a, dest);
      return;
    }
    KSV_CHECK_TEXT(a->ndims == 2 && dest->ndims == 2, "a->ndims==2 && dest->ndims==2", kUnit);
    const _index_t n = a->dim_size[0], m = a->dim_size[1];
    KSV_CHECK_TEXT(dest->dim_size[0] == m && dest->dim_size[1] == n,
                   "dest->dim_size[0] == m && dest->dim_size[1] == n", kUnit);
    const T* x = A::elems(a);
    T* out = A::elems(dest);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      // Element (i, j) of the n x m array a goes to (j, i) of the m x n dest. With n = 2 and m =
      // 3, a[0][2] at offset 2 lands at out offset 2 * 2 + 0 = 4.
      for (size_t j = 0; j < static_cast<size_t>(m); ++j) out[j * n + i] = x[i * m + j];
    }
  }
  static void transpose_alloc(const base_array_t* a, base_array_t* dest) {
    clone_base_array_spec(a, dest);
    // The check comes after the clone: a 1-D a is refused here, even though transpose itself
    // accepts it.
    KSV_CHECK_TEXT(a->ndims == 2, "a->ndims == 2", kUnit);
    dest->dim_size[0] = a->dim_size[1];
    dest->dim_size[1] = a->dim_size[0];
    A::alloc_data(dest);
    transpose(a, dest);
  }
  static void outer_product(const base_array_t* u, const base_array_t* w, base_array_t* dest) {
    const size_t n = A::count(u), m = A::count(w);
    const T* x = A::elems(u);
    const T* y = A::elems(w);
    T* out = A::elems(dest);
    for (size_t i = 0; i < n; ++i) {
      // The result is row-major n x m, where n and m are the element counts of u and w; dest must
      // hold n * m elements.
      for (size_t j = 0; j < m; ++j) out[i * m + j] = Tr::mul(x[i], y[j]);
    }
  }
  static void identity(int n, base_array_t* dest) {
    KSV_CHECK_TEXT(base_array_ok(dest), "base_array_ok(dest)", kUnit);
    KSV_CHECK_TEXT(dest->ndims == 2, "dest->ndims==2", kUnit);
    KSV_CHECK_TEXT((dest->dim_size[0] == n) && (dest->dim_size[1] == n),
                   "(dest->dim_size[0]==n) && (dest->dim_size[1]==n)", kUnit);
    // The diagonal gets 1 and every other element gets 0.
    write_diagonal(dest, [](size_t) { return T(1); });
  }
  static void diagonal(const base_array_t* v, base_array_t* dest) {
    KSV_CHECK_TEXT(v->ndims == 1, "v->ndims == 1", kUnit);
    const _index_t n = v->dim_size[0];
    KSV_CHECK_TEXT(dest->ndims == 2, "dest->ndims == 2", kUnit);
    KSV_CHECK_TEXT((dest->dim_size[0] == n) && (dest->dim_size[1] == n),
                   "(dest->dim_size[0] == n) && (dest->dim_size[1] == n)", kUnit);
    const T* x = A::elems(v);
    write_diagonal(dest, [&](size_t i) { return x[i]; });
  }
  static void fill(base_array_t* dest, T s) {
    T* out = A::elems(dest);
    const size_t n = A::count(dest);
    for (size_t i = 0; i < n; ++i) out[i] = s;
  }
  // x1 + (k * (x2 - x1)) / (n - 1), the product formed before the division.
  static void linspace(T x1, T x2, int n, base_array_t* dest) {
    T* out = A::elems(dest);
    const T span = Tr::sub(x2, x1);
    for (int k = 0; k < n; ++k) {
      // With x1 = 0, x2 = 10 and n = 5, k = 3 gives 0 + (3 * 10) / 4 under the family's quotient
      // rule.
      out[k] = Tr::add(x1, Tr::quotient(Tr::mul(static_cast<T>(k), span), static_cast<T>(n - 1)));
    }
  }
  // A NaN becomes the running maximum; the minimum passes over NaN (not a NaN first element).
  static T max(const base_array_t* a) {
    // An empty array gives Tr::kEmptyMax; min likewise gives Tr::kEmptyMin.
    return reduce(a, Tr::kEmptyMax, [](T run, T e) { return run > e ? run : e; });
  }
  static T min(const base_array_t* a) {
    return reduce(a, Tr::kEmptyMin, [](T run, T e) { return e < run ? e : run; });
  }
  static T sum(const base_array_t* a) {
    // An empty array sums to 0 and has product 1.
    return fold(a, T(0), [](T run, T e) { return Tr::add(run, e); });
  }
  static T product(const base_array_t* a) {
    return fold(a, T(1), [](T run, T e) { return Tr::mul(run, e); });
  }
  // The upper triangle of a, diagonal included, mirrored into the lower one.
  static void symmetric(const base_array_t* a, base_array_t* dest) {
    const size_t n = A::dim(a, 0);
    const T* x = A::elems(a);
    T* out = A::elems(dest);
    for (size_t i = 0; i < n; ++i) {
      // Below the diagonal the mirrored element is read, so out[1][0] takes x[0][1].
      for (size_t j = 0; j < n; ++j) out[i * n + j] = i <= j ? x[i * n + j] : x[j * n + i];
    }
  }
  static void cross(const base_array_t* x, const base_array_t* y, base_array_t* dest) {
    const T* a = A::elems(x);
    const T* b = A::elems(y);
    T* out = A::elems(dest);
    // Both operands must have three elements; out[k] is built from the other two components of
    // each operand.
    out[0] = Tr::sub(Tr::mul(a[1], b[2]), Tr::mul(a[2], b[1]));
    out[1] = Tr::sub(Tr::mul(a[2], b[0]), Tr::mul(a[0], b[2]));
    out[2] = Tr::sub(Tr::mul(a[0], b[1]), Tr::mul(a[1], b[0]));
  }
  static void cross_alloc(const base_array_t* x, const base_array_t* y, base_array_t* dest) {
    const _index_t extents[] = {3};
    alloc_shape(dest, 1, extents);
    A::alloc_data(dest);
    cross(x, y, dest);
  }
  static void skew(const base_array_t* x, base_array_t* dest) {
    const T* v = A::elems(x);
    T* out = A::elems(dest);
    // The row-major 3 x 3 matrix [[0, -v2, v1], [v2, 0, -v0], [-v1, v0, 0]]: multiplying it by y
    // gives the same components as cross(x, y).
    const T rows[9] = {T(0),          Tr::neg(v[2]), v[1], v[2], T(0),
                       Tr::neg(v[0]), Tr::neg(v[1]), v[0], T(0)};
    A::copy_elements(rows, out, 9);
  }

  // ---- column-major layout of the linear-algebra routines ----

  static void to_f77(const base_array_t* a, base_array_t* dest) {
    // The storage is transposed into column-major order; transpose requires dest's extents to be
    // a's swapped.
    clone_reverse_base_array_spec(a, dest);
    A::alloc_data(dest);
    if (a->ndims == 1) {
      A::copy_data(a, dest);
    } else {
      transpose(a, dest);
    }
    // After the transpose, the extents are set back to a's order, so dest describes a's shape over
    // column-major storage.
    for (int i = 0; i < a->ndims; ++i) dest->dim_size[i] = a->dim_size[i];
  }
  // a's extent vector is left as it is: descriptors passed by value share it, so a column-major
  // view with reversed extents is described locally instead.
  static void from_f77(const base_array_t* a, base_array_t* dest) {
    clone_base_array_spec(a, dest);
    A::alloc_data(dest);
    if (a->ndims == 1) {
      A::copy_data(a, dest);
      return;
    }
    KSV_CHECK_TEXT(a->ndims == 2 && dest->ndims == 2, "a->ndims==2 && dest->ndims==2", kUnit);
    _index_t reversed[2] = {a->dim_size[1], a->dim_size[0]};
    // This view has a's column-major storage with swapped extents, so transposing it gives
    // row-major data in dest.
    const base_array_t column_major = {2, reversed, a->data};
    transpose(&column_major, dest);
  }

  [[noreturn]] static void size_not_implemented() {
    ksv_check_failed("0&&\"Not implemented.\"", kUnit);
  }

  // ---- helpers ----

  template <class F>
  static void write_diagonal(base_array_t* dest, F on_diagonal) {
    // dest's first extent is used for both dimensions, so dest must be square.
    const size_t n = A::dim(dest, 0);
    T* out = A::elems(dest);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) out[i * n + j] = i == j ? on_diagonal(i) : T(0);
    }
  }
  template <class F>
  static T fold(const base_array_t* a, T start, F f) {
    KSV_CHECK_TEXT(base_array_ok(a), "base_array_ok(a)", kUnit);
    const T* x = A::elems(a);
    const size_t n = A::count(a);
    T run = start;
    for (size_t i = 0; i < n; ++i) run = f(run, x[i]);
    return run;
  }
  // Starts at the first element; an empty array gives the family's empty value.
  template <class F>
  static T reduce(const base_array_t* a, T empty, F f) {
    KSV_CHECK_TEXT(base_array_ok(a), "base_array_ok(a)", kUnit);
    const size_t n = A::count(a);
    // Nothing is read for an empty array; otherwise the first element is the starting value.
    if (n == 0) return empty;
    const T* x = A::elems(a);
    T run = x[0];
    for (size_t i = 1; i < n; ++i) run = f(run, x[i]);
    return run;
  }
};

}  // namespace ksv::arrays

#endif
