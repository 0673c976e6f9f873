/* Scalar types and description records shared by the runtime, generated model code,
 * the numerical routines, the array support and the plot link. */
#ifndef KSV_TYPES_H
#define KSV_TYPES_H

#include <stdint.h>

typedef double modelica_real;
typedef int32_t m_integer;
typedef m_integer modelica_integer;
typedef signed char modelica_boolean;
/* Every integer that crosses into the numerical routines, MINPACK or LAPACK. */
typedef int32_t fortran_integer;

typedef struct ksv_fileInfo {
  const char* filename;
  int lineStart;
  int colStart;
  int lineEnd;
  int colEnd;
  int readonly;
} ksv_fileInfo;

typedef struct ksv_varInfo {
  int id;
  const char* name;
  const char* comment;
  ksv_fileInfo info;
} ksv_varInfo;

typedef struct ksv_functionInfo {
  int id;
  const char* name;
  ksv_fileInfo info;
} ksv_functionInfo;

typedef struct ksv_equationInfo {
  int id;
  const char* name;
  int numVar;
  const ksv_varInfo** vars;
} ksv_equationInfo;

#endif
