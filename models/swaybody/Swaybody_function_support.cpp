// The record of a failed check, the square-root argument check and the matrix literals of
// Swaybody's compiled functions.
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

void recordModelFailure(const char* message, const ksv_fileInfo& position) {
  terminationAssert = 1;
  setTermMsg(message);
  TermInfo = position;
}

void checkSqrtArgument(modelica_real x) {
  if (x >= 0.0) return;  // false for NaN too
  recordModelFailure(kSqrtMessage, kNoSource);
}

real_array_t matrix3(const modelica_real (&elements)[3][3]) {
  real_array_t rows[3];
  for (int i = 0; i < 3; ++i) {
    real_array_t e[3];
    for (int j = 0; j < 3; ++j) promote_scalar_real_array(elements[i][j], kMatrixDims, &e[j]);
    cat_alloc_real_array(kColumnDim, &rows[i], 3, &e[0], &e[1], &e[2]);
  }
  real_array_t m;
  cat_alloc_real_array(kRowDim, &m, 3, &rows[0], &rows[1], &rows[2]);
  return m;
}

real_array_t matrix3FromRows(const real_array_t& row1, const real_array_t& row2,
                             const real_array_t& row3) {
  const real_array_t* rows[3] = {&row1, &row2, &row3};
  modelica_real elements[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) elements[i][j] = at(*rows[i], j + 1);
  return matrix3(elements);
}

real_array_t copyMatrix3(const real_array_t& T) {
  modelica_real elements[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) elements[i][j] = at(T, i + 1, j + 1);
  return matrix3(elements);
}

}  // namespace swaybody
