// Memory pool: stack discipline, the one-less capacity limits of every buffer, refused counts
// and marks, and the diagnostic printers.
#include <climits>
#include <functional>

#include "array_test_support.h"

namespace {

using ksv_test::check_failure;
using ksv_test::PoolTest;

// Describes one pool buffer for table-driven tests: its allocator, its release, where its mark
// sits in state, its capacity and the exact assertion texts. The texts differ in spacing between
// buffers, which check_failure ignores.
struct Buffer {
  const char* name;
  std::function<void*(int)> alloc;
  void (*release)(int);
  // A pointer to member lets one loop read or set any buffer's mark in a state copy.
  _index_t state::*mark;
  int capacity;
  const char* fit_text;
  const char* release_text;
};

const Buffer kBuffers[] = {
    {"real", [](int n) -> void* { return real_alloc(n); }, real_free, &state::real_buffer_ptr,
     NR_REAL_ELEMENTS, "current_state.real_buffer_ptr + n < NR_REAL_ELEMENTS",
     "current_state.real_buffer_ptr>=n"},
    {"integer", [](int n) -> void* { return integer_alloc(n); }, integer_free,
     &state::integer_buffer_ptr, NR_INTEGER_ELEMENTS,
     "current_state.integer_buffer_ptr +n < NR_INTEGER_ELEMENTS",
     "current_state.integer_buffer_ptr>=n"},
    {"string", [](int n) -> void* { return string_alloc(n); }, string_free,
     &state::string_buffer_ptr, NR_STRING_ELEMENTS,
     "current_state.string_buffer_ptr +n < NR_STRING_ELEMENTS",
     "current_state.string_buffer_ptr>=n"},
    {"boolean", [](int n) -> void* { return boolean_alloc(n); }, boolean_free,
     &state::boolean_buffer_ptr, NR_BOOLEAN_ELEMENTS,
     "current_state.boolean_buffer_ptr +n < NR_BOOLEAN_ELEMENTS",
     "current_state.boolean_buffer_ptr>=n"},
    {"size", [](int n) -> void* { return size_alloc(n); }, size_free, &state::size_buffer_ptr,
     NR_SIZE_ELEMENTS, "n + current_state.size_buffer_ptr < NR_SIZE_ELEMENTS",
     "current_state.size_buffer_ptr>=n"},
    {"index", [](int n) -> void* { return index_alloc(n); }, index_free, &state::index_buffer_ptr,
     NR_INDEX_ELEMENTS, "n + current_state.index_buffer_ptr < NR_INDEX_ELEMENTS",
     "current_state.index_buffer_ptr>=n"},
    {"char", [](int n) -> void* { return char_alloc(n); }, char_free, &state::char_buffer_ptr,
     NR_CHAR_ELEMENTS, "n + current_state.char_buffer_ptr < NR_CHAR_ELEMENTS",
     "current_state.char_buffer_ptr>=n"},
};

// A state is taken and restored by value, so a mark changes only when restore_memory_state is
// called.
void set_mark(const Buffer& b, _index_t mark) {
  state s = get_memory_state();
  s.*b.mark = mark;
  restore_memory_state(s);
}

using MemoryPoolDeathTest = PoolTest;

TEST_F(PoolTest, ZeroAllocationReturnsTheNextFreeElementAndMovesNothing) {
  for (const Buffer& b : kBuffers) {
    SCOPED_TRACE(b.name);
    const state before = get_memory_state();
    // A zero-element allocation returns the address the next allocation gets and moves no mark, so
    // it equals the result of alloc(2).
    void* first = b.alloc(0);
    EXPECT_TRUE(ksv_test::same_state(before, get_memory_state()));
    EXPECT_EQ(first, b.alloc(2));
    EXPECT_EQ(get_memory_state().*b.mark, before.*b.mark + 2);
  }
}

TEST_F(PoolTest, EveryBufferHoldsOneElementLessThanItsCapacity) {
  for (const Buffer& b : kBuffers) {
    SCOPED_TRACE(b.name);
    // From capacity - 2, one element brings the mark to capacity - 1, the highest mark the buffer
    // allows.
    set_mark(b, b.capacity - 2);
    b.alloc(1);
    EXPECT_EQ(get_memory_state().*b.mark, b.capacity - 1);
  }
}

TEST_F(MemoryPoolDeathTest, AllocationAtTheLimitIsRefusedWithItsCondition) {
  for (const Buffer& b : kBuffers) {
    SCOPED_TRACE(b.name);
    // At capacity - 1 even one element fails, because mark + n must stay below capacity.
    set_mark(b, b.capacity - 1);
    EXPECT_DEATH(b.alloc(1), check_failure("memory_pool", b.fit_text));
  }
}

// The fit test must not overflow: mark + INT_MAX wraps negative in int arithmetic.
TEST_F(MemoryPoolDeathTest, HugeCountsAreRefusedWithoutOverflow) {
  for (const Buffer& b : kBuffers) {
    SCOPED_TRACE(b.name);
    set_mark(b, 10);
    // With the mark at 10, INT_MAX must be refused by the fit check and not wrap into a small
    // negative sum that passes.
    EXPECT_DEATH(b.alloc(INT_MAX), check_failure("memory_pool", b.fit_text));
  }
}

TEST_F(MemoryPoolDeathTest, NegativeCountsAreRefused) {
  for (const Buffer& b : kBuffers) {
    SCOPED_TRACE(b.name);
    // A count of -1 is refused by both allocation and release.
    EXPECT_DEATH(b.alloc(-1), check_failure("memory_pool", "n>=0"));
    EXPECT_DEATH(b.release(-1), check_failure("memory_pool", "n>=0"));
  }
}

TEST_F(MemoryPoolDeathTest, ReleaseIsBoundedByTheMark) {
  for (const Buffer& b : kBuffers) {
    SCOPED_TRACE(b.name);
    set_mark(b, 5);
    // Releasing 6 from mark 5 ends the process. Releasing 3 and then 2 steps the mark down to 2
    // and then 0.
    EXPECT_DEATH(b.release(6), check_failure("memory_pool", b.release_text));
    b.release(3);
    EXPECT_EQ(get_memory_state().*b.mark, 2);
    b.release(2);
    EXPECT_EQ(get_memory_state().*b.mark, 0);
  }
}

// A mark outside [0, capacity) would make the next allocation hand out memory beyond the buffer.
TEST_F(MemoryPoolDeathTest, RestoringAMarkOutsideTheBufferIsRefused) {
  for (const Buffer& b : kBuffers) {
    SCOPED_TRACE(b.name);
    // -1, the capacity itself and INT_MAX are all outside [0, capacity).
    for (_index_t bad : {-1, b.capacity, INT_MAX}) {
      state s = get_memory_state();
      s.*b.mark = bad;
      EXPECT_DEATH(restore_memory_state(s), "memory_pool: Assertion `0 <= s\\.");
    }
  }
}

TEST_F(PoolTest, RestoreReleasesEverythingTakenSinceTheSave) {
  const state saved = get_memory_state();
  m_real* first_real = real_alloc(3);
  for (const Buffer& b : kBuffers) b.alloc(4);
  real_alloc(7);
  restore_memory_state(saved);
  EXPECT_TRUE(ksv_test::same_state(saved, get_memory_state()));
  // After the restore, the first real allocation gets the same address as first_real.
  EXPECT_EQ(first_real, real_alloc(1));
}

TEST_F(PoolTest, ClearZeroesAllMarksButSizeAndIndex) {
  for (const Buffer& b : kBuffers) b.alloc(3);
  const state before = get_memory_state();
  // clear_current_state zeroes the real, integer, string, boolean and char marks, and leaves size
  // and index as they were.
  clear_current_state();
  const state after = get_memory_state();
  EXPECT_EQ(after.real_buffer_ptr, 0);
  EXPECT_EQ(after.integer_buffer_ptr, 0);
  EXPECT_EQ(after.string_buffer_ptr, 0);
  EXPECT_EQ(after.boolean_buffer_ptr, 0);
  EXPECT_EQ(after.char_buffer_ptr, 0);
  EXPECT_EQ(after.size_buffer_ptr, before.size_buffer_ptr);
  EXPECT_EQ(after.index_buffer_ptr, before.index_buffer_ptr);
}

TEST_F(PoolTest, PrintersShowFiveMarksNeverSizeOrIndex) {
  state s = get_memory_state();
  s.real_buffer_ptr = 1;
  s.integer_buffer_ptr = 2;
  s.string_buffer_ptr = 3;
  s.boolean_buffer_ptr = 4;
  s.size_buffer_ptr = 55;
  s.index_buffer_ptr = 66;
  s.char_buffer_ptr = 7;
  testing::internal::CaptureStdout();
  // The 55 and 66 of size and index appear in neither printout; only five marks are printed, under
  // different headers.
  print_state(s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "=== State ===\nreal index: 1\ninteger index: 2\nstring index: 3\nboolean: 4\n"
            "char: 7\n");
  restore_memory_state(s);
  testing::internal::CaptureStdout();
  print_current_state();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "=== Current state ===\nreal index: 1\ninteger index: 2\nstring index: 3\n"
            "boolean: 4\nchar: 7\n");
}

}  // namespace
