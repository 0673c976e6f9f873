// The iteration of NEWUOA: the initial interpolation set and model, then trust-region and
// model steps with updates of the model and of the inverse interpolation matrix, while the
// lower bound rho of the trust-region radius falls from RHOBEG to RHOEND.
#include <cmath>
#include <string>

#include "fortran_format.h"
#include "newuoa_internal.h"

using ksv::newuoa::Mat;
using ksv::newuoa::Vec;
namespace f77 = ksv::f77;

namespace {

// Radius control.
constexpr double kShortStep = 0.5;           // a step below kShortStep·rho is short
// After a short trust-region step the radius shrinks to a tenth, and then the floor rule applies.
constexpr double kShrinkAfterShortStep = 0.1;
constexpr double kRadiusFloor = 1.5;         // a radius up to kRadiusFloor·rho becomes rho
// A ratio of actual to predicted reduction up to kPoorRatio sets the radius to half the step; up
// to kGoodRatio it is at least the step; above that it is at least twice the step.
constexpr double kPoorRatio = 0.1;
constexpr double kGoodRatio = 0.7;
constexpr double kShiftBase = 1e-3;          // shift XBASE when |D|² <= kShiftBase·|XOPT|²
constexpr double kCancellation = 0.8;        // |1 + alpha·beta/tau²| that calls for bigden_
constexpr double kSmallRatio = 0.01;         // ratio that counts towards the model reset
constexpr int kResetAfter = 3;               // small ratios in a row that reset the model
constexpr double kGradientTest = 100.0;       // model gradient² against the interpolant's
constexpr double kSufficientDecrease = 0.1;  // of the predicted reduction, to try another step
// Reduction of rho: to RHOEND within kFinalFactor, by the square root up to kMiddleFactor,
// else by a tenth.
constexpr double kFinalFactor = 16.0;
// rho/RHOEND = 10 gives rho = RHOEND; 100 gives sqrt(100)·RHOEND = 10·RHOEND; 1000 gives a tenth
// of rho.
constexpr double kMiddleFactor = 250.0;

constexpr int kPointsPerLine = 5;

// The lines "  " + five components each, in the 1PD15.6 form.
template <typename Component>
void write_point(int n, Component x) {
  for (int i = 1; i <= n; i += kPointsPerLine) {
    std::string line = "  ";
    for (int j = i; j <= n && j < i + kPointsPerLine; ++j) line += f77::D(x(j), 15, 6, 1);
    f77::write_record(line);
  }
}

template <typename Component>
void write_least_value(double f, int n, Component x) {
  f77::write_record("    Least value of F =" + f77::D(f, 23, 15, 1) +
                    "         The corresponding X is:");
  write_point(n, x);
}

void write_return(const char* reason) {
  f77::write_record("");
  f77::write_record(std::string("    Return from NEWUOA because ") + reason);
}

}  // namespace

// Every scalar argument is read once; the arrays are 1-based views over the caller's X and the
// pieces of W, and X holds the chosen point on return.
extern "C" int newuob_(fortran_integer* n_, fortran_integer* npt_, double* x_, double* rhobeg_,
                       double* rhoend_, fortran_integer* iprint_, fortran_integer* maxfun_,
                       double* xbase_, double* xopt_, double* xnew_, double* xpt_, double* fval_,
                       double* gq_, double* hq_, double* pq_, double* bmat_, double* zmat_,
                       fortran_integer* ndim_, double* d_, double* vlag_, double* w_,
                       ksv_objective* calfun) {
  const int n = *n_;
  const int npt = *npt_;
  const int ndim = *ndim_;
  const int iprint = *iprint_;
  const double rhobeg = *rhobeg_;
  const double rhoend = *rhoend_;
  Vec x(x_), xbase(xbase_), xopt(xopt_), xnew(xnew_), fval(fval_), gq(gq_), hq(hq_), pq(pq_),
      d(d_), vlag(vlag_), w(w_);
  // xpt and zmat are viewed with npt rows and bmat with ndim = NPT + N rows, so bmat's rows
  // npt+1..npt+n form its trailing n×n block.
  Mat xpt(xpt_, npt), bmat(bmat_, ndim), zmat(zmat_, npt);

  const int np = n + 1;
  // nh is the size of the packed HQ triangle and nptm the number of ZMAT columns, so NPT = N + 2
  // gives one column.
  const int nh = n * np / 2;
  const int nptm = npt - np;
  // A MAXFUN below 1 still allows one evaluation.
  const int nftest = *maxfun_ > 1 ? *maxfun_ : 1;
  // Sign of ZMAT column m in the factorization of the leading block of H.
  fortran_integer idz = 1;
  // Columns before idz carry −1; with idz = 1 they all start at +1.
  auto zsign = [&](int m) { return m < idz ? -1.0 : 1.0; };

  for (int j = 1; j <= n; ++j) {
    xbase(j) = x(j);
    for (int k = 1; k <= npt; ++k) xpt(k, j) = 0.0;
    for (int i = 1; i <= ndim; ++i) bmat(i, j) = 0.0;
  }
  for (int ih = 1; ih <= nh; ++ih) hq(ih) = 0.0;
  for (int k = 1; k <= npt; ++k) {
    pq(k) = 0.0;
    for (int j = 1; j <= nptm; ++j) zmat(k, j) = 0.0;
  }
  double rhosq = rhobeg * rhobeg;
  const double recip = 1.0 / rhosq;
  // recip and reciq are the ZMAT entries of the pair and axis columns, in units of 1/RHOBEG².
  const double reciq = std::sqrt(0.5) / rhosq;

  double f = 0.0;
  double fopt = 0.0;
  double fbeg = 0.0;
  int nf = 0;
  fortran_integer kopt = 1;
  // While true, XOPT has not been filled, so the final selection reads the best point from
  // XPT(kopt).
  bool initial_phase = true;

  // CALFUN at X for evaluation number nf; false when the budget is spent.
  auto evaluate = [&] {
    // nf already counts this call; past the budget it is taken back, so the printed count equals
    // the calls made, and CALFUN is not called.
    if (nf > nftest) {
      --nf;
      if (iprint > 0) write_return("CALFUN has been called MAXFUN times.");
      return false;
    }
    (*calfun)(n_, x_, &f);
    if (iprint == 3) {
      f77::write_record("");
      f77::write_record("    Function number" + f77::I(nf, 6) + "    F =" + f77::D(f, 18, 10, 1) +
                        "    The corresponding X is:");
      write_point(n, x);
    }
    return true;
  };

  // Initial interpolation points: XBASE, then ±RHOBEG along each axis, then pairs of axes.
  bool budget_left = true;
  // nf = 1 is XBASE, the next N points are +RHOBEG along axes 1..N, the next N are −RHOBEG along
  // them, and the rest are pairs of axes.
  while (nf < npt) {
    const int nfm = nf;
    const int nfmm = nf - n;
    ++nf;
    int ipt = 0, jpt = 0;
    double xipt = 0.0, xjpt = 0.0;
    if (nfm <= 2 * n) {
      if (nfm >= 1 && nfm <= n) {
        xpt(nf, nfm) = rhobeg;
      } else if (nfm > n) {
        xpt(nf, nfmm) = -rhobeg;
      }
    } else {
      // With N = 3, nfm = 7, 8 and 9 give (ipt, jpt) = (2, 1), (3, 2) and, after the swap when ipt
      // passes N, (3, 1).
      const int itemp = (nfmm - 1) / n;
      jpt = nfm - itemp * n - n;
      ipt = jpt + itemp;
      if (ipt > n) {
        const int t = jpt;
        jpt = ipt - n;
        ipt = t;
      }
      // Along each axis, the side on which F was lower.
      xipt = fval(ipt + np) < fval(ipt + 1) ? -rhobeg : rhobeg;
      xjpt = fval(jpt + np) < fval(jpt + 1) ? -rhobeg : rhobeg;
      xpt(nf, ipt) = xipt;
      xpt(nf, jpt) = xjpt;
    }
    for (int j = 1; j <= n; ++j) x(j) = xpt(nf, j) + xbase(j);
    // A budget spent here skips the whole iteration, and X is then set from the best of the points
    // evaluated.
    if (!evaluate()) {
      budget_left = false;
      break;
    }
    fval(nf) = f;
    if (nf == 1) {
      fbeg = fopt = f;
      kopt = 1;
    } else if (f < fopt) {
      fopt = f;
      kopt = nf;
    }

    if (nfm <= 2 * n) {
      if (nfm >= 1 && nfm <= n) {
        // The forward difference (f − fbeg)/RHOBEG stands as the gradient until a minus point
        // exists on this axis.
        gq(nfm) = (f - fbeg) / rhobeg;
        // npt < nf + n holds when this axis will never get a minus point: with N = 3 and NPT = 5
        // only axis 1 gets one, so axes 2 and 3 take their BMAT entries here.
        if (npt < nf + n) {
          bmat(1, nfm) = -1.0 / rhobeg;
          bmat(nf, nfm) = 1.0 / rhobeg;
          bmat(npt + nfm, nfm) = -0.5 * rhosq;
        }
      } else if (nfm > n) {
        // The minus point along axis nfmm allows a central difference; its ZMAT column weights
        // XBASE and the two axis points by −2, 1 and 1 times reciq.
        bmat(nf - n, nfmm) = 0.5 / rhobeg;
        bmat(nf, nfmm) = -0.5 / rhobeg;
        zmat(1, nfmm) = -reciq - reciq;
        zmat(nf - n, nfmm) = reciq;
        zmat(nf, nfmm) = reciq;
        // Packed index of the diagonal element (nfmm, nfmm): axis 2 gives 3.
        const int ih = nfmm * (nfmm + 1) / 2;
        const double t = (fbeg - f) / rhobeg;
        // With gq = (f₊ − fbeg)/RHOBEG and t = (fbeg − f₋)/RHOBEG, hq becomes (f₊ − 2fbeg +
        // f₋)/RHOBEG² and gq the central difference (f₊ − f₋)/(2RHOBEG).
        hq(ih) = (gq(nfmm) - t) / rhobeg;
        gq(nfmm) = 0.5 * (gq(nfmm) + t);
      }
    } else {
      // The HQ element (jpt, ipt) sits where the axes say; only the indices of the points
      // used are moved to the minus side.
      const int ih = ipt * (ipt - 1) / 2 + jpt;
      if (xipt < 0.0) ipt += n;
      if (xjpt < 0.0) jpt += n;
      zmat(1, nfmm) = recip;
      zmat(nf, nfmm) = recip;
      zmat(ipt + 1, nfmm) = -recip;
      zmat(jpt + 1, nfmm) = -recip;
      // This is the mixed second difference (fbeg − f_i − f_j + f_ij)/(xipt·xjpt), with f_i and
      // f_j taken at the axis points just used.
      hq(ih) = (fbeg - fval(ipt + 1) - fval(jpt + 1) + f) / (xipt * xjpt);
    }
  }

  double rho = rhobeg;
  double delta = rho;
  double diffa = 0.0, diffb = 0.0, diffc = 0.0;
  double ratio = 0.0, dnorm = 0.0, dsq = 0.0, dstep = 0.0, crvmin = 0.0;
  double alpha = 0.0, beta = 0.0, vquad = 0.0, diff = 0.0;
  double xoptsq = 0.0;
  int itest = 0;
  // nfsav is the evaluation count from which the short-step test counts at the current rho.
  int nfsav = nf;
  fortran_integer knew = 0;

  // Step 11: XBASE moves to the best point; the model and H are rewritten for the new base.
  auto shift_base = [&] {
    // tempq is ¼|XOPT|², which scales XOPT's share in BMAT's updates.
    const double tempq = 0.25 * xoptsq;
    for (int k = 1; k <= npt; ++k) {
      double sum = 0.0;
      for (int i = 1; i <= n; ++i) sum += xpt(k, i) * xopt(i);
      const double t = pq(k) * sum;
      sum -= 0.5 * xoptsq;
      w(npt + k) = sum;
      for (int i = 1; i <= n; ++i) {
        // The implicit Hessian terms pq(k)·xpt_k·xpt_kᵀ carry the gradient to the new base; HQ's
        // part follows further down.
        gq(i) += t * xpt(k, i);
        // This pass and the second one below each subtract ½XOPT, so together every point ends up
        // relative to the new base.
        xpt(k, i) -= 0.5 * xopt(i);
        vlag(i) = bmat(k, i);
        w(i) = sum * xpt(k, i) + tempq * xopt(i);
        const int ip = npt + i;
        for (int j = 1; j <= i; ++j) bmat(ip, j) += vlag(i) * w(j) + w(i) * vlag(j);
      }
    }
    for (int m = 1; m <= nptm; ++m) {
      double sumz = 0.0;
      for (int i = 1; i <= npt; ++i) {
        sumz += zmat(i, m);
        w(i) = w(npt + i) * zmat(i, m);
      }
      for (int j = 1; j <= n; ++j) {
        double sum = tempq * sumz * xopt(j);
        for (int i = 1; i <= npt; ++i) sum += w(i) * xpt(i, j);
        vlag(j) = sum;
        sum *= zsign(m);
        for (int i = 1; i <= npt; ++i) bmat(i, j) += sum * zmat(i, m);
      }
      for (int i = 1; i <= n; ++i) {
        const double t = zsign(m) * vlag(i);
        for (int j = 1; j <= i; ++j) bmat(npt + i, j) += t * vlag(j);
      }
    }
    int ih = 0;
    for (int j = 1; j <= n; ++j) {
      w(j) = 0.0;
      for (int k = 1; k <= npt; ++k) {
        w(j) += pq(k) * xpt(k, j);
        xpt(k, j) -= 0.5 * xopt(j);
      }
      for (int i = 1; i <= j; ++i) {
        ++ih;
        if (i < j) gq(j) += hq(ih) * xopt(i);
        gq(i) += hq(ih) * xopt(j);
        hq(ih) += w(i) * xopt(j) + xopt(i) * w(j);
        // Copies the entries accumulated below the diagonal so that BMAT's trailing n×n block
        // stays symmetric.
        bmat(npt + i, j) = bmat(npt + j, i);
      }
    }
    for (int j = 1; j <= n; ++j) {
      // XOPT becomes the origin, so later steps are measured from the new XBASE.
      xbase(j) += xopt(j);
      xopt(j) = 0.0;
    }
    xoptsq = 0.0;
  };

  // Step 13: VLAG = H·w and beta for the step D.
  auto vlag_and_beta = [&] {
    for (int k = 1; k <= npt; ++k) {
      double suma = 0.0, sumb = 0.0, sum = 0.0;
      for (int j = 1; j <= n; ++j) {
        suma += xpt(k, j) * d(j);
        sumb += xpt(k, j) * xopt(j);
        sum += bmat(k, j) * d(j);
      }
      // w(k) = (xpt_k·d)(½xpt_k·d + xpt_k·xopt); Evaluate reuses w(1..npt) for the implicit
      // Hessian part of the predicted change.
      w(k) = suma * (0.5 * suma + sumb);
      vlag(k) = sum;
    }
    beta = 0.0;
    for (int m = 1; m <= nptm; ++m) {
      double sum = 0.0;
      for (int i = 1; i <= npt; ++i) sum += zmat(i, m) * w(i);
      if (m < idz) {
        beta += sum * sum;
        sum = -sum;
      } else {
        beta -= sum * sum;
      }
      for (int i = 1; i <= npt; ++i) vlag(i) += sum * zmat(i, m);
    }
    double bsum = 0.0;
    double dx = 0.0;
    for (int j = 1; j <= n; ++j) {
      double sum = 0.0;
      for (int i = 1; i <= npt; ++i) sum += w(i) * bmat(i, j);
      bsum += sum * d(j);
      const int jp = npt + j;
      for (int k = 1; k <= n; ++k) sum += bmat(jp, k) * d(k);
      vlag(jp) = sum;
      bsum += sum * d(j);
      dx += d(j) * xopt(j);
    }
    beta = dx * dx + dsq * (xoptsq + dx + dx + 0.5 * dsq) + beta - bsum;
    vlag(kopt) += 1.0;
  };

  enum class Step { NewRho, TrustRegion, ModelStep, Evaluate, FarPoints, ReduceRho, Return };
  // A budget spent in the initial phase goes straight to the final selection.
  Step next = budget_left ? Step::NewRho : Step::Return;
  if (budget_left) {
    initial_phase = false;
    for (int i = 1; i <= n; ++i) {
      xopt(i) = xpt(kopt, i);
      xoptsq += xopt(i) * xopt(i);
    }
  }

  while (next != Step::Return) {
    switch (next) {
      case Step::NewRho:
        nfsav = nf;
        next = Step::TrustRegion;
        break;

      case Step::TrustRegion: {
        knew = 0;
        // Four n-long pieces of W from w(1) serve trsapp_ as scratch; D receives the step and
        // crvmin a curvature value.
        trsapp_(n_, npt_, xopt_, xpt_, gq_, hq_, pq_, &delta, d_, &w(1), &w(np), &w(np + n),
                &w(np + 2 * n), &crvmin);
        dsq = 0.0;
        for (int i = 1; i <= n; ++i) dsq += d(i) * d(i);
        // dnorm is the step length, capped at delta.
        dnorm = std::fmin(delta, std::sqrt(dsq));
        // knew = −1 marks a short step kept pending for a possible final evaluation; ratio −1
        // means only a radius or step above rho can send FarPoints back to TrustRegion.
        if (dnorm < kShortStep * rho) {
          knew = -1;
          delta *= kShrinkAfterShortStep;
          ratio = -1.0;
          if (delta <= kRadiusFloor * rho) delta = rho;
          // Few evaluations since nfsav, or recent interpolation errors above ⅛·crvmin·rho², keep
          // rho unchanged and try replacing far points first.
          if (nf <= nfsav + 2) {
            next = Step::FarPoints;
          } else if (0.125 * crvmin * rho * rho <= std::fmax(diffa, std::fmax(diffb, diffc))) {
            next = Step::FarPoints;
          } else {
            next = Step::ReduceRho;
          }
          break;
        }
        next = Step::ModelStep;
        break;
      }

      case Step::ModelStep:
        // Entered with knew = 0 after a trust-region step, knew > 0 for a model step.
        if (dsq <= kShiftBase * xoptsq) shift_base();
        if (knew > 0) {
          // biglag_ takes dstep as its radius, writes D and alpha, and uses VLAG from 1 and from
          // npt+1 as HCOL and GC.
          biglag_(n_, npt_, xopt_, xpt_, bmat_, zmat_, &idz, ndim_, &knew, &dstep, d_, &alpha,
                  &vlag(1), &vlag(npt + 1), &w(1), &w(np), &w(np + n));
        }
        vlag_and_beta();
        // alpha·beta/vlag(knew)² = −0.5 gives |0.5| <= 0.8, so bigden_ recomputes D and beta.
        if (knew > 0 && std::fabs(1.0 + alpha * beta / (vlag(knew) * vlag(knew))) <= kCancellation) {
          bigden_(n_, npt_, xopt_, xpt_, bmat_, zmat_, &idz, ndim_, &kopt, &knew, d_, &w(1),
                  vlag_, &beta, xnew_, &w(ndim + 1), &w(6 * ndim + 1));
        }
        next = Step::Evaluate;
        break;

      case Step::Evaluate: {
        for (int i = 1; i <= n; ++i) {
          xnew(i) = xopt(i) + d(i);
          x(i) = xbase(i) + xnew(i);
        }
        ++nf;
        // knew = −1 arrives here only from ReduceRho at the last rho: the pending short step is
        // evaluated and the search ends.
        if (!evaluate() || knew == -1) {
          next = Step::Return;
          break;
        }

        // The model's prediction and the interpolation error.
        vquad = 0.0;
        int ih = 0;
        for (int j = 1; j <= n; ++j) {
          vquad += d(j) * gq(j);
          for (int i = 1; i <= j; ++i) {
            ++ih;
            // Summed over the packed HQ, these terms give dᵀHQ·xopt + ½dᵀHQ·d; halving the
            // diagonal counts each of its terms once.
            double t = d(i) * xnew(j) + d(j) * xopt(i);
            if (i == j) t *= 0.5;
            vquad += t * hq(ih);
          }
        }
        // The pq(k)·w(k) terms add the implicit Hessian part of the prediction.
        for (int k = 1; k <= npt; ++k) vquad += pq(k) * w(k);
        // diff is the amount by which the model missed f, measured from fopt.
        diff = f - fopt - vquad;
        diffc = diffb;
        diffb = diffa;
        // The last three errors shift along, and TrustRegion compares their largest with the
        // curvature test.
        diffa = std::fabs(diff);
        // A step longer than rho restarts the short-step count.
        if (dnorm > rho) nfsav = nf;

        const double fsave = fopt;
        if (f < fopt) {
          fopt = f;
          xoptsq = 0.0;
          for (int i = 1; i <= n; ++i) {
            xopt(i) = xnew(i);
            xoptsq += xopt(i) * xopt(i);
          }
        }
        const int ksave = knew;
        if (knew == 0) {
          // After a trust-region step: the new radius and the point to drop.
          if (vquad >= 0.0) {
            if (iprint > 0) write_return("a trust region step has failed to reduce Q.");
            next = Step::Return;
            break;
          }
          // vquad < 0, so f − fsave = −0.5 with vquad = −1 gives ratio 0.5 and delta =
          // max(0.5·delta, dnorm).
          ratio = (f - fsave) / vquad;
          if (ratio <= kPoorRatio) {
            delta = 0.5 * dnorm;
          } else if (ratio <= kGoodRatio) {
            delta = std::fmax(0.5 * delta, dnorm);
          } else {
            delta = std::fmax(0.5 * delta, dnorm + dnorm);
          }
          if (delta <= kRadiusFloor * rho) delta = rho;

          // rhosq now holds max(0.1·delta, rho)², the squared distance beyond which a point's
          // score grows.
          rhosq = std::fmax(0.1 * delta, rho);
          rhosq *= rhosq;
          int ktemp = 0;
          double detrat = 0.0;
          // Without an improvement kopt cannot be dropped, and a score must exceed 1 to choose a
          // point.
          if (f >= fsave) {
            ktemp = kopt;
            detrat = 1.0;
          }
          for (int k = 1; k <= npt; ++k) {
            double hdiag = 0.0;
            for (int m = 1; m <= nptm; ++m) hdiag += zsign(m) * zmat(k, m) * zmat(k, m);
            // t is the size of the update's denominator if point k is replaced; a point at twice
            // the threshold distance has r = 4, so its score is multiplied by 64.
            double t = std::fabs(beta * hdiag + vlag(k) * vlag(k));
            double distsq = 0.0;
            for (int j = 1; j <= n; ++j) distsq += (xpt(k, j) - xopt(j)) * (xpt(k, j) - xopt(j));
            if (distsq > rhosq) {
              const double r = distsq / rhosq;
              t *= r * r * r;
            }
            if (t > detrat && k != ktemp) {
              detrat = t;
              knew = k;
            }
          }
          // No point scored high enough, so no point is replaced.
          if (knew == 0) {
            next = Step::FarPoints;
            break;
          }
        }

        // Point knew moves to XNEW: H, the model and the interpolation set change.
        update_(n_, npt_, bmat_, zmat_, &idz, ndim_, vlag_, &beta, &knew, w_);
        fval(knew) = f;
        ih = 0;
        for (int i = 1; i <= n; ++i) {
          // Before point knew moves, its implicit term pq(knew)·x·xᵀ is folded into HQ, so moving
          // the point leaves the model unchanged.
          const double t = pq(knew) * xpt(knew, i);
          for (int j = 1; j <= i; ++j) {
            ++ih;
            hq(ih) += t * xpt(knew, j);
          }
        }
        pq(knew) = 0.0;
        // The error diff is spread over the Hessian through ZMAT's row knew and over the gradient
        // through BMAT's row below.
        for (int m = 1; m <= nptm; ++m) {
          const double t = zsign(m) * diff * zmat(knew, m);
          for (int k = 1; k <= npt; ++k) pq(k) += t * zmat(k, m);
        }
        double gqsq = 0.0;
        for (int i = 1; i <= n; ++i) {
          gq(i) += diff * bmat(knew, i);
          gqsq += gq(i) * gq(i);
          xpt(knew, i) = xnew(i);
        }

        // After several poor trust-region steps at the final radius, a model whose gradient
        // is much larger than that of the least-Frobenius-norm interpolant is replaced by it.
        if (ksave == 0 && delta == rho) {
          if (std::fabs(ratio) > kSmallRatio) {
            itest = 0;
          } else {
            // vlag is reused for fval − fval(kopt), and w(1..n) receives BMAT's gradient of the
            // interpolant of these values.
            for (int k = 1; k <= npt; ++k) vlag(k) = fval(k) - fval(kopt);
            double gisq = 0.0;
            for (int i = 1; i <= n; ++i) {
              double sum = 0.0;
              for (int k = 1; k <= npt; ++k) sum += bmat(k, i) * vlag(k);
              gisq += sum * sum;
              w(i) = sum;
            }
            ++itest;
            // A model gradient² below 100 times the interpolant's clears the count.
            if (gqsq < kGradientTest * gisq) itest = 0;
            if (itest >= kResetAfter) {
              // The model becomes that interpolant: its gradient, no explicit Hessian, and pq from
              // the ZMAT coefficients.
              for (int i = 1; i <= n; ++i) gq(i) = w(i);
              for (int i = 1; i <= nh; ++i) hq(i) = 0.0;
              for (int m = 1; m <= nptm; ++m) {
                w(m) = 0.0;
                for (int k = 1; k <= npt; ++k) w(m) += vlag(k) * zmat(k, m);
                w(m) *= zsign(m);
              }
              for (int k = 1; k <= npt; ++k) {
                pq(k) = 0.0;
                for (int m = 1; m <= nptm; ++m) pq(k) += zmat(k, m) * w(m);
              }
              itest = 0;
            }
          }
        }
        // XOPT already moved at the improvement above; kopt now names the slot that XNEW took.
        if (f < fsave) kopt = knew;
        // Since vquad < 0, this asks for a decrease of at least a tenth of the prediction; a model
        // step always goes on to a trust-region step.
        if (f <= fsave + kSufficientDecrease * vquad || ksave > 0) {
          next = Step::TrustRegion;
          break;
        }
        knew = 0;
        next = Step::FarPoints;
        break;
      }

      case Step::FarPoints: {
        // A point far from the best one is replaced by a model step.
        double distsq = 4.0 * delta * delta;
        for (int k = 1; k <= npt; ++k) {
          double sum = 0.0;
          for (int j = 1; j <= n; ++j) sum += (xpt(k, j) - xopt(j)) * (xpt(k, j) - xopt(j));
          if (sum > distsq) {
            knew = k;
            distsq = sum;
          }
        }
        if (knew > 0) {
          // A distance of 10 with delta 1 and rho 0.1 gives max(min(1, 0.5), 0.1) = 0.5.
          dstep = std::fmax(std::fmin(0.1 * std::sqrt(distsq), 0.5 * delta), rho);
          dsq = dstep * dstep;
          next = Step::ModelStep;
        } else if (ratio > 0.0 || std::fmax(delta, dnorm) > rho) {
          next = Step::TrustRegion;
        } else {
          next = Step::ReduceRho;
        }
        break;
      }

      case Step::ReduceRho:
        if (rho > rhoend) {
          // delta ends as max(½ of the old rho, new rho).
          delta = 0.5 * rho;
          const double r = rho / rhoend;
          if (r <= kFinalFactor) {
            rho = rhoend;
          } else if (r <= kMiddleFactor) {
            rho = std::sqrt(r) * rhoend;
          } else {
            rho *= 0.1;
          }
          delta = std::fmax(delta, rho);
          if (iprint >= 2) {
            if (iprint >= 3) f77::write_record("");
            f77::write_record("");
            f77::write_record("    New RHO =" + f77::D(rho, 11, 4, 1) +
                              "     Number of function values =" + f77::I(nf, 6));
            // The best point so far is XBASE + XOPT.
            write_least_value(fopt, n, [&](int i) { return xbase(i) + xopt(i); });
          }
          next = Step::NewRho;
        } else {
          // A pending short step is tried once before the end.
          next = knew == -1 ? Step::Evaluate : Step::Return;
        }
        break;

      case Step::Return:
        break;
    }
  }

  // X is the best point, unless the last value (a final short step) was lower still. A NaN
  // value never counts as lower.
  if (!(f < fopt)) {
    // When the budget ran out before the initial set was complete, XOPT is still unset, so
    // XPT(kopt) gives the best point.
    for (int i = 1; i <= n; ++i) x(i) = xbase(i) + (initial_phase ? xpt(kopt, i) : xopt(i));
    f = fopt;
  }
  if (iprint >= 1) {
    f77::write_record("");
    f77::write_record("    At the return from NEWUOA     Number of function values =" +
                      f77::I(nf, 6));
    write_least_value(f, n, x);
  }
  return 0;
}
