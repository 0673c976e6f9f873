// The DASRT driver: DASSL integration that also stops at the first root of NG constraint
// functions, with its one-line messages.
#include <algorithm>
#include <climits>
#include <cstring>

#include "dasrt_failures.h"
#include "dassl_aux.h"
#include "dassl_driver.h"
#include "dassl_linpack.h"

using namespace ksv::dassl;

namespace {

// Messages print at level 0 except these, at level 1; none ends the program.
constexpr fortran_integer kLevelNote = 0;
// xerrwv_ stops the run only at level 2, so every message of this driver returns to its caller.
constexpr fortran_integer kLevelWarn = 1;

// One xerrwv_ message with up to two integer or two real inserts.
void say(fortran_integer nerr, const char* text, fortran_integer level = kLevelNote,
         fortran_integer ni = 0, fortran_integer i1 = 0, fortran_integer i2 = 0,
         fortran_integer nr = 0, double r1 = 0.0, double r2 = 0.0) {
  // The length goes both as NMES, which xerrwv_ uses to cut the text into 80-character lines, and
  // as the trailing hidden length, which xerrwv_ ignores.
  fortran_integer nmes = static_cast<fortran_integer>(std::strlen(text));
  xerrwv_(text, &nmes, &nerr, &level, &ni, &i1, &i2, &nr, &r1, &r2, nmes);
}
// One integer insert, printed by xerrwv_ in a 10-column field after the text.
void say_i(fortran_integer nerr, const char* text, fortran_integer i1,
           fortran_integer level = kLevelNote) {
  say(nerr, text, level, 1, i1);
}
// A needed length beyond the insert's range prints as the largest integer.
void say_ii(fortran_integer nerr, const char* text, long long needed, fortran_integer given) {
  // For example, a needed length of 3000000000 prints as 2147483647; the given length passes
  // through unchanged.
  say(nerr, text, kLevelNote, 2, static_cast<fortran_integer>(std::min<long long>(needed, INT_MAX)),
      given);
}
// One real insert; xerrwv_ prints it in D21.13.
void say_r(fortran_integer nerr, const char* text, double r1) {
  say(nerr, text, kLevelNote, 0, 0, 0, 1, r1);
}
// Two real inserts; xerrwv_ heads this line "In above," rather than "In above message,".
void say_rr(fortran_integer nerr, const char* text, double r1, double r2) {
  say(nerr, text, kLevelNote, 0, 0, 0, 2, r1, r2);
}

// The middle layout entry, 0 in the plain driver, is 3*NG here: room for the G0, G1 and GX arrays
// that check_roots places, each NG long, right after the NEQ entries of DELTA.
class DasrtCall : public DriverCall {
 public:
  DasrtCall(const DriverArgs& a, ksv_dasrt_g g, fortran_integer* ng, fortran_integer* jroot)
      : DriverCall(a, {LDELTA, 3 * static_cast<idx>(*ng), LNPD}), g_(g), ng_(ng), jroot_(jroot) {}

 private:
  fortran_integer ng() const { return *ng_; }

  // Three lines numbered 201 to 203; only the last is at level 1, and none stops the run.
  void report_unattended_failure() override {
    say(201, "DASSL--  THE LAST STEP TERMINATED WITH A NEGATIVE");
    say_i(202, "DASSL--  VALUE (=I1) OF IDID AND NO APPROPRIATE", idid());
    say(203, "DASSL--  ACTION WAS TAKEN. RUN TERMINATED", kLevelWarn);
  }

  // A negative NG is rejected before anything else here; otherwise IWORK(LNGE) is cleared on the
  // first call.
  bool more_first_call_checks() override {
    if (ng() < 0) {
      say_i(30, "DASSL--  NG (=I1) .LT. 0", ng(), kLevelWarn);
      return false;
    }
    iwork(LNGE) = 0;
    return true;
  }

  // T is kept in RWORK(LT0), the root flag is cleared, and PSI(1)=H, PSI(2)=2H with KOLD=1 give
  // drchek_ a first-order history before any step exists. With no constraints the search is
  // skipped.
  Exit roots_at_start() override {
    rwork(LT0) = t();
    iwork(LIRFND) = 0;
    psi()[0] = h_;
    psi()[1] = 2.0 * h_;
    iwork(LKOLD) = 1;
    if (ng() <= 0) return Exit::proceed;
    // Job 1 checks G at the initial point; a nonzero result means some component vanishes there,
    // and the call is refused as illegal.
    if (check_roots(1, a_.t) != 0) {
      say(32, "DASSL--  ONE OR MORE COMPONENTS OF G HAS A ROOT", kLevelWarn);
      say(32, "         TOO NEAR TO THE INITIAL POINT", kLevelWarn);
      return Exit::illegal;
    }
    // The initial derivative moved TN past T: search what lies between.
    if (info(11) == 1 && check_roots(3, &tn_) == 1) return Exit::root;
    return Exit::proceed;
  }

  // Job 2 runs on a continuation call and job 3 after each step; only a result of 1 counts as a
  // root.
  bool root_at_continuation() override { return ng() > 0 && check_roots(2, &tn_) == 1; }
  bool root_after_step() override { return ng() > 0 && check_roots(3, &tn_) == 1; }

  // The three work arrays follow DELTA in RWORK; drchek_ also receives UROUND, INFO(3) and the
  // whole work arrays, and reports its outcome in IRT, which is returned.
  fortran_integer check_roots(fortran_integer job, double* tn) {
    double* g0 = &rwork(LDELTA + neq());
    double* g1 = g0 + ng();
    double* gx = g1 + ng();
    fortran_integer irt = 0;
    drchek_(&job, g_, ng_, a_.neq, tn, a_.tout, a_.y, e(), phi(), psi(), &iwork(LKOLD), g0, g1,
            gx, jroot_, &irt, &uround_, &info(3), a_.rwork, a_.iwork, a_.rpar, a_.ipar);
    return irt;
  }

  // A root sets the flag and IDID=4, takes T from RWORK(LT0) rather than TN, and copies the NEQ
  // values at e() into YPRIME.
  void root_return() override {
    iwork(LIRFND) = 1;
    idid() = 4;
    t() = rwork(LT0);
    fortran_integer unit = 1;
    _ksv_dcopy_(a_.neq, e(), &unit, a_.yprime, &unit);
  }

  // RWORK(LTLAST) records the T just returned.
  void normal_return() override {
    save_position();
    rwork(LTLAST) = t();
  }

  // Every fault prints one level-0 line whose number follows the fault's order, with 16 unused;
  // integer values go as I1 and reals as R1 and R2.
  void report_input(InputFault fault) override {
    switch (fault) {
      case InputFault::info:
        return say(1, "DASSL--  SOME ELEMENT OF INFO VECTOR IS NOT ZERO OR ONE");
      case InputFault::neq:
        return say_i(2, "DASSL--  NEQ (=I1) .LE. 0", neq());
      case InputFault::maxord:
        return say_i(3, "DASSL--  MAXORD (=I1) NOT IN RANGE", iwork(LMXORD));
      case InputFault::lrw:
        return say_ii(4, "DASSL--  RWORK LENGTH NEEDED, LENRW (=I1), EXCEEDS LRW (=I2)", lenrw_,
                      *a_.lrw);
      case InputFault::liw:
        return say_ii(5, "DASSL--  IWORK LENGTH NEEDED, LENIW (=I1), EXCEEDS LIW (=I2)", leniw_,
                      *a_.liw);
      case InputFault::negative_rtol:
        return say(6, "DASSL--  SOME ELEMENT OF RTOL IS .LT. 0");
      case InputFault::negative_atol:
        return say(7, "DASSL--  SOME ELEMENT OF ATOL IS .LT. 0");
      case InputFault::all_zero:
        return say(8, "DASSL--  ALL ELEMENTS OF RTOL AND ATOL ARE ZERO");
      case InputFault::tstop_behind_tout:
        return say_rr(9, "DASSL--  INFO(4) = 1 AND TSTOP (=R1) BEHIND TOUT (=R2)", tstop_, tout());
      case InputFault::hmax:
        return say_r(10, "DASSL--  HMAX (=R1) .LT. 0.0", hmax_);
      case InputFault::tout_behind_t:
        return say_rr(11, "DASSL--  TOUT (=R1) BEHIND T (=R2)", tout(), t());
      case InputFault::h0_zero:
        return say(12, "DASSL--  INFO(8)=1 AND H0=0.0");
      case InputFault::weights:
        return say(13, "DASSL--  SOME ELEMENT OF WT IS .LE. 0.0");
      case InputFault::too_close:
        return say_rr(14, "DASSL-- TOUT (=R1) TOO CLOSE TO T (=R2) TO START INTEGRATION", tout(),
                      t());
      case InputFault::tstop_behind_t:
        return say_rr(15, "DASSL--  INFO(4)=1 AND TSTOP (=R1) BEHIND T (=R2)", tstop_, t());
      case InputFault::ml:
        return say_i(17, "DASSL--  ML (=I1) ILLEGAL. EITHER .LT. 0 OR .GT. NEQ", iwork(LML));
      case InputFault::mu:
        return say_i(18, "DASSL--  MU (=I1) ILLEGAL. EITHER .LT. 0 OR .GT. NEQ", iwork(LMU));
      case InputFault::tout_equals_t:
        return say_rr(19, "DASSL--  TOUT (=R1) IS EQUAL TO T (=R2)", tout(), t());
    }
  }

  // The text for IDID comes from a table: no entry or an empty first line prints nothing. The
  // first line carries TN alone, or TN with HO or H; up to two more lines follow, numbered NERR+1
  // and NERR+2.
  void report_failure() override {
    const FailureText* f = failure_text(idid());
    if (f == nullptr || f->lines[0] == nullptr) return;
    if (f->inserts == FailureInserts::tn) {
      say_r(f->nerr, f->lines[0], tn_);
    } else {
      say_rr(f->nerr, f->lines[0], tn_, f->inserts == FailureInserts::tn_ho ? ho_ : h_);
    }
    for (int i = 1; i < 3 && f->lines[i] != nullptr; ++i) say(f->nerr + i, f->lines[i]);
  }

  // The user's constraint function; NG is read through its pointer each time, and JROOT is the
  // array drchek_ fills.
  ksv_dasrt_g g_;
  fortran_integer* ng_;
  fortran_integer* jroot_;
};

}  // namespace

extern "C" {

int ddasrt_(ksv_dassl_res res, fortran_integer* neq, double* t, double* y, double* yprime,
            double* tout, fortran_integer* info, double* rtol, double* atol, fortran_integer* idid,
            double* rwork, fortran_integer* lrw, fortran_integer* iwork, fortran_integer* liw,
            double* rpar, fortran_integer* ipar, ksv_dassl_jac jac, ksv_dasrt_g g,
            fortran_integer* ng, fortran_integer* jroot) {
  // The call object lives only for this statement; results reach the caller through IDID, T, Y,
  // YPRIME and the work arrays, so the return value is always 0.
  DasrtCall({res, neq, t, y, yprime, tout, info, rtol, atol, idid, rwork, lrw, iwork, liw, rpar,
             ipar, jac},
            g, ng, jroot)
      .run();
  return 0;
}

}  // extern "C"

