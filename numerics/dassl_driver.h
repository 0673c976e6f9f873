// What the DASSL and DASRT drivers share within one call: the caller's arguments seen through
// 1-based views, the input checks, the work-array layout, the first call's initial block, the
// continuation rules, the step loop and the exits. Each driver words its own messages and DASRT
// adds the root search.
#ifndef KSV_DASSL_DRIVER_H
#define KSV_DASSL_DRIVER_H

#include <cstddef>
#include <limits>

#include "dassl_core.h"
#include "one_based.h"

namespace ksv::dassl {

using idx = std::ptrdiff_t;

// Steps one call may take before it returns IDID -1.
constexpr fortran_integer kMaxStepsPerCall = 500;

// Illegal inputs, in the order the checks meet them; each driver words its own message.
enum class InputFault {
  info, neq, maxord, ml, mu, lrw, liw, tout_equals_t, hmax, negative_rtol, negative_atol,
  all_zero, weights, too_close, tout_behind_t, h0_zero, tstop_behind_t, tstop_behind_tout
};

// How a call ends: interpolated or stepped result, step failure, illegal input, root; `proceed`
// where a hook lets the call go on.
enum class Exit { proceed, normal, failure, illegal, root };

struct DriverArgs {
  ksv_dassl_res res;
  fortran_integer* neq;
  double* t;
  double* y;
  double* yprime;
  double* tout;
  fortran_integer* info;
  double* rtol;
  double* atol;
  fortran_integer* idid;
  double* rwork;
  fortran_integer* lrw;
  fortran_integer* iwork;
  fortran_integer* liw;
  double* rpar;
  fortran_integer* ipar;
  ksv_dassl_jac jac;
};

// Where a driver's RWORK and IWORK differ: the start of DELTA (the fixed part ends before it),
// the constraint storage between DELTA and E, and the IWORK slot that keeps LENPD.
struct DriverLayout {
  idx ldelta;
  idx constraint_reals;
  idx lenpd_slot;
};

class DriverCall {
 public:
  DriverCall(const DriverArgs& a, const DriverLayout& layout);
  virtual ~DriverCall() = default;
  DriverCall(const DriverCall&) = delete;
  DriverCall& operator=(const DriverCall&) = delete;

  // One call of the driver, from INFO(1) to the exit bookkeeping.
  void run();

 protected:
  // The driver's words for each illegal input, step failure and unattended earlier failure.
  virtual void report_input(InputFault fault) = 0;
  virtual void report_failure() = 0;
  virtual void report_unattended_failure() = 0;
  // DASRT's additions: a check between the TOUT and HMAX checks of a first call, the root
  // search at the start of a first or continuation call and after each step, the root return.
  virtual bool more_first_call_checks() { return true; }
  virtual Exit roots_at_start() { return Exit::proceed; }
  virtual bool root_at_continuation() { return false; }
  virtual bool root_after_step() { return false; }
  virtual void root_return() {}
  virtual void normal_return() { save_position(); }

  // The first call from weights to PHI; false after an illegal input (reported). A failed
  // initial derivative leaves IDID -12 and H = HO for the step loop to report.
  bool initial_block(double uround);

  void interpolate_to(double xout);
  void save_position();

  fortran_integer& info(idx i) const { return a_.info[i - 1]; }
  fortran_integer& iwork(idx i) const { return a_.iwork[i - 1]; }
  double& rwork(idx i) const { return a_.rwork[i - 1]; }
  fortran_integer& idid() const { return *a_.idid; }
  double& t() const { return *a_.t; }
  double tout() const { return *a_.tout; }
  fortran_integer neq() const { return *a_.neq; }
  double* phi() const { return &rwork(lphi_); }
  double* psi() const { return &rwork(LPSI); }
  double* e() const { return &rwork(le_); }

  DriverArgs a_;
  DriverLayout layout_;
  // Work lengths the first call found needed, for the messages.
  long long lenrw_ = 0, leniw_ = 0;
  double tn_ = 0.0, h_ = 0.0, ho_ = 0.0, hmin_ = 0.0, uround_ = 0.0, tstop_ = 0.0, hmax_ = 0.0;
  idx le_ = 0, lwt_ = 0, lphi_ = 0, lwm_ = 0;
  fortran_integer ntemp_ = 0;

 private:
  Exit dispatch();
  // Checks INFO, NEQ, MAXORD, band widths and lengths in the published order; sets IWORK(3),
  // IWORK(4) and LENPD. Lengths are computed wide so that no NEQ overflows them.
  bool first_call_checks();
  bool tolerances_ok();
  void read_limits();
  void set_layout();
  // The relative machine precision times the base, 2^-52 (what d1mach(4) and LAPACK's
  // dlamch("P") give), without loading LAPACK for it.
  static double unit_roundoff() { return std::numeric_limits<double>::epsilon(); }
  Exit first_call();
  Exit continuation();
  Exit step_loop();
  bool tstop_applies() const { return info(4) == 1; }
  bool near_tstop() const;
  // Report an illegal input; as a check result and as an exit.
  bool reject(InputFault fault);
  Exit illegal(InputFault fault);
};

}  // namespace ksv::dassl

#endif
