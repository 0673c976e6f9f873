/* MINPACK's hybrid Powell solver (hybrd) as generated code calls it: every argument by
 * address, every integer a fortran_integer. */
#ifndef KSV_HYBRD_H
#define KSV_HYBRD_H

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Residual callback: fvec := F(x) for the n unknowns; a negative *iflag stops the solver. */
typedef void (*ksv_hybrd_fcn)(const fortran_integer* n, const double* x, double* fvec,
                              fortran_integer* iflag);

/* Solves F(x) = 0 from the start point in x; on return x holds the last iterate and fvec its
 * residuals. *info: 0 improper input, 1 converged (relative change of x at most *xtol),
 * 2 *maxfev residual calls reached, 3 *xtol too small, 4 no progress over five Jacobian
 * evaluations, 5 no progress over ten iterations, negative: stopped by the callback. */
void _ksv_hybrd_(ksv_hybrd_fcn fcn, const fortran_integer* n, double* x, double* fvec,
                 const double* xtol, const fortran_integer* maxfev, const fortran_integer* ml,
                 const fortran_integer* mu, const double* epsfcn, double* diag,
                 const fortran_integer* mode, const double* factor, const fortran_integer* nprint,
                 fortran_integer* info, fortran_integer* nfev, double* fjac,
                 const fortran_integer* ldfjac, double* r, const fortran_integer* lr, double* qtf,
                 double* wa1, double* wa2, double* wa3, double* wa4);

#ifdef __cplusplus
}
#endif

#endif
