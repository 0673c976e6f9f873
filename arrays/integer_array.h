/* Integer arrays (modelica_integer elements): the twins of the Real operations, with
 * wrap-around arithmetic and truncating division, plus ranges, fills and the casts between
 * the two families. Failed checks abort, naming the expression and the unit "integer_array". */
#ifndef KSV_INTEGER_ARRAY_H
#define KSV_INTEGER_ARRAY_H

#include "base_array.h"
#include "real_array.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Same descriptor as real_array_t, so the casts below copy a shape across the two families with
   clone_base_array_spec. Here data points at modelica_integer elements. */
typedef base_array_t integer_array_t;

/* The casts read every offset from 0 up to base_array_nr_of_elements minus 1 through this. */
modelica_integer integer_get(const integer_array_t* a, size_t i);
modelica_integer integer_get_2D(const integer_array_t* a, int i, int j);
modelica_integer integer_get_3D(const integer_array_t* a, int i, int j, int k);
modelica_integer integer_get_4D(const integer_array_t* a, int i, int j, int k, int l);
void put_integer_element(modelica_integer v, size_t i, integer_array_t* a);
void put_integer_matrix_element(modelica_integer v, int r, int c, integer_array_t* a);
modelica_integer* calc_integer_index(int ndims, const _index_t* idx, const integer_array_t* a);
modelica_integer* calc_integer_index_va(const integer_array_t* a, int ndims, ...);
modelica_integer* integer_array_element_addr(const integer_array_t* a, int ndims, ...);
modelica_integer* integer_array_element_addr1(const integer_array_t* a, int ndims, int i);
modelica_integer* integer_array_element_addr2(const integer_array_t* a, int ndims, int i, int j);
void simple_indexed_assign_integer_array1(const integer_array_t* source, int i,
                                          integer_array_t* dest);
void simple_indexed_assign_integer_array2(const integer_array_t* source, int i, int j,
                                          integer_array_t* dest);

/* ndims int extents follow; data is the element block the descriptor will describe. */
void integer_array_create(integer_array_t* dest, modelica_integer* data, int ndims, ...);
void simple_alloc_1d_integer_array(integer_array_t* dest, int n);
void simple_alloc_2d_integer_array(integer_array_t* dest, int r, int c);
/* ndims int extents follow. identity_alloc_integer_array calls it with 2, n, n before writing the
   identity. */
void alloc_integer_array(integer_array_t* dest, int ndims, ...);
/* Sizes the block from the extents already in a, so the shape must be set first, as
   cast_real_array_to_integer does with clone_base_array_spec. */
void alloc_integer_array_data(integer_array_t* a);
/* As with the Real twin, the block must be the last one taken from the integer pool. The traits'
   failure text names a->data + n == integer_alloc(0). */
void free_integer_array_data(integer_array_t* a);
void copy_integer_array_data(const integer_array_t* source, integer_array_t* dest);
void copy_integer_array_data_mem(const integer_array_t* source, modelica_integer* dest);
void copy_integer_array(const integer_array_t* source, integer_array_t* dest);

/* The Integer traits declare int as the vararg type, so the values after first are passed as int,
   not as doubles as for Real. */
void array_alloc_scalar_integer_array(integer_array_t* dest, int n, modelica_integer first, ...);
void array_scalar_integer_array(integer_array_t* dest, int n, modelica_integer first, ...);
void array_alloc_integer_array(integer_array_t* dest, int n, const integer_array_t* first, ...);
void cat_alloc_integer_array(int k, integer_array_t* dest, int n, const integer_array_t* first,
                             ...);
/* The count is floor((stop - start) / step) + 1 in 64 bits. Start 1, stop 10, step 3 gives 4
   elements (1, 4, 7, 10); start 5, stop 0, step -2 gives 3 (5, 3, 1). Step 0 aborts. The argument
   order is start, stop, step here, but start, step, stop in create_integer_range_array. */
void range_integer_array(modelica_integer start, modelica_integer stop, modelica_integer step,
                         integer_array_t* dest);
void range_alloc_integer_array(modelica_integer start, modelica_integer stop, modelica_integer step,
                               integer_array_t* dest);
/* start:step:stop, empty when start lies beyond stop; aborts for step 0. */
void create_integer_range_array(integer_array_t* dest, int start, int step, int stop);
/* Allocates with the ndims int extents that follow, then sets every element to value. */
void fill_alloc_integer_array(integer_array_t* dest, modelica_integer value, int ndims, ...);

void print_integer_matrix(const integer_array_t* source);
void print_integer_array(const integer_array_t* source);

void index_integer_array(const integer_array_t* source, const index_spec_t* source_spec,
                         integer_array_t* dest);
void index_alloc_integer_array(const integer_array_t* source, const index_spec_t* source_spec,
                               integer_array_t* dest);
void indexed_assign_integer_array(const integer_array_t* source, integer_array_t* dest,
                                  const index_spec_t* dest_spec);
/* a's own element block as a position vector of an index specification. */
_index_t* integer_array_make_index_array(const integer_array_t* a);

void simple_index_alloc_integer_array1(const integer_array_t* source, int i1,
                                       integer_array_t* dest);
void simple_index_integer_array1(const integer_array_t* source, int i1, integer_array_t* dest);
void simple_index_integer_array2(const integer_array_t* source, int i1, int i2,
                                 integer_array_t* dest);
void array_integer_array(integer_array_t* dest, int n, const integer_array_t* first, ...);
void cat_integer_array(int k, integer_array_t* dest, int n, const integer_array_t* first, ...);

/* Wraps modulo 2^32, so 2147483647 + 1 gives -2147483648 instead of undefined overflow. */
void add_integer_array(const integer_array_t* a, const integer_array_t* b, integer_array_t* dest);
void add_alloc_integer_array(const integer_array_t* a, const integer_array_t* b,
                             integer_array_t* dest);
void sub_integer_array(const integer_array_t* a, const integer_array_t* b, integer_array_t* dest);
void sub_alloc_integer_array(const integer_array_t* a, const integer_array_t* b,
                             integer_array_t* dest);
void sub_integer_array_data_mem(const integer_array_t* a, const integer_array_t* b,
                                modelica_integer* dest);
void mul_scalar_integer_array(modelica_integer s, const integer_array_t* a, integer_array_t* dest);
void mul_alloc_scalar_integer_array(modelica_integer s, const integer_array_t* a,
                                    integer_array_t* dest);
void mul_integer_array_scalar(const integer_array_t* a, modelica_integer s, integer_array_t* dest);
void mul_alloc_integer_array_scalar(const integer_array_t* a, modelica_integer s,
                                    integer_array_t* dest);
/* Truncating division; aborts for a zero divisor (the division forms report it instead). */
void div_integer_array_scalar(const integer_array_t* a, modelica_integer s, integer_array_t* dest);
/* Truncates toward zero, so -7 / 2 gives -3. -2147483648 / -1 wraps to -2147483648 because it is
   computed as 0 minus a. A zero divisor aborts with the text divisor != 0. */
void div_alloc_integer_array_scalar(const integer_array_t* a, modelica_integer s,
                                    integer_array_t* dest);
/* A zero divisor is reported once per process and gives -2147483648 for every element. */
void division_integer_array_scalar(const integer_array_t* a, modelica_integer s,
                                   integer_array_t* dest, const char* division_str);
/* A nonzero divisor takes the same truncating, wrapping path as div. Only zero goes through
   division_error, whose returned 0.0 makes a Real quotient that real_to_integer turns into
   -2147483648. */
void division_alloc_integer_array_scalar(const integer_array_t* a, modelica_integer s,
                                         integer_array_t* dest, const char* division_str);
modelica_integer mul_integer_scalar_product(const integer_array_t* a, const integer_array_t* b);
void mul_integer_matrix_product(const integer_array_t* a, const integer_array_t* b,
                                integer_array_t* dest);
void mul_integer_matrix_vector(const integer_array_t* a, const integer_array_t* b,
                               integer_array_t* dest);
void mul_integer_vector_matrix(const integer_array_t* a, const integer_array_t* b,
                               integer_array_t* dest);
void mul_alloc_integer_matrix_product_smart(const integer_array_t* a, const integer_array_t* b,
                                            integer_array_t* dest);
void exp_integer_array(const integer_array_t* a, modelica_integer n, integer_array_t* dest);
void exp_alloc_integer_array(const integer_array_t* a, modelica_integer n, integer_array_t* dest);
void promote_integer_array(const integer_array_t* a, int n, integer_array_t* dest);
void promote_alloc_integer_array(const integer_array_t* a, int n, integer_array_t* dest);
void promote_scalar_integer_array(modelica_integer s, int n, integer_array_t* dest);

modelica_integer scalar_integer_array(const integer_array_t* a);
void vector_integer_array(const integer_array_t* a, integer_array_t* dest);
void vector_integer_scalar(modelica_integer s, integer_array_t* dest);
void matrix_integer_array(const integer_array_t* a, integer_array_t* dest);
void matrix_integer_scalar(modelica_integer s, integer_array_t* dest);
void transpose_integer_array(const integer_array_t* a, integer_array_t* dest);
void transpose_alloc_integer_array(const integer_array_t* a, integer_array_t* dest);
void outer_product_integer_array(const integer_array_t* u, const integer_array_t* w,
                                 integer_array_t* dest);
/* Writes into an existing n-by-n dest; identity_alloc_integer_array allocates that shape first. */
void identity_integer_array(int n, integer_array_t* dest);
void identity_alloc_integer_array(int n, integer_array_t* dest);
void diagonal_integer_array(const integer_array_t* v, integer_array_t* dest);
/* Sets every element of dest's current shape to s. */
void fill_integer_array(integer_array_t* dest, modelica_integer s);
void linspace_integer_array(modelica_integer x1, modelica_integer x2, int n, integer_array_t* dest);
/* Empty arrays: max 0, min -2147483647, sum 0, product 1. */
modelica_integer max_integer_array(const integer_array_t* a);
/* On an empty array this gives the traits' kEmptyMin, -2147483647. That is one above the
   -2147483648 that the division forms and the cast produce, so compare against the right value. */
modelica_integer min_integer_array(const integer_array_t* a);
/* Wraps like the element arithmetic; an empty array gives 0. */
modelica_integer sum_integer_array(const integer_array_t* a);
modelica_integer product_integer_array(const integer_array_t* a);
void symmetric_integer_array(const integer_array_t* a, integer_array_t* dest);
void cross_integer_array(const integer_array_t* x, const integer_array_t* y, integer_array_t* dest);
void cross_alloc_integer_array(const integer_array_t* x, const integer_array_t* y,
                               integer_array_t* dest);
void skew_integer_array(const integer_array_t* x, integer_array_t* dest);
/* Column-major copy. As for the Real twin, the descriptor lists rows then columns either way. */
void convert_alloc_integer_array_to_f77(const integer_array_t* a, integer_array_t* dest);
void convert_alloc_integer_array_from_f77(const integer_array_t* a, integer_array_t* dest);
void size_integer_array(const integer_array_t* a, integer_array_t* dest);

/* create_integer_range_array tests emptiness with these. A positive step needs start <= stop and a
   negative one start >= stop, so start 5, step 1, stop 4 gives 0 elements and no division runs.
   For start 2147483646, step 1, stop 2147483647, the 64-bit difference gives 2 elements filled by
   count. */
int integer_le(int a, int b);
int integer_ge(int a, int b);

/* Casts into a new dest of a's shape; Real to Integer truncates toward zero (NaN and values
 * outside the Integer range give -2147483648). */
void cast_integer_array_to_real(const integer_array_t* a, real_array_t* dest);
/* Clones a's shape, takes a new block, then truncates each element: 2.7 gives 2, -2.7 gives -2,
   and NaN or 3e9 gives -2147483648. */
void cast_real_array_to_integer(const real_array_t* a, integer_array_t* dest);

#ifdef __cplusplus
}
#endif

#endif
