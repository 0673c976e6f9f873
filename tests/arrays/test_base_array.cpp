// Descriptors and index specifications: validity messages, shape checks, counting, offsets,
// the odometer and the printers.
#include <climits>
#include <functional>
#include <string>

#include "array_builders.h"
#include "array_test_support.h"

namespace {

using ksv_test::check_failure;
using ksv_test::PoolTest;
using BaseArrayDeathTest = PoolTest;

// Runs f with stderr captured, checks f's return against expected, and returns the captured text,
// so one line can check both the result and the message.
std::string stderr_of(const std::function<int()>& f, int expected) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(f(), expected);
  return testing::internal::GetCapturedStderr();
}

TEST_F(PoolTest, ValidityReportsTheFirstFault) {
  // The second extent is negative. This one block serves as the sizes of three descriptors below.
  _index_t extents[] = {3, -2};
  base_array_t no_dims{-1, extents, nullptr};
  base_array_t no_sizes{0, nullptr, nullptr};
  base_array_t negative{2, extents, nullptr};
  // Zero dimensions with a non-null size block is accepted, and the element count is the empty
  // product 1.
  base_array_t scalar{0, extents, nullptr};
  struct Case {
    const base_array_t* a;
    int result;
    const char* message;
  } cases[] = {
      {nullptr, 0, "base_array.c: array is NULL!\n"},
      {&no_dims, 0, "base_array.c: the number of array dimensions are < 0!\n"},
      {&no_sizes, 0, "base_array.c: array dimensions sizes are NULL!\n"},
      {&negative, 0, "base_array.c: array dimension size for dimension 1 is < 0!\n"},
      {&scalar, 1, ""},
  };
  // Each descriptor breaks exactly one check, in the order null array, negative ndims, null sizes,
  // negative extent. The extent message numbers dimensions from 0, so the -2 at position 1 is
  // reported as dimension 1. The valid scalar prints nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(stderr_of([&] { return base_array_ok(c.a); }, c.result), c.message);
  }
  EXPECT_EQ(base_array_nr_of_elements(&scalar), 1u);
}

TEST_F(PoolTest, ShapeComparisonNamesTheFirstDifference) {
  // A differing extent is reported with its 0-based position and both values. A differing ndims is
  // reported as a count, without reaching the extents.
  const base_array_t a = ksv_test::real_array({2, 3});
  const base_array_t b = ksv_test::real_array({2, 4});
  const base_array_t c = ksv_test::real_array({2});
  EXPECT_EQ(stderr_of([&] { return base_array_shape_eq(&a, &b); }, 0),
            "a->dim_size[1] != b->dim_size[1], 3 != 4\n");
  EXPECT_EQ(stderr_of([&] { return base_array_shape_eq(&a, &c); }, 0),
            "a->ndims != b->ndims, 2 != 1\n");
  EXPECT_EQ(stderr_of([&] { return base_array_shape_eq(&a, &a); }, 1), "");
  // The 2x3 array with six elements is rejected, and the 1x1x1 array with one element passes.
  EXPECT_EQ(base_array_one_element_ok(&a), 0);
  const base_array_t one = ksv_test::real_array({1, 1, 1});
  EXPECT_EQ(base_array_one_element_ok(&one), 1);
}

TEST_F(BaseArrayDeathTest, SizeOfDimensionIsOneBasedAndChecked) {
  const base_array_t a = ksv_test::real_array({2, 5});
  // Dimensions are numbered from 1, so dimension 2 of {2, 5} is 5. The checks at 0 and at 3, past
  // ndims, end the process.
  EXPECT_EQ(size_of_dimension_base_array(a, 2), 5);
  EXPECT_EQ(ndims_base_array(&a), 2);
  for (int i : {0, 3}) {
    EXPECT_DEATH(size_of_dimension_base_array(a, i),
                 check_failure("base_array", "(i > 0) && (i <= a.ndims)"));
  }
}

TEST_F(PoolTest, SpecificationChecksReportBadPositionsAndEntries) {
  const base_array_t a = ksv_test::real_array({3, 2});
  index_spec_t s;
  // After the spec and its dimension count, each dimension takes a size, a position block and a
  // kind. make_index_array's first argument counts the positions that follow it. Here the scalar
  // position 0 falls outside the 1-based range of extent 3.
  create_index_spec(&s, 2, 0, make_index_array(1, 0), 'S', 1, nullptr, 'W');
  EXPECT_EQ(stderr_of([&] { return index_spec_fit_base_array(&s, &a); }, 0),
            "scalar s->index[0][0] == 0 incorrect, a->dim_size[0] == 3\n");
  // The array kind takes positions {1, 4}. Position 4 exceeds extent 3, and the message names
  // element 1 of dimension 0's positions.
  create_index_spec(&s, 2, 2, make_index_array(2, 1, 4), 'A', 1, nullptr, 'W');
  EXPECT_EQ(stderr_of([&] { return index_spec_fit_base_array(&s, &a); }, 0),
            "array s->index[0][1] == 4 incorrect, a->dim_size[0] == 3\n");
  // A one-dimension spec against the two-dimension array fails with no message.
  create_index_spec(&s, 1, 1, nullptr, 'W');
  EXPECT_EQ(stderr_of([&] { return index_spec_fit_base_array(&s, &a); }, 0), "");
  // A whole-dimension entry with null positions and size 2 fails index_spec_ok. The size 1 'W'
  // entries with null positions used elsewhere pass.
  create_index_spec(&s, 2, 2, nullptr, 'W', 1, nullptr, 'W');
  EXPECT_EQ(stderr_of([&] { return index_spec_ok(&s); }, 0), "index[0] == 0, size == 2\n");
  // Rows {3, 1} lie within extent 3, so this spec passes both checks. Its positions need not be
  // ascending.
  create_index_spec(&s, 2, 2, make_index_array(2, 3, 1), 'A', 1, nullptr, 'W');
  EXPECT_EQ(index_spec_ok(&s), 1);
  EXPECT_EQ(index_spec_fit_base_array(&s, &a), 1);
  EXPECT_EQ(index_spec_ok(nullptr), 0);
}

TEST_F(PoolTest, AllocIndexSpecTakesPositionVectorsOnlyForPositiveSizes) {
  index_spec_t s;
  // The sizes are {0, 2, 1}; the zero is there to show that a size 0 dimension gets no position
  // block.
  s.ndims = 3;
  s.dim_size = make_index_array(3, 0, 2, 1);
  const state before = get_memory_state();
  // The index buffer grows by 2 + 1 = 3, the sum of the positive sizes. The size buffer grows by
  // 3, one element per dimension.
  alloc_index_spec(&s);
  EXPECT_EQ(s.index[0], nullptr);
  EXPECT_NE(s.index[1], nullptr);
  EXPECT_NE(s.index[2], nullptr);
  const state after = get_memory_state();
  EXPECT_EQ(after.index_buffer_ptr - before.index_buffer_ptr, 3);
  EXPECT_EQ(after.size_buffer_ptr - before.size_buffer_ptr, 3);
}

TEST(NextIndex, WalksRowMajorAndWraps) {
  _index_t idx[] = {0, 0};
  const _index_t size[] = {2, 3};
  std::vector<std::pair<int, int>> seen;
  while (next_index(2, idx, size) == 0) seen.emplace_back(idx[0], idx[1]);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 0);
}

TEST_F(PoolTest, OffsetsAreRowMajor) {
  const base_array_t a = ksv_test::real_array({2, 3});
  // The variadic form takes the dimension count and then 1-based subscripts: (2, 3) becomes (1,
  // 2), and 1*3 + 2 = 5, the last element.
  EXPECT_EQ(calc_base_index_va(&a, 2, 2, 3), 5u);
  const _index_t idx[] = {1, 1};
  // This form takes 0-based positions: {1, 1} gives 1*3 + 1 = 4.
  EXPECT_EQ(calc_base_index(2, idx, &a), 4u);
  const base_array_t b = ksv_test::real_array({2, 3, 4});
  // Subscripts (2, 3, 4) become (1, 2, 3), and 1*12 + 2*4 + 3 = 23, the last of 24 elements.
  EXPECT_EQ(calc_base_index_va(&b, 3, 2, 3, 4), 23u);
  // Position (1, 0) of the selection {rows 2, 1; all columns} is row 1, column 0.
  index_spec_t s;
  create_index_spec(&s, 2, 2, make_index_array(2, 2, 1), 'A', 1, nullptr, 'W');
  EXPECT_EQ(calc_base_index_spec(2, idx, &a, &s), 1u);
}

TEST_F(BaseArrayDeathTest, OffsetChecks) {
  const base_array_t a = ksv_test::real_array({2, 3});
  const _index_t idx[] = {0, 0, 0};
  // A position count of 3 against a 2-dimension array ends the process before any offset is
  // computed.
  EXPECT_DEATH(calc_base_index(3, idx, &a), check_failure("base_array", "ndims == arr->ndims"));
  index_spec_t s;
  // Scalar position 3 exceeds extent 2 of dimension 0, so the offset function's own fit check ends
  // the process.
  create_index_spec(&s, 2, 0, make_index_array(1, 3), 'S', 1, nullptr, 'W');
  EXPECT_DEATH(calc_base_index_spec(2, idx, &a, &s),
               check_failure("base_array", "index_spec_fit_base_array(spec, arr)"));
}

TEST_F(PoolTest, CreationAndCloning) {
  double data[6];
  base_array_t a;
  // The descriptor takes the caller's buffer as data, and its extents come from the arguments
  // after the count 2.
  base_array_create(&a, data, 2, 2, 3);
  EXPECT_EQ(ksv_test::extents(a), (std::vector<int>{2, 3}));
  EXPECT_EQ(a.data, data);
  base_array_t b;
  // The return is the element count, 4*5*6 = 120.
  EXPECT_EQ(alloc_base_array(&b, 3, 4, 5, 6), 120u);
  base_array_t c;
  // The reverse clone gives the extents back to front. The plain clone gives them in order, in a
  // block of its own.
  clone_reverse_base_array_spec(&b, &c);
  EXPECT_EQ(ksv_test::extents(c), (std::vector<int>{6, 5, 4}));
  clone_base_array_spec(&b, &c);
  EXPECT_EQ(ksv_test::extents(c), (std::vector<int>{4, 5, 6}));
  EXPECT_NE(c.dim_size, b.dim_size);
  // Only the extents of these 2-D and 1-D descriptors are checked here; the six-element buffer is
  // only passed as data.
  simple_alloc_2d_base_array(&c, 7, 8, data);
  EXPECT_EQ(ksv_test::extents(c), (std::vector<int>{7, 8}));
  simple_alloc_1d_base_array(&c, 9, data);
  EXPECT_EQ(ksv_test::extents(c), (std::vector<int>{9}));
}

TEST_F(BaseArrayDeathTest, SameShapeChecks) {
  const base_array_t a = ksv_test::real_array({2, 3});
  const base_array_t b = ksv_test::real_array({2, 4});
  const base_array_t c = ksv_test::real_array({2});
  const base_array_t z = ksv_test::real_array({0, 4});
  const base_array_t* ab[] = {&a, &b};
  const base_array_t* ac[] = {&a, &c};
  const base_array_t* zz[] = {&z, &z};
  // 2x3 and 2x4 differ only in dimension 2, which the except form skips, so this call passes. The
  // full check below stops at that same difference.
  check_base_array_dim_sizes_except(2, ab, 2);
  EXPECT_DEATH(
      check_base_array_dim_sizes(ab, 2),
      check_failure("base_array",
                    "dimsize == elts[i]->dim_size[curdim] && \"Dimensions size not same\""));
  EXPECT_DEATH(
      check_base_array_dim_sizes_except(2, ac, 2),
      check_failure("base_array", "elts[i]->ndims == ndims && \"Not same number of dimensions\""));
  // A zero extent in the first operand ends the process even though the two operands are the same
  // array.
  EXPECT_DEATH(check_base_array_dim_sizes_except(2, zz, 2),
               check_failure("base_array", "elts[0]->dim_size[curdim]"));
}

// Element counts are size_t products checked for overflow, and an allocation never narrows a
// count above INT_MAX into a small int block.
TEST_F(BaseArrayDeathTest, OverflowingCountsAreRefused) {
  // The product 65536^4 = 2^64 passes SIZE_MAX for a 64-bit size_t, and the count ends the process
  // instead of wrapping to 0.
  _index_t huge[] = {65536, 65536, 65536, 65536};
  const base_array_t a{4, huge, nullptr};
  EXPECT_DEATH(base_array_nr_of_elements(&a),
               check_failure("base_array", "n * a->dim_size[i] <= SIZE_MAX"));
  real_array_t r;
  // 65536 * 65537 = 4295032832 fits a 64-bit size_t but exceeds INT_MAX, so both allocating forms
  // end the process before any allocation is made.
  EXPECT_DEATH(alloc_real_array(&r, 2, 65536, 65537), check_failure("real_array", "n <= INT_MAX"));
  EXPECT_DEATH(simple_alloc_2d_real_array(&r, 65536, 65537),
               check_failure("real_array", "n <= INT_MAX"));
}

TEST_F(PoolTest, PrintersFormatSizesAndSpecifications) {
  const _index_t v[] = {2, 3, 4};
  testing::internal::CaptureStdout();
  print_size_array(3, v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "{2,3,4}\n");
  index_spec_t s;
  // The four dimensions are a scalar 2, an array {1, 3}, a whole dimension and the unknown kind
  // 'X'. These print as 2, {1,3}, :, and INVALID TYPE X., with no trailing newline.
  create_index_spec(&s, 4, 0, make_index_array(1, 2), 'S', 2, make_index_array(2, 1, 3), 'A', 1,
                    nullptr, 'W', 1, nullptr, 'X');
  testing::internal::CaptureStdout();
  print_index_spec(&s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[2, {1,3}, :, INVALID TYPE X.]");
}

}  // namespace
