/* The Jacobian routines that the dassl methods hand to the integrator, and the difference
 * Jacobian of the state derivatives that linearization uses too. Integer arguments are
 * fortran_integer. */
#ifndef SOLVER_JACOBIAN_H
#define SOLVER_JACOBIAN_H

#include "simulation_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The integrator's JAC from the model's functionJacA: PD = A - cj * I. Returns 0. */
int Jacobian(double* t, double* y, double* yprime, double* pd, double* cj, double* rpar,
             fortran_integer* ipar);

/* The integrator's JAC from forward differences of functionODE: PD = A - cj * I. Returns 0,
 * or 1 (with a message) when the difference matrix cannot be formed. */
int Jacobian_num(double* t, double* y, double* yprime, double* pd, double* cj, double* rpar,
                 fortran_integer* ipar);

/* Forward-difference state Jacobian at (*t, y), nStates x nStates column by column (column i
 * holds the derivatives with respect to y[i]). y is perturbed one element at a time and each
 * element is put back exactly; statesDerivatives is left as the last evaluation made it.
 * Returns 0. */
int JacA_num(double* t, double* y, double* matrix);

/* Placeholders the integrator does not call in this runtime: the JAC when it forms the matrix
 * itself, and the root function when there are no root functions. Both return 0. */
int dummy_Jacobian(double* t, double* y, double* yprime, double* pd, double* cj, double* rpar,
                   fortran_integer* ipar);
int dummy_zeroCrossing(fortran_integer* neq, double* t, double* y, fortran_integer* ng,
                       double* gout, double* rpar, fortran_integer* ipar);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
