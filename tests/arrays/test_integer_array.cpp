// Integer arrays: what differs from the Real family (wrap-around arithmetic, truncating and
// guarded division, ranges, empty reductions, printing, casts) and the shared paths that
// matter for Integer elements.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "array_builders.h"
#include "array_test_support.h"

namespace {

using ksv_test::check_failure;
using ksv_test::elements;
using ksv_test::extents;
using ksv_test::integer_array;
using ksv_test::PoolTest;
using Ints = std::vector<modelica_integer>;
using Extents = std::vector<int>;
using IntegerArrayDeathTest = PoolTest;

// Reads an Integer array's elements as modelica_integer, not the default Real type.
Ints ints(const integer_array_t& a) { return elements<modelica_integer>(a); }

TEST_F(PoolTest, CreateRangeTable) {
  // The arguments are start, step, stop. For example, 1, 2, 6 gives 1, 3, 5. A start already past
  // stop gives no elements. From INT_MIN in steps of 2^30 the fifth value would be 2^31, so four
  // elements result.
  struct Case {
    int start, step, stop;
    Ints expected;
  } cases[] = {
      {1, 2, 6, {1, 3, 5}},
      {5, -2, 1, {5, 3, 1}},
      {3, 1, 1, {}},
      {1, 1, 1, {1}},
      // Near the limits a running value would overflow and run past the block.
      {INT_MAX - 2, 1, INT_MAX, {INT_MAX - 2, INT_MAX - 1, INT_MAX}},
      {INT_MIN + 1, -1, INT_MIN, {INT_MIN + 1, INT_MIN}},
      {INT_MIN, 1 << 30, INT_MAX, {INT_MIN, -(1 << 30), 0, 1 << 30}},
  };
  for (const Case& c : cases) {
    const state before = get_memory_state();
    integer_array_t r;
    create_integer_range_array(&r, c.start, c.step, c.stop);
    EXPECT_EQ(extents(r), (Extents{static_cast<int>(c.expected.size())}));
    EXPECT_EQ(ints(r), c.expected);
    // The integer buffer grows by exactly the element count, empty ranges included.
    EXPECT_EQ(get_memory_state().integer_buffer_ptr - before.integer_buffer_ptr,
              static_cast<int>(c.expected.size()));
  }
}

TEST_F(PoolTest, RangeAllocUsesFloorCounts) {
  struct Case {
    modelica_integer start, stop, step;
    Ints expected;
  } cases[] = {
      {1, 0, 2, {}},
      {1, 7, 3, {1, 4, 7}},
      {5, 1, -2, {5, 3, 1}},
      {INT_MAX - 1, INT_MAX, 1, {INT_MAX - 1, INT_MAX}},
  };
  for (const Case& c : cases) {
    integer_array_t r;
    // The order here is start, stop, step, unlike the create form. The count is floor((stop -
    // start) / step) + 1: for 1, 0, 2 that is floor(-0.5) + 1 = 0, and for 1, 7, 3 it is 2 + 1 =
    // 3.
    range_alloc_integer_array(c.start, c.stop, c.step, &r);
    EXPECT_EQ(ints(r), c.expected);
  }
}

TEST_F(IntegerArrayDeathTest, RangeChecks) {
  integer_array_t r;
  EXPECT_DEATH(create_integer_range_array(&r, 1, 0, 5),
               check_failure("integer_array", "step != 0"));
  EXPECT_DEATH(range_alloc_integer_array(1, 5, 0, &r), check_failure("integer_array", "step != 0"));
  // INT_MIN to INT_MAX in steps of 1 is 2^32 elements, more than INT_MAX.
  EXPECT_DEATH(create_integer_range_array(&r, INT_MIN, 1, INT_MAX),
               check_failure("integer_array", "n <= INT_MAX"));
}

TEST_F(PoolTest, ArithmeticWrapsAround) {
  const integer_array_t a = integer_array({3}, {INT_MAX, INT_MIN, 65536});
  const integer_array_t one = integer_array({3}, {1, 1, 65536});
  integer_array_t r;
  // The elements wrap modulo 2^32: INT_MAX + 1 is INT_MIN, INT_MAX * 2 is -2 and INT_MIN * 2 is 0.
  // The sum INT_MAX + INT_MIN + 65536 is -1 + 65536 = 65535.
  add_alloc_integer_array(&a, &one, &r);
  EXPECT_EQ(ints(r), (Ints{INT_MIN, INT_MIN + 1, 131072}));
  sub_alloc_integer_array(&a, &one, &r);
  EXPECT_EQ(ints(r), (Ints{INT_MAX - 1, INT_MAX, 0}));
  mul_alloc_integer_array_scalar(&a, 2, &r);
  EXPECT_EQ(ints(r), (Ints{-2, 0, 131072}));
  const integer_array_t big = integer_array({2}, {65536, 65536});
  EXPECT_EQ(product_integer_array(&big), 0);  // 2^32 wraps to 0
  // The scalar product 1 + 1 + 65536*65536 wraps to 2.
  EXPECT_EQ(mul_integer_scalar_product(&one, &one), 2);
  EXPECT_EQ(sum_integer_array(&a), 65535);
}

TEST_F(PoolTest, DivisionTruncatesAndINT_MINByMinusOneWraps) {
  const integer_array_t a = integer_array({3}, {7, -7, INT_MIN});
  integer_array_t r;
  // Division truncates: 7/2 = 3 and -7/2 = -3. INT_MIN / -1 gives INT_MIN in both forms, and a
  // non-zero divisor prints nothing.
  div_alloc_integer_array_scalar(&a, 2, &r);
  EXPECT_EQ(ints(r), (Ints{3, -3, INT_MIN / 2}));
  div_alloc_integer_array_scalar(&a, -1, &r);
  EXPECT_EQ(ints(r), (Ints{-7, 7, INT_MIN}));
  division_alloc_integer_array_scalar(&a, -1, &r, "never printed");
  EXPECT_EQ(ints(r), (Ints{-7, 7, INT_MIN}));
}

TEST_F(IntegerArrayDeathTest, UnguardedDivisionByZeroIsRefused) {
  const integer_array_t a = integer_array({2}, {7, -7});
  integer_array_t r;
  EXPECT_DEATH(div_alloc_integer_array_scalar(&a, 0, &r),
               check_failure("integer_array", "divisor != 0"));
}

// The message goes out once per process, so the case runs in a fresh child.
TEST_F(IntegerArrayDeathTest, GuardedDivisionByZeroGivesIntMinAndReportsOnce) {
  auto run = [] {
    const integer_array_t a = integer_array({3}, {7, -7, 0});
    integer_array_t r;
    // Each element divided by 0 becomes INT_MIN. Only this first call's text is printed; the
    // second zero division stays silent. The third call with divisor 2 truncates 7, -7, 0 to 3,
    // -3, 0.
    division_alloc_integer_array_scalar(&a, 0, &r, "i / j");
    const bool ok = ints(r) == Ints{INT_MIN, INT_MIN, INT_MIN};
    division_integer_array_scalar(&a, 0, &r, "second");
    division_integer_array_scalar(&a, 2, &r, "third");
    std::fprintf(stderr, "[%s]", ok && ints(r) == Ints{3, -3, 0} ? "ok" : "bad");
    std::exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0),
              "^ERROR: Division by zero in partial equation: i / j\\.\n\\[ok\\]$");
}

TEST_F(PoolTest, ReductionsOfEmptyAndNonEmptyArrays) {
  const integer_array_t empty = integer_array({0});
  // Empty reductions give max 0, min -2147483647 (one above INT_MIN), sum 0 and product 1.
  EXPECT_EQ(max_integer_array(&empty), 0);
  EXPECT_EQ(min_integer_array(&empty), -2147483647);
  EXPECT_EQ(sum_integer_array(&empty), 0);
  EXPECT_EQ(product_integer_array(&empty), 1);
  const integer_array_t a = integer_array({4}, {3, -8, 5, 5});
  EXPECT_EQ(max_integer_array(&a), 5);
  EXPECT_EQ(min_integer_array(&a), -8);
  // 3 * -8 * 5 * 5 = -600.
  EXPECT_EQ(product_integer_array(&a), -600);
}

TEST_F(PoolTest, PrintsWithIntegerFormats) {
  const integer_array_t m = integer_array({2, 2});
  testing::internal::CaptureStdout();
  print_integer_matrix(&m);
  // The matrix printer writes a "rows X cols matrix:" line, then each row with a tab after every
  // element.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 X 2 matrix:\n1\t2\t\n3\t4\t\n");
  const integer_array_t v = integer_array({3}, {-1, 0, INT_MAX});
  testing::internal::CaptureStdout();
  print_integer_array(&v);
  // The array printer separates elements with ", " and ends without a newline.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-1, 0, 2147483647");
}

TEST_F(PoolTest, SelectionAndPositionVectors) {
  const integer_array_t a = integer_array({3, 4});  // 1..12
  index_spec_t column2;
  // The whole first dimension and scalar column 2, which is 1-based, are selected. The size 0
  // scalar drops its dimension, so the 3x4 array 1 to 12 yields {2, 6, 10} with extents {3}.
  create_index_spec(&column2, 2, 1, nullptr, 'W', 0, make_index_array(1, 2), 'S');
  integer_array_t c;
  index_alloc_integer_array(&a, &column2, &c);
  EXPECT_EQ(extents(c), (Extents{3}));
  EXPECT_EQ(ints(c), (Ints{2, 6, 10}));
  // An Integer array's own block serves as the positions of an 'A' subscript.
  integer_array_t rows;
  // Counting down from 3 in steps of -2 gives rows {3, 1}. The position block is the array's own
  // data, not a copy.
  create_integer_range_array(&rows, 3, -2, 1);
  EXPECT_EQ(integer_array_make_index_array(&rows), rows.data);
  index_spec_t picked;
  create_index_spec(&picked, 2, 2, integer_array_make_index_array(&rows), 'A', 0,
                    make_index_array(1, 4), 'S');
  // Rows 3 and 1 of column 4 are 12 and 4. Assigning back puts 4 at offset 3 and 12 at offset 11
  // of the zeroed target.
  index_alloc_integer_array(&a, &picked, &c);
  EXPECT_EQ(ints(c), (Ints{12, 4}));
  integer_array_t target = integer_array({3, 4}, Ints(12, 0));
  indexed_assign_integer_array(&c, &target, &picked);
  EXPECT_EQ(ints(target), (Ints{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 12}));
}

// Integer selection checks the count as Real selection does, before anything is copied.
TEST_F(IntegerArrayDeathTest, SelectionChecksTheElementCount) {
  const integer_array_t a = integer_array({3, 4});
  index_spec_t column2;
  create_index_spec(&column2, 2, 1, nullptr, 'W', 0, make_index_array(1, 2), 'S');
  integer_array_t small = integer_array({2});
  // Three selected elements against a two-element destination, or a two-element source, end the
  // process. a_copy exists because the assign target is not const.
  EXPECT_DEATH(index_integer_array(&a, &column2, &small),
               check_failure("integer_array", "j == base_array_nr_of_elements(dest)"));
  integer_array_t a_copy = a;
  EXPECT_DEATH(indexed_assign_integer_array(&small, &a_copy, &column2),
               check_failure("integer_array", "j == base_array_nr_of_elements(source)"));
}

// 1-D operands are joined from their own extents; no second extent is read.
TEST_F(PoolTest, ConcatenationOfVectorsAndMatrices) {
  const integer_array_t u = integer_array({2}, {1, 2});
  const integer_array_t w = integer_array({1}, {3});
  integer_array_t r;
  // Joining along dimension 1 gives 2 + 1 = 3 elements. Along dimension 2, each row of the 2x2
  // gets the column's value appended, giving 2x3.
  cat_alloc_integer_array(1, &r, 2, &u, &w);
  EXPECT_EQ(extents(r), (Extents{3}));
  EXPECT_EQ(ints(r), (Ints{1, 2, 3}));
  const integer_array_t m = integer_array({2, 2});
  const integer_array_t col = integer_array({2, 1}, {9, 8});
  cat_alloc_integer_array(2, &r, 2, &m, &col);
  EXPECT_EQ(extents(r), (Extents{2, 3}));
  EXPECT_EQ(ints(r), (Ints{1, 2, 9, 3, 4, 8}));
}

TEST_F(PoolTest, FillsIdentityLinspaceAndPower) {
  integer_array_t f;
  // The fill value 7 comes first, then the dimension count 2 and the extents 2, 3.
  fill_alloc_integer_array(&f, 7, 2, 2, 3);
  EXPECT_EQ(extents(f), (Extents{2, 3}));
  EXPECT_EQ(ints(f), Ints(6, 7));
  integer_array_t id;
  identity_alloc_integer_array(2, &id);
  EXPECT_EQ(ints(id), (Ints{1, 0, 0, 1}));
  integer_array_t l = integer_array({4});
  // Four points from 0 to 10 are 0, 3.33, 6.67, 10, truncated to 0, 3, 6, 10.
  linspace_integer_array(0, 10, 4, &l);
  EXPECT_EQ(ints(l), (Ints{0, 3, 6, 10}));
  const integer_array_t a = integer_array({2, 2}, {1, 1, 1, 0});
  integer_array_t p;
  // [[1,1],[1,0]] to the 5th power is [[8,5],[5,3]]. Multiplying that by the base again gives
  // [[13,8],[8,5]].
  exp_alloc_integer_array(&a, 5, &p);
  EXPECT_EQ(ints(p), (Ints{8, 5, 5, 3}));
  integer_array_t s;
  mul_alloc_integer_matrix_product_smart(&a, &p, &s);
  EXPECT_EQ(ints(s), (Ints{13, 8, 8, 5}));
}

TEST_F(IntegerArrayDeathTest, MatrixPowerChecksTheDestinationShape) {
  const integer_array_t a = integer_array({3, 3});
  integer_array_t small = integer_array({2, 2});
  // A 3x3 power into a 2x2 destination fails the shape check, and a nine-element array is refused
  // as a scalar.
  EXPECT_DEATH(exp_integer_array(&a, 1, &small), "integer_array: Assertion `base_array_shape_eq");
  EXPECT_DEATH(scalar_integer_array(&a),
               check_failure("integer_array", "base_array_one_element_ok(a)"));
  EXPECT_DEATH(size_integer_array(&a, &small),
               check_failure("integer_array", "0&&\"Not implemented.\""));
}

// Values no Integer holds convert to INT_MIN instead of undefined behaviour.
TEST_F(PoolTest, CastsBetweenFamilies) {
  const real_array_t r =
      ksv_test::real_array({2, 3}, {-1.7, 2.9, std::nan(""), 1e10, -2147483648.5, 2147483647.9});
  integer_array_t i;
  // Casting truncates toward zero: -1.7 gives -1 and 2.9 gives 2. NaN and 1e10 give INT_MIN. The
  // last two values truncate to INT_MIN and INT_MAX, both in range. The Real cast back is exact.
  cast_real_array_to_integer(&r, &i);
  EXPECT_EQ(extents(i), (Extents{2, 3}));
  EXPECT_EQ(ints(i), (Ints{-1, 2, INT_MIN, INT_MIN, INT_MIN, INT_MAX}));
  real_array_t back;
  cast_integer_array_to_real(&i, &back);
  EXPECT_EQ(elements(back), (std::vector<double>{-1, 2, INT_MIN, INT_MIN, INT_MIN, INT_MAX}));
}

TEST_F(PoolTest, LayoutConversionDoesNotTouchTheSourceExtents) {
  const integer_array_t a = integer_array({2, 3});
  integer_array_t f, back;
  // The column-major copy of the 2x3 array 1 to 6 reads 1, 4, 2, 5, 3, 6 with extents still {2,
  // 3}, and converting back restores row-major order.
  convert_alloc_integer_array_to_f77(&a, &f);
  EXPECT_EQ(ints(f), (Ints{1, 4, 2, 5, 3, 6}));
  convert_alloc_integer_array_from_f77(&f, &back);
  EXPECT_EQ(ints(back), (Ints{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(extents(f), (Extents{2, 3}));
}

}  // namespace
