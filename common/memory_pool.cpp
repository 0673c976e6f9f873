// Memory pool: static stack buffers with constant-time allocation and release; violated
// limits abort through the always-on checks.
#include "memory_pool.h"

#include <cstdio>

#include "ksv_check.h"

namespace {

constexpr const char* kUnit = "memory_pool";

// Every allocation and release moves one of these marks; as a namespace-scope object it starts
// zeroed, so all seven buffers start empty without any call.
state current_state;

// Blocks are handed out as pointers into these arrays, so a block stays addressable after release
// but is reused by the next allocation from the same mark.
m_real real_buffer[NR_REAL_ELEMENTS];
m_integer integer_buffer[NR_INTEGER_ELEMENTS];
m_string string_buffer[NR_STRING_ELEMENTS];
m_boolean boolean_buffer[NR_BOOLEAN_ELEMENTS];
_index_t size_buffer[NR_SIZE_ELEMENTS];
_index_t* index_buffer[NR_INDEX_ELEMENTS];
char char_buffer[NR_CHAR_ELEMENTS];

// The fit test is written as n < capacity - mark so that it cannot overflow for any n.
template <typename T, int Capacity>
T* take(T (&buffer)[Capacity], _index_t& mark, int n, const char* fit_text) {
  // Checked first because a negative n would pass the fit test and move the mark backwards over
  // blocks still in use.
  KSV_CHECK_TEXT(n >= 0, "n>=0", kUnit);
  // With Capacity 10000 and mark 9990, n 9 passes (9 < 10) and leaves the mark at 9999, while n 10
  // aborts, so take never brings the mark to the capacity; the printed text is the caller's own
  // condition.
  KSV_CHECK_TEXT(n < Capacity - mark, fit_text, kUnit);
  T* block = buffer + mark;
  mark += n;
  return block;
}

// A release names only a count, not a block, so callers must give blocks back in reverse order of
// taking them, like a stack.
void give_back(_index_t& mark, int n, const char* within_text) {
  KSV_CHECK_TEXT(n >= 0, "n>=0", kUnit);
  // Keeps the mark at or above zero: mark 3 with n 4 aborts instead of leaving -1.
  KSV_CHECK_TEXT(mark >= n, within_text, kUnit);
  mark -= n;
}

// A mark outside [0, capacity) would hand out memory beyond its buffer on the next allocation.
void check_mark(_index_t mark, int capacity, const char* text) {
  KSV_CHECK_TEXT(mark >= 0 && mark < capacity, text, kUnit);
}

void print_marks(const char* title, const state& s) {
  std::printf("%s\n", title);
  std::printf("real index: %d\n", s.real_buffer_ptr);
  std::printf("integer index: %d\n", s.integer_buffer_ptr);
  std::printf("string index: %d\n", s.string_buffer_ptr);
  std::printf("boolean: %d\n", s.boolean_buffer_ptr);
  std::printf("char: %d\n", s.char_buffer_ptr);
}

}  // namespace

extern "C" {

// Returned by value, so the caller holds a snapshot that restore_memory_state can later set back.
state get_memory_state(void) { return current_state; }

// All seven marks, including size and index, are checked before any is stored, so an aborting call
// leaves current_state unchanged.
void restore_memory_state(state s) {
  check_mark(s.real_buffer_ptr, NR_REAL_ELEMENTS,
             "0 <= s.real_buffer_ptr && s.real_buffer_ptr < NR_REAL_ELEMENTS");
  check_mark(s.integer_buffer_ptr, NR_INTEGER_ELEMENTS,
             "0 <= s.integer_buffer_ptr && s.integer_buffer_ptr < NR_INTEGER_ELEMENTS");
  check_mark(s.string_buffer_ptr, NR_STRING_ELEMENTS,
             "0 <= s.string_buffer_ptr && s.string_buffer_ptr < NR_STRING_ELEMENTS");
  check_mark(s.boolean_buffer_ptr, NR_BOOLEAN_ELEMENTS,
             "0 <= s.boolean_buffer_ptr && s.boolean_buffer_ptr < NR_BOOLEAN_ELEMENTS");
  check_mark(s.size_buffer_ptr, NR_SIZE_ELEMENTS,
             "0 <= s.size_buffer_ptr && s.size_buffer_ptr < NR_SIZE_ELEMENTS");
  check_mark(s.index_buffer_ptr, NR_INDEX_ELEMENTS,
             "0 <= s.index_buffer_ptr && s.index_buffer_ptr < NR_INDEX_ELEMENTS");
  check_mark(s.char_buffer_ptr, NR_CHAR_ELEMENTS,
             "0 <= s.char_buffer_ptr && s.char_buffer_ptr < NR_CHAR_ELEMENTS");
  current_state = s;
}

void clear_current_state(void) {
  current_state.real_buffer_ptr = 0;
  current_state.integer_buffer_ptr = 0;
  current_state.string_buffer_ptr = 0;
  current_state.boolean_buffer_ptr = 0;
  current_state.char_buffer_ptr = 0;
}

// Each allocator passes its own mark by reference, so take advances current_state directly; the
// text given is what an abort prints.
m_real* real_alloc(int n) {
  return take(real_buffer, current_state.real_buffer_ptr, n,
              "current_state.real_buffer_ptr + n < NR_REAL_ELEMENTS");
}
m_integer* integer_alloc(int n) {
  return take(integer_buffer, current_state.integer_buffer_ptr, n,
              "current_state.integer_buffer_ptr +n < NR_INTEGER_ELEMENTS");
}
m_string* string_alloc(int n) {
  return take(string_buffer, current_state.string_buffer_ptr, n,
              "current_state.string_buffer_ptr +n < NR_STRING_ELEMENTS");
}
m_boolean* boolean_alloc(int n) {
  return take(boolean_buffer, current_state.boolean_buffer_ptr, n,
              "current_state.boolean_buffer_ptr +n < NR_BOOLEAN_ELEMENTS");
}
_index_t* size_alloc(int n) {
  return take(size_buffer, current_state.size_buffer_ptr, n,
              "n + current_state.size_buffer_ptr < NR_SIZE_ELEMENTS");
}
_index_t** index_alloc(int n) {
  return take(index_buffer, current_state.index_buffer_ptr, n,
              "n + current_state.index_buffer_ptr < NR_INDEX_ELEMENTS");
}
char* char_alloc(int n) {
  return take(char_buffer, current_state.char_buffer_ptr, n,
              "n + current_state.char_buffer_ptr < NR_CHAR_ELEMENTS");
}

// Each release moves only its own buffer's mark back by n; the freed elements are not cleared.
void real_free(int n) {
  give_back(current_state.real_buffer_ptr, n, "current_state.real_buffer_ptr>=n");
}
void integer_free(int n) {
  give_back(current_state.integer_buffer_ptr, n, "current_state.integer_buffer_ptr>=n");
}
void string_free(int n) {
  give_back(current_state.string_buffer_ptr, n, "current_state.string_buffer_ptr>=n");
}
void boolean_free(int n) {
  give_back(current_state.boolean_buffer_ptr, n, "current_state.boolean_buffer_ptr>=n");
}
void size_free(int n) {
  give_back(current_state.size_buffer_ptr, n, "current_state.size_buffer_ptr>=n");
}
void index_free(int n) {
  give_back(current_state.index_buffer_ptr, n, "current_state.index_buffer_ptr>=n");
}
void char_free(int n) {
  give_back(current_state.char_buffer_ptr, n, "current_state.char_buffer_ptr>=n");
}

void print_state(state s) { print_marks("=== State ===", s); }

void print_current_state(void) { print_marks("=== Current state ===", current_state); }

}  // extern "C"
