// NEWUOA's alternative model step: a step of the same length as D that makes the modulus of
// the denominator of the coming update large, with the update's W, VLAG and BETA for it.
#include <array>
#include <cmath>

#include "newuoa_internal.h"

using ksv::newuoa::Mat;
using ksv::newuoa::Vec;

namespace {

constexpr double kParallel = 0.99;        // squared cosine beyond which S is replaced
constexpr double kNearlyParallel = 1e-8;  // relative ssden below which no plane is left
constexpr double kGainFactor = 1.1;       // least gain on the best denominator so far
constexpr int kTerms = 5;                 // columns of WVEC and PROD
constexpr int kHarmonics = 9;             // 1, cos θ, sin θ, ..., cos 4θ, sin 4θ

using Harmonics = std::array<double, kHarmonics + 1>;  // 1-based

// The harmonics of an angle given its cosine and sine.
Harmonics harmonics(double cth, double sth) {
  Harmonics par{};
  par[1] = 1.0;
  par[2] = cth;
  par[3] = sth;
  for (int j = 4; j <= 8; j += 2) {
    par[j] = par[2] * par[j - 2] - par[3] * par[j - 1];
    par[j + 1] = par[2] * par[j - 1] + par[3] * par[j - 2];
  }
  return par;
}

double dot(const Harmonics& a, const Harmonics& b) {
  double sum = 0.0;
  for (int j = 1; j <= kHarmonics; ++j) sum += a[j] * b[j];
  return sum;
}

}  // namespace

extern "C" int bigden_(fortran_integer* n_, fortran_integer* npt_, double* xopt_, double* xpt_,
                       double* bmat_, double* zmat_, fortran_integer* idz_, fortran_integer* ndim_,
                       fortran_integer* kopt_, fortran_integer* knew_, double* d_, double* w_,
                       double* vlag_, double* beta, double* s_, double* wvec_, double* prod_) {
  const int n = *n_;
  const int npt = *npt_;
  const int ndim = *ndim_;
  const int nptm = npt - n - 1;
  const int knew = *knew_;
  const int kopt = *kopt_;
  const int idz = *idz_;
  Vec xopt(xopt_), d(d_), w(w_), vlag(vlag_), s(s_);
  Mat xpt(xpt_, npt), bmat(bmat_, ndim), zmat(zmat_, npt), wvec(wvec_, ndim), prod(prod_, ndim);

  // Column KNEW of the leading block of H, kept in W(N+1..N+NPT).
  ksv::newuoa::omega_column(zmat, npt, nptm, idz, knew, Vec(&w(n + 1)));
  const double alpha = w(n + knew);

  // The second direction: towards XPT(KNEW), or towards the point least parallel to D.
  double dd = 0.0, ds = 0.0, ss = 0.0, xoptsq = 0.0;
  for (int i = 1; i <= n; ++i) {
    dd += d(i) * d(i);
    s(i) = xpt(knew, i) - xopt(i);
    ds += d(i) * s(i);
    ss += s(i) * s(i);
    xoptsq += xopt(i) * xopt(i);
  }
  if (ds * ds > kParallel * dd * ss) {
    int ksav = knew;
    double dtest = ds * ds / ss;
    for (int k = 1; k <= npt; ++k) {
      if (k == kopt) continue;
      double dstemp = 0.0;
      double sstemp = 0.0;
      for (int i = 1; i <= n; ++i) {
        const double diff = xpt(k, i) - xopt(i);
        dstemp += d(i) * diff;
        sstemp += diff * diff;
      }
      if (dstemp * dstemp / sstemp < dtest) {
        ksav = k;
        dtest = dstemp * dstemp / sstemp;
        ds = dstemp;
        ss = sstemp;
      }
    }
    for (int i = 1; i <= n; ++i) s(i) = xpt(ksav, i) - xopt(i);
  }
  double ssden = dd * ss - ds * ds;
  // With every candidate parallel to D (always so for N = 1) there is no plane to search:
  // D stays, and S = 0 turns the coefficients below into those of D alone.
  const bool no_plane = n == 1 || !(ssden > 0.0);

  Harmonics den{};
  Harmonics denex{};
  Harmonics par = harmonics(1.0, 0.0);
  double densav = 0.0;
  for (int iterc = 1;; ++iterc) {
    const double scale = no_plane ? 0.0 : 1.0 / std::sqrt(ssden);  // S gets the length of D
    double xoptd = 0.0;
    double xopts = 0.0;
    for (int i = 1; i <= n; ++i) {
      s(i) = scale * (dd * s(i) - ds * d(i));
      xoptd += xopt(i) * d(i);
      xopts += xopt(i) * s(i);
    }

    // The parts of BETA that do not depend on H.
    double tempa = 0.5 * xoptd * xoptd;
    double tempb = 0.5 * xopts * xopts;
    den[1] = dd * (xoptsq + 0.5 * dd) + tempa + tempb;
    den[2] = 2.0 * xoptd * dd;
    den[3] = 2.0 * xopts * dd;
    den[4] = tempa - tempb;
    den[5] = xoptd * xopts;
    for (int i = 6; i <= kHarmonics; ++i) den[i] = 0.0;

    // w(θ) = Σ WVEC(·,j)·par(j) for the step cos θ·D + sin θ·S.
    for (int k = 1; k <= npt; ++k) {
      double a = 0.0, b = 0.0, c = 0.0;
      for (int i = 1; i <= n; ++i) {
        a += xpt(k, i) * d(i);
        b += xpt(k, i) * s(i);
        c += xpt(k, i) * xopt(i);
      }
      wvec(k, 1) = 0.25 * (a * a + b * b);
      wvec(k, 2) = a * c;
      wvec(k, 3) = b * c;
      wvec(k, 4) = 0.25 * (a * a - b * b);
      wvec(k, 5) = 0.5 * a * b;
    }
    for (int i = 1; i <= n; ++i) {
      const int ip = i + npt;
      wvec(ip, 1) = 0.0;
      wvec(ip, 2) = d(i);
      wvec(ip, 3) = s(i);
      wvec(ip, 4) = 0.0;
      wvec(ip, 5) = 0.0;
    }

    // PROD = H·WVEC.
    for (int jc = 1; jc <= kTerms; ++jc) {
      const int nw = (jc == 2 || jc == 3) ? ndim : npt;
      for (int k = 1; k <= npt; ++k) prod(k, jc) = 0.0;
      for (int j = 1; j <= nptm; ++j) {
        double sum = 0.0;
        for (int k = 1; k <= npt; ++k) sum += zmat(k, j) * wvec(k, jc);
        if (j < idz) sum = -sum;
        for (int k = 1; k <= npt; ++k) prod(k, jc) += sum * zmat(k, j);
      }
      if (nw == ndim) {
        for (int k = 1; k <= npt; ++k) {
          double sum = 0.0;
          for (int j = 1; j <= n; ++j) sum += bmat(k, j) * wvec(npt + j, jc);
          prod(k, jc) += sum;
        }
      }
      for (int j = 1; j <= n; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= nw; ++i) sum += bmat(i, j) * wvec(i, jc);
        prod(npt + j, jc) = sum;
      }
    }

    // The rest of BETA: the harmonics of (PROD·par)·(WVEC·par), row by row.
    for (int k = 1; k <= ndim; ++k) {
      double p[kTerms + 1];
      double sum = 0.0;
      for (int i = 1; i <= kTerms; ++i) {
        p[i] = 0.5 * prod(k, i) * wvec(k, i);
        sum += p[i];
      }
      den[1] -= p[1] + sum;
      tempa = prod(k, 1) * wvec(k, 2) + prod(k, 2) * wvec(k, 1);
      tempb = prod(k, 2) * wvec(k, 4) + prod(k, 4) * wvec(k, 2);
      double tempc = prod(k, 3) * wvec(k, 5) + prod(k, 5) * wvec(k, 3);
      den[2] -= tempa + 0.5 * (tempb + tempc);
      den[6] -= 0.5 * (tempb - tempc);
      tempa = prod(k, 1) * wvec(k, 3) + prod(k, 3) * wvec(k, 1);
      tempb = prod(k, 2) * wvec(k, 5) + prod(k, 5) * wvec(k, 2);
      tempc = prod(k, 3) * wvec(k, 4) + prod(k, 4) * wvec(k, 3);
      den[3] -= tempa + 0.5 * (tempb - tempc);
      den[7] -= 0.5 * (tempb + tempc);
      tempa = prod(k, 1) * wvec(k, 4) + prod(k, 4) * wvec(k, 1);
      den[4] -= tempa + p[2] - p[3];
      tempa = prod(k, 1) * wvec(k, 5) + prod(k, 5) * wvec(k, 1);
      tempb = prod(k, 2) * wvec(k, 3) + prod(k, 3) * wvec(k, 2);
      den[5] -= tempa + 0.5 * tempb;
      den[8] -= p[4] - p[5];
      tempa = prod(k, 4) * wvec(k, 5) + prod(k, 5) * wvec(k, 4);
      den[9] -= 0.5 * tempa;
    }

    // The denominator alpha·beta + tau² in harmonics.
    {
      double q[kTerms + 1];
      double sum = 0.0;
      for (int i = 1; i <= kTerms; ++i) {
        q[i] = 0.5 * prod(knew, i) * prod(knew, i);
        sum += q[i];
      }
      denex[1] = alpha * den[1] + q[1] + sum;
      tempa = 2.0 * prod(knew, 1) * prod(knew, 2);
      tempb = prod(knew, 2) * prod(knew, 4);
      double tempc = prod(knew, 3) * prod(knew, 5);
      denex[2] = alpha * den[2] + tempa + tempb + tempc;
      denex[6] = alpha * den[6] + tempb - tempc;
      tempa = 2.0 * prod(knew, 1) * prod(knew, 3);
      tempb = prod(knew, 2) * prod(knew, 5);
      tempc = prod(knew, 3) * prod(knew, 4);
      denex[3] = alpha * den[3] + tempa + tempb - tempc;
      denex[7] = alpha * den[7] + tempb + tempc;
      tempa = 2.0 * prod(knew, 1) * prod(knew, 4);
      denex[4] = alpha * den[4] + tempa + q[2] - q[3];
      tempa = 2.0 * prod(knew, 1) * prod(knew, 5);
      denex[5] = alpha * den[5] + tempa + prod(knew, 2) * prod(knew, 3);
      denex[8] = alpha * den[8] + q[4] - q[5];
      denex[9] = alpha * den[9] + prod(knew, 4) * prod(knew, 5);
    }

    const double denold = denex[1] + denex[2] + denex[4] + denex[6] + denex[8];
    double angle = 0.0;
    if (!no_plane) {
      auto denominator = [&](double a) { return dot(denex, harmonics(std::cos(a), std::sin(a))); };
      angle = ksv::newuoa::search_circle(
          denold, denominator, [](double a, double b) { return std::fabs(a) > std::fabs(b); });
    }

    // The new step and the update's parameters for it.
    par = harmonics(std::cos(angle), std::sin(angle));
    *beta = 0.0;
    double denmax = 0.0;
    for (int j = 1; j <= kHarmonics; ++j) {
      *beta += den[j] * par[j];
      denmax += denex[j] * par[j];
    }
    for (int k = 1; k <= ndim; ++k) {
      vlag(k) = 0.0;
      for (int j = 1; j <= kTerms; ++j) vlag(k) += prod(k, j) * par[j];
    }
    const double tau = vlag(knew);
    dd = tempa = tempb = 0.0;
    for (int i = 1; i <= n; ++i) {
      d(i) = par[2] * d(i) + par[3] * s(i);
      w(i) = xopt(i) + d(i);
      dd += d(i) * d(i);
      tempa += d(i) * w(i);
      tempb += w(i) * w(i);
    }
    if (no_plane || iterc >= n) break;
    if (iterc > 1) densav = std::fmax(densav, denold);
    if (std::fabs(denmax) <= kGainFactor * std::fabs(densav)) break;
    densav = denmax;

    // Next S: half the gradient of the denominator with respect to D.
    for (int i = 1; i <= n; ++i) {
      const double t = tempa * xopt(i) + tempb * d(i) - vlag(npt + i);
      s(i) = tau * bmat(knew, i) + alpha * t;
    }
    for (int k = 1; k <= npt; ++k) {
      double sum = 0.0;
      for (int j = 1; j <= n; ++j) sum += xpt(k, j) * w(j);
      const double t = (tau * w(n + k) - alpha * vlag(k)) * sum;
      for (int i = 1; i <= n; ++i) s(i) += t * xpt(k, i);
    }
    ss = ds = 0.0;
    for (int i = 1; i <= n; ++i) {
      ss += s(i) * s(i);
      ds += d(i) * s(i);
    }
    ssden = dd * ss - ds * ds;
    if (!(ssden >= kNearlyParallel * dd * ss)) break;
  }

  // W: the vector w of the final step.
  for (int k = 1; k <= ndim; ++k) {
    w(k) = 0.0;
    for (int j = 1; j <= kTerms; ++j) w(k) += wvec(k, j) * par[j];
  }
  vlag(kopt) += 1.0;
  return 0;
}
