/* The DAE integrators: the DASRT driver (with root finding) that the runtime calls, and the plain
 * DASSL driver. Every argument by address, 1-based index arithmetic, all work storage supplied by
 * the caller, the outcome in IDID. Not reentrant: one integration at a time. */
#ifndef KSV_DASSL_H
#define KSV_DASSL_H

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Residual G(T, Y, YPRIME) into DELTA. IRES is 0 on entry; -1 asks for a smaller step, -2 or
 * less ends the integration. The return value is ignored. */
typedef int (*ksv_dassl_res)(double* t, double* y, double* yprime, double* delta,
                             fortran_integer* ires, double* rpar, fortran_integer* ipar);
/* Iteration matrix dG/dY + CJ*dG/dYPRIME into PD (zeroed before the call), dense column-major
 * or in LINPACK band storage. The return value is ignored. */
typedef int (*ksv_dassl_jac)(double* t, double* y, double* yprime, double* pd, double* cj,
                             double* rpar, fortran_integer* ipar);
/* Constraint functions g_i(T, Y) into GOUT(1..NG). The return value is ignored. */
typedef int (*ksv_dasrt_g)(fortran_integer* neq, double* t, double* y, fortran_integer* ng,
                           double* gout, double* rpar, fortran_integer* ipar);

/* Integrates from T towards TOUT and stops at the first root of G (NG >= 0). IPAR must hold at
 * least three integers: the verbosity and the two levels that print the iteration matrix (at
 * the second, the first matrix is printed and ksv::Failure with status 0 is raised).
 * IDID: 1 intermediate output, 2 at TSTOP, 3 at TOUT, 4 at a root (JROOT marks it),
 * -1 500 steps, -2 tolerances raised, -3 a weight not positive, -6..-12 step or initial
 * derivative failures, -33 illegal input. Returns 0. */
int ddasrt_(ksv_dassl_res res, fortran_integer* neq, double* t, double* y, double* yprime,
            double* tout, fortran_integer* info, double* rtol, double* atol, fortran_integer* idid,
            double* rwork, fortran_integer* lrw, fortran_integer* iwork, fortran_integer* liw,
            double* rpar, fortran_integer* ipar, ksv_dassl_jac jac, ksv_dasrt_g g,
            fortran_integer* ng, fortran_integer* jroot);

/* The same integration without root finding; messages through the framed message handler,
 * and a call with INFO(1) = -1 raises ksv::Failure with status 0 after its message. IDID as for
 * ddasrt_ without 4. Returns 0. */
int ddassl_(ksv_dassl_res res, fortran_integer* neq, double* t, double* y, double* yprime,
            double* tout, fortran_integer* info, double* rtol, double* atol, fortran_integer* idid,
            double* rwork, fortran_integer* lrw, fortran_integer* iwork, fortran_integer* liw,
            double* rpar, fortran_integer* ipar, ksv_dassl_jac jac);

/* The one-line summary of a DASRT outcome that ends a caller's run: IDID -2, -6..-12 and -33.
 * Null for any other IDID (the successes, and -1 and -3, after which a caller can go on). */
const char* ksv_dasrt_failure_text(fortran_integer idid);
/* The summary for an error weight that stays zero (IDID -3) however often the caller retries. */
const char* ksv_dasrt_zero_weight_text(void);

#ifdef __cplusplus
}
#endif

#endif
