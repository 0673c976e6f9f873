// The texts of DASRT's unsuccessful outcomes, one entry per IDID: the lines DASRT prints for a
// step failure, and the one-line summary that a caller which ends its run on that IDID prints.
#ifndef KSV_DASRT_FAILURES_H
#define KSV_DASRT_FAILURES_H

#include "ksv_types.h"

namespace ksv::dassl {

// What the first line's inserts are: TN, or TN and H, or TN and the initial step HO.
enum class FailureInserts { none, tn, tn_h, tn_ho };

struct FailureText {
  fortran_integer idid;
  // Message number of the first line (the next lines count on from it), the inserts printed
  // after it, and up to three lines; no lines where DASRT words the outcome elsewhere.
  fortran_integer nerr;
  FailureInserts inserts;
  const char* lines[3];
  // Null where a caller goes on after the outcome.
  const char* summary;
};

// The entry of IDID, or null for an outcome without texts.
const FailureText* failure_text(fortran_integer idid);

}  // namespace ksv::dassl

#endif
