// Real arrays: access, construction, concatenation, ranges, selection, arithmetic, products,
// the matrix power, shape functions, reductions and the column-major layout.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "array_builders.h"
#include "array_test_support.h"
#include "ksv_types.h"

// Only the LAPACK test below calls this. It is declared with the Fortran calling convention, so
// every argument is passed by pointer. It expects a and b stored column by column, with lda and
// ldb giving the column lengths. On return, a holds the LU factors, b holds the solution X, and
// info is 0 on success.
extern "C" void dgesv_(fortran_integer* n, fortran_integer* nrhs, double* a, fortran_integer* lda,
                       fortran_integer* ipiv, double* b, fortran_integer* ldb,
                       fortran_integer* info);

namespace {

using ksv_test::check_failure;
using ksv_test::elements;
using ksv_test::extents;
using ksv_test::PoolTest;
using ksv_test::real_array;
using Values = std::vector<double>;
using Extents = std::vector<int>;
using RealArrayDeathTest = PoolTest;

// Dividing a positive element by zero under IEEE arithmetic gives this value. The division tests
// compare against it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Captures only what f writes to standard output while it runs, and returns that text so the
// printing tests can compare whole strings.
std::string stdout_of(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// ---- access and storage ----

TEST_F(PoolTest, AccessUsesRowMajorOffsets) {
  // Built from extents alone, the array holds 1, 2, ... in row-major order. The offset of (1, 2,
  // 3) is 1*12 + 2*4 + 3 = 23, which holds 24.
  real_array_t a = real_array({2, 3, 4});
  EXPECT_EQ(real_get_3D(&a, 1, 2, 3), 24.0);  // offset 23, the last element
  // A flat index: element 5 counted from 0 holds 6.
  EXPECT_EQ(real_get(&a, 5), 6.0);
  real_array_t b = real_array({2, 3});
  // The addr forms take one-based indices: (2, 3) in a 2x3 array is (2-1)*3 + (3-1) = offset 5.
  EXPECT_EQ(real_array_element_addr(&b, 2, 2, 3), static_cast<double*>(b.data) + 5);
  EXPECT_EQ(real_array_element_addr2(&b, 2, 2, 3), real_array_element_addr(&b, 2, 2, 3));
  // With a dimension count of 1, index 4 is taken as a flat one-based index, so it lands on offset
  // 3.
  EXPECT_EQ(real_array_element_addr1(&b, 1, 4), static_cast<double*>(b.data) + 3);
  // Also one-based: (1, 2) gives 0*3 + 1 = offset 1.
  EXPECT_EQ(calc_real_index_va(&b, 2, 1, 2), static_cast<double*>(b.data) + 1);
  // The get_nD forms are zero-based: (1, 0) is 1*3 + 0 = offset 3, which holds 4.
  EXPECT_EQ(real_get_2D(&b, 1, 0), 4.0);
  const _index_t idx[] = {1, 2};
  // calc_real_index reads zero-based indices from an array: {1, 2} gives 1*3 + 2 = offset 5, which
  // holds 6.
  EXPECT_EQ(*calc_real_index(2, idx, &b), 6.0);
  real_array_t c = real_array({1, 2, 2, 2});
  // Offset 0*8 + 1*4 + 0*2 + 1 = 5, which holds 6.
  EXPECT_EQ(real_get_4D(&c, 0, 1, 0, 1), 6.0);
  put_real_element(-1.0, 0, &b);
  // Zero-based (1, 1) is offset 4, so -2 lands between 4 and 6 in the expected values.
  put_real_matrix_element(-2.0, 1, 1, &b);
  EXPECT_EQ(elements(b), (Values{-1, 2, 3, 4, -2, 6}));
  real_array_t d = real_array({2, 3}, Values(6, 0.0));
  // Each call copies b's element at the zero-based position into the same position of d. Flat 2
  // gets 3, and (1, 2), which is offset 5, gets 6. Every other element of d stays 0.
  simple_indexed_assign_real_array1(&b, 2, &d);
  simple_indexed_assign_real_array2(&b, 1, 2, &d);
  EXPECT_EQ(elements(d), (Values{0, 0, 3, 0, 0, 6}));
}

TEST_F(PoolTest, CreationCopyingAndRelease) {
  double data[] = {1, 2, 3, 4};
  real_array_t a;
  // The array wraps the caller's buffer without copying: two dimensions, of extents 2 and 2.
  real_array_create(&a, data, 2, 2, 2);
  EXPECT_EQ(a.data, data);
  real_array_t b;
  // The copy takes its own block from the pool, so its data pointer differs from a's.
  copy_real_array(&a, &b);
  EXPECT_NE(b.data, a.data);
  EXPECT_EQ(elements(b), (Values{1, 2, 3, 4}));
  double mem[4];
  copy_real_array_data_mem(&b, mem);
  EXPECT_EQ(Values(mem, mem + 4), (Values{1, 2, 3, 4}));

  // The pool moves like a stack pointer, so allocations are measured as differences from this
  // mark.
  const state before = get_memory_state();
  real_array_t c;
  alloc_real_array(&c, 3, 2, 3, 4);
  EXPECT_EQ(extents(c), (Extents{2, 3, 4}));
  // 2*3*4 = 24 elements are taken from the real buffer.
  EXPECT_EQ(get_memory_state().real_buffer_ptr, before.real_buffer_ptr + 24);
  free_real_array_data(&c);
  EXPECT_EQ(get_memory_state().real_buffer_ptr, before.real_buffer_ptr);
  simple_alloc_2d_real_array(&c, 2, 5);
  simple_alloc_1d_real_array(&b, 3);
  EXPECT_EQ(extents(c), (Extents{2, 5}));
  EXPECT_EQ(extents(b), (Extents{3}));
  // 2*5 + 3 = 13 elements are still held by c and b. Neither is released here.
  EXPECT_EQ(get_memory_state().real_buffer_ptr, before.real_buffer_ptr + 13);
}

// Releasing c while b lies above it would give b's elements back instead.
TEST_F(RealArrayDeathTest, ReleaseGivesBackOnlyTheCallersOwnBlock) {
  // c is allocated first and b sits above it. Blocks must therefore be given back in reverse
  // order: b first, then c.
  real_array_t c = real_array({4});
  real_array_t b = real_array({4});
  EXPECT_DEATH(free_real_array_data(&c),
               check_failure("real_array", "(modelica_real*)a->data + n == real_alloc(0)"));
  free_real_array_data(&b);
  free_real_array_data(&c);
}

TEST_F(RealArrayDeathTest, CopyChecksShapes) {
  real_array_t a = real_array({2, 3});
  real_array_t b = real_array({3, 2});
  // The first mismatching dimension is printed, here 2 != 3, before the assertion fails.
  EXPECT_DEATH(copy_real_array_data(&a, &b),
               "a->dim_size\\[0\\] != b->dim_size\\[0\\], 2 != 3\n.*" +
                   check_failure("real_array", "base_array_shape_eq(source, dest)"));
}

// ---- constructors and concatenation ----

TEST_F(PoolTest, VectorConstructorTakesDoubles) {
  real_array_t v;
  // The count comes first, then that many values. Each value is written as a double literal.
  array_alloc_scalar_real_array(&v, 3, 1.5, 2.5, -3.0);
  EXPECT_EQ(extents(v), (Extents{3}));
  EXPECT_EQ(elements(v), (Values{1.5, 2.5, -3.0}));
  // Refills v in place, keeping its extent of 3.
  array_scalar_real_array(&v, 3, 7.0, 8.0, 9.0);
  EXPECT_EQ(elements(v), (Values{7, 8, 9}));
}

TEST_F(PoolTest, ArrayConstructorAddsALeadingDimension) {
  real_array_t a = real_array({2}, {1, 2});
  real_array_t b = real_array({2}, {3, 4});
  real_array_t m;
  // Operands of one shape are stacked under a new leading dimension of extent n. Here two {2}
  // vectors become a 2x2 matrix, in operand order.
  array_alloc_real_array(&m, 2, &a, &b);
  EXPECT_EQ(extents(m), (Extents{2, 2}));
  EXPECT_EQ(elements(m), (Values{1, 2, 3, 4}));
  real_array_t p = real_array({1, 2});
  real_array_t t;
  // Three operands of shape {1, 2} give shape {3, 1, 2}.
  array_alloc_real_array(&t, 3, &p, &p, &p);
  EXPECT_EQ(extents(t), (Extents{3, 1, 2}));
}

TEST_F(PoolTest, ConcatenationTable) {
  real_array_t v2 = real_array({2}, {1, 2});
  real_array_t v3 = real_array({3}, {3, 4, 5});
  real_array_t r1 = real_array({1, 3}, {1, 2, 3});
  real_array_t r2 = real_array({1, 3}, {4, 5, 6});
  real_array_t r3 = real_array({1, 3}, {7, 8, 9});
  real_array_t m22 = real_array({2, 2}, {1, 2, 3, 4});
  real_array_t m21 = real_array({2, 1}, {9, 8});
  real_array_t out;
  // The first argument k is the one-based dimension to join along. Vectors of 2 and 3 elements
  // give 5.
  cat_alloc_real_array(1, &out, 2, &v2, &v3);
  EXPECT_EQ(extents(out), (Extents{5}));
  EXPECT_EQ(elements(out), (Values{1, 2, 3, 4, 5}));
  cat_alloc_real_array(1, &out, 3, &r1, &r2, &r3);
  EXPECT_EQ(extents(out), (Extents{3, 3}));
  EXPECT_EQ(elements(out), (Values{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Joining along dimension 2 appends columns: row 0 becomes 1, 2, 9 and row 1 becomes 3, 4, 8.
  cat_alloc_real_array(2, &out, 2, &m22, &m21);
  EXPECT_EQ(extents(out), (Extents{2, 3}));
  EXPECT_EQ(elements(out), (Values{1, 2, 9, 3, 4, 8}));
}

// How generated code writes a 3x3 matrix literal: nine promoted scalars, three rows, one stack.
TEST_F(PoolTest, MatrixFromNineScalars) {
  real_array_t e[9];
  // Each scalar becomes a 1x1 array, so the scalars can be joined like matrices.
  for (int i = 0; i < 9; ++i) promote_scalar_real_array(i + 1.0, 2, &e[i]);
  EXPECT_EQ(extents(e[0]), (Extents{1, 1}));
  real_array_t rows[3];
  for (int r = 0; r < 3; ++r) {
    // Row r joins e[3r], e[3r+1] and e[3r+2] along dimension 2, giving 1x3.
    cat_alloc_real_array(2, &rows[r], 3, &e[3 * r], &e[3 * r + 1], &e[3 * r + 2]);
    EXPECT_EQ(extents(rows[r]), (Extents{1, 3}));
  }
  real_array_t m;
  cat_alloc_real_array(1, &m, 3, &rows[0], &rows[1], &rows[2]);
  EXPECT_EQ(extents(m), (Extents{3, 3}));
  EXPECT_EQ(elements(m), (Values{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(RealArrayDeathTest, ConstructorAndConcatenationRefuseUnsupportedShapes) {
  real_array_t v = real_array({2});
  real_array_t c3 = real_array({1, 1, 2});
  real_array_t c5 = real_array({1, 1, 1, 1, 2});
  real_array_t s = real_array({});
  real_array_t out;
  // The 1-D operands have fewer dimensions than k = 2.
  EXPECT_DEATH(cat_alloc_real_array(2, &out, 2, &v, &v),
               check_failure("real_array", "elts[i]->ndims >= k"));
  EXPECT_DEATH(
      cat_alloc_real_array(1, &out, 2, &c3, &c3),
      check_failure("real_array", "0&&\"Only concatenation dimension 1 and 2 supported\""));
  // The 5-D operand and the 0-D operand both meet the same refusal in the stacking constructor.
  for (real_array_t* a : {&c5, &s}) {
    EXPECT_DEATH(array_alloc_real_array(&out, 2, a, a),
                 check_failure("real_array", "0 && \"Dimension size > 4 not impl. yet\""));
  }
  // Operands with different dimension counts are refused by the shared base-array check.
  EXPECT_DEATH(
      array_alloc_real_array(&out, 2, &v, &c3),
      check_failure("base_array", "elts[i]->ndims == ndims && \"Not same number of dimensions\""));
  // k 0 and an empty operand list are refused before any extent outside the operands is read.
  EXPECT_DEATH(cat_alloc_real_array(0, &out, 2, &v, &v),
               check_failure("real_array", "0&&\"Only concatenation dimension 1 and 2 supported\""));
  // An empty operand list is refused by the count check itself.
  EXPECT_DEATH(array_alloc_real_array(&out, 0, &v), check_failure("real_array", "n >= 1"));
  // The three calls below stop unconditionally with their not-implemented assertions.
  EXPECT_DEATH(cat_real_array(1, &out, 1, &v),
               check_failure("real_array", "0 && \"Not implemented yet\""));
  EXPECT_DEATH(simple_index_real_array1(&v, 1, &out),
               check_failure("real_array", "0 && \"Not implemented yet\""));
  EXPECT_DEATH(size_real_array(&v, &out), check_failure("real_array", "0&&\"Not implemented.\""));
}

TEST_F(PoolTest, RangesTable) {
  struct Case {
    double start, stop, step;
    Values expected;
  } cases[] = {
      {1, 2, 0.25, {1, 1.25, 1.5, 1.75, 2}},
      {0, 2, 0.5, {0, 0.5, 1, 1.5, 2}},
      {1, 0, 1, {}},
      {3, 1, -1, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    real_array_t r;
    range_alloc_real_array(c.start, c.stop, c.step, &r);
    EXPECT_EQ(extents(r), (Extents{static_cast<int>(c.expected.size())}));
    EXPECT_EQ(elements(r), c.expected);
  }
  real_array_t d = real_array({3});
  // The non-allocating form writes into d as it stands; here that gives 10, 8, 6.
  range_real_array(10, 0, -2, &d);
  EXPECT_EQ(elements(d), (Values{10, 8, 6}));
}

TEST_F(RealArrayDeathTest, RangeCountsOutsideIntAreRefused) {
  real_array_t r;
  // A count of about 1e10 elements does not fit in an int.
  EXPECT_DEATH(range_alloc_real_array(0, 1e10, 1, &r), check_failure("real_array", "n <= INT_MAX"));
  // A zero step is refused by the same count check.
  EXPECT_DEATH(range_alloc_real_array(0, 0, 0, &r), check_failure("real_array", "n <= INT_MAX"));
  // Stop below start with a positive step passes the range check, so the negative count is refused
  // by the pool instead.
  EXPECT_DEATH(range_alloc_real_array(5, 1, 1, &r), check_failure("memory_pool", "n>=0"));
}

// ---- selection through index specifications ----

TEST_F(PoolTest, SelectionTable) {
  const real_array_t a = real_array({3, 4});  // 1..12
  index_spec_t row2, rows31_cols24, element;
  // Each dimension gets its own index kind. 'S' is a single one-based index and drops that
  // dimension from the result, 'A' is a list of indices, and 'W' takes the whole dimension.
  create_index_spec(&row2, 2, 0, make_index_array(1, 2), 'S', 1, nullptr, 'W');
  create_index_spec(&rows31_cols24, 2, 2, make_index_array(2, 3, 1), 'A', 2,
                    make_index_array(2, 2, 4), 'A');
  create_index_spec(&element, 2, 0, make_index_array(1, 3), 'S', 0, make_index_array(1, 2), 'S');
  struct Case {
    const index_spec_t* spec;
    Extents shape;
    Values expected;
  } cases[] = {
      {&row2, {4}, {5, 6, 7, 8}},
      {&rows31_cols24, {2, 2}, {10, 12, 2, 4}},
      {&element, {}, {10}},
  };
  for (const Case& c : cases) {
    const state before = get_memory_state();
    real_array_t out;
    index_alloc_real_array(&a, c.spec, &out);
    EXPECT_EQ(extents(out), c.shape);
    EXPECT_EQ(elements(out), c.expected);
    // Only the result's extents and block stay; the walk's scratch vectors are released.
    const state after = get_memory_state();
    // The size buffer grows by exactly the result's dimension count, and the real buffer by its
    // element count.
    EXPECT_EQ(after.size_buffer_ptr - before.size_buffer_ptr, out.ndims);
    EXPECT_EQ(after.real_buffer_ptr - before.real_buffer_ptr, static_cast<int>(c.expected.size()));
    real_array_t into = real_array(c.shape, Values(c.expected.size(), 0.0));
    const state mark = get_memory_state();
    index_real_array(&a, c.spec, &into);
    // Selecting into an existing destination leaves the pool exactly where it was.
    EXPECT_TRUE(ksv_test::same_state(mark, get_memory_state()));
    EXPECT_EQ(elements(into), c.expected);
  }
}

TEST_F(PoolTest, AssignmentToASelection) {
  real_array_t a = real_array({3, 4}, Values(12, 0.0));
  index_spec_t col3;
  // All rows of column 3 are selected: offsets 2, 6 and 10 receive 7, 8 and 9.
  create_index_spec(&col3, 2, 1, nullptr, 'W', 0, make_index_array(1, 3), 'S');
  const real_array_t v = real_array({3}, {7, 8, 9});
  const state mark = get_memory_state();
  indexed_assign_real_array(&v, &a, &col3);
  EXPECT_TRUE(ksv_test::same_state(mark, get_memory_state()));
  EXPECT_EQ(elements(a), (Values{0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0}));
}

// A whole dimension of extent 0 selects nothing: nothing is read or written.
TEST_F(PoolTest, EmptySelectionCopiesNothing) {
  const real_array_t a = real_array({0, 2});
  index_spec_t all;
  create_index_spec(&all, 2, 1, nullptr, 'W', 1, nullptr, 'W');
  double sentinel[] = {42.0};
  _index_t dims[] = {0, 2};
  // The destination claims 0x2 elements and points at a single sentinel. Any write through it
  // would change 42.
  real_array_t dest{2, dims, sentinel};
  index_real_array(&a, &all, &dest);
  indexed_assign_real_array(&a, &dest, &all);
  EXPECT_EQ(sentinel[0], 42.0);
}

// The count is checked before the walk, so a too small destination is never written past.
TEST_F(RealArrayDeathTest, SelectionChecks) {
  const real_array_t a = real_array({3, 4});
  index_spec_t row2, bad;
  create_index_spec(&row2, 2, 0, make_index_array(1, 2), 'S', 1, nullptr, 'W');
  create_index_spec(&bad, 2, 0, make_index_array(1, 4), 'S', 1, nullptr, 'W');
  // small has 2 elements where row 2 gives 4, so the count check refuses it.
  real_array_t small = real_array({2});
  // matrix has the right count of 4, but two dimensions where the selection gives one.
  real_array_t matrix = real_array({2, 2});
  EXPECT_DEATH(index_real_array(&a, &row2, &small),
               check_failure("real_array", "j == base_array_nr_of_elements(dest)"));
  EXPECT_DEATH(index_real_array(&a, &row2, &matrix),
               check_failure("real_array", "j == dest->ndims"));
  EXPECT_DEATH(index_alloc_real_array(&a, &bad, &small),
               "scalar s->index\\[0\\]\\[0\\] == 4 incorrect.*" +
                   check_failure("real_array", "index_spec_fit_base_array(source_spec, source)"));
  // The destination parameter is not const, so a non-const descriptor over a's elements is passed.
  real_array_t a_copy = a;
  EXPECT_DEATH(indexed_assign_real_array(&small, &a_copy, &row2),
               check_failure("real_array", "j == base_array_nr_of_elements(source)"));
}

// ---- printing ----

TEST_F(PoolTest, Printing) {
  const real_array_t v = real_array({2}, {1, 2.5});
  // A vector prints in %e style, separated by ", ", with no trailing newline.
  EXPECT_EQ(stdout_of([&] { print_real_array(&v); }), "1.000000e+00, 2.500000e+00");
  const real_array_t m = real_array({2, 2});
  EXPECT_EQ(stdout_of([&] { print_real_matrix(&m); }),
            "2 X 2 matrix:\n1.000000e+00\t2.000000e+00\t\n3.000000e+00\t4.000000e+00\t\n");
  // The matrix printer prints only a dimension line for anything that is not 2-D.
  EXPECT_EQ(stdout_of([&] { print_real_matrix(&v); }), "array with 1 dimensions\n");
  const real_array_t t = real_array({1, 2, 2}, {1, 2, 3, 4});
  // A 3-D array prints each leading slice as a column of values, with a separator line between
  // slices.
  EXPECT_EQ(stdout_of([&] { print_real_array(&t); }),
            "1.000000e+00\n2.000000e+00\n\n ================= \n3.000000e+00\n4.000000e+00\n");
  const real_array_t empty = real_array({0, 3});
  // With zero elements nothing is printed at all.
  EXPECT_EQ(stdout_of([&] { print_real_array(&empty); }), "");
}

// ---- arithmetic ----

TEST_F(PoolTest, ElementWiseArithmetic) {
  const real_array_t a = real_array({2, 2}, {1, 2, 3, 4});
  const real_array_t b = real_array({2, 2}, {10, 20, 30, 40});
  real_array_t r;
  add_alloc_real_array(&a, &b, &r);
  EXPECT_EQ(extents(r), (Extents{2, 2}));
  EXPECT_EQ(elements(r), (Values{11, 22, 33, 44}));
  sub_alloc_real_array(&a, &b, &r);
  EXPECT_EQ(elements(r), (Values{-9, -18, -27, -36}));
  mul_alloc_real_array_scalar(&a, 2, &r);
  EXPECT_EQ(elements(r), (Values{2, 4, 6, 8}));
  mul_alloc_scalar_real_array(-1, &a, &r);
  EXPECT_EQ(elements(r), (Values{-1, -2, -3, -4}));
  div_alloc_real_array_scalar(&a, 4, &r);
  EXPECT_EQ(elements(r), (Values{0.25, 0.5, 0.75, 1}));
  div_real_array_scalar(&a, 0, &r);
  // Division by zero is not guarded here, so IEEE infinities come out.
  EXPECT_EQ(elements(r), (Values{kInf, kInf, kInf, kInf}));
  // Every step writes into r while also reading r: 2a, then 2a - a = a, then 3a, then 6a. That
  // gives 6, 12, 18, 24.
  add_real_array(&a, &a, &r);
  sub_real_array(&r, &a, &r);
  mul_scalar_real_array(3, &r, &r);
  mul_real_array_scalar(&r, 2, &r);
  EXPECT_EQ(elements(r), (Values{6, 12, 18, 24}));
  double mem[4];
  // Writes b - a into plain memory instead of an array.
  sub_real_array_data_mem(&b, &a, mem);
  EXPECT_EQ(Values(mem, mem + 4), (Values{9, 18, 27, 36}));
  real_array_t z = real_array({2}, {0.0, 1.0});
  usub_real_array(&z);
  // Negating 0 gives -0, which compares equal to 0, so only the sign bit shows the change.
  EXPECT_TRUE(std::signbit(real_get(&z, 0)));
  EXPECT_EQ(real_get(&z, 1), -1.0);
}

// The division message goes out once per process, so each case runs in a fresh child.
TEST_F(RealArrayDeathTest, GuardedDivisionReportsZeroOnce) {
  auto run = [] {
    const real_array_t a = real_array({3}, {1, -1, 0});
    real_array_t r;
    // 1/0, -1/0 and 0/0 give inf, -inf and NaN. Only this first call's text appears in the
    // message.
    division_alloc_real_array_scalar(&a, 0.0, &r, "x / y");
    const Values v = elements(r);
    const bool ok = v[0] == kInf && v[1] == -kInf && std::isnan(v[2]);
    // A second zero division prints nothing more, as the regex anchored at both ends requires.
    division_real_array_scalar(&a, 0.0, &r, "second");
    division_real_array_scalar(&a, 2.0, &r, "third");
    // The outcome goes to standard error as a marker, because the exit matcher reads only that
    // stream.
    std::fprintf(stderr, "[%s]", ok && elements(r) == Values{0.5, -0.5, 0} ? "ok" : "bad");
    std::exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0),
              "^ERROR: Division by zero in partial equation: x / y\\.\n\\[ok\\]$");
}

TEST_F(PoolTest, ProductsTable) {
  const real_array_t m23 = real_array({2, 3});
  const real_array_t m32 = real_array({3, 2});
  const real_array_t v3 = real_array({3}, {1, 0, -1});
  const real_array_t v2 = real_array({2}, {2, -1});
  struct Case {
    const real_array_t* a;
    const real_array_t* b;
    Extents shape;
    Values expected;
  } cases[] = {
      {&m23, &m32, {2, 2}, {22, 28, 49, 64}},
      {&m23, &v3, {2}, {-2, -2}},
      {&v2, &m23, {3}, {-2, -1, 0}},  // element j: a0 * b[0, j] + a1 * b[1, j]
  };
  for (const Case& c : cases) {
    real_array_t r;
    mul_alloc_real_matrix_product_smart(c.a, c.b, &r);
    EXPECT_EQ(extents(r), c.shape);
    EXPECT_EQ(elements(r), c.expected);
  }
  // 1 + 0 + 1 = 2. An empty pair of vectors gives 0.
  EXPECT_EQ(mul_real_scalar_product(&v3, &v3), 2.0);
  const real_array_t empty = real_array({0});
  EXPECT_EQ(mul_real_scalar_product(&empty, &empty), 0.0);
}

// Two vectors have no matrix product: the line on standard output, then a refusal, never a
// success with dest unset.
TEST_F(RealArrayDeathTest, SmartProductRefusesUnsupportedShapes) {
  const real_array_t v = real_array({3});
  real_array_t r;
  EXPECT_DEATH(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the death matcher reads standard error only
        mul_alloc_real_matrix_product_smart(&v, &v, &r);
      },
      "Invalid size of matrix\n.*" +
          check_failure("real_array",
                        "(a->ndims == 1 || a->ndims == 2) && b->ndims <= 2 && "
                        "(a->ndims == 2 || b->ndims == 2)"));
}

TEST_F(PoolTest, MatrixPowerTable) {
  // Powers of [[1, 1], [1, 0]] hold consecutive Fibonacci numbers: a^10 = [[89, 55], [55, 34]].
  // Exponent 0 gives the identity.
  const real_array_t a = real_array({2, 2}, {1, 1, 1, 0});
  struct Case {
    modelica_integer n;
    Values expected;
  } cases[] = {{0, {1, 0, 0, 1}}, {1, {1, 1, 1, 0}}, {3, {3, 2, 2, 1}}, {10, {89, 55, 55, 34}}};
  for (const Case& c : cases) {
    real_array_t r;
    alloc_real_array(&r, 2, 2, 2);
    const state mark = get_memory_state();
    exp_real_array(&a, c.n, &r);
    // With dest given, the power takes no lasting room from the real pool, whatever n is.
    EXPECT_EQ(get_memory_state().real_buffer_ptr, mark.real_buffer_ptr) << c.n;
    EXPECT_EQ(elements(r), c.expected) << c.n;
    real_array_t s;
    exp_alloc_real_array(&a, c.n, &s);
    EXPECT_EQ(elements(s), c.expected) << c.n;
  }
}

// Exponent 1 used to re-describe dest with a's extents, so a smaller block was overrun.
TEST_F(RealArrayDeathTest, MatrixPowerChecksTheDestinationShape) {
  const real_array_t a = real_array({3, 3});
  real_array_t small = real_array({2, 2});
  for (modelica_integer n : {1, 2}) {
    // Exponents 1 and 2 are refused by the shape equality check. Only the message prefix is
    // matched.
    EXPECT_DEATH(exp_real_array(&a, n, &small), "real_array: Assertion `base_array_shape_eq");
  }
  // Exponent 0 is refused by an explicit check that dest is n by n.
  EXPECT_DEATH(exp_real_array(&a, 0, &small),
               check_failure("real_array", "(dest->dim_size[0]==n) && (dest->dim_size[1]==n)"));
  EXPECT_DEATH(exp_real_array(&a, -1, &small), check_failure("real_array", "n >= 0"));
}

TEST_F(PoolTest, PromotionSharesElements) {
  real_array_t v = real_array({3});
  real_array_t p;
  // Extents of 1 are appended after v's extents, and the elements are shared, not copied.
  promote_real_array(&v, 1, &p);
  EXPECT_EQ(extents(p), (Extents{3, 1}));
  EXPECT_EQ(p.data, v.data);
  promote_alloc_real_array(&v, 2, &p);
  EXPECT_EQ(extents(p), (Extents{3, 1, 1}));
  EXPECT_EQ(p.data, v.data);
  promote_scalar_real_array(2.5, 2, &p);
  EXPECT_EQ(extents(p), (Extents{1, 1}));
  EXPECT_EQ(elements(p), (Values{2.5}));
  // Zero dimensions give a 0-D array, which scalar_real_array reads back.
  promote_scalar_real_array(1.5, 0, &p);
  EXPECT_EQ(p.ndims, 0);
  EXPECT_EQ(scalar_real_array(&p), 1.5);
}

// ---- shape functions and reductions ----

TEST_F(PoolTest, ShapeFunctions) {
  const real_array_t m = real_array({2, 3});
  real_array_t t;
  transpose_alloc_real_array(&m, &t);
  EXPECT_EQ(extents(t), (Extents{3, 2}));
  // Element (i, j) of the result is element (j, i) of m.
  EXPECT_EQ(elements(t), (Values{1, 4, 2, 5, 3, 6}));
  const real_array_t u = real_array({2}, {1, 2});
  const real_array_t w = real_array({3}, {3, 4, 5});
  real_array_t o = real_array({2, 3});
  outer_product_real_array(&u, &w, &o);
  // Row i holds u[i] times each w[j].
  EXPECT_EQ(elements(o), (Values{3, 4, 5, 6, 8, 10}));
  real_array_t l = real_array({5});
  linspace_real_array(0, 1, 5, &l);
  EXPECT_EQ(elements(l), (Values{0, 0.25, 0.5, 0.75, 1}));
  real_array_t s = real_array({2, 2});
  // dest may be the source. The lower half takes the upper half's values: [[1, 2], [3, 4]] becomes
  // [[1, 2], [2, 4]].
  symmetric_real_array(&s, &s);
  EXPECT_EQ(elements(s), (Values{1, 2, 2, 4}));
  const real_array_t x = real_array({3}, {1, 2, 3});
  real_array_t k = real_array({3, 3});
  skew_real_array(&x, &k);
  // Rows are [0, -x3, x2], [x3, 0, -x1] and [-x2, x1, 0], with x = 1, 2, 3.
  EXPECT_EQ(elements(k), (Values{0, -3, 2, 3, 0, -1, -2, 1, 0}));
  const real_array_t y = real_array({3}, {4, 5, 6});
  real_array_t c;
  cross_alloc_real_array(&x, &y, &c);
  EXPECT_EQ(extents(c), (Extents{3}));
  // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
  EXPECT_EQ(elements(c), (Values{-3, 6, -3}));
  real_array_t i3 = real_array({3, 3});
  identity_real_array(3, &i3);
  EXPECT_EQ(elements(i3), (Values{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  diagonal_real_array(&x, &i3);
  EXPECT_EQ(elements(i3), (Values{1, 0, 0, 0, 2, 0, 0, 0, 3}));
  fill_real_array(&i3, 0.5);
  EXPECT_EQ(elements(i3), Values(9, 0.5));
  real_array_t mm = real_array({2, 2}, Values(4, 0.0));
  matrix_real_array(&x, &mm);  // a vector becomes a column
  // The destination's extents are rewritten, from 2x2 to 3x1.
  EXPECT_EQ(extents(mm), (Extents{3, 1}));
  matrix_real_scalar(4.0, &mm);
  EXPECT_EQ(extents(mm), (Extents{1, 1}));
  EXPECT_EQ(real_get(&mm, 0), 4.0);
  real_array_t vv = real_array({6}, Values(6, 0.0));
  vector_real_array(&m, &vv);
  // The 2x3 matrix is flattened in row-major order.
  EXPECT_EQ(elements(vv), (Values{1, 2, 3, 4, 5, 6}));
  vector_real_scalar(9, &vv);
  EXPECT_EQ(real_get(&vv, 0), 9.0);
}

TEST_F(RealArrayDeathTest, ShapeFunctionChecks) {
  const real_array_t m = real_array({2, 3});
  const real_array_t v = real_array({3});
  real_array_t same = real_array({2, 3});
  real_array_t out;
  EXPECT_DEATH(transpose_alloc_real_array(&v, &out), check_failure("real_array", "a->ndims == 2"));
  // Transposing a 2x3 matrix needs a 3x2 destination, so a 2x3 one is refused.
  EXPECT_DEATH(transpose_real_array(&m, &same),
               check_failure("real_array", "dest->dim_size[0] == m && dest->dim_size[1] == n"));
  EXPECT_DEATH(scalar_real_array(&v), check_failure("real_array", "base_array_one_element_ok(a)"));
  // diag of a 3-vector needs a 3x3 destination.
  EXPECT_DEATH(diagonal_real_array(&v, &same),
               check_failure("real_array", "(dest->dim_size[0] == n) && (dest->dim_size[1] == n)"));
}

TEST_F(PoolTest, ReductionsTable) {
  const double nan = std::nan("");
  struct Case {
    Values values;
    double max, min, sum, product;
  } cases[] = {
      {{2, 3, 4}, 4, 2, 9, 24},
      {{}, 0, 0, 0, 1},
      {{-1, 5, -7}, 5, -7, -3, 35},
  };
  for (const Case& c : cases) {
    const real_array_t a = real_array({static_cast<int>(c.values.size())}, c.values);
    EXPECT_EQ(max_real_array(&a), c.max);
    EXPECT_EQ(min_real_array(&a), c.min);
    EXPECT_EQ(sum_real_array(&a), c.sum);
    EXPECT_EQ(product_real_array(&a), c.product);
  }
  // NaN takes over the running maximum until a later element replaces it; the minimum passes it.
  const real_array_t n1 = real_array({3}, {1, nan, 0});
  // The maximum goes 1, then NaN, then 0. The minimum keeps 1 past the NaN, then takes 0.
  EXPECT_EQ(max_real_array(&n1), 0.0);
  EXPECT_EQ(min_real_array(&n1), 0.0);
  const real_array_t n2 = real_array({2}, {1, nan});
  EXPECT_TRUE(std::isnan(max_real_array(&n2)));
  const real_array_t n3 = real_array({2}, {nan, -1});
  // The NaN is first, and -1 does not replace it.
  EXPECT_TRUE(std::isnan(min_real_array(&n3)));
}

// ---- column-major layout ----

TEST_F(PoolTest, LayoutConversionRoundTrip) {
  const real_array_t a = real_array({2, 3});
  real_array_t f;
  convert_alloc_real_array_to_f77(&a, &f);
  EXPECT_EQ(extents(f), (Extents{2, 3}));
  // The extents stay the same, but the elements are stored column by column.
  EXPECT_EQ(elements(f), (Values{1, 4, 2, 5, 3, 6}));
  const real_array_t shared = f;  // a by-value copy shares f's extent vector
  real_array_t back;
  convert_alloc_real_array_from_f77(&f, &back);
  EXPECT_EQ(extents(back), (Extents{2, 3}));
  EXPECT_EQ(elements(back), (Values{1, 2, 3, 4, 5, 6}));
  // Converting back leaves f's extent vector, and so the shared copy's as well, unchanged.
  EXPECT_EQ(extents(f), (Extents{2, 3}));
  EXPECT_EQ(extents(shared), (Extents{2, 3}));
  const real_array_t v = real_array({3});
  convert_alloc_real_array_to_f77(&v, &f);
  convert_alloc_real_array_from_f77(&f, &back);
  // A vector has the same order in both layouts.
  EXPECT_EQ(elements(back), (Values{1, 2, 3}));
}

// The converted arrays are what LAPACK expects: A X = B solved with dgesv, converted back.
TEST_F(PoolTest, LayoutConversionMatchesLapack) {
  const real_array_t a = real_array({3, 3}, {2, 1, 0, 1, 3, 1, 0, 1, 4});
  const real_array_t x = real_array({3, 2}, {1, -1, 2, 0, -3, 5});
  real_array_t b;
  // b = a*x is formed in row-major order, so x is the known solution.
  mul_alloc_real_matrix_product_smart(&a, &x, &b);
  real_array_t af, bf;
  convert_alloc_real_array_to_f77(&a, &af);
  convert_alloc_real_array_to_f77(&b, &bf);
  // Each column holds 3 elements, hence the leading dimensions of 3. info starts at -1 so that an
  // unchanged value cannot pass.
  fortran_integer n = 3, nrhs = 2, lda = 3, ldb = 3, info = -1, ipiv[3];
  dgesv_(&n, &nrhs, static_cast<double*>(af.data), &lda, ipiv, static_cast<double*>(bf.data), &ldb,
         &info);
  ASSERT_EQ(info, 0);
  real_array_t solution;
  convert_alloc_real_array_from_f77(&bf, &solution);
  EXPECT_EQ(extents(solution), (Extents{3, 2}));
  const Values got = elements(solution), want = elements(x);
  // The elimination rounds, so the check allows 1e-12 rather than demanding equality.
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

}  // namespace
