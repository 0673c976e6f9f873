// The driver logic that DASSL and DASRT share within one call: input checks, the work-array
// layout, the first call's initial block, the continuation rules, the step loop and the exits.
#include "dassl_driver.h"

#include <algorithm>
#include <cmath>

namespace ksv::dassl {
namespace {

// A weight that is not positive, NaN included, cannot scale an error test.
bool weights_positive(fortran_integer neq, const double* wt) {
  return std::all_of(wt, wt + neq, [](double w) { return w > 0.0; });
}

}  // namespace

DriverCall::DriverCall(const DriverArgs& a, const DriverLayout& layout) : a_(a), layout_(layout) {}

void DriverCall::run() {
  // An earlier failure leaves INFO(1) at -1; a call that sees it again only reports, and changes
  // no other output.
  if (info(1) == -1) {
    report_unattended_failure();
    return;
  }
  switch (dispatch()) {
    case Exit::illegal:
      // Setting INFO(1) to -1 makes a repeated call without a reset land in the unattended-failure
      // branch above.
      info(1) = -1;
      idid() = -33;
      break;
    case Exit::failure:
      report_failure();
      info(1) = -1;
      // After a step failure, T tells the caller how far the integration got, and TN and H are
      // kept in RWORK.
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
    // Marks the step count at the start of this call; step_loop stops after kMaxStepsPerCall steps
    // beyond this mark.
    iwork(LNSTL) = iwork(LNST);
    read_limits();
  } else {
    return illegal(InputFault::info);
  }
  // Tolerances are checked on every call, because the caller may change RTOL and ATOL between
  // calls, and step_loop itself raises them.
  if (!tolerances_ok()) return Exit::illegal;
  // Must follow the checks, since the layout reads MAXORD and the LENPD that a first call stores
  // in IWORK.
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
  // Each of INFO(2) through INFO(11) must be exactly 0 or 1.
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
    // Band storage keeps 2*ML+MU+1 rows per column; with N=10, ML=2, MU=1 that is 6*10 = 60 reals.
    lenpd = (2 * ml + mu + 1) * n;
    if (info(5) == 1) {
      iwork(LMTYPE) = kBandUser;
    } else {
      iwork(LMTYPE) = kBandDiff;
      // Room to save Y and YPRIME for each column group of the band difference quotient; with
      // N=10, ML=2, MU=1 that is 2*(10/4+1) = 6.
      band_save = 2 * (n / (ml + mu + 1) + 1);
    }
  }
  // DELTA, E and WT take N each and PHI takes (MAXORD+1)*N, which gives the (MAXORD+4)*N term; the
  // matrix, the constraint storage and the band save space come on top.
  lenrw_ = (layout_.ldelta - 1) + (iwork(LMXORD) + 4) * n + lenpd + layout_.constraint_reals +
           band_save;
  leniw_ = 20 + n;
  // Stored so that set_layout can rebuild ntemp_ on continuation calls, which skip these checks.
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
    // With scalar tolerances (INFO(2)=0), index 0 serves every equation.
    const double rtoli = a_.rtol[vector ? i : 0], atoli = a_.atol[vector ? i : 0];
    if (rtoli > 0.0 || atoli > 0.0) nonzero = true;
    if (rtoli < 0.0) return reject(InputFault::negative_rtol);
    if (atoli < 0.0) return reject(InputFault::negative_atol);
  }
  // At least one component must have a positive RTOL or ATOL.
  return nonzero || reject(InputFault::all_zero);
}

void DriverCall::read_limits() {
  if (info(7) == 1) hmax_ = rwork(LHMAX);
  // TSTOP is reread on every call, so the caller may move it between calls.
  if (tstop_applies()) tstop_ = rwork(LTSTOP);
}

void DriverCall::set_layout() {
  const idx n = neq();
  // RWORK holds, in order, DELTA, the constraint storage, E, WT, PHI and the matrix; with N=3,
  // MAXORD=5, ldelta 41 and no constraints, E is at 44, WT at 47, PHI at 50 and WM at 68.
  le_ = layout_.ldelta + n + layout_.constraint_reals;
  lwt_ = le_ + n;
  lphi_ = lwt_ + n;
  lwm_ = lphi_ + (iwork(LMXORD) + 1) * n;
  // The 1-based position in WM just past the LENPD matrix, where band differencing saves Y and
  // YPRIME.
  ntemp_ = 1 + iwork(layout_.lenpd_slot);
}

Exit DriverCall::first_call() {
  if (!initial_block(unit_roundoff())) return Exit::illegal;
  // IDID -12 from a failed initial derivative skips the root search, and step_loop then reports
  // the failure at once.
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
  // The smallest step allowed: with T=0 and TOUT=10, HMIN is 4*UROUND*10.
  hmin_ = 4.0 * uround_ * std::max(std::fabs(t()), std::fabs(tout()));
  const double tdist = std::fabs(tout() - t());
  if (tdist < hmin_) return reject(InputFault::too_close);

  if (info(8) == 1) {
    ho_ = rwork(LH);
    if ((tout() - t()) * ho_ < 0.0) return reject(InputFault::tout_behind_t);
    if (ho_ == 0.0) return reject(InputFault::h0_zero);
  } else {
    // The default first step is 0.001*|TOUT-T|, cut so that |HO|*||YPRIME|| stays at most 0.5;
    // with a distance of 10 and a norm of 100, 0.01 becomes 0.005. It is then signed toward TOUT.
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
    // Shortens the first step so that it ends exactly at TSTOP rather than past it.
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
  // PHI starts the history with Y in column 1 and H*YPRIME in column 2.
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
  // A root found at the restart point returns before the TOUT checks.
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
    // In the mode that integrates to TOUT, an earlier step that already passed TOUT is answered by
    // interpolation, with no new step.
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
    // Clips the next step so that it ends at TSTOP.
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
    // Weights follow the current solution in PHI column 1, so they are recomputed before each
    // step.
    ddawts_(a_.neq, &info(2), a_.rtol, a_.atol, phi(), wt, a_.rpar, a_.ipar);
    if (!weights_positive(n, wt)) {
      idid() = -3;
      return Exit::failure;
    }
    // R above 1 means the tolerances ask for more than 100 units of roundoff allow; both RTOL and
    // ATOL are scaled up by R.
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

    // INFO(1) serves as JSTART: ddastp sets it to 1 on the first step, so later calls take the
    // continuation path.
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
    // With TSTOP set, the next step is clipped so that it does not step past TSTOP.
    if (tstop_applies() && (tn_ + h_ - tstop_) * h_ > 0.0) h_ = tstop_ - tn_;
  }
}

void DriverCall::save_position() {
  // A continuation call reads TN and H from these RWORK slots.
  rwork(LTN) = tn_;
  rwork(LH) = h_;
}

}  // namespace ksv::dassl
