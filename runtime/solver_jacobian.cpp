// The Jacobian routines of the dassl methods: the model's analytic matrix and forward
// differences of the state derivatives.
#include "solver_jacobian.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Relative (and smallest absolute) increment of the difference Jacobian.
constexpr double kDifferenceIncrement = 1e-10;

// Evaluates the model at (t, y) for as long as it lives; the record's state pointer and time
// are put back afterwards.
class ModelPoint {
 public:
  ModelPoint(DATA* d, const double* t, double* y)
      : d_(d), states_(d->states), time_(d->timeValue) {
    d->states = y;
    d->timeValue = *t;
  }
  ~ModelPoint() {
    d_->states = states_;
    d_->timeValue = time_;
  }
  ModelPoint(const ModelPoint&) = delete;
  ModelPoint& operator=(const ModelPoint&) = delete;

 private:
  DATA* d_;
  double* states_;
  double time_;
};

// PD = A - cj * I from A in pd.
void subtractOnDiagonal(double* pd, int n, double cj) {
  for (int i = 0; i < n; ++i) pd[i * (n + 1)] -= cj;
}

}  // namespace

extern "C" {

int Jacobian(double* t, double* y, double* /*yprime*/, double* pd, double* cj,
             double* /*rpar*/, fortran_integer* /*ipar*/) {
  DATA* d = globalData;
  ModelPoint at(d, t, y);
  functionODE();
  functionJacA(pd);
  subtractOnDiagonal(pd, d->nStates, *cj);
  return 0;
}

int Jacobian_num(double* t, double* y, double* /*yprime*/, double* pd, double* cj,
                 double* /*rpar*/, fortran_integer* /*ipar*/) {
  if (JacA_num(t, y, pd)) {
    std::fprintf(stderr, "Error, can not get Matrix A \n");
    return 1;
  }
  subtractOnDiagonal(pd, globalData->nStates, *cj);
  return 0;
}

int JacA_num(double* t, double* y, double* matrix) {
  DATA* d = globalData;
  const int n = d->nStates;
  ModelPoint at(d, t, y);
  functionODE();
  // The unperturbed derivatives.
  const std::vector<double> baseDerivatives(d->statesDerivatives, d->statesDerivatives + n);
  for (int i = 0; i < n; ++i) {
    const double original = y[i];
    const double delta = std::max(std::fabs(original) * kDifferenceIncrement,
                                  kDifferenceIncrement);
    y[i] = original + delta;
    functionODE();
    // Put back the very value: original + delta - delta need not be it.
    y[i] = original;
    for (int j = 0; j < n; ++j)
      matrix[i * n + j] = (d->statesDerivatives[j] - baseDerivatives[j]) / delta;
  }
  return 0;
}

int dummy_Jacobian(double* /*t*/, double* /*y*/, double* /*yprime*/, double* /*pd*/,
                   double* /*cj*/, double* /*rpar*/, fortran_integer* /*ipar*/) {
  return 0;
}

int dummy_zeroCrossing(fortran_integer* /*neq*/, double* /*t*/, double* /*y*/,
                       fortran_integer* /*ng*/, double* /*gout*/, double* /*rpar*/,
                       fortran_integer* /*ipar*/) {
  return 0;
}

}  // extern "C"
