/* Machine constants and the two message layers of the integrators: the one-line DASRT writer
 * xerrwv_ and the framed message handler of the DASSL driver. Text arguments are the address
 * of the characters plus a length passed by value after all other arguments. Every message goes
 * to standard output; the fatal paths raise ksv::Failure with status 0 (and no message of its
 * own: the lines are printed by then). */
#ifndef KSV_DASSL_AUX_H
#define KSV_DASSL_AUX_H

#include <stddef.h>

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The unit roundoff 2^-52 whatever I asks for. */
double d1mach_(fortran_integer* i);
/* Integer machine constants 1..16; any other index prints a line and raises ksv::Failure with
 * status 0. */
fortran_integer i1mach_(fortran_integer* i);

/* One DASRT message: the text, then up to two integer and two real inserts. LEVEL 2 raises
 * ksv::Failure with status 0; 0 and 1 return. NERR and MSG_LEN are accepted and not used. */
int xerrwv_(const char* msg, fortran_integer* nmes, fortran_integer* nerr, fortran_integer* level,
            fortran_integer* ni, fortran_integer* i1, fortran_integer* i2, fortran_integer* nr,
            double* r1, double* r2, fortran_integer msg_len);

/* The handler's output units: count (1..5, 0 = not yet set) and the unit numbers; 0 stands for
 * the error-message unit, standard output. */
typedef struct ksv_xeruni {
  fortran_integer nunit;
  fortran_integer iunit[5];
} ksv_xeruni;
extern ksv_xeruni xeruni_;

/* A framed message; levels -1, 0, 1 return, level 2 raises ksv::Failure with status 0, as does
 * an error number outside -9999999..99999999, 0, or a level outside -1..2. */
int xermsg_(const char* librar, const char* subrou, const char* messg, fortran_integer* nerr,
            fortran_integer* level, fortran_integer librar_len, fortran_integer subrou_len,
            fortran_integer messg_len);
/* The message as lines of at most NWRAP (16..132) characters after the prefix; "$$" breaks. */
int xerprn_(const char* prefix, fortran_integer* npref, const char* messg, fortran_integer* nwrap,
            fortran_integer prefix_len, fortran_integer messg_len);
/* Sets 1..5 output units; any other count prints a fatal message and raises ksv::Failure with
 * status 0. */
int xsetua_(fortran_integer* iunita, fortran_integer* n);
int xgetua_(fortran_integer* iunita, fortran_integer* n);
/* Raises ksv::Failure with status 0; the message is ignored. */
__attribute__((noreturn)) int xerhlt_(const char* messg, fortran_integer messg_len);


#ifdef __cplusplus
}
#endif

#endif
