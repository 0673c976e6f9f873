// NEWUOA's entry: checks the number of interpolation points and cuts the caller's work array
// into the pieces that the iteration works on.
#include "fortran_format.h"
#include "newuoa_internal.h"

extern "C" int newuoa_(fortran_integer* n, fortran_integer* npt, double* x, double* rhobeg,
                       double* rhoend, fortran_integer* iprint, fortran_integer* maxfun, double* w,
                       ksv_objective* calfun) {
  const fortran_integer np = *n + 1;
  const fortran_integer nptm = *npt - np;
  // No N below 1 has a usable interval; checking it keeps the pieces below from going negative.
  if (*n < 1 || *npt < *n + 2 || *npt > ((*n + 2) * np) / 2) {
    ksv::f77::write_record("");
    ksv::f77::write_record("    Return from NEWUOA because NPT is not in the required interval");
    return 0;
  }
  fortran_integer ndim = *npt + *n;
  const int ixb = 1;
  const int ixo = ixb + *n;
  const int ixn = ixo + *n;
  const int ixp = ixn + *n;
  const int ifv = ixp + *n * *npt;
  const int igq = ifv + *npt;
  const int ihq = igq + *n;
  const int ipq = ihq + (*n * np) / 2;
  const int ibmat = ipq + *npt;
  const int izmat = ibmat + ndim * *n;
  const int id = izmat + *npt * nptm;
  const int ivl = id + *n;
  const int iw = ivl + ndim;
  auto piece = [w](int start) { return w + (start - 1); };  // positions are 1-based
  newuob_(n, npt, x, rhobeg, rhoend, iprint, maxfun, piece(ixb), piece(ixo), piece(ixn),
          piece(ixp), piece(ifv), piece(igq), piece(ihq), piece(ipq), piece(ibmat), piece(izmat),
          &ndim, piece(id), piece(ivl), piece(iw), calfun);
  return 0;
}
