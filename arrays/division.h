/* One-time report of a division by zero inside an equation. */
#ifndef KSV_DIVISION_H
#define KSV_DIVISION_H

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Returns value unchanged; the first call of the process reports division_str on standard
 * error, later calls are silent. */
modelica_real division_error(modelica_real value, const char* division_str);

#ifdef __cplusplus
}
#endif

#endif
