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
    _Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration_rettype,
    _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_absoluteRotation_rettype,
    _Modelica_Mechanics_MultiBody_Frames_Quaternions_nullRotation_rettype,
    _Modelica_Mechanics_MultiBody_Frames_Quaternions_from__T_rettype,
    _Modelica_Mechanics_MultiBody_Frames_Quaternions_angularVelocity2_rettype,
    _Modelica_Mechanics_MultiBody_Frames_Orientation_equalityConstraint_rettype,
    _Modelica_Mechanics_MultiBody_Frames_Quaternions_orientationConstraint_rettype,
    _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_axisRotation_rettype,
    _Modelica_Mechanics_MultiBody_Frames_axis_rettype,
    _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_planarRotation_rettype,
    _Modelica_Mechanics_MultiBody_Frames_axesRotationsAngles_rettype,
    _Modelica_Mechanics_MultiBody_Frames_angularVelocity2_rettype,
    _Modelica_Mechanics_MultiBody_Frames_to__Q_rettype;

/* Return records of the functions whose output is an orientation record: its two fields. */
typedef Modelica_Mechanics_MultiBody_Frames_Orientation
    _Modelica_Mechanics_MultiBody_Frames_planarRotation_rettype,
    _Modelica_Mechanics_MultiBody_Frames_axesRotations_rettype,
    _Modelica_Mechanics_MultiBody_Frames_absoluteRotation_rettype,
    _Modelica_Mechanics_MultiBody_Frames_nullRotation_rettype,
    _Modelica_Mechanics_MultiBody_Frames_from__Q_rettype;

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

/* ---- Transformation matrices and quaternions (Q = {vector part, scalar part Q4}) ---- */

/* Trel * T1: the rotation T1 followed by Trel. */
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_absoluteRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_absoluteRotation(real_array_t T1,
                                                                             real_array_t Trel);
/* {0, 0, 0, 1}. */
_Modelica_Mechanics_MultiBody_Frames_Quaternions_nullRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_Quaternions_nullRotation(void);
/* The quaternion of the rotation matrix T from its largest diagonal candidate (the scalar
 * part's whenever that exceeds 0.04, the third on a tie), with the sign that does not point
 * away from the guess G. A negative or NaN candidate records the sqrt model error; a tie with
 * a zero candidate gives NaN elements. */
_Modelica_Mechanics_MultiBody_Frames_Quaternions_from__T_rettype
_Modelica_Mechanics_MultiBody_Frames_Quaternions_from__T(real_array_t T, real_array_t G);
/* The angular velocity (resolved in frame 2) of the quaternion Q with derivative D. */
_Modelica_Mechanics_MultiBody_Frames_Quaternions_angularVelocity2_rettype
_Modelica_Mechanics_MultiBody_Frames_Quaternions_angularVelocity2(real_array_t Q, real_array_t D);
/* Three angles that vanish when R1.T and R2.T are the same rotation. */
_Modelica_Mechanics_MultiBody_Frames_Orientation_equalityConstraint_rettype
_Modelica_Mechanics_MultiBody_Frames_Orientation_equalityConstraint(
    Modelica_Mechanics_MultiBody_Frames_Orientation R1,
    Modelica_Mechanics_MultiBody_Frames_Orientation R2);
/* {Q.Q - 1}. */
_Modelica_Mechanics_MultiBody_Frames_Quaternions_orientationConstraint_rettype
_Modelica_Mechanics_MultiBody_Frames_Quaternions_orientationConstraint(real_array_t Q);

/* ---- Rotations and angles (an axis index 1 or 2 is the x or y axis, any other the z axis) ---- */

/* The rotation matrix by angle about a coordinate axis. */
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_axisRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_axisRotation(modelica_integer axis,
                                                                         modelica_real angle);
/* The unit vector of a coordinate axis. */
_Modelica_Mechanics_MultiBody_Frames_axis_rettype _Modelica_Mechanics_MultiBody_Frames_axis(
    modelica_integer axis);
/* The rotation matrix by angle about e (not normalised: only a unit e gives a rotation). */
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_planarRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_planarRotation(real_array_t e,
                                                                           modelica_real angle);
/* The same as an orientation, with w = der_angle * e. */
_Modelica_Mechanics_MultiBody_Frames_planarRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_planarRotation(real_array_t e, modelica_real angle,
                                                    modelica_real der_angle);
/* The angle in -pi..pi of the rotation about e that takes va into vb. */
modelica_real _Modelica_Mechanics_MultiBody_Frames_planarRotationAngle(real_array_t e,
                                                                       real_array_t va,
                                                                       real_array_t vb);
/* The orientation of three successive rotations about the axes sequence[1..3] by angles,
 * with the angular velocity of der_angles. */
_Modelica_Mechanics_MultiBody_Frames_axesRotations_rettype
_Modelica_Mechanics_MultiBody_Frames_axesRotations(integer_array_t sequence, real_array_t angles,
                                                   real_array_t der_angles);
/* The three angles of R.T about the axes sequence[1..3], the first the candidate nearer the
 * guess (the guess itself when R.T leaves it undetermined). Equal neighbours in the sequence,
 * or an entry outside 1..3 (which then counts as the z axis), record the model error
 * "input argument 'sequence[1:3]' is not valid"; the angles are computed all the same. */
_Modelica_Mechanics_MultiBody_Frames_axesRotationsAngles_rettype
_Modelica_Mechanics_MultiBody_Frames_axesRotationsAngles(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, integer_array_t sequence,
    modelica_real guess);
/* R2 = Rrel after R1: R2.T = Rrel.T * R1.T, R2.w = Rrel.T * R1.w + Rrel.w. */
_Modelica_Mechanics_MultiBody_Frames_absoluteRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_absoluteRotation(
    Modelica_Mechanics_MultiBody_Frames_Orientation R1,
    Modelica_Mechanics_MultiBody_Frames_Orientation Rrel);
/* A copy of R.w. */
_Modelica_Mechanics_MultiBody_Frames_angularVelocity2_rettype
_Modelica_Mechanics_MultiBody_Frames_angularVelocity2(
    Modelica_Mechanics_MultiBody_Frames_Orientation R);
/* The identity with w = {0, 0, 0}. */
_Modelica_Mechanics_MultiBody_Frames_nullRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_nullRotation(void);
/* The orientation of the quaternion Q (not normalised) with a copy of w. */
_Modelica_Mechanics_MultiBody_Frames_from__Q_rettype _Modelica_Mechanics_MultiBody_Frames_from__Q(
    real_array_t Q, real_array_t w);
/* The quaternion of R.T (from_T with Q_guess). */
_Modelica_Mechanics_MultiBody_Frames_to__Q_rettype _Modelica_Mechanics_MultiBody_Frames_to__Q(
    Modelica_Mechanics_MultiBody_Frames_Orientation R, real_array_t Q_guess);

#ifdef __cplusplus
}
#endif

#endif
