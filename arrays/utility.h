/* Modelica's div, mod and rem, integer min and max, integer powers and range tests. */
#ifndef KSV_UTILITY_H
#define KSV_UTILITY_H

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 if the value lies between the bounds, bounds included, in either order; 0 for NaN. */
int in_range_integer(modelica_integer i, modelica_integer start, modelica_integer stop);
int in_range_real(modelica_real x, modelica_real start, modelica_real stop);
/* x / y truncated toward zero through a 32-bit integer (INT_MIN when it does not fit). */
modelica_real modelica_div(modelica_real x, modelica_real y);
/* x - y * floor(x / y): the sign of y. */
modelica_real modelica_mod_real(modelica_real x, modelica_real y);
/* Remainder of the truncating division (the sign of i); aborts for j == 0. */
modelica_integer modelica_mod_integer(modelica_integer i, modelica_integer j);
/* x - trunc(x / y) * y, the quotient through a 32-bit integer as in modelica_div. */
modelica_real modelica_rem_real(modelica_real x, modelica_real y);
/* i - (i / j) * j with truncating division; aborts for j == 0. */
modelica_integer modelica_rem_integer(modelica_integer i, modelica_integer j);
modelica_integer modelica_integer_min(modelica_integer a, modelica_integer b);
modelica_integer modelica_integer_max(modelica_integer a, modelica_integer b);
/* base to the power n by squaring; n = 0 gives 1.0. */
modelica_real real_int_pow(modelica_real base, modelica_integer n);

#ifdef __cplusplus
}
#endif

#endif
