/* The derivative-free minimizers that initialization uses: MINIM (Nelder-Mead simplex with an
 * optional quadratic-surface fit, with its Cholesky helpers) and NEWUOA.
 * Every argument is passed by address; arrays are the caller's; integers are fortran_integer. */
#ifndef KSV_MINIMIZERS_H
#define KSV_MINIMIZERS_H

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The objective of both minimizers: f = F(x) for the n values of x. */
typedef void ksv_objective(fortran_integer* n, double* x, double* f);

/* MINIM. IFAULT: 0 success; 1 more than MAX evaluations; 2 the fitted second-derivative matrix
 * is not positive definite; 3 NOP < 1; 4 NLOOP < 1. VAR is written only by the fit (IQUAD > 0).
 * Working storage is sized for NOP on every call, so any NOP >= 1 is accepted. */
int nelmead_(double* p, double* step, fortran_integer* nop, double* func, fortran_integer* max,
             fortran_integer* iprint, double* stopcr, fortran_integer* nloop, fortran_integer* iquad,
             double* simp, double* var, ksv_objective* functn, fortran_integer* ifault);

/* Cholesky factor U (U·Uᵀ = A) of a packed symmetric positive semi-definite matrix; U may be A.
 * IFAULT: 0 success; 1 N < 1; 2 A is not positive semi-definite. */
int chola_(double* a, fortran_integer* n, double* u, fortran_integer* nullty, fortran_integer* ifault,
           double* rmax, double* r);

/* Inverse (generalised where A is singular) of a packed symmetric positive semi-definite
 * matrix; AINV may be A. IFAULT as for chola_. */
int syminv_(double* a, fortran_integer* n, double* ainv, double* w, fortran_integer* nullty,
            fortran_integer* ifault, double* rmax);

/* NEWUOA: the best point found comes back in X. W holds at least
 * (NPT+13)·(NPT+N) + 3·N·(N+3)/2 doubles. Always returns 0. */
int newuoa_(fortran_integer* n, fortran_integer* npt, double* x, double* rhobeg, double* rhoend,
            fortran_integer* iprint, fortran_integer* maxfun, double* w, ksv_objective* calfun);

#ifdef __cplusplus
}
#endif

#endif
