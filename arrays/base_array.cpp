// Array descriptors: validity and shape checks, element counting, row-major offsets.
#include "base_array.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "array_internal.h"
#include "ksv_check.h"

namespace {
// Passed as the unit argument of each KSV_CHECK_TEXT in this file.
constexpr const char* kUnit = "base_array";

// Copies ndims and the extents into a new size_alloc vector and leaves dest->data untouched. With
// reverse set, dest extent i comes from source extent ndims-1-i, so a source shaped {2,3,4} gives
// {4,3,2}.
void clone_spec(const base_array_t* source, base_array_t* dest, bool reverse) {
  KSV_CHECK_TEXT(base_array_ok(source), "base_array_ok(source)", kUnit);
  dest->ndims = source->ndims;
  dest->dim_size = size_alloc(source->ndims);
  KSV_CHECK_TEXT(dest->dim_size, "dest->dim_size", kUnit);
  for (int i = 0; i < source->ndims; ++i) {
    dest->dim_size[i] = source->dim_size[reverse ? source->ndims - 1 - i : i];
  }
}

// Every array is compared against elts[0], so n must be at least 1.
void check_same_ndims(const base_array_t* const* elts, int n) {
  const int ndims = elts[0]->ndims;
  for (int i = 1; i < n; ++i) {
    KSV_CHECK_TEXT(elts[i]->ndims == ndims,
                   "elts[i]->ndims == ndims && \"Not same number of dimensions\"", kUnit);
  }
}

// Compares one dimension across all arrays. It reads dim_size[curdim] of each array, so every
// array needs more than curdim dimensions, which a prior check_same_ndims ensures.
void check_same_extent(const base_array_t* const* elts, int n, int curdim) {
  const _index_t dimsize = elts[0]->dim_size[curdim];
  for (int i = 1; i < n; ++i) {
    KSV_CHECK_TEXT(dimsize == elts[i]->dim_size[curdim],
                   "dimsize == elts[i]->dim_size[curdim] && \"Dimensions size not same\"", kUnit);
  }
}

// Positions are one-based, from 1 to extent inclusive. An extent of 0 accepts no position.
bool position_fits(_index_t p, _index_t extent) { return p >= 1 && p <= extent; }
}  // namespace

namespace ksv::arrays {

// n is unsigned, so only the upper bound can fail here.
int pool_count(size_t n, const char* unit) {
  KSV_CHECK_TEXT(n <= static_cast<size_t>(INT_MAX), "n <= INT_MAX", unit);
  return static_cast<int>(n);
}

// Every negative count becomes -1, so -5 gives -1 and 7 gives 7.
int range_pool_count(int64_t n, const char* unit) {
  KSV_CHECK_TEXT(n <= INT_MAX, "n <= INT_MAX", unit);
  return n < 0 ? -1 : static_cast<int>(n);
}

// The cast truncates toward zero, so 3.9 gives 3. A negative value such as -0.5 gives -1 rather
// than 0, because it is tested before the cast.
int range_pool_count(double n, const char* unit) {
  KSV_CHECK_TEXT(n <= INT_MAX, "n <= INT_MAX", unit);  // also refuses NaN
  return n < 0 ? -1 : static_cast<int>(n);
}

// The count comes from base_array_nr_of_elements, which refuses negative extents and overflow.
// With ndims 0 the count is 1, the empty product.
size_t alloc_shape(base_array_t* dest, int ndims, const _index_t* extents) {
  dest->ndims = ndims;
  dest->dim_size = size_alloc(ndims);
  for (int i = 0; i < ndims; ++i) dest->dim_size[i] = extents[i];
  return base_array_nr_of_elements(dest);
}

// Reads ndims int extents from ap and advances it. The caller owns va_start and va_end.
size_t alloc_shape_va(base_array_t* dest, int ndims, va_list ap) {
  dest->ndims = ndims;
  dest->dim_size = size_alloc(ndims);
  for (int i = 0; i < ndims; ++i) dest->dim_size[i] = va_arg(ap, int);
  return base_array_nr_of_elements(dest);
}

// Takes one-based subscripts, makes them zero-based, and folds them row-major, multiplying by each
// extent in turn. For extents {2,3} and subscripts (2,3): after the first step the offset is
// 0*2+1=1, and after the second it is 1*3+2=5. The first extent only ever multiplies 0. Subscripts
// are not bounds-checked.
size_t calc_base_index_va_list(const base_array_t* arr, int ndims, va_list ap) {
  size_t offset = 0;
  for (int k = 0; k < ndims; ++k) {
    const int subscript = va_arg(ap, int) - 1;
    offset = offset * static_cast<size_t>(arr->dim_size[k]) + static_cast<size_t>(subscript);
  }
  return offset;
}

}  // namespace ksv::arrays

extern "C" {

// Only the data pointer is stored; the buffer stays owned by the caller.
void base_array_create(base_array_t* dest, void* data, int ndims, ...) {
  va_list ap;
  va_start(ap, ndims);
  ksv::arrays::alloc_shape_va(dest, ndims, ap);
  va_end(ap);
  dest->data = data;
}

// The null test on a comes first, so the later field reads are never made through a null pointer.
// Only the first fault found is reported to stderr. The result is 1 if valid and 0 otherwise.
int base_array_ok(const base_array_t* a) {
  const char* fault = nullptr;
  int bad_dim = -1;
  if (a == nullptr) {
    fault = "base_array.c: array is NULL!\n";
  } else if (a->ndims < 0) {
    fault = "base_array.c: the number of array dimensions are < 0!\n";
  } else if (a->dim_size == nullptr) {
    fault = "base_array.c: array dimensions sizes are NULL!\n";
  } else {
    // The loop stops at the first negative extent.
    for (int i = 0; i < a->ndims && bad_dim < 0; ++i) {
      if (a->dim_size[i] < 0) bad_dim = i;
    }
  }
  if (fault == nullptr && bad_dim < 0) return 1;
  if (fault != nullptr) {
    std::fputs(fault, stderr);
  } else {
    std::fprintf(stderr, "base_array.c: array dimension size for dimension %d is < 0!\n", bad_dim);
  }
  std::fflush(stderr);
  return 0;
}

// Requires the same ndims in all n arrays and an equal extent in each dimension.
void check_base_array_dim_sizes(const base_array_t* const* elts, int n) {
  check_same_ndims(elts, n);
  for (int curdim = 0; curdim < elts[0]->ndims; ++curdim) check_same_extent(elts, n, curdim);
}

// k is one-based, so curdim k-1 is skipped. For example, k=1 lets the first extents differ while
// all the others must match.
void check_base_array_dim_sizes_except(int k, const base_array_t* const* elts, int n) {
  check_same_ndims(elts, n);
  for (int curdim = 0; curdim < elts[0]->ndims; ++curdim) {
    if (curdim == k - 1) continue;
    KSV_CHECK_TEXT(elts[0], "elts[0]", kUnit);
    // A zero extent in elts[0] fails here as well, not only a mismatch.
    KSV_CHECK_TEXT(elts[0]->dim_size[curdim], "elts[0]->dim_size[curdim]", kUnit);
    check_same_extent(elts, n, curdim);
  }
}

// Reports the first difference to stderr and returns 0. It does not check either array for
// validity first.
int base_array_shape_eq(const base_array_t* a, const base_array_t* b) {
  if (a->ndims != b->ndims) {
    std::fprintf(stderr, "a->ndims != b->ndims, %d != %d\n", a->ndims, b->ndims);
    return 0;
  }
  for (int i = 0; i < a->ndims; ++i) {
    if (a->dim_size[i] != b->dim_size[i]) {
      std::fprintf(stderr, "a->dim_size[%d] != b->dim_size[%d], %d != %d\n", i, i, a->dim_size[i],
                   b->dim_size[i]);
      return 0;
    }
  }
  return 1;
}

// True when every extent is 1, and also when ndims is 0.
int base_array_one_element_ok(const base_array_t* a) {
  for (int i = 0; i < a->ndims; ++i) {
    if (a->dim_size[i] != 1) return 0;
  }
  return 1;
}

// A spec dim_size of 0 marks a single subscript held at index[i][0]. Otherwise index[i] lists
// dim_size[i] one-based positions, each of which must lie within the array extent; a null list
// skips the dimension's list check.
int index_spec_fit_base_array(const index_spec_t* s, const base_array_t* a) {
  if (s->ndims != a->ndims) return 0;
  for (int i = 0; i < s->ndims; ++i) {
    const _index_t extent = a->dim_size[i];
    if (s->dim_size[i] == 0 && !position_fits(s->index[i][0], extent)) {
      std::fprintf(stderr, "scalar s->index[%d][0] == %d incorrect, a->dim_size[%d] == %d\n", i,
                   s->index[i][0], i, extent);
      return 0;
    }
    if (s->index[i] == nullptr) continue;
    for (int j = 0; j < s->dim_size[i]; ++j) {
      if (!position_fits(s->index[i][j], extent)) {
        std::fprintf(stderr, "array s->index[%d][%d] == %d incorrect, a->dim_size[%d] == %d\n", i,
                     j, s->index[i][j], i, extent);
        return 0;
      }
    }
  }
  return 1;
}

// The product of the extents, using the GCC/Clang overflow builtin. A zero extent gives 0, and
// ndims 0 gives 1.
size_t base_array_nr_of_elements(const base_array_t* a) {
  size_t n = 1;
  for (int i = 0; i < a->ndims; ++i) {
    KSV_CHECK_TEXT(a->dim_size[i] >= 0, "a->dim_size[i] >= 0", kUnit);
    const bool overflow = __builtin_mul_overflow(n, static_cast<size_t>(a->dim_size[i]), &n);
    KSV_CHECK_TEXT(!overflow, "n * a->dim_size[i] <= SIZE_MAX", kUnit);
  }
  return n;
}

void simple_alloc_1d_base_array(base_array_t* dest, int n, void* data) {
  const _index_t extents[] = {n};
  ksv::arrays::alloc_shape(dest, 1, extents);
  dest->data = data;
}

void simple_alloc_2d_base_array(base_array_t* dest, int r, int c, void* data) {
  const _index_t extents[] = {r, c};
  ksv::arrays::alloc_shape(dest, 2, extents);
  dest->data = data;
}

// Returns the element count of the new shape. No data is allocated.
size_t alloc_base_array(base_array_t* dest, int ndims, ...) {
  va_list ap;
  va_start(ap, ndims);
  const size_t n = ksv::arrays::alloc_shape_va(dest, ndims, ap);
  va_end(ap);
  return n;
}

void clone_base_array_spec(const base_array_t* source, base_array_t* dest) {
  clone_spec(source, dest, false);
}

void clone_reverse_base_array_spec(const base_array_t* source, base_array_t* dest) {
  clone_spec(source, dest, true);
}

// Unlike the variadic form, idx here is already zero-based. It is folded row-major and not
// bounds-checked.
size_t calc_base_index(int ndims, const _index_t* idx, const base_array_t* arr) {
  KSV_CHECK_TEXT(ndims == arr->ndims, "ndims == arr->ndims", kUnit);
  size_t offset = 0;
  for (int k = 0; k < ndims; ++k) {
    offset = offset * static_cast<size_t>(arr->dim_size[k]) + static_cast<size_t>(idx[k]);
  }
  return offset;
}

size_t calc_base_index_va(const base_array_t* arr, int ndims, ...) {
  va_list ap;
  va_start(ap, ndims);
  const size_t offset = ksv::arrays::calc_base_index_va_list(arr, ndims, ap);
  va_end(ap);
  return offset;
}

// When a spec list exists for dimension k, idx[k] is a zero-based position in that list, whose
// entries are one-based. So with index[0]={3,1}, idx[0]=0 selects subscript 2. Without a list,
// idx[k] is used directly as a zero-based subscript.
size_t calc_base_index_spec(int ndims, const _index_t* idx, const base_array_t* arr,
                            const index_spec_t* spec) {
  KSV_CHECK_TEXT(base_array_ok(arr), "base_array_ok(arr)", kUnit);
  KSV_CHECK_TEXT(index_spec_ok(spec), "index_spec_ok(spec)", kUnit);
  KSV_CHECK_TEXT(index_spec_fit_base_array(spec, arr), "index_spec_fit_base_array(spec, arr)",
                 kUnit);
  KSV_CHECK_TEXT((ndims == arr->ndims) && (ndims == spec->ndims),
                 "(ndims == arr->ndims) && (ndims == spec->ndims)", kUnit);
  size_t offset = 0;
  for (int k = 0; k < ndims; ++k) {
    const _index_t subscript = spec->index[k] ? spec->index[k][idx[k]] - 1 : idx[k];
    offset = offset * static_cast<size_t>(arr->dim_size[k]) + static_cast<size_t>(subscript);
  }
  return offset;
}

int ndims_base_array(const base_array_t* a) {
  KSV_CHECK_TEXT(base_array_ok(a), "base_array_ok(a)", kUnit);
  return a->ndims;
}

// The array is taken by value. i is one-based, so i=1 returns dim_size[0].
modelica_integer size_of_dimension_base_array(const base_array_t a, int i) {
  KSV_CHECK_TEXT(base_array_ok(&a), "base_array_ok(&a)", kUnit);
  KSV_CHECK_TEXT((i > 0) && (i <= a.ndims), "(i > 0) && (i <= a.ndims)", kUnit);
  return a.dim_size[i - 1];
}

}  // extern "C"
