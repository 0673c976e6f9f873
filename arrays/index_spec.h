/* Index specifications: per subscript a single position ('S'), a list of positions ('A')
 * or the whole dimension ('W'), and the odometer that walks such a selection. */
#ifndef KSV_INDEX_SPEC_H
#define KSV_INDEX_SPEC_H

#include "memory_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct index_spec_s {
  _index_t ndims;     /* number of subscripts */
  _index_t* dim_size; /* per subscript: positions selected (0 for 'S', 1 for 'W') */
  char* index_type;   /* per subscript: 'S', 'A' or 'W' */
  _index_t** index;   /* per subscript: 1-based positions, or NULL for 'W' */
} index_spec_t;

/* 1 if s is well formed, else 0 (with a message on standard error for a bad NULL entry). */
int index_spec_ok(const index_spec_t* s);
/* Takes s->index and the position vectors for s->ndims and s->dim_size from the pool. */
void alloc_index_spec(index_spec_t* s);
/* nridx triples follow: int size, _index_t* positions, int kind letter. */
void create_index_spec(index_spec_t* dest, int nridx, ...);
/* A pool vector holding the n int positions that follow. */
_index_t* make_index_array(int n, ...);
/* Advances idx (last subscript fastest); 1 when it wrapped past the last combination, else 0. */
int next_index(int ndims, _index_t* idx, const _index_t* size);
void print_size_array(int n, const _index_t* v);
void print_index_spec(const index_spec_t* spec);

#ifdef __cplusplus
}
#endif

#endif
