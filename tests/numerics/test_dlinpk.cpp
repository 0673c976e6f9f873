// LINPACK dense and band solvers against LAPACK's dgesv/dgbsv, their pivoting and singularity
// reports, and the level-1 BLAS subset's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dassl_linpack.h"

extern "C" {
// LAPACK's driver serves as the reference here: it overwrites the matrix with its LU factors and
// the right-hand side with the solution, and it takes every argument by address as plain int.
void dgesv_(int* n, int* nrhs, double* a, int* lda, int* ipiv, double* b, int* ldb, int* info);
void dgbsv_(int* n, int* kl, int* ku, int* nrhs, double* ab, int* ldab, int* ipiv, double* b,
            int* ldb, int* info);
}

namespace {

using Matrix = std::vector<double>;  // column-major

// Fills a column-major rows×cols matrix from the uniform distribution on [-1, 1). With cols = 1 it
// also makes right-hand sides, so for a fixed seed the order of calls fixes every value a test
// sees.
Matrix random_matrix(int rows, int cols, std::mt19937& gen) {
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  Matrix m(static_cast<std::size_t>(rows) * cols);
  for (double& v : m) v = dist(gen);
  return m;
}

// Returns the largest absolute elementwise difference, or 0 for empty input. It reads b at each
// index of a, so b must be at least as long as a.
double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// Takes a and b by value, so the caller's copies stay untouched. It factors in place with LDA = N,
// then solves: job 0 solves A x = b, and a nonzero job solves the transposed system, as the
// transpose test checks.
std::vector<double> solve_dense(Matrix a, int n, std::vector<double> b, int job,
                                fortran_integer* info_out = nullptr) {
  std::vector<fortran_integer> ipvt(static_cast<std::size_t>(n));
  fortran_integer nn = n, info = 0, j = job;
  dgefa_(a.data(), &nn, &nn, ipvt.data(), &info);
  if (info_out) *info_out = info;
  dgesl_(a.data(), &nn, &nn, ipvt.data(), b.data(), &j);
  return b;
}

// Band storage with leading dimension 2*ml + mu + 1 of the band part of a dense matrix.
Matrix to_band(const Matrix& a, int n, int ml, int mu) {
  // LDA leaves ml spare rows at the top of each column for fill-in from row interchanges, and m is
  // the 1-based row that holds the diagonal. For example, ml = mu = 1 gives LDA = 4 and m = 3:
  // A(j-1, j) lands at index 1, A(j, j) at 2, A(j+1, j) at 3, and index 0 stays zero for fill-in.
  const int lda = 2 * ml + mu + 1, m = ml + mu + 1;
  Matrix abd(static_cast<std::size_t>(lda) * n, 0.0);
  // Only the rows inside the band of column j, clipped to 1..n, are copied. LAPACK's band layout
  // places A(i, j) at the same row, so one array serves both libraries.
  for (int j = 1; j <= n; ++j)
    for (int i = std::max(1, j - mu); i <= std::min(n, j + ml); ++i)
      abd[(i - j + m - 1) + (j - 1) * lda] = a[(i - 1) + (j - 1) * n];
  return abd;
}

// Zeroes every entry outside the band. The same dense matrix can then feed the dense solver, the
// band solver and LAPACK and give the same answer.
Matrix banded_random(int n, int ml, int mu, std::mt19937& gen) {
  Matrix a = random_matrix(n, n, gen);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (i - j > ml || j - i > mu) a[(i - 1) + (j - 1) * n] = 0.0;
  return a;
}

// The factor's INFO is checked inside the helper, so a singular band matrix fails the calling test
// instead of being returned. The pivots are copied out only when asked for.
std::vector<double> solve_band(Matrix abd, int n, int ml, int mu, std::vector<double> b, int job,
                               std::vector<fortran_integer>* pivots = nullptr) {
  std::vector<fortran_integer> ipvt(static_cast<std::size_t>(n));
  // LDA must match the one to_band used, or the routines would read the wrong rows.
  fortran_integer lda = 2 * ml + mu + 1, nn = n, l = ml, u = mu, info = 0, j = job;
  dgbfa_(abd.data(), &lda, &nn, &l, &u, ipvt.data(), &info);
  EXPECT_EQ(info, 0);
  dgbsl_(abd.data(), &lda, &nn, &l, &u, ipvt.data(), b.data(), &j);
  if (pivots) *pivots = ipvt;
  return b;
}

TEST(Dlinpk, DenseSolveMatchesLapackDgesv) {
  std::mt19937 gen(7);
  for (int n : {1, 2, 5, 17, 40}) {
    const Matrix a = random_matrix(n, n, gen);
    const std::vector<double> b = random_matrix(n, 1, gen);
    Matrix al = a;
    std::vector<double> bl = b;
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    int nn = n, one = 1, info = 0;
    // Uses one right-hand side with LDA = LDB = n, and bl receives the solution.
    dgesv_(&nn, &one, al.data(), &nn, ipiv.data(), bl.data(), &nn, &info);
    ASSERT_EQ(info, 0);
    EXPECT_LT(max_diff(solve_dense(a, n, b, 0), bl), 1e-10) << "n = " << n;
  }
}

TEST(Dlinpk, BandSolveMatchesLapackDgbsv) {
  std::mt19937 gen(11);
  struct Case { int n, ml, mu; };
  // The cases cover a pure diagonal (ml = mu = 0), unequal widths both ways, and n = 5 with ml =
  // mu = 4, where the band spans the whole matrix.
  for (const Case c : {Case{1, 0, 0}, Case{6, 0, 0}, Case{8, 1, 1}, Case{9, 2, 1}, Case{9, 1, 3},
                       Case{30, 3, 2}, Case{5, 4, 4}}) {
    const Matrix a = banded_random(c.n, c.ml, c.mu, gen);
    const std::vector<double> b = random_matrix(c.n, 1, gen);
    Matrix ab = to_band(a, c.n, c.ml, c.mu);
    std::vector<double> bl = b;
    std::vector<int> ipiv(static_cast<std::size_t>(c.n));
    int n = c.n, kl = c.ml, ku = c.mu, one = 1, ldab = 2 * c.ml + c.mu + 1, info = 0;
    dgbsv_(&n, &kl, &ku, &one, ab.data(), &ldab, ipiv.data(), bl.data(), &n, &info);
    ASSERT_EQ(info, 0);
    // The band matrix is built again because dgbsv_ has overwritten ab with its factors.
    const auto x = solve_band(to_band(a, c.n, c.ml, c.mu), c.n, c.ml, c.mu, b, 0);
    EXPECT_LT(max_diff(x, bl), 1e-10) << c.n << " " << c.ml << " " << c.mu;
    // The band routines agree with the dense ones on the full matrix.
    EXPECT_LT(max_diff(x, solve_dense(a, c.n, b, 0)), 1e-10);
  }
}

TEST(Dlinpk, NonzeroJobSolvesTheTransposedSystem) {
  std::mt19937 gen(3);
  const int n = 6, ml = 2, mu = 1;
  const Matrix a = banded_random(n, ml, mu, gen);
  const std::vector<double> b = random_matrix(n, 1, gen);
  Matrix at(a.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) at[i + j * n] = a[j + i * n];
  // The reference comes from solving the explicit transpose with job 0. Job 1 on the original
  // matrix must then match it, in both the dense and the band form.
  const auto expected = solve_dense(at, n, b, 0);
  EXPECT_LT(max_diff(solve_dense(a, n, b, 1), expected), 1e-11);
  EXPECT_LT(max_diff(solve_band(to_band(a, n, ml, mu), n, ml, mu, b, 1), expected), 1e-11);
}

TEST(Dlinpk, SingularPivotsAreReportedAndFactoringGoesOn) {
  // INFO starts at -1, so the checks also show that dgefa_ wrote it.
  fortran_integer info = -1;
  // N = 1: INFO = 1 exactly when the element is zero.
  for (double v : {0.0, 2.5}) {
    double a = v;
    fortran_integer n = 1, ipvt = 0;
    dgefa_(&a, &n, &n, &ipvt, &info);
    EXPECT_EQ(ipvt, 1);
    EXPECT_EQ(info, v == 0.0 ? 1 : 0);
  }
  // Columns 2 and 4 of 5 vanish: the last zero pivot is reported, column 5 is still factored.
  Matrix a(25, 0.0);
  // Column 1 holds 1..5, and columns 3 and 5 hold a larger value on the diagonal. Columns 2 and 4
  // stay all zero, and row operations keep them zero, so both give zero pivots.
  for (int i = 0; i < 5; ++i) {
    a[i + 0 * 5] = 1.0 + i;
    a[i + 2 * 5] = (i == 2 ? 3.0 : 0.5);
    a[i + 4 * 5] = (i == 4 ? 7.0 : 0.25);
  }
  std::vector<fortran_integer> ipvt(5);
  fortran_integer n = 5;
  dgefa_(a.data(), &n, &n, ipvt.data(), &info);
  EXPECT_EQ(info, 4);
  // The last pivot entry is always N, because no rows remain below the last column to interchange.
  EXPECT_EQ(ipvt[4], 5);
  // A nonzero U(5,5) shows that elimination continued past the zero pivots.
  EXPECT_NE(a[4 + 4 * 5], 0.0);
}

TEST(Dlinpk, PivotTiesGoToTheSmallestRow) {
  // Column 1 holds -2 in rows 2 and 3: row 2 is chosen.
  Matrix a = {1.0, -2.0, 2.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  std::vector<fortran_integer> ipvt(3);
  fortran_integer n = 3, info = 0;
  dgefa_(a.data(), &n, &n, ipvt.data(), &info);
  // The magnitudes in rows 2 and 3 are equal. Because the search only moves on a strictly larger
  // magnitude, the earlier row wins and the pivot is 2.
  EXPECT_EQ(ipvt[0], 2);
  // A tie with the diagonal itself keeps the row: no interchange.
  Matrix b = {2.0, -2.0, 0.0, 1.0};
  fortran_integer two = 2;
  dgefa_(b.data(), &two, &two, ipvt.data(), &info);
  // Column 1 is (2, -2): the tie is with row 1 itself, so the pivot stays 1.
  EXPECT_EQ(ipvt[0], 1);
}

TEST(Dlinpk, DiagonalBandDividesByTheDiagonal) {
  const int n = 4;
  // With ML = MU = 0, LDA = 1 and each column stores only its diagonal, so the factor has one
  // candidate row per column and no interchanges.
  Matrix abd = {2.0, 4.0, -1.0, 0.5};  // ML = MU = 0, LDA = 1
  std::vector<fortran_integer> ipvt;
  const auto x = solve_band(abd, n, 0, 0, {2.0, 2.0, 2.0, 2.0}, 0, &ipvt);
  // Each result is b/diag: 2/2 = 1, 2/4 = 0.5, 2/-1 = -2 and 2/0.5 = 4. All are exact in binary,
  // so exact equality is tested.
  EXPECT_EQ(x, (std::vector<double>{1.0, 0.5, -2.0, 4.0}));
  EXPECT_EQ(ipvt, (std::vector<fortran_integer>{1, 2, 3, 4}));
}

TEST(Dlinpk, Level1EdgeCases) {
  std::vector<double> x = {1.0, -3.0, 3.0, 2.0}, y = {5.0, 6.0, 7.0, 8.0};
  const std::vector<double> y0 = y;
  fortran_integer n = 4, zero = 0, one = 1, minus = -1;
  double da = 0.0;
  // A zero multiplier must leave y unchanged.
  _ksv_internal_dlinpk_daxpy_(&n, &da, x.data(), &one, y.data(), &one);
  EXPECT_EQ(y, y0);
  da = 2.0;
  // With N = 0, the copy, the scaling and the axpy all leave y as it was.
  _ksv_internal_dlinpk_daxpy_(&zero, &da, x.data(), &one, y.data(), &one);
  _ksv_dcopy_(&zero, x.data(), &one, y.data(), &one);
  _ksv_internal_dlinpk_dscal_(&zero, &da, y.data(), &one);
  EXPECT_EQ(y, y0);
  // IDAMAX returns 0 for an empty vector, and DDOT returns 0.0.
  EXPECT_EQ(_ksv_internal_dlinpk_idamax_(&zero, x.data(), &one), 0);
  EXPECT_EQ(_ksv_internal_dlinpk_ddot_(&zero, x.data(), &one, y.data(), &one), 0.0);
  // First of the two largest magnitudes.
  EXPECT_EQ(_ksv_internal_dlinpk_idamax_(&n, x.data(), &one), 2);
  // A negative increment walks from the far end.
  _ksv_dcopy_(&n, x.data(), &minus, y.data(), &one);
  // Incx = -1 reads x from its last element, so y = (2, 3, -3, 1).
  EXPECT_EQ(y, (std::vector<double>{2.0, 3.0, -3.0, 1.0}));
  // 1·2 + (-3)·3 + 3·(-3) + 2·1 = -14.
  EXPECT_EQ(_ksv_internal_dlinpk_ddot_(&n, x.data(), &one, y.data(), &one), 2.0 - 9.0 - 9.0 + 2.0);
}

TEST(Dlinpk, Dnrm2NeitherUnderflowsNorOverflows) {
  fortran_integer two = 2, one = 1;
  // Squaring 3e-200 underflows to zero, and squaring 4e200 overflows past DBL_MAX. The result is
  // divided by s, so 5 is a relative check at each scale.
  for (double s : {1e-200, 1.0, 1e200}) {
    std::vector<double> v = {3.0 * s, 4.0 * s};
    EXPECT_NEAR(_ksv_dnrm2_(&two, v.data(), &one) / s, 5.0, 1e-14) << s;
  }
  // Zeros, tiny, mid-range and huge elements in one vector, with a stride.
  std::vector<double> v = {0.0, 9.0, 1e-300, 9.0, 3.0, 9.0, 4e160, 9.0};
  fortran_integer four = 4;
  EXPECT_NEAR(_ksv_dnrm2_(&four, v.data(), &two) / 4e160, 1.0, 1e-15);
  std::vector<double> zeros(3, 0.0);
  fortran_integer three = 3;
  // A vector of zeros must give exactly 0.
  EXPECT_EQ(_ksv_dnrm2_(&three, zeros.data(), &one), 0.0);
}

}  // namespace
