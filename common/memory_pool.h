/* Memory pool for the temporaries of generated code: seven static buffers used as stacks,
 * whose whole state is their seven fill marks (element counts). */
#ifndef MEMORY_POOL_H
#define MEMORY_POOL_H

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef double m_real;
typedef const char* m_string;
typedef signed char m_boolean;
/* Fill marks, array extents and subscripts. */
typedef m_integer _index_t;

/* Capacities; at most capacity - 1 elements of a buffer are ever in use. */
#define NR_REAL_ELEMENTS 1000000
#define NR_INTEGER_ELEMENTS 1000000
#define NR_STRING_ELEMENTS 10000
#define NR_BOOLEAN_ELEMENTS 10000
#define NR_SIZE_ELEMENTS 1000000
#define NR_INDEX_ELEMENTS 1000000
#define NR_CHAR_ELEMENTS 10000

/* Fill marks: the index of the first free element of each buffer. */
typedef struct state_s {
  _index_t real_buffer_ptr;
  _index_t integer_buffer_ptr;
  _index_t string_buffer_ptr;
  _index_t boolean_buffer_ptr;
  _index_t size_buffer_ptr;
  _index_t index_buffer_ptr;
  _index_t char_buffer_ptr;
} state;

state get_memory_state(void);
/* Releases everything taken since s was obtained. Aborts when a mark of s lies outside
 * [0, capacity) of its buffer. */
void restore_memory_state(state s);
/* Zeroes the real, integer, string, Boolean and character marks; size and index stay. */
void clear_current_state(void);

/* Each allocation returns n uninitialised elements at the buffer's mark and advances it.
 * Aborts unless n >= 0 and the mark stays strictly below the capacity. */
m_real* real_alloc(int n);
m_integer* integer_alloc(int n);
m_string* string_alloc(int n);
m_boolean* boolean_alloc(int n);
_index_t* size_alloc(int n);
_index_t** index_alloc(int n);
char* char_alloc(int n);

/* Each release gives back the last n elements of its buffer. Aborts unless 0 <= n <= mark. */
void real_free(int n);
void integer_free(int n);
void string_free(int n);
void boolean_free(int n);
void size_free(int n);
void index_free(int n);
void char_free(int n);

/* Diagnostics on standard output (the size and index marks are not printed). */
void print_state(state s);
void print_current_state(void);

#ifdef __cplusplus
}
#endif

#endif
