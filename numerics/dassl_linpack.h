/* LINPACK dense and band Gaussian elimination and the level-1 BLAS subset beneath them, as the
 * DAE integrators call them: every argument by address, column-major storage, 1-based pivots. */
#ifndef KSV_DASSL_LINPACK_H
#define KSV_DASSL_LINPACK_H

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Factors A in place; INFO 0, or the last k whose pivot is exactly zero. */
int dgefa_(double* a, fortran_integer* lda, fortran_integer* n, fortran_integer* ipvt,
           fortran_integer* info);
/* JOB 0 solves A*X = B, any other JOB trans(A)*X = B; B is overwritten. */
int dgesl_(double* a, fortran_integer* lda, fortran_integer* n, fortran_integer* ipvt, double* b,
           fortran_integer* job);
/* Band versions: LDA >= 2*ML + MU + 1, diagonal in row ML + MU + 1, top ML rows for fill-in. */
int dgbfa_(double* abd, fortran_integer* lda, fortran_integer* n, fortran_integer* ml,
           fortran_integer* mu, fortran_integer* ipvt, fortran_integer* info);
int dgbsl_(double* abd, fortran_integer* lda, fortran_integer* n, fortran_integer* ml,
           fortran_integer* mu, fortran_integer* ipvt, double* b, fortran_integer* job);

int _ksv_dcopy_(fortran_integer* n, double* dx, fortran_integer* incx, double* dy,
                fortran_integer* incy);
int _ksv_internal_dlinpk_daxpy_(fortran_integer* n, double* da, double* dx, fortran_integer* incx,
                                double* dy, fortran_integer* incy);
int _ksv_internal_dlinpk_dscal_(fortran_integer* n, double* da, double* dx, fortran_integer* incx);
double _ksv_internal_dlinpk_ddot_(fortran_integer* n, double* dx, fortran_integer* incx,
                                  double* dy, fortran_integer* incy);
fortran_integer _ksv_internal_dlinpk_idamax_(fortran_integer* n, double* dx,
                                             fortran_integer* incx);
double _ksv_dnrm2_(fortran_integer* n, double* dx, fortran_integer* incx);

#ifdef __cplusplus
}
#endif

#endif
