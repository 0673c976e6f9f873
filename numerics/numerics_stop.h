// How a numerical routine ends the run where its published form stops the program: it has
// printed its own lines, so the failure carries no message, and the top ends the process with
// status 0, as that stop did.
#ifndef KSV_NUMERICS_STOP_H
#define KSV_NUMERICS_STOP_H

#include "ksv_failure.h"

namespace ksv::numerics {

constexpr int kStopStatus = 0;

[[noreturn]] inline void stop_run() { throw Failure(kStopStatus, Stream::out, ""); }

}  // namespace ksv::numerics

#endif
