/* Our int32 entry to MINPACK's hybrd_ (the Fortran-compatible form of the Debian library). */
#include "ksv_hybrd.h"

#include <minpack.h>

#include <type_traits>

// The library's Fortran-compatible entry takes C int for every integer. The scalars are
// converted explicitly below; the callback is handed over unchanged, so its parameter types
// must be exactly the library's.
static_assert(std::is_same_v<ksv_hybrd_fcn, minpack_func_nn>,
              "the residual callback must match MINPACK's hybrd_ callback");

extern "C" void _ksv_hybrd_(ksv_hybrd_fcn fcn, const fortran_integer* n, double* x, double* fvec,
                            const double* xtol, const fortran_integer* maxfev,
                            const fortran_integer* ml, const fortran_integer* mu,
                            const double* epsfcn, double* diag, const fortran_integer* mode,
                            const double* factor, const fortran_integer* nprint,
                            fortran_integer* info, fortran_integer* nfev, double* fjac,
                            const fortran_integer* ldfjac, double* r, const fortran_integer* lr,
                            double* qtf, double* wa1, double* wa2, double* wa3, double* wa4) {
  const int n_in = static_cast<int>(*n);
  const int maxfev_in = static_cast<int>(*maxfev);
  const int ml_in = static_cast<int>(*ml);
  const int mu_in = static_cast<int>(*mu);
  const int mode_in = static_cast<int>(*mode);
  const int nprint_in = static_cast<int>(*nprint);
  const int ldfjac_in = static_cast<int>(*ldfjac);
  const int lr_in = static_cast<int>(*lr);
  int info_out = static_cast<int>(*info);
  int nfev_out = static_cast<int>(*nfev);
  hybrd_(fcn, &n_in, x, fvec, xtol, &maxfev_in, &ml_in, &mu_in, epsfcn, diag, &mode_in, factor,
         &nprint_in, &info_out, &nfev_out, fjac, &ldfjac_in, r, &lr_in, qtf, wa1, wa2, wa3, wa4);
  *info = static_cast<fortran_integer>(info_out);
  *nfev = static_cast<fortran_integer>(nfev_out);
}
