// The exported C names of one array family, written once: KSV_ARRAY_FAMILY_EXPORTS(fam, T, F)
// defines every operation whose name differs between the Real and Integer families only by
// "real"/"integer", each a forwarder to the shared operations F (TypedArrayArith<traits>).
// Use it inside extern "C".
#ifndef KSV_ARRAY_EXPORTS_H
#define KSV_ARRAY_EXPORTS_H

#include <cstdarg>

#include "typed_array_arith.h"

// Declares a local va_list named ap, so it can appear only once per scope, and anything the call
// computes must go into a variable declared before the macro. The call runs between va_start and
// va_end and may use ap. last must be the last named parameter of the enclosing function. The
// caller supplies the closing semicolon.
#define KSV_VA_FORWARD(last, call) \
  va_list ap;                      \
  va_start(ap, last);              \
  call;                            \
  va_end(ap)

// fam is pasted into each exported name, T is the element type in signatures and returns, and F is
// a class whose static members do the work. Because the macro expands to full function
// definitions, each family may be expanded only once in a program. The variadic exports anchor
// va_start on their last named parameter: ndims for the addressing, create and alloc forms, and
// first for the scalar and array constructors and concatenation. The exports whose arguments are
// unnamed ignore them and call F::not_implemented or F::size_not_implemented instead. The
// element_addr1 and element_addr2 forms ignore their int count parameter.
#define KSV_ARRAY_FAMILY_EXPORTS(fam, T, F)                                                        \
  /* access */                                                                                     \
  T fam##_get(const base_array_t* a, size_t i) { return F::get(a, i); }                            \
  T fam##_get_2D(const base_array_t* a, int i, int j) { return F::get_2d(a, i, j); }               \
  T fam##_get_3D(const base_array_t* a, int i, int j, int k) { return F::get_3d(a, i, j, k); }     \
  T fam##_get_4D(const base_array_t* a, int i, int j, int k, int l) {                              \
    return F::get_4d(a, i, j, k, l);                                                               \
  }                                                                                                \
  void put_##fam##_element(T v, size_t i, base_array_t* a) { F::put(v, i, a); }                    \
  void put_##fam##_matrix_element(T v, int r, int c, base_array_t* a) {                            \
    F::put_matrix(v, r, c, a);                                                                     \
  }                                                                                                \
  T* calc_##fam##_index(int ndims, const _index_t* idx, const base_array_t* a) {                   \
    return F::index_addr(ndims, idx, a);                                                           \
  }                                                                                                \
  T* calc_##fam##_index_va(const base_array_t* a, int ndims, ...) {                                \
    T* p;                                                                                          \
    KSV_VA_FORWARD(ndims, p = F::element_addr_va(a, ndims, ap));                                   \
    return p;                                                                                      \
  }                                                                                                \
  T* fam##_array_element_addr(const base_array_t* a, int ndims, ...) {                             \
    T* p;                                                                                          \
    KSV_VA_FORWARD(ndims, p = F::element_addr_va(a, ndims, ap));                                   \
    return p;                                                                                      \
  }                                                                                                \
  T* fam##_array_element_addr1(const base_array_t* a, int, int i) {                                \
    return F::element_addr1(a, i);                                                                 \
  }                                                                                                \
  T* fam##_array_element_addr2(const base_array_t* a, int, int i, int j) {                         \
    return F::element_addr2(a, i, j);                                                              \
  }                                                                                                \
  void simple_indexed_assign_##fam##_array1(const base_array_t* source, int i,                     \
                                            base_array_t* dest) {                                  \
    F::simple_indexed_assign1(source, i, dest);                                                    \
  }                                                                                                \
  void simple_indexed_assign_##fam##_array2(const base_array_t* source, int i, int j,              \
                                            base_array_t* dest) {                                  \
    F::simple_indexed_assign2(source, i, j, dest);                                                 \
  }                                                                                                \
  /* creation and storage */                                                                       \
  void fam##_array_create(base_array_t* dest, T* data, int ndims, ...) {                           \
    KSV_VA_FORWARD(ndims, F::create(dest, data, ndims, ap));                                       \
  }                                                                                                \
  void simple_alloc_1d_##fam##_array(base_array_t* dest, int n) { F::simple_alloc_1d(dest, n); }   \
  void simple_alloc_2d_##fam##_array(base_array_t* dest, int r, int c) {                           \
    F::simple_alloc_2d(dest, r, c);                                                                \
  }                                                                                                \
  void alloc_##fam##_array(base_array_t* dest, int ndims, ...) {                                   \
    KSV_VA_FORWARD(ndims, F::alloc_va(dest, ndims, ap));                                           \
  }                                                                                                \
  void alloc_##fam##_array_data(base_array_t* a) { F::alloc_data(a); }                             \
  void free_##fam##_array_data(base_array_t* a) { F::free_data(a); }                               \
  void copy_##fam##_array_data(const base_array_t* source, base_array_t* dest) {                   \
    F::copy_data(source, dest);                                                                    \
  }                                                                                                \
  void copy_##fam##_array_data_mem(const base_array_t* source, T* dest) {                          \
    F::copy_data_mem(source, dest);                                                                \
  }                                                                                                \
  void copy_##fam##_array(const base_array_t* source, base_array_t* dest) {                        \
    F::copy(source, dest);                                                                         \
  }                                                                                                \
  /* constructors, concatenation, ranges */                                                        \
  void array_alloc_scalar_##fam##_array(base_array_t* dest, int n, T first, ...) {                 \
    KSV_VA_FORWARD(first, F::array_alloc_scalar(dest, n, first, ap));                              \
  }                                                                                                \
  void array_scalar_##fam##_array(base_array_t* dest, int n, T first, ...) {                       \
    KSV_VA_FORWARD(first, F::array_scalar(dest, n, first, ap));                                    \
  }                                                                                                \
  void array_alloc_##fam##_array(base_array_t* dest, int n, const base_array_t* first, ...) {      \
    KSV_VA_FORWARD(first, F::array_alloc(dest, n, first, ap));                                     \
  }                                                                                                \
  void cat_alloc_##fam##_array(int k, base_array_t* dest, int n, const base_array_t* first, ...) { \
    KSV_VA_FORWARD(first, F::cat_alloc(k, dest, n, first, ap));                                    \
  }                                                                                                \
  void range_##fam##_array(T start, T stop, T step, base_array_t* dest) {                          \
    F::range(start, stop, step, dest);                                                             \
  }                                                                                                \
  void range_alloc_##fam##_array(T start, T stop, T step, base_array_t* dest) {                    \
    F::range_alloc(start, stop, step, dest);                                                       \
  }                                                                                                \
  void print_##fam##_matrix(const base_array_t* source) { F::print_matrix(source); }               \
  void print_##fam##_array(const base_array_t* source) { F::print(source); }                       \
  /* selection */                                                                                  \
  void index_##fam##_array(const base_array_t* source, const index_spec_t* source_spec,            \
                           base_array_t* dest) {                                                   \
    F::index(source, source_spec, dest);                                                           \
  }                                                                                                \
  void index_alloc_##fam##_array(const base_array_t* source, const index_spec_t* source_spec,      \
                                 base_array_t* dest) {                                             \
    F::index_alloc(source, source_spec, dest);                                                     \
  }                                                                                                \
  void indexed_assign_##fam##_array(const base_array_t* source, base_array_t* dest,                \
                                    const index_spec_t* dest_spec) {                               \
    F::indexed_assign(source, dest, dest_spec);                                                    \
  }                                                                                                \
  void simple_index_alloc_##fam##_array1(const base_array_t*, int, base_array_t*) {                \
    F::not_implemented();                                                                          \
  }                                                                                                \
  void simple_index_##fam##_array1(const base_array_t*, int, base_array_t*) {                      \
    F::not_implemented();                                                                          \
  }                                                                                                \
  void simple_index_##fam##_array2(const base_array_t*, int, int, base_array_t*) {                 \
    F::not_implemented();                                                                          \
  }                                                                                                \
  void array_##fam##_array(base_array_t*, int, const base_array_t*, ...) { F::not_implemented(); } \
  void cat_##fam##_array(int, base_array_t*, int, const base_array_t*, ...) {                      \
    F::not_implemented();                                                                          \
  }                                                                                                \
  /* arithmetic */                                                                                 \
  void add_##fam##_array(const base_array_t* a, const base_array_t* b, base_array_t* dest) {       \
    F::add(a, b, dest);                                                                            \
  }                                                                                                \
  void add_alloc_##fam##_array(const base_array_t* a, const base_array_t* b, base_array_t* dest) { \
    F::add_alloc(a, b, dest);                                                                      \
  }                                                                                                \
  void sub_##fam##_array(const base_array_t* a, const base_array_t* b, base_array_t* dest) {       \
    F::sub(a, b, dest);                                                                            \
  }                                                                                                \
  void sub_alloc_##fam##_array(const base_array_t* a, const base_array_t* b, base_array_t* dest) { \
    F::sub_alloc(a, b, dest);                                                                      \
  }                                                                                                \
  void sub_##fam##_array_data_mem(const base_array_t* a, const base_array_t* b, T* dest) {         \
    F::sub_mem(a, b, dest);                                                                        \
  }                                                                                                \
  void mul_scalar_##fam##_array(T s, const base_array_t* a, base_array_t* dest) {                  \
    F::mul_scalar_array(s, a, dest);                                                               \
  }                                                                                                \
  void mul_alloc_scalar_##fam##_array(T s, const base_array_t* a, base_array_t* dest) {            \
    F::mul_alloc_scalar_array(s, a, dest);                                                         \
  }                                                                                                \
  void mul_##fam##_array_scalar(const base_array_t* a, T s, base_array_t* dest) {                  \
    F::mul_array_scalar(a, s, dest);                                                               \
  }                                                                                                \
  void mul_alloc_##fam##_array_scalar(const base_array_t* a, T s, base_array_t* dest) {            \
    F::mul_alloc_array_scalar(a, s, dest);                                                         \
  }                                                                                                \
  void div_##fam##_array_scalar(const base_array_t* a, T s, base_array_t* dest) {                  \
    F::div_array_scalar(a, s, dest);                                                               \
  }                                                                                                \
  void div_alloc_##fam##_array_scalar(const base_array_t* a, T s, base_array_t* dest) {            \
    F::div_alloc_array_scalar(a, s, dest);                                                         \
  }                                                                                                \
  void division_##fam##_array_scalar(const base_array_t* a, T s, base_array_t* dest,               \
                                     const char* division_str) {                                   \
    F::division_array_scalar(a, s, dest, division_str);                                            \
  }                                                                                                \
  void division_alloc_##fam##_array_scalar(const base_array_t* a, T s, base_array_t* dest,         \
                                           const char* division_str) {                             \
    F::division_alloc_array_scalar(a, s, dest, division_str);                                      \
  }                                                                                                \
  T mul_##fam##_scalar_product(const base_array_t* a, const base_array_t* b) {                     \
    return F::scalar_product(a, b);                                                                \
  }                                                                                                \
  void mul_##fam##_matrix_product(const base_array_t* a, const base_array_t* b,                    \
                                  base_array_t* dest) {                                            \
    F::matrix_product(a, b, dest);                                                                 \
  }                                                                                                \
  void mul_##fam##_matrix_vector(const base_array_t* a, const base_array_t* b,                     \
                                 base_array_t* dest) {                                             \
    F::matrix_vector(a, b, dest);                                                                  \
  }                                                                                                \
  void mul_##fam##_vector_matrix(const base_array_t* a, const base_array_t* b,                     \
                                 base_array_t* dest) {                                             \
    F::vector_matrix(a, b, dest);                                                                  \
  }                                                                                                \
  void mul_alloc_##fam##_matrix_product_smart(const base_array_t* a, const base_array_t* b,        \
                                              base_array_t* dest) {                                \
    F::product_smart(a, b, dest);                                                                  \
  }                                                                                                \
  void exp_##fam##_array(const base_array_t* a, modelica_integer n, base_array_t* dest) {          \
    F::exp(a, n, dest);                                                                            \
  }                                                                                                \
  void exp_alloc_##fam##_array(const base_array_t* a, modelica_integer n, base_array_t* dest) {    \
    F::exp_alloc(a, n, dest);                                                                      \
  }                                                                                                \
  void promote_##fam##_array(const base_array_t* a, int n, base_array_t* dest) {                   \
    F::promote(a, n, dest);                                                                        \
  }                                                                                                \
  void promote_alloc_##fam##_array(const base_array_t* a, int n, base_array_t* dest) {             \
    F::promote(a, n, dest);                                                                        \
  }                                                                                                \
  void promote_scalar_##fam##_array(T s, int n, base_array_t* dest) {                              \
    F::promote_scalar(s, n, dest);                                                                 \
  }                                                                                                \
  /* shape functions, reductions, layout */                                                        \
  T scalar_##fam##_array(const base_array_t* a) { return F::scalar(a); }                           \
  void vector_##fam##_array(const base_array_t* a, base_array_t* dest) { F::vector(a, dest); }     \
  void vector_##fam##_scalar(T s, base_array_t* dest) { F::vector_scalar(s, dest); }               \
  void matrix_##fam##_array(const base_array_t* a, base_array_t* dest) { F::matrix(a, dest); }     \
  void matrix_##fam##_scalar(T s, base_array_t* dest) { F::matrix_scalar(s, dest); }               \
  void transpose_##fam##_array(const base_array_t* a, base_array_t* dest) {                        \
    F::transpose(a, dest);                                                                         \
  }                                                                                                \
  void transpose_alloc_##fam##_array(const base_array_t* a, base_array_t* dest) {                  \
    F::transpose_alloc(a, dest);                                                                   \
  }                                                                                                \
  void outer_product_##fam##_array(const base_array_t* u, const base_array_t* w,                   \
                                   base_array_t* dest) {                                           \
    F::outer_product(u, w, dest);                                                                  \
  }                                                                                                \
  void identity_##fam##_array(int n, base_array_t* dest) { F::identity(n, dest); }                 \
  void diagonal_##fam##_array(const base_array_t* v, base_array_t* dest) { F::diagonal(v, dest); } \
  void fill_##fam##_array(base_array_t* dest, T s) { F::fill(dest, s); }                           \
  void linspace_##fam##_array(T x1, T x2, int n, base_array_t* dest) {                             \
    F::linspace(x1, x2, n, dest);                                                                  \
  }                                                                                                \
  T max_##fam##_array(const base_array_t* a) { return F::max(a); }                                 \
  T min_##fam##_array(const base_array_t* a) { return F::min(a); }                                 \
  T sum_##fam##_array(const base_array_t* a) { return F::sum(a); }                                 \
  T product_##fam##_array(const base_array_t* a) { return F::product(a); }                         \
  void symmetric_##fam##_array(const base_array_t* a, base_array_t* dest) {                        \
    F::symmetric(a, dest);                                                                         \
  }                                                                                                \
  void cross_##fam##_array(const base_array_t* x, const base_array_t* y, base_array_t* dest) {     \
    F::cross(x, y, dest);                                                                          \
  }                                                                                                \
  void cross_alloc_##fam##_array(const base_array_t* x, const base_array_t* y,                     \
                                 base_array_t* dest) {                                             \
    F::cross_alloc(x, y, dest);                                                                    \
  }                                                                                                \
  void skew_##fam##_array(const base_array_t* x, base_array_t* dest) { F::skew(x, dest); }         \
  void convert_alloc_##fam##_array_to_f77(const base_array_t* a, base_array_t* dest) {             \
    F::to_f77(a, dest);                                                                            \
  }                                                                                                \
  void convert_alloc_##fam##_array_from_f77(const base_array_t* a, base_array_t* dest) {           \
    F::from_f77(a, dest);                                                                          \
  }                                                                                                \
  void size_##fam##_array(const base_array_t*, base_array_t*) { F::size_not_implemented(); }

#endif
