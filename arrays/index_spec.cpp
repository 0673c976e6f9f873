// Index specifications: well-formedness, construction on the pool, the odometer, printing.
#include "index_spec.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

// Rejects a null spec, a negative ndims or count, and missing vectors. A NULL position vector is
// accepted only with a count of 1, the shape a 'W' subscript has, and only that case prints.
// index_type is not examined.
int index_spec_ok(const index_spec_t* s) {
  if (s == nullptr || s->ndims < 0 || s->dim_size == nullptr || s->index == nullptr) return 0;
  for (int i = 0; i < s->ndims; ++i) {
    if (s->dim_size[i] < 0) return 0;
    if (s->index[i] == nullptr && s->dim_size[i] != 1) {
      std::fprintf(stderr, "index[%d] == 0, size == %d\n", i, s->dim_size[i]);
      return 0;
    }
  }
  return 1;
}

// s->ndims and s->dim_size must be set first. Each vector holds dim_size[i] entries, and a count
// of 0 leaves that entry NULL.
void alloc_index_spec(index_spec_t* s) {
  s->index = index_alloc(s->ndims);
  for (int i = 0; i < s->ndims; ++i) {
    s->index[i] = s->dim_size[i] > 0 ? size_alloc(s->dim_size[i]) : nullptr;
  }
}

// Each triple is read as int, pointer, int in that order. The kind letter travels as int because a
// char argument is promoted, and is narrowed back here.
void create_index_spec(index_spec_t* dest, int nridx, ...) {
  dest->ndims = nridx;
  dest->dim_size = size_alloc(nridx);
  dest->index = index_alloc(nridx);
  dest->index_type = char_alloc(nridx);
  va_list ap;
  va_start(ap, nridx);
  for (int i = 0; i < nridx; ++i) {
    dest->dim_size[i] = va_arg(ap, int);
    dest->index[i] = va_arg(ap, _index_t*);
    dest->index_type[i] = static_cast<char>(va_arg(ap, int));
  }
  va_end(ap);
}

_index_t* make_index_array(int n, ...) {
  _index_t* positions = size_alloc(n);
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; ++i) positions[i] = va_arg(ap, int);
  va_end(ap);
  return positions;
}

// The caller starts idx at all zeros. With size {2,3}, {0,2} becomes {1,0} and returns 0, while
// {1,2} wraps to {0,0} and returns 1, ending the walk. ndims 0 returns 1 at once.
int next_index(int ndims, _index_t* idx, const _index_t* size) {
  for (int k = ndims - 1; k >= 0; --k) {
    if (++idx[k] < size[k]) return 0;
    idx[k] = 0;
  }
  return 1;
}

void print_size_array(int n, const _index_t* v) {
  std::printf("{");
  for (int i = 0; i < n; ++i) std::printf(i ? ",%d" : "%d", v[i]);
  std::printf("}\n");
}

// 'S' prints only its first position and 'A' prints all dim_size[i] of them. No newline is
// written, unlike print_size_array.
void print_index_spec(const index_spec_t* spec) {
  std::printf("[");
  for (int i = 0; i < spec->ndims; ++i) {
    if (i) std::printf(", ");
    switch (spec->index_type[i]) {
      case 'S':
        std::printf("%d", spec->index[i][0]);
        break;
      case 'A':
        std::printf("{");
        for (int j = 0; j < spec->dim_size[i]; ++j)
          std::printf(j ? ",%d" : "%d", spec->index[i][j]);
        std::printf("}");
        break;
      case 'W':
        std::printf(":");
        break;
      default:
        std::printf("INVALID TYPE %c.", spec->index_type[i]);
        break;
    }
  }
  std::printf("]");
}

}  // extern "C"
