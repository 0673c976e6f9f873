// The operations that the Real and Integer families share, written once over a traits record
// (element type, unit name, pool functions, print format, arithmetic rules): creation, access,
// copying, constructors, concatenation, ranges, selection and printing.
#ifndef KSV_TYPED_ARRAY_H
#define KSV_TYPED_ARRAY_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "array_internal.h"
#include "base_array.h"
#include "ksv_check.h"

namespace ksv::arrays {

// Every member is static and works on a base_array_t descriptor whose data points at one
// contiguous row-major block of Tr::T. The traits record Tr supplies the element type, the pool
// functions alloc and release, the va_arg type, the printer and the add, mul and range_count rules
// used below.
template <class Tr>
struct TypedArray {
  using T = typename Tr::T;
  static constexpr const char* kUnit = Tr::kUnit;

  static T* elems(const base_array_t* a) { return static_cast<T*>(a->data); }
  static size_t count(const base_array_t* a) { return base_array_nr_of_elements(a); }

  // ---- access (0-based offsets unless noted; nothing is range-checked) ----

  static T get(const base_array_t* a, size_t i) { return elems(a)[i]; }
  // offset2 gives the row-major offset i * dim_size[1] + j, so element (1, 2) of a 3 x 4 array is
  // at offset 6.
  static T get_2d(const base_array_t* a, int i, int j) { return elems(a)[offset2(a, i, j)]; }
  static T get_3d(const base_array_t* a, int i, int j, int k) {
    // The row-major offset extended by one dimension, (i * d1 + j) * d2 + k. For a 2 x 3 x 4
    // array, (1, 2, 3) gives 5 * 4 + 3 = 23, the last element.
    return elems(a)[offset2(a, i, j) * dim(a, 2) + k];
  }
  static T get_4d(const base_array_t* a, int i, int j, int k, int l) {
    // The same scheme again: the 3-D offset is scaled by the fourth extent and l is added.
    return elems(a)[(offset2(a, i, j) * dim(a, 2) + k) * dim(a, 3) + l];
  }
  static void put(T v, size_t i, base_array_t* a) { elems(a)[i] = v; }
  static void put_matrix(T v, int r, int c, base_array_t* a) { elems(a)[offset2(a, r, c)] = v; }
  static T* index_addr(int ndims, const _index_t* idx, const base_array_t* a) {
    return elems(a) + calc_base_index(ndims, idx, a);
  }
  // 1-based subscripts: the path of every element access from generated code.
  static T* element_addr_va(const base_array_t* a, int ndims, va_list ap) {
    return elems(a) + calc_base_index_va_list(a, ndims, ap);
  }
  // Subscript 1 addresses elems[0].
  static T* element_addr1(const base_array_t* a, int i) { return elems(a) + (i - 1); }
  static T* element_addr2(const base_array_t* a, int i, int j) {
    // Both subscripts are shifted to 0-based first, so (2, 3) in a 3-column array gives offset2(1,
    // 2) = 5.
    return elems(a) + offset2(a, i - 1, j - 1);
  }
  static void simple_indexed_assign1(const base_array_t* source, int i, base_array_t* dest) {
    // i is a 0-based offset used for both arrays, so dest must have at least i + 1 elements.
    elems(dest)[i] = elems(source)[i];
  }
  static void simple_indexed_assign2(const base_array_t* source, int i, int j, base_array_t* dest) {
    // The offset is computed from source's column count and reused for dest, so both arrays must
    // have the same number of columns.
    const size_t k = offset2(source, i, j);
    elems(dest)[k] = elems(source)[k];
  }

  // ---- creation and storage ----

  static void create(base_array_t* dest, T* data, int ndims, va_list ap) {
    // The descriptor takes its shape from ap and adopts data as given, so the block must live as
    // long as dest is used.
    alloc_shape_va(dest, ndims, ap);
    dest->data = data;
  }
  // The block is sized from count(a), so the shape must already be set. Every alloc function below
  // sets the shape before it calls this.
  static void alloc_data(base_array_t* a) { a->data = Tr::alloc(pool_count(count(a), kUnit)); }
  static void simple_alloc_1d(base_array_t* dest, int n) {
    // A null data pointer describes the shape only; alloc_data then supplies the block.
    simple_alloc_1d_base_array(dest, n, nullptr);
    alloc_data(dest);
  }
  static void simple_alloc_2d(base_array_t* dest, int r, int c) {
    simple_alloc_2d_base_array(dest, r, c, nullptr);
    alloc_data(dest);
  }
  static void alloc_va(base_array_t* dest, int ndims, va_list ap) {
    alloc_shape_va(dest, ndims, ap);
    alloc_data(dest);
  }
  static void alloc_like(const base_array_t* a, base_array_t* dest) {
    clone_base_array_spec(a, dest);
    alloc_data(dest);
  }
  // Gives back a's block only when it is the last one taken from the buffer: releasing the
  // top block of some other array would hand its elements out again while still in use.
  static void free_data(const base_array_t* a) {
    KSV_CHECK_TEXT(base_array_ok(a), "base_array_ok(a)", kUnit);
    const size_t n = count(a);
    // An empty array took nothing from the pool, so there is nothing to give back and the top
    // check is skipped.
    if (n == 0) return;
    // Tr::alloc(0) is compared with the end of a's block: a must end exactly where the pool
    // currently ends.
    KSV_CHECK_TEXT(elems(a) + n == Tr::alloc(0), Tr::kTopBlockText, kUnit);
    Tr::release(pool_count(n, kUnit));
  }
  static void copy_data(const base_array_t* source, base_array_t* dest) {
    KSV_CHECK_TEXT(base_array_ok(source), "base_array_ok(source)", kUnit);
    KSV_CHECK_TEXT(base_array_ok(dest), "base_array_ok(dest)", kUnit);
    KSV_CHECK_TEXT(base_array_shape_eq(source, dest), "base_array_shape_eq(source, dest)", kUnit);
    // copy_elements uses memmove, so overlapping source and dest blocks still copy correctly.
    copy_elements(elems(source), elems(dest), count(source));
  }
  static void copy_data_mem(const base_array_t* source, T* dest) {
    KSV_CHECK_TEXT(base_array_ok(source), "base_array_ok(source)", kUnit);
    // No shape can be checked here: dest must have room for count(source) elements.
    copy_elements(elems(source), dest, count(source));
  }
  static void copy(const base_array_t* source, base_array_t* dest) {
    // dest is allocated with source's shape first, so the shape check in copy_data always holds.
    alloc_like(source, dest);
    copy_data(source, dest);
  }

  // ---- constructors, concatenation and ranges ----

  // {x1, ..., xn}: the first value is named, the rest come from ap.
  static void array_alloc_scalar(base_array_t* dest, int n, T first, va_list ap) {
    simple_alloc_1d(dest, n);
    fill_from_va(elems(dest), n, first, ap);
  }
  static void array_scalar(base_array_t* dest, int n, T first, va_list ap) {
    KSV_CHECK_TEXT(base_array_ok(dest), "base_array_ok(dest)", kUnit);
    KSV_CHECK_TEXT(dest->ndims == 1, "dest->ndims == 1", kUnit);
    // dest must already be a 1-D array of extent n; unlike array_alloc_scalar, nothing is
    // allocated.
    KSV_CHECK_TEXT(dest->dim_size[0] == n, "dest->dim_size[0] == n", kUnit);
    fill_from_va(elems(dest), n, first, ap);
  }
  // {a1, ..., an}: one more dimension in front, of extent n.
  static void array_alloc(base_array_t* dest, int n, const base_array_t* first, va_list ap) {
    // The n operands are first plus n - 1 descriptor pointers read from ap.
    const std::vector<const base_array_t*> elts = gather(n, first, ap);
    // The operands' extents are checked against one another before first's shape is used for all
    // of them.
    check_base_array_dim_sizes(elts.data(), n);
    const int ndims = first->ndims;
    KSV_CHECK_TEXT(ndims >= 1 && ndims <= 4, "0 && \"Dimension size > 4 not impl. yet\"", kUnit);
    // The new leading extent is n, and the operand extents follow it. Five slots hold up to four
    // operand dimensions plus the new one: three 2 x 4 operands give a 3 x 2 x 4 result.
    _index_t extents[5] = {n};
    std::copy(first->dim_size, first->dim_size + ndims, extents + 1);
    alloc_shape(dest, ndims + 1, extents);
    alloc_data(dest);
    T* out = elems(dest);
    // Each operand is copied whole, one after another, so operand i fills block i of the leading
    // dimension.
    for (const base_array_t* e : elts) out = copy_elements(elems(e), out, count(e));
  }
  // cat(k, a1, ..., an) for k 1 or 2; the same rules for every element type, so that 1-D
  // operands never have a second extent read.
  static void cat_alloc(int k, base_array_t* dest, int n, const base_array_t* first, va_list ap) {
    const std::vector<const base_array_t*> elts = gather(n, first, ap);
    int64_t total = 0;
    for (const base_array_t* e : elts) {
      KSV_CHECK_TEXT(e->ndims >= k, "elts[i]->ndims >= k", kUnit);
      if (k >= 1) total += e->dim_size[k - 1];
    }
    // All dimensions other than k must agree across the operands.
    check_base_array_dim_sizes_except(k, elts.data(), n);
    const int ndims = first->ndims;
    KSV_CHECK_TEXT((ndims == 1 && k == 1) || (ndims == 2 && (k == 1 || k == 2)),
                   "0&&\"Only concatenation dimension 1 and 2 supported\"", kUnit);
    // The sum is kept in 64 bits so that an overflow of the 32-bit extent is caught before it is
    // narrowed.
    KSV_CHECK_TEXT(total <= INT32_MAX, "total <= INT_MAX", kUnit);
    const _index_t along = static_cast<_index_t>(total);
    // Along dimension 1 the first extent is the sum and the second is first's, or 0 for 1-D
    // operands. Along dimension 2 the rows are first's and the columns are the sum: cat(2, 2x3,
    // 2x1) gives 2 x 4.
    const _index_t extents[2] = {k == 1 ? along : first->dim_size[0],
                                 k == 1 ? (ndims == 2 ? first->dim_size[1] : 0) : along};
    alloc_shape(dest, ndims, extents);
    alloc_data(dest);
    T* out = elems(dest);
    // Along dimension 1 the row-major blocks of the operands are simply appended.
    if (k == 1) {
      for (const base_array_t* e : elts) out = copy_elements(elems(e), out, count(e));
      return;
    }
    // Along dimension 2 each output row is built from the same row of every operand in turn. With
    // 2 x 3 a and 2 x 1 b, row 0 is a[0..2] then b[0], and row 1 is a[3..5] then b[1].
    for (_index_t row = 0; row < first->dim_size[0]; ++row) {
      for (const base_array_t* e : elts) {
        const size_t len = static_cast<size_t>(e->dim_size[1]);
        out = copy_elements(elems(e) + static_cast<size_t>(row) * len, out, len);
      }
    }
  }
  // Element i of dest = start + i * step; stop is not read.
  static void range(T start, T /*stop*/, T step, base_array_t* dest) {
    T* out = elems(dest);
    // The length comes from dest's existing extent, so dest must already be sized; range_alloc
    // sizes it from range_count.
    const int n = dest->dim_size[0];
    // Each element is computed from i rather than by repeated addition, so rounding does not build
    // up in a Real range. start 1 with step 0.5 gives 1, 1.5, 2, and so on.
    for (int i = 0; i < n; ++i) out[i] = Tr::add(start, Tr::mul(static_cast<T>(i), step));
  }
  static void range_alloc(T start, T stop, T step, base_array_t* dest) {
    const int n = Tr::range_count(start, stop, step);
    T* data = Tr::alloc(n);
    simple_alloc_1d_base_array(dest, n, data);
    range(start, stop, step, dest);
  }

  // ---- selection through an index specification ----

  static void index(const base_array_t* source, const index_spec_t* spec, base_array_t* dest) {
    KSV_CHECK_TEXT(base_array_ok(source), "base_array_ok(source)", kUnit);
    KSV_CHECK_TEXT(base_array_ok(dest), "base_array_ok(dest)", kUnit);
    KSV_CHECK_TEXT(index_spec_ok(spec), "index_spec_ok(source_spec)", kUnit);
    KSV_CHECK_TEXT(index_spec_fit_base_array(spec, source),
                   "index_spec_fit_base_array(source_spec,source)", kUnit);
    // Spec entries whose dim_size is 0 do not become dimensions of dest, so dest has one dimension
    // per nonzero entry.
    KSV_CHECK_TEXT(kept_subscripts(spec) == dest->ndims, "j == dest->ndims", kUnit);
    T* out = elems(dest);
    const T* in = elems(source);
    // The j-th selected source element goes to dest[j]. dest must hold exactly as many elements as
    // the selection visits.
    walk(source, spec, count(dest), "j == base_array_nr_of_elements(dest)",
         [&](size_t j, size_t offset) { out[j] = in[offset]; });
  }
  static void index_alloc(const base_array_t* source, const index_spec_t* spec,
                          base_array_t* dest) {
    KSV_CHECK_TEXT(base_array_ok(source), "base_array_ok(source)", kUnit);
    KSV_CHECK_TEXT(index_spec_ok(spec), "index_spec_ok(source_spec)", kUnit);
    KSV_CHECK_TEXT(index_spec_fit_base_array(spec, source),
                   "index_spec_fit_base_array(source_spec, source)", kUnit);
    // A kept dimension takes the spec's extent when it has an index list, and source's full extent
    // otherwise. For a 4 x 5 source, two listed rows and no list for the columns give a 2 x 5
    // dest.
    dest->ndims = kept_subscripts(spec);
    dest->dim_size = size_alloc(dest->ndims);
    for (int i = 0, j = 0; i < spec->ndims; ++i) {
      if (spec->dim_size[i] == 0) continue;
      dest->dim_size[j++] = spec->index[i] ? spec->dim_size[i] : source->dim_size[i];
    }
    alloc_data(dest);  // below the mark that index() takes, so the block survives it
    index(source, spec, dest);
  }
  static void indexed_assign(const base_array_t* source, base_array_t* dest,
                             const index_spec_t* spec) {
    KSV_CHECK_TEXT(base_array_ok(source), "base_array_ok(source)", kUnit);
    KSV_CHECK_TEXT(base_array_ok(dest), "base_array_ok(dest)", kUnit);
    KSV_CHECK_TEXT(index_spec_ok(spec), "index_spec_ok(dest_spec)", kUnit);
    KSV_CHECK_TEXT(index_spec_fit_base_array(spec, dest),
                   "index_spec_fit_base_array(dest_spec, dest)", kUnit);
    KSV_CHECK_TEXT(kept_subscripts(spec) == source->ndims, "j == source->ndims", kUnit);
    T* out = elems(dest);
    const T* in = elems(source);
    // The j-th source element goes to the j-th selected offset of dest. A position listed twice is
    // written twice, and the later write stands.
    walk(dest, spec, count(source), "j == base_array_nr_of_elements(source)",
         [&](size_t j, size_t offset) { out[offset] = in[j]; });
  }

  [[noreturn]] static void not_implemented() {
    ksv_check_failed("0 && \"Not implemented yet\"", kUnit);
  }

  // ---- printing ----

  static void print_matrix(const base_array_t* a) {
    // Any array that is not 2-D is printed only as its number of dimensions.
    if (a->ndims != 2) {
      std::printf("array with %d dimensions\n", a->ndims);
      return;
    }
    // The extents come first, then one line per row with tab-separated elements in storage order.
    std::printf("%d X %d matrix:\n", a->dim_size[0], a->dim_size[1]);
    const T* e = elems(a);
    for (_index_t r = 0; r < a->dim_size[0]; ++r) {
      for (_index_t c = 0; c < a->dim_size[1]; ++c) {
        Tr::print(*e++);
        std::printf("\t");
      }
      std::printf("\n");
    }
  }
  static void print(const base_array_t* source) {
    KSV_CHECK_TEXT(base_array_ok(source), "base_array_ok(source)", kUnit);
    const T* e = elems(source);
    // A 1-D array is printed as one comma-separated run with no trailing newline.
    if (source->ndims == 1) {
      print_run(e, static_cast<size_t>(source->dim_size[0]));
      return;
    }
    // A 0-D array prints nothing.
    if (source->ndims == 0) return;
    // Storage is walked in runs of dim_size[0] elements, with dim_size[1] runs per block. A 2 x 3
    // x 4 array prints 24 / 6 = 4 blocks of 3 lines of 2 elements, separated by the ===== line.
    const size_t lines = static_cast<size_t>(source->dim_size[1]);
    const size_t per_line = static_cast<size_t>(source->dim_size[0]);
    // A zero extent means no blocks at all (and no division by zero).
    if (lines * per_line == 0) return;
    const size_t blocks = count(source) / (lines * per_line);
    for (size_t b = 0; b < blocks; ++b) {
      if (b) std::printf("\n ================= \n");
      for (size_t l = 0; l < lines; ++l, e += per_line) {
        print_run(e, per_line);
        std::printf("\n");
      }
    }
  }

  // ---- helpers ----

  static size_t dim(const base_array_t* a, int k) { return static_cast<size_t>(a->dim_size[k]); }
  static size_t offset2(const base_array_t* a, int i, int j) {
    // Computed in size_t, so i * dim_size[1] is not limited to the range of int.
    return static_cast<size_t>(i) * dim(a, 1) + static_cast<size_t>(j);
  }
  static T* copy_elements(const T* from, T* to, size_t n) {
    // An empty copy never calls memmove. The returned end pointer lets several copies be chained
    // into one output block.
    if (n) std::memmove(to, from, n * sizeof(T));
    return to + n;
  }
  static void fill_from_va(T* out, int n, T first, va_list ap) {
    // first fills out[0]. The other n - 1 values are read as Tr::VaType and converted to T, since
    // variadic arguments arrive in their promoted type.
    if (n > 0) out[0] = first;
    for (int i = 1; i < n; ++i) out[i] = static_cast<T>(va_arg(ap, typename Tr::VaType));
  }
  static std::vector<const base_array_t*> gather(int n, const base_array_t* first, va_list ap) {
    // n must be at least 1 because first is always one of the operands.
    KSV_CHECK_TEXT(n >= 1, "n >= 1", kUnit);
    std::vector<const base_array_t*> elts{first};
    for (int i = 1; i < n; ++i) elts.push_back(va_arg(ap, const base_array_t*));
    return elts;
  }
  static int kept_subscripts(const index_spec_t* spec) {
    int j = 0;
    for (int i = 0; i < spec->ndims; ++i) j += spec->dim_size[i] != 0;
    return j;
  }
  // Visits the selection of arr in row-major order, calling f(j, offset in arr) for the j-th
  // selected element. The count is checked before anything is copied; an empty selection
  // visits nothing.
  template <class F>
  static void walk(const base_array_t* arr, const index_spec_t* spec, size_t expected,
                   const char* count_text, F f) {
    // The mark is restored at the end, which frees positions and counts. For this reason
    // index_alloc allocates dest before index() runs walk.
    const state mark = get_memory_state();
    const int ndims = arr->ndims;
    _index_t* positions = size_alloc(ndims);
    _index_t* counts = size_alloc(ndims);
    size_t total = 1;
    for (int i = 0; i < ndims; ++i) {
      positions[i] = 0;
      // An indexed dimension runs over max(1, spec extent) positions, so a spec extent of 0 still
      // visits one position. Any other dimension runs over arr's whole extent.
      counts[i] = spec->index[i] ? std::max<_index_t>(1, spec->dim_size[i]) : arr->dim_size[i];
      // Position lists may repeat positions, so the product is not bounded by arr's count.
      const bool overflow = __builtin_mul_overflow(total, static_cast<size_t>(counts[i]), &total);
      KSV_CHECK_TEXT(!overflow, "n * counts[i] <= SIZE_MAX", kUnit);
    }
    // The size of the selection must equal expected before any element is written.
    KSV_CHECK_TEXT(total == expected, count_text, kUnit);
    if (total > 0) {
      size_t j = 0;
      do {
        // Visiting stops when next_index returns nonzero; j counts the elements visited so far.
        f(j++, calc_base_index_spec(ndims, positions, arr, spec));
      } while (!next_index(ndims, positions, counts));
    }
    restore_memory_state(mark);
  }
  static void print_run(const T* e, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // A separator precedes every element except the first.
      if (i) std::printf(", ");
      Tr::print(e[i]);
    }
  }
};

}  // namespace ksv::arrays

#endif
