/* The DASSL layer under both drivers: error weights, weighted norm, interpolation, the iteration
 * matrix, one BDF step, the initial derivative, and DASRT's root check. Published argument lists,
 * every argument by address; the drivers own all persistent state in their work arrays. */
#ifndef KSV_DASSL_CORE_H
#define KSV_DASSL_CORE_H

#include "dassl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* WT(i) = RTOL*|Y(i)| + ATOL, vector tolerances when IWT != 0. */
int ddawts_(fortran_integer* neq, fortran_integer* iwt, double* rtol, double* atol, double* y,
            double* wt, double* rpar, fortran_integer* ipar);
/* Weighted root-mean-square norm; NaN when any V(i)/WT(i) is NaN. */
double ddanrm_(fortran_integer* neq, double* v, double* wt, double* rpar, fortran_integer* ipar);
/* Solution and derivative at XOUT from the history of a step of order KOLD ending at X. */
int ddatrp_(double* x, double* xout, double* yout, double* ypout, fortran_integer* neq,
            fortran_integer* kold, double* phi, double* psi);
/* Solves with the factored iteration matrix in place of DELTA. */
int ddaslv_(fortran_integer* neq, double* delta, double* wm, fortran_integer* iwm);
/* Forms and factors the iteration matrix. IER != 0: singular; IRES < 0 (difference types
 * only): RES refused a perturbed point and nothing was factored. A dense matrix is printed first
 * when IPAR(1) equals IPAR(2) or IPAR(3); at IPAR(3) ksv::Failure with status 0 follows. */
int ddajac_(fortran_integer* neq, double* x, double* y, double* yprime, double* delta, double* cj,
            double* h, fortran_integer* ier, double* wt, double* e, double* wm,
            fortran_integer* iwm, ksv_dassl_res res, fortran_integer* ires, double* uround,
            ksv_dassl_jac jac, double* rpar, fortran_integer* ipar, fortran_integer* ntemp);
/* One step. IDID 1: X advanced, Y/YPRIME the corrected solution; -6..-11: failure, Y/YPRIME
 * interpolated at the last accepted X. */
int ddastp_(double* x, double* y, double* yprime, fortran_integer* neq, ksv_dassl_res res,
            ksv_dassl_jac jac, double* h, double* wt, fortran_integer* jstart,
            fortran_integer* idid, double* rpar, fortran_integer* ipar, double* phi, double* delta,
            double* e, double* wm, fortran_integer* iwm, double* alpha, double* beta,
            double* gamma, double* psi, double* sigma, double* cj, double* cjold, double* hold,
            double* s, double* hmin, double* uround, fortran_integer* iphase,
            fortran_integer* jcalc, fortran_integer* k, fortran_integer* kold, fortran_integer* ns,
            fortran_integer* nonneg, fortran_integer* ntemp);
/* Consistent YPRIME by one implicit Euler step. IDID 1: X advanced by the H that succeeded;
 * -12: X, Y, YPRIME restored. */
int ddaini_(double* x, double* y, double* yprime, fortran_integer* neq, ksv_dassl_res res,
            ksv_dassl_jac jac, double* h, double* wt, fortran_integer* idid, double* rpar,
            fortran_integer* ipar, double* phi, double* delta, double* e, double* wm,
            fortran_integer* iwm, double* hmin, double* uround, fortran_integer* nonneg,
            fortran_integer* ntemp);
/* Root check of DASRT. JOB 1 start of a problem, 2 start of a continuation call, 3 after a step.
 * IRT 1: a root at RWORK(41), Y/YP interpolated there, JROOT set; -1 (JOB 1): a constraint is
 * zero at the initial point and just after it; 0: no root. */
int drchek_(fortran_integer* job, ksv_dasrt_g g, fortran_integer* ng, fortran_integer* neq,
            double* tn, double* tout, double* y, double* yp, double* phi, double* psi,
            fortran_integer* kold, double* g0, double* g1, double* gx, fortran_integer* jroot,
            fortran_integer* irt, double* uround, fortran_integer* info3, double* rwork,
            fortran_integer* iwork, double* rpar, fortran_integer* ipar);
/* Illinois secant search for the leftmost root in (X0, X1], in reverse communication.
 * JFLAG out: 1 evaluate GX at X and call again; 2 root at X; 3 exact zeros at X1 without a
 * sign change; 4 no root. */
int droots_(fortran_integer* ng, double* hmin, fortran_integer* jflag, double* x0, double* x1,
            double* g0, double* g1, double* gx, double* x, fortran_integer* jroot,
            fortran_integer* imax, fortran_integer* last, double* alpha, double* x2);

#ifdef __cplusplus
}

namespace ksv::dassl {

// Slots of IWORK (1-based) shared by both drivers and the core.
enum IworkSlot : int {
  LML = 1, LMU = 2, LMXORD = 3, LMTYPE = 4, LJCALC = 5, LPHASE = 6, LK = 7, LKOLD = 8,
  LNS = 9, LNSTL = 10, LNST = 11, LNRE = 12, LNJE = 13, LETF = 14, LCTF = 15, LIPVT = 21
};
// Slots of RWORK (1-based) shared by both drivers.
enum RworkSlot : int {
  LTSTOP = 1, LHMAX = 2, LH = 3, LTN = 4, LCJ = 5, LCJOLD = 6, LHOLD = 7, LS = 8, LROUND = 9,
  LALPHA = 11, LBETA = 17, LGAMMA = 23, LPSI = 29, LSIGMA = 35
};

// DASRT's own slots: constraint calls, root bookkeeping and LENPD in IWORK; the root search's
// interval end, last return time and secant state in RWORK. DELTA follows the fixed part.
enum DasrtIworkSlot : int { LNGE = 16, LNPD = 17, LIRFND = 18, LLAST = 19, LIMAX = 20 };
enum DasrtRworkSlot : int { LT0 = 41, LTLAST = 42, LALPHR = 43, LX2 = 44, LDELTA = 51 };

constexpr int kMaxOrder = 5;

// Iteration-matrix types.
enum MatrixType : fortran_integer { kDenseUser = 1, kDenseDiff = 2, kBandUser = 4, kBandDiff = 5 };

}  // namespace ksv::dassl
#endif

#endif
