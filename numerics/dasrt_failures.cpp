// The one table of DASRT's failure texts, and its C entry points for callers.
#include "dasrt_failures.h"

#include "dassl.h"

namespace ksv::dassl {
namespace {

// The first line shared by every entry whose inserts are TN and H; entry -11 writes its own first
// line, ending without "THE".
constexpr const char* kAtTAndH = "DASSL--  AT T (=R1) AND STEPSIZE H (=R2) THE";

// Entries are looked up by IDID alone, so their order carries no meaning, but a repeated IDID
// would hide every later entry with it. Entries -1 and -3 have lines but a null summary, and -33
// has a summary but no lines and message number 0.
constexpr FailureText kFailureTexts[] = {
    {-1, 610, FailureInserts::tn,
     {"DASSL--  AT CURRENT T (=R1)  500 STEPS", "DASSL--  TAKEN ON THIS CALL BEFORE REACHING TOUT"},
     nullptr},
    {-2, 620, FailureInserts::tn,
     {"DASSL--  AT T (=R1) TOO MUCH ACCURACY REQUESTED",
      "DASSL--  FOR PRECISION OF MACHINE. RTOL AND ATOL",
      "DASSL--  WERE INCREASED TO APPROPRIATE VALUES"},
     "The error tolerances are too stringent."},
    {-3, 630, FailureInserts::tn,
     {"DASSL--  AT T (=R1) SOME ELEMENT OF WT", "DASSL--  HAS BECOME .LE. 0.0"}, nullptr},
    {-6, 640, FailureInserts::tn_h,
     {kAtTAndH, "DASSL--  ERROR TEST FAILED REPEATEDLY OR WITH ABS(H)=HMIN"},
     "DDASSL had repeated error test failures on the last attempted step."},
    {-7, 650, FailureInserts::tn_h,
     {kAtTAndH, "DASSL--  CORRECTOR FAILED TO CONVERGE REPEATEDLY", "DASSL--  OR WITH ABS(H)=HMIN"},
     "The corrector could not converge."},
    {-8, 660, FailureInserts::tn_h, {kAtTAndH, "DASSL--  ITERATION MATRIX IS SINGULAR"},
     "The matrix of partial derivatives is singular."},
    {-9, 670, FailureInserts::tn_h,
     {kAtTAndH, "DASSL--  CORRECTOR COULD NOT CONVERGE.  ALSO, THE",
      "DASSL--  ERROR TEST FAILED REPEATEDLY."},
     "The corrector could not converge. There were repeated error test failures in this step."},
    {-10, 675, FailureInserts::tn_h,
     {kAtTAndH, "DASSL--  CORRECTOR COULD NOT CONVERGE BECAUSE",
      "DASSL--  IRES WAS EQUAL TO MINUS ONE"},
     "The corrector could not converge because IRES was equal to minus one."},
    {-11, 680, FailureInserts::tn_h,
     {"DASSL--  AT T (=R1) AND STEPSIZE H (=R2)", "DASSL--  IRES WAS EQUAL TO MINUS TWO"},
     "IRES equal to -2 was encountered and control is being returned to the calling program."},
    {-12, 685, FailureInserts::tn_ho, {kAtTAndH, "DASSL--  INITIAL YPRIME COULD NOT BE COMPUTED"},
     "DDASSL failed to compute the initial YPRIME."},
    // Illegal input: DASRT prints the message of the input it rejected.
    {-33, 0, FailureInserts::none, {},
     "The code has encountered trouble from which it cannot recover."},
};

// Not tied to any table entry: its own entry point returns it for IDID -3 outcomes that persist.
constexpr const char* kZeroWeightText =
    "The local error test cannot be satisfied because you specified a zero component in ATOL "
    "and the corresponding computed solution component is zero. Thus, a pure relative error "
    "test is impossible for this component.";

}  // namespace

// A linear scan over the eleven entries. Any IDID not in the table gets null: the successes 1 to
// 4, and also -4 and -5.
const FailureText* failure_text(fortran_integer idid) {
  for (const FailureText& f : kFailureTexts)
    if (f.idid == idid) return &f;
  return nullptr;
}

}  // namespace ksv::dassl

extern "C" {

const char* ksv_dasrt_failure_text(fortran_integer idid) {
  const ksv::dassl::FailureText* f = ksv::dassl::failure_text(idid);
  // Null has two causes here: an IDID with no entry, or an entry with a null summary such as -1,
  // after which the caller may go on.
  return f != nullptr ? f->summary : nullptr;
}

// A string literal, so the pointer stays valid for the whole run and the caller must not free it.
const char* ksv_dasrt_zero_weight_text(void) { return ksv::dassl::kZeroWeightText; }

}  // extern "C"
