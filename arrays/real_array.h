/* Real arrays (modelica_real elements, row-major, storage from the memory pool). Operations
 * with alloc in their name give dest a new shape and element block; the others write into an
 * existing dest. Failed checks abort, naming the expression and the unit "real_array". */
#ifndef KSV_REAL_ARRAY_H
#define KSV_REAL_ARRAY_H

#include "base_array.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef base_array_t real_array_t;

/* Access: 0-based offsets and subscripts, nothing range-checked. */
modelica_real real_get(const real_array_t* a, size_t i);
modelica_real real_get_2D(const real_array_t* a, int i, int j);
modelica_real real_get_3D(const real_array_t* a, int i, int j, int k);
modelica_real real_get_4D(const real_array_t* a, int i, int j, int k, int l);
void put_real_element(modelica_real v, size_t i, real_array_t* a);
void put_real_matrix_element(modelica_real v, int r, int c, real_array_t* a);
modelica_real* calc_real_index(int ndims, const _index_t* idx, const real_array_t* a);
/* 1-based subscripts follow. */
modelica_real* calc_real_index_va(const real_array_t* a, int ndims, ...);
modelica_real* real_array_element_addr(const real_array_t* a, int ndims, ...);
modelica_real* real_array_element_addr1(const real_array_t* a, int ndims, int i);
modelica_real* real_array_element_addr2(const real_array_t* a, int ndims, int i, int j);
void simple_indexed_assign_real_array1(const real_array_t* source, int i, real_array_t* dest);
void simple_indexed_assign_real_array2(const real_array_t* source, int i, int j,
                                       real_array_t* dest);

/* Creation and storage; ndims int extents follow where ndims is given. */
void real_array_create(real_array_t* dest, modelica_real* data, int ndims, ...);
void simple_alloc_1d_real_array(real_array_t* dest, int n);
void simple_alloc_2d_real_array(real_array_t* dest, int r, int c);
void alloc_real_array(real_array_t* dest, int ndims, ...);
void alloc_real_array_data(real_array_t* a);
/* Gives a's block back to the pool; aborts unless it is the last block taken. */
void free_real_array_data(real_array_t* a);
void copy_real_array_data(const real_array_t* source, real_array_t* dest);
void copy_real_array_data_mem(const real_array_t* source, modelica_real* dest);
void copy_real_array(const real_array_t* source, real_array_t* dest);

/* Constructors and concatenation: n values or n array addresses, the first named. Values are
 * passed as doubles. */
void array_alloc_scalar_real_array(real_array_t* dest, int n, modelica_real first, ...);
void array_scalar_real_array(real_array_t* dest, int n, modelica_real first, ...);
void array_alloc_real_array(real_array_t* dest, int n, const real_array_t* first, ...);
/* cat(k, ...) for k 1 (1-D or 2-D operands) or 2 (2-D operands). */
void cat_alloc_real_array(int k, real_array_t* dest, int n, const real_array_t* first, ...);
void range_real_array(modelica_real start, modelica_real stop, modelica_real step,
                      real_array_t* dest);
void range_alloc_real_array(modelica_real start, modelica_real stop, modelica_real step,
                            real_array_t* dest);

void print_real_matrix(const real_array_t* source);
void print_real_array(const real_array_t* source);

/* Selection through an index specification; the element counts must agree. */
void index_real_array(const real_array_t* source, const index_spec_t* source_spec,
                      real_array_t* dest);
void index_alloc_real_array(const real_array_t* source, const index_spec_t* source_spec,
                            real_array_t* dest);
void indexed_assign_real_array(const real_array_t* source, real_array_t* dest,
                               const index_spec_t* dest_spec);

/* Not implemented: each aborts whatever it is given. */
void simple_index_alloc_real_array1(const real_array_t* source, int i1, real_array_t* dest);
void simple_index_real_array1(const real_array_t* source, int i1, real_array_t* dest);
void simple_index_real_array2(const real_array_t* source, int i1, int i2, real_array_t* dest);
void array_real_array(real_array_t* dest, int n, const real_array_t* first, ...);
void cat_real_array(int k, real_array_t* dest, int n, const real_array_t* first, ...);

/* Arithmetic; operand shapes are not compared. */
void add_real_array(const real_array_t* a, const real_array_t* b, real_array_t* dest);
void add_alloc_real_array(const real_array_t* a, const real_array_t* b, real_array_t* dest);
void sub_real_array(const real_array_t* a, const real_array_t* b, real_array_t* dest);
void sub_alloc_real_array(const real_array_t* a, const real_array_t* b, real_array_t* dest);
void sub_real_array_data_mem(const real_array_t* a, const real_array_t* b, modelica_real* dest);
void usub_real_array(real_array_t* a);
void mul_scalar_real_array(modelica_real s, const real_array_t* a, real_array_t* dest);
void mul_alloc_scalar_real_array(modelica_real s, const real_array_t* a, real_array_t* dest);
void mul_real_array_scalar(const real_array_t* a, modelica_real s, real_array_t* dest);
void mul_alloc_real_array_scalar(const real_array_t* a, modelica_real s, real_array_t* dest);
void div_real_array_scalar(const real_array_t* a, modelica_real s, real_array_t* dest);
void div_alloc_real_array_scalar(const real_array_t* a, modelica_real s, real_array_t* dest);
/* Division reporting a zero divisor once per process with the equation's text. */
void division_real_array_scalar(const real_array_t* a, modelica_real s, real_array_t* dest,
                                const char* division_str);
void division_alloc_real_array_scalar(const real_array_t* a, modelica_real s, real_array_t* dest,
                                      const char* division_str);
modelica_real mul_real_scalar_product(const real_array_t* a, const real_array_t* b);
void mul_real_matrix_product(const real_array_t* a, const real_array_t* b, real_array_t* dest);
void mul_real_matrix_vector(const real_array_t* a, const real_array_t* b, real_array_t* dest);
void mul_real_vector_matrix(const real_array_t* a, const real_array_t* b, real_array_t* dest);
/* vector x matrix, matrix x matrix or matrix x vector by the operands' ndims; aborts otherwise. */
void mul_alloc_real_matrix_product_smart(const real_array_t* a, const real_array_t* b,
                                         real_array_t* dest);
/* a to the power n >= 0; dest must have a's shape. */
void exp_real_array(const real_array_t* a, modelica_integer n, real_array_t* dest);
void exp_alloc_real_array(const real_array_t* a, modelica_integer n, real_array_t* dest);
/* dest shares a's elements, with n more trailing extents of 1. */
void promote_real_array(const real_array_t* a, int n, real_array_t* dest);
void promote_alloc_real_array(const real_array_t* a, int n, real_array_t* dest);
void promote_scalar_real_array(modelica_real s, int n, real_array_t* dest);

/* Shape functions and reductions. */
modelica_real scalar_real_array(const real_array_t* a);
void vector_real_array(const real_array_t* a, real_array_t* dest);
void vector_real_scalar(modelica_real s, real_array_t* dest);
void matrix_real_array(const real_array_t* a, real_array_t* dest);
void matrix_real_scalar(modelica_real s, real_array_t* dest);
void transpose_real_array(const real_array_t* a, real_array_t* dest);
void transpose_alloc_real_array(const real_array_t* a, real_array_t* dest);
void outer_product_real_array(const real_array_t* u, const real_array_t* w, real_array_t* dest);
void identity_real_array(int n, real_array_t* dest);
void diagonal_real_array(const real_array_t* v, real_array_t* dest);
void fill_real_array(real_array_t* dest, modelica_real s);
void linspace_real_array(modelica_real x1, modelica_real x2, int n, real_array_t* dest);
modelica_real max_real_array(const real_array_t* a);
modelica_real min_real_array(const real_array_t* a);
modelica_real sum_real_array(const real_array_t* a);
modelica_real product_real_array(const real_array_t* a);
void symmetric_real_array(const real_array_t* a, real_array_t* dest);
void cross_real_array(const real_array_t* x, const real_array_t* y, real_array_t* dest);
void cross_alloc_real_array(const real_array_t* x, const real_array_t* y, real_array_t* dest);
void skew_real_array(const real_array_t* x, real_array_t* dest);
/* Row-major <-> column-major copies; the descriptors list rows then columns either way. */
void convert_alloc_real_array_to_f77(const real_array_t* a, real_array_t* dest);
void convert_alloc_real_array_from_f77(const real_array_t* a, real_array_t* dest);
/* Not implemented (size(a, i) is size_of_dimension_base_array): aborts. */
void size_real_array(const real_array_t* a, real_array_t* dest);

#ifdef __cplusplus
}
#endif

#endif
