/* The outcome rules of the dassl methods for an integrator status. */
#ifndef SOLVER_DASSL_H
#define SOLVER_DASSL_H

#include "ksv_types.h"

/* True to go on, false when the run must end (the message is written on standard error).
 * -1 warns and goes on; -3 sets *atol to 1e-6 while zeroWeightRetries (counted up here, the
 * run's own counter) has not passed ten; the integrator's error statuses end the run; any
 * other goes on. rtol is not used. */
bool continue_MINE(fortran_integer* idid, double* atol, double* rtol, int& zeroWeightRetries);

#endif
