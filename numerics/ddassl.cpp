// The DASSL family: error weights, norm, interpolation, the iteration matrix (with its diagnostic
// dump), the BDF step and the initial derivative, the driver logic both drivers share, and the
// plain DASSL driver with its framed messages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dassl_aux.h"
#include "dassl_driver.h"
#include "dassl_linpack.h"
#include "fortran_format.h"

namespace ksv::dassl {
namespace {

// Corrector iterations per step attempt, and in the initial-derivative computation.
constexpr int kMaxCorrectorIterations = 4;
constexpr int kMaxInitialIterations = 10;
// The initial-derivative iteration forms a new matrix this often and damps its corrections.
constexpr int kInitialJacobianEvery = 5;
constexpr double kInitialDamping = 0.75;
// A contraction rate above this gives the iteration up.
constexpr double kMaxRate = 0.9;
// Convergence test of the corrector: the estimated remaining error against this bound.
constexpr double kConvergenceBound = 0.33;
// The iteration matrix is re-formed when CJ leaves [kCjLow, kCjHigh] times the CJ it was built for.
constexpr double kCjLow = (1.0 - 0.25) / (1.0 + 0.25);
constexpr double kCjHigh = 1.0 / kCjLow;
// Retry limits within one step.
constexpr int kMaxSingular = 3;
constexpr int kMaxConvergenceFailures = 10;
constexpr int kMaxInitialErrorFailures = 10;

// Values that the iteration-matrix dump reads from IPAR: verbosity, dump level, dump-and-stop.
struct DumpLevels {
  fortran_integer verbosity, dump, dump_and_stop;
};

// Prints the dense iteration matrix before its factorization when the verbosity asks for it,
// and ends the program after the first one at the dump-and-stop level.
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
  if (levels.verbosity == levels.dump_and_stop) std::exit(0);
}

// Finite-difference increment for one column: sqrt(UROUND) times the largest of |Y|, |H*YPRIME|
// and |WT|, signed like H*YPRIME, and rounded so that Y + DEL - Y is exactly DEL.
double increment(double squr, double yi, double h_ypi, double wti) {
  double del = squr * std::max(std::max(std::fabs(yi), std::fabs(h_ypi)), std::fabs(wti));
  if (!(h_ypi >= 0.0)) del = -del;
  return (yi + del) - yi;
}

double weighted_norm(fortran_integer neq, double* v, double* wt, double* rpar,
                     fortran_integer* ipar) {
  return ddanrm_(&neq, v, wt, rpar, ipar);
}

// Step size factor (2*EST + 0.0001)^(-1/(K+1)) of the order-K error estimate.
double step_ratio(double est, fortran_integer k) {
  return std::pow(2.0 * est + 0.0001, -1.0 / static_cast<double>(k + 1));
}

// A weight that is not positive, NaN included, cannot scale an error test.
bool weights_positive(fortran_integer neq, const double* wt) {
  return std::all_of(wt, wt + neq, [](double w) { return w > 0.0; });
}

}  // namespace
}  // namespace ksv::dassl

using namespace ksv::dassl;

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

int ddastp_(double* x_, double* y_, double* yprime_, fortran_integer* neq_, ksv_dassl_res res,
            ksv_dassl_jac jac, double* h_, double* wt, fortran_integer* jstart,
            fortran_integer* idid, double* rpar, fortran_integer* ipar, double* phi_,
            double* delta_, double* e_, double* wm, fortran_integer* iwm_, double* alpha_,
            double* beta_, double* gamma_, double* psi_, double* sigma_, double* cj_,
            double* cjold_, double* hold_, double* s_, double* hmin_, double* uround_,
            fortran_integer* iphase_, fortran_integer* jcalc_, fortran_integer* k_,
            fortran_integer* kold_, fortran_integer* ns_, fortran_integer* nonneg,
            fortran_integer* ntemp) {
  // The singular flag of the last matrix this routine formed; a failed attempt that formed no
  // matrix reads the one before, also from an earlier call.
  static fortran_integer ier = 0;

  const fortran_integer neq = *neq_;
  Vec1<double> y(y_), yprime(yprime_), delta(delta_), e(e_);
  Vec1<double> alpha(alpha_), beta(beta_), gamma(gamma_), psi(psi_), sigma(sigma_);
  Vec1<fortran_integer> iwm(iwm_);
  Mat1<double> phi(phi_, neq);
  double &x = *x_, &h = *h_, &cj = *cj_, &cjold = *cjold_, &hold = *hold_, &s = *s_;
  fortran_integer &iphase = *iphase_, &jcalc = *jcalc_, &k = *k_, &kold = *kold_, &ns = *ns_;
  const double uround = *uround_, hmin = *hmin_;
  auto norm = [&](double* v) { return weighted_norm(neq, v, wt, rpar, ipar); };
  auto call_res = [&](fortran_integer& ires) {
    ++iwm(LNRE);
    ires = 0;
    res(&x, y_, yprime_, delta_, &ires, rpar, ipar);
  };

  *idid = 1;
  double xold = x;
  int ncf = 0, nsf = 0, nef = 0;
  if (*jstart == 0) {
    iwm(LETF) = 0;
    iwm(LCTF) = 0;
    k = 1;
    kold = 0;
    hold = 0.0;
    *jstart = 1;
    psi(1) = h;
    cjold = 1.0 / h;
    cj = cjold;
    s = 100.0;
    jcalc = -1;
    iphase = 0;
    ns = 0;
  }

  for (;;) {
    // Coefficients of this attempt.
    const fortran_integer kp1 = k + 1, kp2 = k + 2, km1 = k - 1;
    xold = x;
    if (h != hold || k != kold) ns = 0;
    ns = std::min(ns + 1, kold + 2);
    const fortran_integer nsp1 = ns + 1;
    if (kp1 >= ns) {
      beta(1) = 1.0;
      alpha(1) = 1.0;
      gamma(1) = 0.0;
      sigma(1) = 1.0;
      double temp1 = h;
      for (idx i = 2; i <= kp1; ++i) {
        const double temp2 = psi(i - 1);
        psi(i - 1) = temp1;
        beta(i) = beta(i - 1) * psi(i - 1) / temp2;
        temp1 = temp2 + h;
        alpha(i) = h / temp1;
        sigma(i) = static_cast<double>(i - 1) * sigma(i - 1) * alpha(i);
        gamma(i) = gamma(i - 1) + alpha(i - 1) / h;
      }
      psi(kp1) = temp1;
    }
    double alphas = 0.0, alpha0 = 0.0;
    for (idx i = 1; i <= k; ++i) {
      alphas -= 1.0 / static_cast<double>(i);
      alpha0 -= alpha(i);
    }
    const double cjlast = cj;
    cj = -alphas / h;
    const double ck = std::max(std::fabs(alpha(kp1) + alphas - alpha0), alpha(kp1));
    if (cj / cjold < kCjLow || cj / cjold > kCjHigh) jcalc = -1;
    if (cj != cjlast) s = 100.0;
    for (idx j = nsp1; j <= kp1; ++j)
      for (idx i = 1; i <= neq; ++i) phi(i, j) = beta(j) * phi(i, j);
    x = x + h;

    // Predictor, then the corrector; a stale matrix that does not converge gets one fresh try.
    bool convgd = true;
    fortran_integer ires = 0;
    for (;;) {
      for (idx i = 1; i <= neq; ++i) {
        y(i) = phi(i, 1);
        yprime(i) = 0.0;
      }
      for (idx j = 2; j <= kp1; ++j)
        for (idx i = 1; i <= neq; ++i) {
          y(i) += phi(i, j);
          yprime(i) += gamma(j) * phi(i, j);
        }
      const double pnorm = norm(y_);
      convgd = true;
      call_res(ires);
      if (ires < 0) {
        convgd = false;
        break;
      }
      if (jcalc == -1) {
        ++iwm(LNJE);
        jcalc = 0;
        ddajac_(neq_, x_, y_, yprime_, delta_, cj_, h_, &ier, wt, e_, wm, iwm_, res, &ires,
                uround_, jac, rpar, ipar, ntemp);
        cjold = cj;
        s = 100.0;
        if (ires < 0 || ier != 0) {
          convgd = false;
          break;
        }
        nsf = 0;
      }
      std::fill_n(e_, neq, 0.0);

      enum class Outcome { converged, slow, res_failed } outcome;
      int m = 0;
      double oldnrm = 0.0;
      for (;;) {
        const double temp1 = 2.0 / (1.0 + cj / cjold);
        for (idx i = 1; i <= neq; ++i) delta(i) *= temp1;
        ddaslv_(neq_, delta_, wm, iwm_);
        for (idx i = 1; i <= neq; ++i) {
          y(i) -= delta(i);
          e(i) -= delta(i);
          yprime(i) -= cj * delta(i);
        }
        const double delnrm = norm(delta_);
        if (delnrm <= 100.0 * uround * pnorm) {
          outcome = Outcome::converged;
          break;
        }
        if (m > 0) {
          const double rate = std::pow(delnrm / oldnrm, 1.0 / static_cast<double>(m));
          if (rate > kMaxRate) {
            outcome = Outcome::slow;
            break;
          }
          s = rate / (1.0 - rate);
        } else {
          oldnrm = delnrm;
        }
        if (s * delnrm <= kConvergenceBound) {
          outcome = Outcome::converged;
          break;
        }
        if (++m >= kMaxCorrectorIterations) {
          outcome = Outcome::slow;
          break;
        }
        call_res(ires);
        if (ires < 0) {
          outcome = Outcome::res_failed;
          break;
        }
      }
      if (outcome == Outcome::slow && jcalc != 0) {
        jcalc = -1;
        continue;
      }
      if (outcome != Outcome::converged) {
        convgd = false;
        break;
      }
      if (*nonneg != 0) {
        for (idx i = 1; i <= neq; ++i) delta(i) = std::min(y(i), 0.0);
        if (norm(delta_) > kConvergenceBound) {
          convgd = false;
          break;
        }
        for (idx i = 1; i <= neq; ++i) e(i) -= delta(i);
      }
      break;
    }
    jcalc = 1;

    // Error estimates at orders K, K-1 and K-2.
    fortran_integer knew = k;
    double est = 0.0, erkm1 = 0.0, terk = 0.0, terkm1 = 0.0;
    if (convgd) {
      const double enorm = norm(e_);
      const double erk = sigma(k + 1) * enorm;
      terk = static_cast<double>(k + 1) * erk;
      est = erk;
      if (k > 1) {
        for (idx i = 1; i <= neq; ++i) delta(i) = phi(i, kp1) + e(i);
        erkm1 = sigma(k) * norm(delta_);
        terkm1 = static_cast<double>(k) * erkm1;
        bool lower;
        if (k > 2) {
          for (idx i = 1; i <= neq; ++i) delta(i) = phi(i, k) + delta(i);
          const double erkm2 = sigma(k - 1) * norm(delta_);
          const double terkm2 = static_cast<double>(k - 1) * erkm2;
          lower = std::max(terkm1, terkm2) <= terk;
        } else {
          lower = terkm1 <= 0.5 * terk;
        }
        if (lower) {
          knew = km1;
          est = erkm1;
        }
      }
      const double err = ck * enorm;
      if (!(err > 1.0)) {
        // Successful step: choose the order and step size for the next one.
        *idid = 1;
        ++iwm(LNST);
        const fortran_integer kdiff = k - kold;
        kold = k;
        hold = h;
        const fortran_integer mxord = iwm(LMXORD);
        if (knew == km1 || k == mxord) iphase = 1;
        if (iphase == 0) {
          k = kp1;
          h = 2.0 * h;
        } else {
          if (knew == km1) {
            k = km1;
            est = erkm1;
          } else if (!(k == mxord || kp1 >= ns || kdiff == 1)) {
            for (idx i = 1; i <= neq; ++i) delta(i) = e(i) - phi(i, kp2);
            const double erkp1 = norm(delta_) / static_cast<double>(k + 2);
            const double terkp1 = static_cast<double>(k + 2) * erkp1;
            if (k == 1) {
              if (!(terkp1 >= 0.5 * terk)) {
                k = kp1;
                est = erkp1;
              }
            } else if (terkm1 <= std::min(terk, terkp1)) {
              k = km1;
              est = erkm1;
            } else if (!(terkp1 >= terk)) {
              k = kp1;
              est = erkp1;
            }
          }
          const double r = step_ratio(est, k);
          if (r >= 2.0) {
            h = 2.0 * h;
          } else if (r <= 1.0) {
            h = h * std::max(0.5, std::min(0.9, r));
          }
        }
        if (kold != mxord)
          for (idx i = 1; i <= neq; ++i) phi(i, kp2) = e(i);
        for (idx i = 1; i <= neq; ++i) phi(i, kp1) += e(i);
        for (idx j = kp1 - 1; j >= 1; --j)
          for (idx i = 1; i <= neq; ++i) phi(i, j) += phi(i, j + 1);
        return 0;
      }
    }

    // Failed attempt: restore X and the history, then shrink the step or give up.
    iphase = 1;
    x = xold;
    for (idx j = nsp1; j <= kp1; ++j)
      for (idx i = 1; i <= neq; ++i) phi(i, j) = phi(i, j) / beta(j);
    for (idx i = 2; i <= kp1; ++i) psi(i - 1) = psi(i) - h;
    bool retry = false;
    if (convgd) {
      ++nef;
      ++iwm(LETF);
      if (nef == 1) {
        k = knew;
        const double r = 0.9 * step_ratio(est, k);
        h = h * std::max(0.25, std::min(0.9, r));
      } else {
        k = nef == 2 ? knew : 1;
        h = 0.25 * h;
      }
      retry = std::fabs(h) >= hmin;
      if (!retry) *idid = -6;
    } else {
      ++iwm(LCTF);
      if (ier != 0) {
        ++nsf;
        h = h * 0.25;
        retry = nsf < kMaxSingular && std::fabs(h) >= hmin;
        if (!retry) *idid = -8;
      } else if (ires <= -2) {
        *idid = -11;
      } else {
        ++ncf;
        h = h * 0.25;
        retry = ncf < kMaxConvergenceFailures && std::fabs(h) >= hmin;
        if (!retry) *idid = nef >= 3 ? -9 : ires < 0 ? -10 : -7;
      }
    }
    if (!retry) {
      ddatrp_(x_, x_, y_, yprime_, neq_, k_, phi_, psi_);
      return 0;
    }
  }
}

int ddaini_(double* x_, double* y_, double* yprime_, fortran_integer* neq_, ksv_dassl_res res,
            ksv_dassl_jac jac, double* h_, double* wt, fortran_integer* idid, double* rpar,
            fortran_integer* ipar, double* phi_, double* delta_, double* e_, double* wm,
            fortran_integer* iwm_, double* hmin_, double* uround_, fortran_integer* nonneg,
            fortran_integer* ntemp) {
  // Kept like the step routine's flag: read after an attempt that formed no matrix.
  static fortran_integer ier = 0;

  const fortran_integer neq = *neq_;
  Vec1<double> y(y_), yprime(yprime_), delta(delta_), e(e_);
  Vec1<fortran_integer> iwm(iwm_);
  Mat1<double> phi(phi_, neq);
  double &x = *x_, &h = *h_;
  const double uround = *uround_, hmin = *hmin_;
  auto norm = [&](double* v) { return weighted_norm(neq, v, wt, rpar, ipar); };

  *idid = 1;
  int nef = 0, ncf = 0, nsf = 0;
  const double xold = x;
  const double ynorm = norm(y_);
  for (idx i = 1; i <= neq; ++i) {
    phi(i, 1) = y(i);
    phi(i, 2) = yprime(i);
  }

  for (;;) {
    double cj = 1.0 / h;
    x = x + h;
    for (idx i = 1; i <= neq; ++i) y(i) = y(i) + h * yprime(i);
    fortran_integer jcalc = -1, ires = 0;
    int m = 0;
    double s = 0.0, oldnrm = 0.0;
    bool convgd = false;
    for (;;) {
      ++iwm(LNRE);
      ires = 0;
      res(x_, y_, yprime_, delta_, &ires, rpar, ipar);
      if (ires < 0) break;
      if (jcalc == -1) {
        ++iwm(LNJE);
        jcalc = 0;
        ddajac_(neq_, x_, y_, yprime_, delta_, &cj, h_, &ier, wt, e_, wm, iwm_, res, &ires,
                uround_, jac, rpar, ipar, ntemp);
        s = 1000000.0;
        if (ires < 0 || ier != 0) break;
        nsf = 0;
      }
      for (idx i = 1; i <= neq; ++i) delta(i) *= kInitialDamping;
      ddaslv_(neq_, delta_, wm, iwm_);
      for (idx i = 1; i <= neq; ++i) {
        y(i) -= delta(i);
        yprime(i) -= cj * delta(i);
      }
      const double delnrm = norm(delta_);
      if (delnrm <= 100.0 * uround * ynorm) {
        convgd = true;
        break;
      }
      if (m > 0) {
        const double rate = std::pow(delnrm / oldnrm, 1.0 / static_cast<double>(m));
        if (rate > kMaxRate) break;
        s = rate / (1.0 - rate);
      } else {
        oldnrm = delnrm;
      }
      if (s * delnrm <= kConvergenceBound) {
        convgd = true;
        break;
      }
      if (++m >= kMaxInitialIterations) break;
      if (m % kInitialJacobianEvery == 0) jcalc = -1;
    }
    if (convgd && *nonneg != 0) {
      for (idx i = 1; i <= neq; ++i) delta(i) = std::min(y(i), 0.0);
      if (norm(delta_) > kConvergenceBound) {
        convgd = false;
      } else {
        for (idx i = 1; i <= neq; ++i) {
          y(i) -= delta(i);
          yprime(i) -= cj * delta(i);
        }
      }
    }
    double err = 0.0;
    if (convgd) {
      // Error test of the implicit Euler step.
      for (idx i = 1; i <= neq; ++i) e(i) = y(i) - phi(i, 1);
      err = norm(e_);
      if (err <= 1.0) return 0;
    }

    x = xold;
    for (idx i = 1; i <= neq; ++i) {
      y(i) = phi(i, 1);
      yprime(i) = phi(i, 2);
    }
    bool retry = false;
    if (convgd) {
      ++nef;
      const double r = std::max(0.1, std::min(0.5, 0.9 / (2.0 * err + 0.0001)));
      h = h * r;
      retry = std::fabs(h) >= hmin && nef < kMaxInitialErrorFailures;
    } else if (ier != 0) {
      ++nsf;
      h = h * 0.25;
      retry = nsf < kMaxSingular && std::fabs(h) >= hmin;
    } else if (ires > -2) {
      ++ncf;
      h = h * 0.25;
      retry = ncf < kMaxConvergenceFailures && std::fabs(h) >= hmin;
    }
    if (!retry) {
      *idid = -12;
      return 0;
    }
  }
}

}  // extern "C"

// ---------------------------------------------------------------------------------------------
// Driver logic shared by DASSL and DASRT.

namespace ksv::dassl {

DriverCall::DriverCall(const DriverArgs& a, const DriverLayout& layout) : a_(a), layout_(layout) {}

void DriverCall::run() {
  if (info(1) == -1) {
    report_unattended_failure();
    return;
  }
  switch (dispatch()) {
    case Exit::illegal:
      info(1) = -1;
      idid() = -33;
      break;
    case Exit::failure:
      report_failure();
      info(1) = -1;
      t() = tn_;
      save_position();
      break;
    case Exit::root:
      root_return();
      normal_return();
      break;
    case Exit::proceed:
    case Exit::normal:
      normal_return();
      break;
  }
}

Exit DriverCall::dispatch() {
  if (info(1) == 0) {
    if (!first_call_checks()) return Exit::illegal;
  } else if (info(1) == 1) {
    iwork(LNSTL) = iwork(LNST);
    read_limits();
  } else {
    return illegal(InputFault::info);
  }
  if (!tolerances_ok()) return Exit::illegal;
  set_layout();
  return info(1) == 1 ? continuation() : first_call();
}

bool DriverCall::reject(InputFault fault) {
  report_input(fault);
  return false;
}

Exit DriverCall::illegal(InputFault fault) {
  reject(fault);
  return Exit::illegal;
}

bool DriverCall::first_call_checks() {
  for (idx i = 2; i <= 11; ++i)
    if (info(i) != 0 && info(i) != 1) return reject(InputFault::info);
  if (neq() <= 0) return reject(InputFault::neq);
  if (info(9) == 1) {
    if (iwork(LMXORD) < 1 || iwork(LMXORD) > kMaxOrder) return reject(InputFault::maxord);
  } else {
    iwork(LMXORD) = kMaxOrder;
  }
  const long long n = neq();
  long long lenpd = n * n, band_save = 0;
  if (info(6) == 0) {
    iwork(LMTYPE) = info(5) == 1 ? kDenseUser : kDenseDiff;
  } else {
    const long long ml = iwork(LML), mu = iwork(LMU);
    if (ml < 0 || ml >= n) return reject(InputFault::ml);
    if (mu < 0 || mu >= n) return reject(InputFault::mu);
    lenpd = (2 * ml + mu + 1) * n;
    if (info(5) == 1) {
      iwork(LMTYPE) = kBandUser;
    } else {
      iwork(LMTYPE) = kBandDiff;
      band_save = 2 * (n / (ml + mu + 1) + 1);
    }
  }
  lenrw_ = (layout_.ldelta - 1) + (iwork(LMXORD) + 4) * n + lenpd + layout_.constraint_reals +
           band_save;
  leniw_ = 20 + n;
  iwork(layout_.lenpd_slot) = static_cast<fortran_integer>(lenpd);
  if (*a_.lrw < lenrw_) return reject(InputFault::lrw);
  if (*a_.liw < leniw_) return reject(InputFault::liw);
  read_limits();
  if (tout() == t()) return reject(InputFault::tout_equals_t);
  if (!more_first_call_checks()) return false;
  if (info(7) == 1 && hmax_ <= 0.0) return reject(InputFault::hmax);
  iwork(LNSTL) = iwork(LNST) = iwork(LNRE) = iwork(LNJE) = 0;
  idid() = 1;
  return true;
}

bool DriverCall::tolerances_ok() {
  const bool vector = info(2) == 1;
  bool nonzero = false;
  for (idx i = 0; i < neq(); ++i) {
    const double rtoli = a_.rtol[vector ? i : 0], atoli = a_.atol[vector ? i : 0];
    if (rtoli > 0.0 || atoli > 0.0) nonzero = true;
    if (rtoli < 0.0) return reject(InputFault::negative_rtol);
    if (atoli < 0.0) return reject(InputFault::negative_atol);
  }
  return nonzero || reject(InputFault::all_zero);
}

void DriverCall::read_limits() {
  if (info(7) == 1) hmax_ = rwork(LHMAX);
  if (tstop_applies()) tstop_ = rwork(LTSTOP);
}

void DriverCall::set_layout() {
  const idx n = neq();
  le_ = layout_.ldelta + n + layout_.constraint_reals;
  lwt_ = le_ + n;
  lphi_ = lwt_ + n;
  lwm_ = lphi_ + (iwork(LMXORD) + 1) * n;
  ntemp_ = 1 + iwork(layout_.lenpd_slot);
}

Exit DriverCall::first_call() {
  if (!initial_block(unit_roundoff())) return Exit::illegal;
  if (idid() != -12) {
    const Exit roots = roots_at_start();
    if (roots != Exit::proceed) return roots;
  }
  return step_loop();
}

bool DriverCall::initial_block(double uround) {
  const fortran_integer n = neq();
  double* wt = &rwork(lwt_);
  tn_ = t();
  idid() = 1;
  ddawts_(a_.neq, &info(2), a_.rtol, a_.atol, a_.y, wt, a_.rpar, a_.ipar);
  if (!weights_positive(n, wt)) return reject(InputFault::weights);
  uround_ = uround;
  rwork(LROUND) = uround_;
  hmin_ = 4.0 * uround_ * std::max(std::fabs(t()), std::fabs(tout()));
  const double tdist = std::fabs(tout() - t());
  if (tdist < hmin_) return reject(InputFault::too_close);

  if (info(8) == 1) {
    ho_ = rwork(LH);
    if ((tout() - t()) * ho_ < 0.0) return reject(InputFault::tout_behind_t);
    if (ho_ == 0.0) return reject(InputFault::h0_zero);
  } else {
    ho_ = 0.001 * tdist;
    const double ypnorm = ddanrm_(a_.neq, a_.yprime, wt, a_.rpar, a_.ipar);
    if (ypnorm > 0.5 / ho_) ho_ = 0.5 / ypnorm;
    ho_ = tout() - t() >= 0.0 ? std::fabs(ho_) : -std::fabs(ho_);
  }
  if (info(7) == 1) {
    const double rh = std::fabs(ho_) / hmax_;
    if (rh > 1.0) ho_ = ho_ / rh;
  }
  if (tstop_applies()) {
    if ((tstop_ - t()) * ho_ < 0.0) return reject(InputFault::tstop_behind_t);
    if ((t() + ho_ - tstop_) * ho_ > 0.0) ho_ = tstop_ - t();
    if ((tstop_ - tout()) * ho_ < 0.0) return reject(InputFault::tstop_behind_tout);
  }

  if (info(11) == 1) {
    ddaini_(&tn_, a_.y, a_.yprime, a_.neq, a_.res, a_.jac, &ho_, wt, a_.idid, a_.rpar, a_.ipar,
            phi(), &rwork(layout_.ldelta), e(), &rwork(lwm_), a_.iwork, &hmin_, &uround_,
            &info(10), &ntemp_);
    if (idid() < 0) {
      // The failure exit stores H; it must be the step the computation last tried.
      h_ = ho_;
      return true;
    }
  }
  h_ = ho_;
  rwork(LH) = h_;
  Mat1<double> phis(phi(), n);
  for (idx i = 1; i <= n; ++i) {
    phis(i, 1) = a_.y[i - 1];
    phis(i, 2) = h_ * a_.yprime[i - 1];
  }
  return true;
}

Exit DriverCall::continuation() {
  uround_ = rwork(LROUND);
  tn_ = rwork(LTN);
  h_ = rwork(LH);
  ho_ = h_;
  if (root_at_continuation()) return Exit::root;
  if (info(7) == 1) {
    const double rh = std::fabs(h_) / hmax_;
    if (rh > 1.0) h_ = h_ / rh;
  }
  if (t() == tout()) return illegal(InputFault::tout_equals_t);
  if ((t() - tout()) * h_ > 0.0) return illegal(InputFault::tout_behind_t);
  if (tstop_applies()) {
    if ((tn_ - tstop_) * h_ > 0.0) return illegal(InputFault::tstop_behind_t);
    if ((tstop_ - tout()) * h_ < 0.0) return illegal(InputFault::tstop_behind_tout);
  }
  // Answer from the history when the integration is already past the point asked for.
  if (info(3) == 0) {
    if ((tn_ - tout()) * h_ >= 0.0) {
      interpolate_to(tout());
      idid() = 3;
      return Exit::normal;
    }
  } else if ((tn_ - t()) * h_ > 0.0) {
    const bool past_tout = (tn_ - tout()) * h_ > 0.0;
    interpolate_to(past_tout ? tout() : tn_);
    idid() = past_tout ? 3 : 1;
    return Exit::normal;
  }
  if (tstop_applies()) {
    if (near_tstop()) {
      interpolate_to(tstop_);
      idid() = 2;
      return Exit::normal;
    }
    if ((tn_ + h_ - tstop_) * h_ > 0.0) {
      h_ = tstop_ - tn_;
      rwork(LH) = h_;
    }
  }
  return step_loop();
}

void DriverCall::interpolate_to(double xout) {
  ddatrp_(&tn_, &xout, a_.y, a_.yprime, a_.neq, &iwork(LKOLD), phi(), psi());
  t() = xout;
}

bool DriverCall::near_tstop() const {
  return std::fabs(tn_ - tstop_) <= 100.0 * uround_ * (std::fabs(tn_) + std::fabs(h_));
}

Exit DriverCall::step_loop() {
  const fortran_integer n = neq();
  double* wt = &rwork(lwt_);
  for (;;) {
    if (idid() == -12) return Exit::failure;
    if (iwork(LNST) - iwork(LNSTL) >= kMaxStepsPerCall) {
      idid() = -1;
      return Exit::failure;
    }
    ddawts_(a_.neq, &info(2), a_.rtol, a_.atol, phi(), wt, a_.rpar, a_.ipar);
    if (!weights_positive(n, wt)) {
      idid() = -3;
      return Exit::failure;
    }
    const double r = ddanrm_(a_.neq, phi(), wt, a_.rpar, a_.ipar) * 100.0 * uround_;
    if (r > 1.0) {
      // More accuracy than the machine can give: raise the tolerances for the next call.
      const idx count = info(2) == 1 ? n : 1;
      for (idx i = 0; i < count; ++i) {
        a_.rtol[i] *= r;
        a_.atol[i] *= r;
      }
      idid() = -2;
      return Exit::failure;
    }
    hmin_ = 4.0 * uround_ * std::max(std::fabs(tn_), std::fabs(tout()));
    if (info(7) == 1) {
      const double rh = std::fabs(h_) / hmax_;
      if (rh > 1.0) h_ = h_ / rh;
    }

    ddastp_(&tn_, a_.y, a_.yprime, a_.neq, a_.res, a_.jac, &h_, wt, &info(1), a_.idid, a_.rpar,
            a_.ipar, phi(), &rwork(layout_.ldelta), e(), &rwork(lwm_), a_.iwork, &rwork(LALPHA),
            &rwork(LBETA), &rwork(LGAMMA), psi(), &rwork(LSIGMA), &rwork(LCJ), &rwork(LCJOLD),
            &rwork(LHOLD), &rwork(LS), &hmin_, &uround_, &iwork(LPHASE), &iwork(LJCALC),
            &iwork(LK), &iwork(LKOLD), &iwork(LNS), &info(10), &ntemp_);
    if (idid() < 0) return Exit::failure;
    if (root_after_step()) return Exit::root;

    if ((tn_ - tout()) * h_ >= 0.0) {
      interpolate_to(tout());
      idid() = 3;
      return Exit::normal;
    }
    if (tstop_applies() && near_tstop()) {
      interpolate_to(tstop_);
      idid() = 2;
      return Exit::normal;
    }
    if (info(3) == 1) {
      t() = tn_;
      idid() = 1;
      return Exit::normal;
    }
    if (tstop_applies() && (tn_ + h_ - tstop_) * h_ > 0.0) h_ = tstop_ - tn_;
  }
}

void DriverCall::save_position() {
  rwork(LTN) = tn_;
  rwork(LH) = h_;
}

}  // namespace ksv::dassl

// ---------------------------------------------------------------------------------------------
// The DASSL driver.

namespace {

namespace f77 = ksv::f77;

// DASSL keeps LENPD in IWORK(16); DELTA follows the 40 fixed reals of RWORK.
constexpr DriverLayout kDasslLayout{41, 0, 16};
constexpr fortran_integer kDasslFatalLevel = 2;
constexpr fortran_integer kDasslRepeatedCallError = -998;

// Numbers inside the messages: integers in 8 columns, reals in 1P,D15.6 plus a blank.
std::string ival(long long v) { return f77::I(v, 8); }
std::string rval(double v) { return f77::D(v, 15, 6, 1) + " "; }

void dassl_message(fortran_integer nerr, const std::string& text, fortran_integer level = 1) {
  xermsg_("SLATEC", "DDASSL", text.data(), &nerr, &level, 6, 6,
          static_cast<fortran_integer>(text.size()));
}

class DasslCall : public DriverCall {
 public:
  explicit DasslCall(const DriverArgs& a) : DriverCall(a, kDasslLayout) {}

 private:
  double unit_roundoff() override {
    fortran_integer roundoff_index = 4;
    return d1mach_(&roundoff_index);
  }

  void report_unattended_failure() override {
    dassl_message(kDasslRepeatedCallError,
                  "THE LAST STEP TERMINATED WITH A NEGATIVE VALUE OF IDID = " + ival(idid()) +
                      " AND NO APPROPRIATE ACTION WAS TAKEN.  RUN TERMINATED",
                  kDasslFatalLevel);
  }

  void report_input(InputFault fault) override {
    const std::string no_band = " ILLEGAL.  EITHER .LT. 0 OR .GT. NEQ";
    switch (fault) {
      case InputFault::info:
        return dassl_message(1, "SOME ELEMENT OF INFO VECTOR IS NOT ZERO OR ONE");
      case InputFault::neq:
        return dassl_message(2, "NEQ = " + ival(neq()) + " .LE. 0");
      case InputFault::maxord:
        return dassl_message(3, "MAXORD = " + ival(iwork(LMXORD)) + " NOT IN RANGE");
      case InputFault::lrw:
        return dassl_message(4, "RWORK LENGTH NEEDED, LENRW = " + ival(lenrw_) +
                                    ", EXCEEDS LRW = " + ival(*a_.lrw));
      case InputFault::liw:
        return dassl_message(5, "IWORK LENGTH NEEDED, LENIW = " + ival(leniw_) +
                                    ", EXCEEDS LIW = " + ival(*a_.liw));
      case InputFault::negative_rtol:
        return dassl_message(6, "SOME ELEMENT OF RTOL IS .LT. 0");
      case InputFault::negative_atol:
        return dassl_message(7, "SOME ELEMENT OF ATOL IS .LT. 0");
      case InputFault::all_zero:
        return dassl_message(8, "ALL ELEMENTS OF RTOL AND ATOL ARE ZERO");
      case InputFault::tstop_behind_tout:
        return dassl_message(9, "INFO(4) = 1 AND TSTOP = " + rval(tstop_) + " BEHIND TOUT = " +
                                    rval(tout()));
      case InputFault::hmax:
        return dassl_message(10, "HMAX = " + rval(hmax_) + " .LT. 0.0");
      case InputFault::tout_behind_t:
        return dassl_message(11, "TOUT = " + rval(tout()) + " BEHIND T = " + rval(t()));
      case InputFault::h0_zero:
        return dassl_message(12, "INFO(8)=1 AND H0=0.0");
      case InputFault::weights:
        return dassl_message(13, "SOME ELEMENT OF WT IS .LE. 0.0");
      case InputFault::too_close:
        return dassl_message(14, "TOUT = " + rval(tout()) + " TOO CLOSE TO T = " + rval(t()) +
                                     " TO START INTEGRATION");
      case InputFault::tstop_behind_t:
        return dassl_message(15,
                             "INFO(4)=1 AND TSTOP = " + rval(tstop_) + " BEHIND T = " + rval(t()));
      case InputFault::ml:
        return dassl_message(17, "ML = " + ival(iwork(LML)) + no_band);
      case InputFault::mu:
        return dassl_message(18, "MU = " + ival(iwork(LMU)) + no_band);
      case InputFault::tout_equals_t:
        return dassl_message(19, "TOUT = T = " + rval(tout()));
    }
  }

  void report_failure() override {
    const fortran_integer code = idid();
    const std::string at_t = "AT T = " + rval(tn_);
    const std::string at = at_t + " AND STEPSIZE H = " + rval(h_);
    switch (code) {
      case -1:
        return dassl_message(code, "AT CURRENT T = " + rval(tn_) +
                                       " 500 STEPS TAKEN ON THIS CALL BEFORE REACHING TOUT");
      case -2:
        return dassl_message(code, at_t + " TOO MUCH ACCURACY REQUESTED FOR PRECISION OF MACHINE. "
                                          "RTOL AND ATOL WERE INCREASED TO APPROPRIATE VALUES");
      case -3:
        return dassl_message(code, at_t + " SOME ELEMENT OF WT HAS BECOME .LE. 0.0");
      case -6:
        return dassl_message(code, at + " THE ERROR TEST FAILED REPEATEDLY OR WITH ABS(H)=HMIN");
      case -7:
        return dassl_message(
            code, at + " THE CORRECTOR FAILED TO CONVERGE REPEATEDLY OR WITH ABS(H)=HMIN");
      case -8:
        return dassl_message(code, at + " THE ITERATION MATRIX IS SINGULAR");
      case -9:
        return dassl_message(code, at + " THE CORRECTOR COULD NOT CONVERGE.  ALSO, THE ERROR "
                                        "TEST FAILED REPEATEDLY.");
      case -10:
        return dassl_message(code, at + " THE CORRECTOR COULD NOT CONVERGE BECAUSE IRES WAS "
                                        "EQUAL TO MINUS ONE");
      case -11:
        return dassl_message(code, at + " IRES WAS EQUAL TO MINUS TWO");
      case -12:
        return dassl_message(code, at_t + " AND STEPSIZE H = " + rval(ho_) +
                                       " THE INITIAL YPRIME COULD NOT BE COMPUTED");
      default:
        return;
    }
  }
};

}  // namespace

extern "C" int ddassl_(ksv_dassl_res res, fortran_integer* neq, double* t, double* y,
                       double* yprime, double* tout, fortran_integer* info, double* rtol,
                       double* atol, fortran_integer* idid, double* rwork, fortran_integer* lrw,
                       fortran_integer* iwork, fortran_integer* liw, double* rpar,
                       fortran_integer* ipar, ksv_dassl_jac jac) {
  DasslCall({res, neq, t, y, yprime, tout, info, rtol, atol, idid, rwork, lrw, iwork, liw, rpar,
             ipar, jac})
      .run();
  return 0;
}
