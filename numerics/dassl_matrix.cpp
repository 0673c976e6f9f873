// The iteration matrix of the DASSL layer: forming it from JAC or by differences (with its
// diagnostic dump), factoring it, and solving with it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dassl_core.h"
#include "dassl_linpack.h"
#include "numerics_stop.h"
#include "one_based.h"

using namespace ksv::dassl;
using ksv::Vec1;

namespace {

using idx = std::ptrdiff_t;

// Values that the iteration-matrix dump reads from IPAR: verbosity, dump level, dump-and-stop.
struct DumpLevels {
  fortran_integer verbosity, dump, dump_and_stop;
};

// Prints the dense iteration matrix before its factorization when the verbosity asks for it,
// and raises ksv::Failure with status 0 after the first one at the dump-and-stop level.
void dump_matrix(const fortran_integer* ipar, idx neq, double cj, const double* y, double x,
                 const double* wm, const char* label) {
  const DumpLevels levels{ipar[0], ipar[1], ipar[2]};
  if (levels.verbosity != levels.dump && levels.verbosity != levels.dump_and_stop) return;
  std::printf("cj: %g and the states\n", cj);
  for (idx i = 0; i < neq; ++i) std::printf("%g ", y[i]);
  std::printf("%s\n", label);
  std::printf("at point in time : ");
  std::printf("%g \n", x);
  for (idx j = 0; j < neq; ++j) {
    for (idx i = 0; i < neq; ++i) std::printf("%g  ", wm[j * neq + i]);
    std::printf("\n");
  }
  if (levels.verbosity == levels.dump_and_stop) ksv::numerics::stop_run();
}

// Finite-difference increment for one column: sqrt(UROUND) times the largest of |Y|, |H*YPRIME|
// and |WT|, signed like H*YPRIME, and rounded so that Y + DEL - Y is exactly DEL.
double increment(double squr, double yi, double h_ypi, double wti) {
  double del = squr * std::max(std::max(std::fabs(yi), std::fabs(h_ypi)), std::fabs(wti));
  if (!(h_ypi >= 0.0)) del = -del;
  return (yi + del) - yi;
}

}  // namespace

extern "C" {

int ddaslv_(fortran_integer* neq, double* delta, double* wm, fortran_integer* iwm_) {
  Vec1<fortran_integer> iwm(iwm_);
  fortran_integer job = 0;
  switch (iwm(LMTYPE)) {
    case kDenseUser:
    case kDenseDiff:
      dgesl_(wm, neq, neq, iwm.at(LIPVT), delta, &job);
      break;
    case kBandUser:
    case kBandDiff: {
      fortran_integer meband = 2 * iwm(LML) + iwm(LMU) + 1;
      dgbsl_(wm, &meband, neq, iwm.at(LML), iwm.at(LMU), iwm.at(LIPVT), delta, &job);
      break;
    }
    default:
      break;
  }
  return 0;
}

int ddajac_(fortran_integer* neq_, double* x, double* y_, double* yprime_, double* delta_,
            double* cj, double* h, fortran_integer* ier, double* wt_, double* e_, double* wm_,
            fortran_integer* iwm_, ksv_dassl_res res, fortran_integer* ires, double* uround,
            ksv_dassl_jac jac, double* rpar, fortran_integer* ipar, fortran_integer* ntemp) {
  const idx neq = *neq_;
  Vec1<double> y(y_), yprime(yprime_), delta(delta_), wt(wt_), e(e_), wm(wm_);
  Vec1<fortran_integer> iwm(iwm_);
  *ier = 0;
  const double squr = std::sqrt(*uround);
  const fortran_integer mtype = iwm(LMTYPE);
  switch (mtype) {
    case kDenseUser:
      std::fill_n(wm_, neq * neq, 0.0);
      jac(x, y_, yprime_, wm_, cj, rpar, ipar);
      dump_matrix(ipar, neq, *cj, y_, *x, wm_, "analytical jacobian");
      dgefa_(wm_, neq_, neq_, iwm.at(LIPVT), ier);
      break;
    case kDenseDiff:
      *ires = 0;
      for (idx i = 1; i <= neq; ++i) {
        const double del = increment(squr, y(i), *h * yprime(i), wt(i));
        const double ysave = y(i), ypsave = yprime(i);
        y(i) += del;
        yprime(i) += *cj * del;
        res(x, y_, yprime_, e_, ires, rpar, ipar);
        if (*ires < 0) return 0;
        for (idx l = 1; l <= neq; ++l) wm((i - 1) * neq + l) = (e(l) - delta(l)) / del;
        y(i) = ysave;
        yprime(i) = ypsave;
      }
      dump_matrix(ipar, neq, *cj, y_, *x, wm_, "numerical jacobian");
      dgefa_(wm_, neq_, neq_, iwm.at(LIPVT), ier);
      break;
    case kBandUser: {
      fortran_integer meband = 2 * iwm(LML) + iwm(LMU) + 1;
      std::fill_n(wm_, static_cast<idx>(meband) * neq, 0.0);
      jac(x, y_, yprime_, wm_, cj, rpar, ipar);
      dgbfa_(wm_, &meband, neq_, iwm.at(LML), iwm.at(LMU), iwm.at(LIPVT), ier);
      break;
    }
    case kBandDiff: {
      // Columns J, J + MBAND, ... touch disjoint rows of the band: one residual call serves them all.
      const idx ml = iwm(LML), mu = iwm(LMU);
      const idx mband = ml + mu + 1;
      const idx mba = std::min(mband, neq);
      fortran_integer meband = static_cast<fortran_integer>(mband + ml);
      const idx msave = neq / mband + 1;
      const idx isave = *ntemp - 1;
      const idx ipsave = isave + msave;
      *ires = 0;
      for (idx j = 1; j <= mba; ++j) {
        for (idx n = j; n <= neq; n += mband) {
          const idx k = (n - j) / mband + 1;
          wm(isave + k) = y(n);
          wm(ipsave + k) = yprime(n);
          const double del = increment(squr, y(n), *h * yprime(n), wt(n));
          y(n) += del;
          yprime(n) += *cj * del;
        }
        res(x, y_, yprime_, e_, ires, rpar, ipar);
        if (*ires < 0) return 0;
        for (idx n = j; n <= neq; n += mband) {
          const idx k = (n - j) / mband + 1;
          y(n) = wm(isave + k);
          yprime(n) = wm(ipsave + k);
          const double del = increment(squr, y(n), *h * yprime(n), wt(n));
          const idx i1 = std::max<idx>(1, n - mu), i2 = std::min(neq, n + ml);
          const idx ii = n * (meband - 1) - ml;
          for (idx i = i1; i <= i2; ++i) wm(ii + i) = (e(i) - delta(i)) / del;
        }
      }
      dgbfa_(wm_, &meband, neq_, iwm.at(LML), iwm.at(LMU), iwm.at(LIPVT), ier);
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // extern "C"
