// The square-root argument check and the matrix literal of Swaybody's compiled functions.
#include "Swaybody_function_support.h"

namespace swaybody {

namespace {
const char* const kSqrtMessage = "Model error: Argument of sqrt should be >= 0";
// The check belongs to no Modelica source line.
constexpr ksv_fileInfo kNoSource = {"", 0, 0, 0, 0, 0};
constexpr int kMatrixDims = 2;
constexpr int kRowDim = 1;
constexpr int kColumnDim = 2;
}  // namespace

void checkSqrtArgument(modelica_real x) {
  if (x >= 0.0) return;  // false for NaN too
  terminationAssert = 1;
  setTermMsg(kSqrtMessage);
  TermInfo = kNoSource;
}

real_array_t matrix3FromRows(const real_array_t& row1, const real_array_t& row2,
                             const real_array_t& row3) {
  real_array_t rows[3];
  const real_array_t* sources[3] = {&row1, &row2, &row3};
  for (int i = 0; i < 3; ++i) {
    real_array_t e[3];
    for (int j = 0; j < 3; ++j)
      promote_scalar_real_array(at(*sources[i], j + 1), kMatrixDims, &e[j]);
    cat_alloc_real_array(kColumnDim, &rows[i], 3, &e[0], &e[1], &e[2]);
  }
  real_array_t m;
  cat_alloc_real_array(kRowDim, &m, 3, &rows[0], &rows[1], &rows[2]);
  return m;
}

}  // namespace swaybody
