// Helpers shared by the array units: counts narrowed for the pool only after a check,
// shapes made from extent vectors, and readers of the variadic extent and subscript lists.
#ifndef KSV_ARRAY_INTERNAL_H
#define KSV_ARRAY_INTERNAL_H

#include <cstdarg>
#include <cstdint>

#include "base_array.h"

namespace ksv::arrays {

// An element count for the pool: refused above INT_MAX, a negative one goes on to the pool,
// which refuses it with its own condition.
int pool_count(size_t n, const char* unit);
int range_pool_count(int64_t n, const char* unit);
int range_pool_count(double n, const char* unit);

// dest gets ndims and a new pool extent vector copied from extents; returns the element count.
size_t alloc_shape(base_array_t* dest, int ndims, const _index_t* extents);
size_t alloc_shape_va(base_array_t* dest, int ndims, va_list ap);
size_t calc_base_index_va_list(const base_array_t* arr, int ndims, va_list ap);

}  // namespace ksv::arrays

#endif
