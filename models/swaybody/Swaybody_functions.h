/* Swaybody's compiled Modelica library functions: the orientation record, the return records
 * and the C entry points, named by the rule of generated code (Modelica path, "." -> "_",
 * "_" inside a name doubled). Array arguments are descriptors passed by value; an array
 * result is allocated in the caller's pool frame and released by the caller's mark. */
#ifndef SWAYBODY_FUNCTIONS_H
#define SWAYBODY_FUNCTIONS_H

#include "ksv_arrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Modelica.Mechanics.MultiBody.Frames.Orientation; passed by value as its two fields. */
typedef struct Modelica_Mechanics_MultiBody_Frames_Orientation_s {
  real_array_t T; /* 3x3, the transformation from frame 1 to frame 2 */
  real_array_t w; /* 3, the angular velocity */
} Modelica_Mechanics_MultiBody_Frames_Orientation;

/* Description of a Modelica record: type identifier, Modelica name, field names. */
struct record_description {
  const char* path;
  const char* name;
  const char** fieldNames;
};
extern const char* Modelica_Mechanics_MultiBody_Frames_Orientation__desc__fields[2];
extern const struct record_description Modelica_Mechanics_MultiBody_Frames_Orientation__desc;

/* Return records: the one array output of each function. */
typedef struct {
  real_array_t targ1;
} _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_from__nxy_rettype,
    _Modelica_Math_Vectors_normalize_rettype, _Modelica_Mechanics_MultiBody_Frames_resolve2_rettype,
    _Modelica_Mechanics_MultiBody_Frames_resolve1_rettype,
    _Modelica_Mechanics_MultiBody_Frames_Internal_resolve2__der_rettype,
    _Modelica_Mechanics_MultiBody_Frames_Internal_resolve1__der_rettype,
    _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve2_rettype,
    _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve1_rettype,
    _Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration_rettype;

/* ---- Frames from vectors, vectors, resolving ---- */

/* The orthonormal matrix whose rows are the x, y and z axes of frame 2 in frame 1: x along nx
 * (the x axis of frame 1 when |nx| < 1e-10), y as close to ny as x allows (a fixed axis when
 * ny is parallel to x). A NaN in nx records the sqrt model error and gives a NaN matrix. */
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_from__nxy_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_from__nxy(real_array_t nx,
                                                                      real_array_t ny);
/* The record {T, w} of the two descriptors as given (no copy, no pool use). */
Modelica_Mechanics_MultiBody_Frames_Orientation _Modelica_Mechanics_MultiBody_Frames_Orientation(
    real_array_t T, real_array_t w);
modelica_real _Modelica_Math_sin(modelica_real u);
modelica_real _Modelica_Math_cos(modelica_real u);
/* atan2(u1, u2), u1 the ordinate. */
modelica_real _Modelica_Math_atan2(modelica_real u1, modelica_real u2);
/* Euclidean length; 0 for an empty vector; a NaN element records the sqrt model error. */
modelica_real _Modelica_Math_Vectors_length(real_array_t v);
/* v / length(v) when length(v) >= eps, else v / eps (also when either is NaN). */
_Modelica_Math_Vectors_normalize_rettype _Modelica_Math_Vectors_normalize(real_array_t v,
                                                                          modelica_real eps);
/* R.T * a: a from frame 1 to frame 2. */
_Modelica_Mechanics_MultiBody_Frames_resolve2_rettype _Modelica_Mechanics_MultiBody_Frames_resolve2(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t a);
/* transpose(R.T) * a: a from frame 2 to frame 1. */
_Modelica_Mechanics_MultiBody_Frames_resolve1_rettype _Modelica_Mechanics_MultiBody_Frames_resolve1(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t a);
/* resolve2(R, da) - cross(R.w, resolve2(R, a)): the derivative of resolve2(R, a). */
_Modelica_Mechanics_MultiBody_Frames_Internal_resolve2__der_rettype
_Modelica_Mechanics_MultiBody_Frames_Internal_resolve2__der(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t a, real_array_t da);
/* resolve1(R, cross(R.w, a) + da): the derivative of resolve1(R, a). */
_Modelica_Mechanics_MultiBody_Frames_Internal_resolve1__der_rettype
_Modelica_Mechanics_MultiBody_Frames_Internal_resolve1__der(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t a, real_array_t da);
/* T * a and transpose(T) * a for a 3x3 matrix T. */
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve2_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve2(real_array_t T,
                                                                     real_array_t a);
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve1_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve1(real_array_t T,
                                                                     real_array_t a);

/* ---- Shape packing and gravity ---- */

/* The shape code of a shape name ("box" 101, "sphere" 102, ...); 1.2 for any other text. */
modelica_real _Modelica_Mechanics_MultiBody_Visualizers_Advanced_Shape_PackShape(
    const char* shapeType);
/* Colour levels (0..99 each) and specular level (0..9) packed as decimal digits:
 * 100000 red + 1000 green + 10 blue + specular. Inputs outside 0..1 are clamped; NaN counts
 * as below the low threshold. */
modelica_real _Modelica_Mechanics_MultiBody_Visualizers_Advanced_Shape_PackMaterial(
    modelica_real r, modelica_real g, modelica_real b, modelica_real spec);
/* Gravity at r: g for gravityType 2, point gravity of strength mue towards the origin for 3
 * (NaN at the origin), {0, 0, 0} otherwise. */
_Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration_rettype
_Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration(real_array_t r,
                                                                      modelica_integer gravityType,
                                                                      real_array_t g,
                                                                      modelica_real mue);

#ifdef __cplusplus
}
#endif

#endif
