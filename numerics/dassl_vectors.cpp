// The vector routines of the DASSL layer: error weights, the weighted root-mean-square norm, and
// the solution and derivative interpolated from the divided-difference history.
#include <cmath>

#include "dassl_core.h"
#include "one_based.h"

using ksv::Mat1;
using ksv::Vec1;
using idx = std::ptrdiff_t;

extern "C" {

int ddawts_(fortran_integer* neq, fortran_integer* iwt, double* rtol, double* atol, double* y,
            double* wt, double* /*rpar*/, fortran_integer* /*ipar*/) {
  for (idx i = 0; i < *neq; ++i) {
    const idx j = *iwt != 0 ? i : 0;
    wt[i] = rtol[j] * std::fabs(y[i]) + atol[j];
  }
  return 0;
}

double ddanrm_(fortran_integer* neq, double* v, double* wt, double* /*rpar*/,
               fortran_integer* /*ipar*/) {
  const idx n = *neq;
  double vmax = 0.0;
  for (idx i = 0; i < n; ++i) {
    const double q = std::fabs(v[i] / wt[i]);
    // A NaN would otherwise drop out of the maximum and let a failed evaluation pass a test.
    if (std::isnan(q)) return q;
    if (q > vmax) vmax = q;
  }
  if (vmax <= 0.0) return 0.0;
  double sum = 0.0;
  for (idx i = 0; i < n; ++i) {
    const double q = (v[i] / wt[i]) / vmax;
    sum += q * q;
  }
  return vmax * std::sqrt(sum / static_cast<double>(n));
}

int ddatrp_(double* x, double* xout, double* yout, double* ypout, fortran_integer* neq,
            fortran_integer* kold, double* phi_, double* psi_) {
  const idx n = *neq;
  Mat1<double> phi(phi_, n);
  Vec1<double> psi(psi_);
  const double temp1 = *xout - *x;
  for (idx i = 1; i <= n; ++i) {
    yout[i - 1] = phi(i, 1);
    ypout[i - 1] = 0.0;
  }
  double c = 1.0, d = 0.0, gamma = temp1 / psi(1);
  for (idx j = 2; j <= *kold + 1; ++j) {
    d = d * gamma + c / psi(j - 1);
    c = c * gamma;
    gamma = (temp1 + psi(j - 1)) / psi(j);
    for (idx i = 1; i <= n; ++i) {
      yout[i - 1] += c * phi(i, j);
      ypout[i - 1] += d * phi(i, j);
    }
  }
  return 0;
}

}  // extern "C"
