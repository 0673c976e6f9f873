/* Array descriptors shared by every element type (row-major, storage from the memory pool),
 * their checks, element counting and subscript-to-offset mapping. */
#ifndef KSV_BASE_ARRAY_H
#define KSV_BASE_ARRAY_H

#include <stddef.h>

#include "index_spec.h"
#include "memory_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct base_array_s {
  int ndims;          /* number of dimensions, 0 or more */
  _index_t* dim_size; /* extents, dimension 1 first */
  void* data;         /* first element; elements are contiguous */
} base_array_t;

typedef base_array_t boolean_array_t;

typedef modelica_integer size_of_dimension_real_array_rettype;
typedef modelica_integer size_of_dimension_integer_array_rettype;
typedef modelica_integer size_of_dimension_boolean_array_rettype;

/* ndims int extents follow. */
void base_array_create(base_array_t* dest, void* data, int ndims, ...);
/* Validity tests: 1, or 0 after a message on standard error. */
int base_array_ok(const base_array_t* a);
int base_array_shape_eq(const base_array_t* a, const base_array_t* b);
int index_spec_fit_base_array(const index_spec_t* s, const base_array_t* a);
/* 1 if every extent is 1; silent. */
int base_array_one_element_ok(const base_array_t* a);
/* Abort unless all n arrays have the same shape (except in 1-based dimension k). */
void check_base_array_dim_sizes(const base_array_t* const* elts, int n);
void check_base_array_dim_sizes_except(int k, const base_array_t* const* elts, int n);
/* Product of the extents (1 for ndims 0); aborts on a negative extent or an overflow. */
size_t base_array_nr_of_elements(const base_array_t* a);
void simple_alloc_1d_base_array(base_array_t* dest, int n, void* data);
void simple_alloc_2d_base_array(base_array_t* dest, int r, int c, void* data);
/* ndims int extents follow; returns the element count, leaves data alone. */
size_t alloc_base_array(base_array_t* dest, int ndims, ...);
void clone_base_array_spec(const base_array_t* source, base_array_t* dest);
void clone_reverse_base_array_spec(const base_array_t* source, base_array_t* dest);
/* Row-major offsets: 0-based subscripts; 1-based unchecked varargs; positions in a selection. */
size_t calc_base_index(int ndims, const _index_t* idx, const base_array_t* arr);
size_t calc_base_index_va(const base_array_t* arr, int ndims, ...);
size_t calc_base_index_spec(int ndims, const _index_t* idx, const base_array_t* arr,
                            const index_spec_t* spec);
int ndims_base_array(const base_array_t* a);
/* Modelica's size(a, i), i 1-based. */
modelica_integer size_of_dimension_base_array(const base_array_t a, int i);

#ifdef __cplusplus
}
#endif

#endif
