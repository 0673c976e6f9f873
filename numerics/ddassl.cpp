// The plain DASSL driver: the shared driver logic with DASSL's layout and its framed messages.
#include <string>

#include "dassl_aux.h"
#include "dassl_driver.h"
#include "fortran_format.h"

using namespace ksv::dassl;

namespace {

namespace f77 = ksv::f77;

// DASSL keeps LENPD in IWORK(16); DELTA follows the 40 fixed reals of RWORK.
constexpr DriverLayout kDasslLayout{41, 0, 16};
// At level 2, xermsg_ prints its abort line and calls xerhlt_, which stops the run; the default
// level 1 lets it continue.
constexpr fortran_integer kDasslFatalLevel = 2;
// xermsg_ accepts any nonzero error number from -9999999 to 99999999, so this value and negative
// IDID codes are valid.
constexpr fortran_integer kDasslRepeatedCallError = -998;

// Numbers inside the messages: integers in 8 columns, reals in 1P,D15.6 plus a blank.
std::string ival(long long v) { return f77::I(v, 8); }
// The 1 is the scale factor of 1P; the trailing blank separates the number from the text that
// follows.
std::string rval(double v) { return f77::D(v, 15, 6, 1) + " "; }

// The 6 and 6 are the lengths of "SLATEC" and "DDASSL". The text length is passed explicitly, so
// the message needs no terminator.
void dassl_message(fortran_integer nerr, const std::string& text, fortran_integer level = 1) {
  xermsg_("SLATEC", "DDASSL", text.data(), &nerr, &level, 6, 6,
          static_cast<fortran_integer>(text.size()));
}

// Only the layout and the messages are set here, all sent through xermsg_; the shared driver logic
// runs unchanged.
class DasslCall : public DriverCall {
 public:
  explicit DasslCall(const DriverArgs& a) : DriverCall(a, kDasslLayout) {}

 private:
  // This is the only report sent at the fatal level, so it ends the run after its lines are
  // printed.
  void report_unattended_failure() override {
    dassl_message(kDasslRepeatedCallError,
                  "THE LAST STEP TERMINATED WITH A NEGATIVE VALUE OF IDID = " + ival(idid()) +
                      " AND NO APPROPRIATE ACTION WAS TAKEN.  RUN TERMINATED",
                  kDasslFatalLevel);
  }

  // Error numbers run 1 to 19 in the order of the faults, skipping 16; every report is level 1, so
  // the run continues.
  void report_input(InputFault fault) override {
    // Shared tail of the ML and MU messages.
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
        // T and TOUT are equal here, so one value is printed.
        return dassl_message(19, "TOUT = T = " + rval(tout()));
    }
  }

  // The error number is IDID itself. Codes without a case, such as -4 and -5, print nothing; only
  // -12 reports HO instead of H.
  void report_failure() override {
    const fortran_integer code = idid();
    const std::string at_t = "AT T = " + rval(tn_);
    const std::string at = at_t + " AND STEPSIZE H = " + rval(h_);
    switch (code) {
      case -1:
        // Unlike the other codes, this text starts "AT CURRENT T" and carries no step size.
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

// Same arguments as ddasrt_ except for G, NG and JROOT; the return value is always 0.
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
