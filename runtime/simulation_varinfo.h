/* Messages for generated code: source positions and the progress and failure messages of
 * nonlinear equation systems. */
#ifndef SIMULATION_VARINFO_H
#define SIMULATION_VARINFO_H

#include "ksv_types.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of message that generated nonlinear-system code reports. */
typedef enum {
  ERROR_AT_TIME = 0,
  NO_PROGRESS_START_POINT = 1,
  NO_PROGRESS_FACTOR = 2,
  IMPROPER_INPUT = 3
} equationSystemError;

/* Writes "[file:line:col-line:col:readonly|writable]" without a line end; a null file name
 * prints as empty text. */
void printInfo(FILE* stream, ksv_fileInfo info);
/* Writes one line about equation system eq on standard output; value is a time, a shift or a
 * factor depending on the kind. */
void printErrorEqSyst(equationSystemError kind, ksv_equationInfo eq, double value);

#ifdef __cplusplus
}
#endif

#endif
