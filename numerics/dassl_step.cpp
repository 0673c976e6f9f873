// The steps of the DASSL layer: one variable-order, variable-step BDF step with its corrector,
// error test and order and step-size selection, and the implicit Euler step that makes the
// initial derivative consistent.
#include <algorithm>
#include <cmath>

#include "dassl_core.h"
#include "one_based.h"

using namespace ksv::dassl;
using ksv::Mat1;
using ksv::Vec1;

namespace {

using idx = std::ptrdiff_t;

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

// The step's passes over the history run a block of equations at a time, so that one block of
// every history column stays in the first-level cache; each element sees the same operations
// in the same order as in whole-vector passes.
constexpr idx kBlock = 512;

template <class Pass>
void by_blocks(idx neq, Pass pass) {
  for (idx lo = 1; lo <= neq; lo += kBlock) pass(lo, std::min(neq, lo + kBlock - 1));
}

double weighted_norm(fortran_integer neq, double* v, double* wt, double* rpar,
                     fortran_integer* ipar) {
  return ddanrm_(&neq, v, wt, rpar, ipar);
}

// Convergence rate of the corrector: (DELNRM/OLDNRM)^(1/M), where the first power is the
// quotient itself (pow(x, 1) is x) and needs no call.
double contraction_rate(double delnrm, double oldnrm, int m) {
  const double quotient = delnrm / oldnrm;
  return m == 1 ? quotient : std::pow(quotient, 1.0 / static_cast<double>(m));
}

// Step size factor (2*EST + 0.0001)^(-1/(K+1)) of the order-K error estimate.
double step_ratio(double est, fortran_integer k) {
  return std::pow(2.0 * est + 0.0001, -1.0 / static_cast<double>(k + 1));
}

}  // namespace

extern "C" {

int ddastp_(double* x_, double* y_, double* yprime_, fortran_integer* neq_, ksv_dassl_res res,
            ksv_dassl_jac jac, double* h_, double* wt, fortran_integer* jstart,
            fortran_integer* idid, double* rpar, fortran_integer* ipar, double* phi_,
            double* delta_, double* e_, double* wm, fortran_integer* iwm_, double* alpha_,
            double* beta_, double* gamma_, double* psi_, double* sigma_, double* cj_,
            double* cjold_, double* hold_, double* s_, double* hmin_, double* uround_,
            fortran_integer* iphase_, fortran_integer* jcalc_, fortran_integer* k_,
            fortran_integer* kold_, fortran_integer* ns_, fortran_integer* nonneg,
            fortran_integer* ntemp) {
  // The singular flag of the last matrix formed in this step; a failed attempt that formed no
  // matrix reads the one before. A step starts with none: the last matrix of an accepted step
  // was regular, and a new integration must not see the flag of an earlier one.
  fortran_integer ier = 0;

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
    x = x + h;

    // Predictor, then the corrector; a stale matrix that does not converge gets one fresh try.
    // The history is rescaled for this step size in the first predictor pass.
    bool convgd = true, rescale = true;
    fortran_integer ires = 0;
    for (;;) {
      by_blocks(neq, [&](idx lo, idx hi) {
        if (rescale)
          for (idx j = nsp1; j <= kp1; ++j)
            for (idx i = lo; i <= hi; ++i) phi(i, j) = beta(j) * phi(i, j);
        for (idx i = lo; i <= hi; ++i) {
          y(i) = phi(i, 1);
          yprime(i) = 0.0;
        }
        for (idx j = 2; j <= kp1; ++j)
          for (idx i = lo; i <= hi; ++i) {
            y(i) += phi(i, j);
            yprime(i) += gamma(j) * phi(i, j);
          }
      });
      rescale = false;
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
          const double rate = contraction_rate(delnrm, oldnrm, m);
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
        by_blocks(neq, [&](idx lo, idx hi) {
          if (kold != mxord)
            for (idx i = lo; i <= hi; ++i) phi(i, kp2) = e(i);
          for (idx i = lo; i <= hi; ++i) phi(i, kp1) += e(i);
          for (idx j = kp1 - 1; j >= 1; --j)
            for (idx i = lo; i <= hi; ++i) phi(i, j) += phi(i, j + 1);
        });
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
  // The singular flag of the last matrix formed here, read after an attempt that formed none.
  fortran_integer ier = 0;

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
        const double rate = contraction_rate(delnrm, oldnrm, m);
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
