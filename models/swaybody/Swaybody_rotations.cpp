// Swaybody's compiled rotation functions: elementary and planar rotations, axis vectors, the
// angle of a planar rotation, orientations from three axis rotations and their angles back,
// composition of orientations, and orientations from and to quaternions.
#include <cmath>

#include "Swaybody_function_support.h"
#include "Swaybody_functions.h"

namespace {

using Orientation = Modelica_Mechanics_MultiBody_Frames_Orientation;
using swaybody::arrayResult;
using swaybody::at;
using swaybody::copyMatrix3;
using swaybody::copyVector3;
using swaybody::orientationResult;
using swaybody::vector3;

// The 1-based axis indices that sequence entries and axis arguments use.
constexpr modelica_integer kXAxis = 1;
constexpr modelica_integer kYAxis = 2;
constexpr modelica_integer kZAxis = 3;

// Below this size both components that fix the first sequence angle count as zero, and the
// angle is the caller's guess.
constexpr double kUndeterminedAngle = 1e-12;

// The message and source location passed to recordModelFailure when axesRotationsAngles gets a
// sequence with equal neighbouring entries or an entry outside 1..3.
const char* const kInvalidSequence = "input argument 'sequence[1:3]' is not valid";
constexpr ksv_fileInfo kSequenceCheck = {
    "libraries/Modelica 3.1/Mechanics/MultiBody/Frames", 450, 5, 451, 53, 0};

// The axis an index selects: 1 and 2 are x and y, every other index is z.
modelica_integer axisOf(modelica_integer axis) {
  return axis == kXAxis || axis == kYAxis ? axis : kZAxis;
}

modelica_integer sequenceEntry(const integer_array_t& sequence, int k) {
  // k counts from 1, as every caller here passes 1 to 3.
  return *integer_array_element_addr(&sequence, 1, k);
}

// The planar rotation matrix about e by angle; the entries with +s*ek are formed as minus
// (-s)*ek.
real_array_t planarRotationMatrix(const real_array_t& e, double angle) {
  // T = e*e' + (I - e*e')*cos(angle) - skew(e)*sin(angle), with e used as given and not
  // normalised. For e = {0,0,1} this gives rows {c,s,0}, {-s,c,0}, {0,0,1}, the same matrix as
  // axisRotation(3, angle).
  const double e1 = at(e, 1), e2 = at(e, 2), e3 = at(e, 3);
  const double c = std::cos(angle), s = std::sin(angle);
  const modelica_real T[3][3] = {
      {(1.0 - e1 * e1) * c + e1 * e1, ((-e1) * e2 * c + e2 * e1) - (-s) * e3,
       ((-e1) * e3 * c + e3 * e1) - s * e2},
      {((-e2) * e1 * c + e1 * e2) - s * e3, (1.0 - e2 * e2) * c + e2 * e2,
       ((-e2) * e3 * c + e3 * e2) - (-s) * e1},
      {((-e3) * e1 * c + e1 * e3) - (-s) * e2, ((-e3) * e2 * c + e2 * e3) - s * e1,
       (1.0 - e3 * e3) * c + e3 * e3}};
  return swaybody::matrix3(T);
}

real_array_t matrixProduct(const real_array_t& a, const real_array_t& b) {
  real_array_t p;
  // Each helper returns the array that the runtime's allocating operation fills, so calls can be
  // nested without named temporaries.
  mul_alloc_real_matrix_product_smart(&a, &b, &p);
  return p;
}

real_array_t scaled(const real_array_t& a, double s) {
  real_array_t p;
  mul_alloc_real_array_scalar(&a, s, &p);
  return p;
}

real_array_t sum(const real_array_t& a, const real_array_t& b) {
  real_array_t p;
  add_alloc_real_array(&a, &b, &p);
  return p;
}

// The helpers call the exported functions below and keep only their single output targ1.
real_array_t axisRotation(modelica_integer axis, double angle) {
  return _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_axisRotation(axis, angle)
      .targ1;
}

real_array_t axisVector(modelica_integer axis) {
  return _Modelica_Mechanics_MultiBody_Frames_axis(axis).targ1;
}

real_array_t resolve2(const real_array_t& T, const real_array_t& v) {
  return _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve2(T, v).targ1;
}

}  // namespace

extern "C" {

// The rotation matrix about one coordinate axis. For axis 3 and angle π/2 (c = 0, s = 1) the rows
// are {0,1,0}, {-1,0,0}, {0,0,1}, and the x axis {1,0,0} resolves to {0,-1,0}.
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_axisRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_axisRotation(modelica_integer axis,
                                                                         modelica_real angle) {
  return {arrayResult({3, 3}, [&] {
    const double c = std::cos(angle), s = std::sin(angle);
    // An axis index outside 1..3 falls through to the z matrix.
    switch (axisOf(axis)) {
      case kXAxis: {
        const modelica_real T[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
        return swaybody::matrix3(T);
      }
      case kYAxis: {
        const modelica_real T[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
        return swaybody::matrix3(T);
      }
      default: {
        const modelica_real T[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
        return swaybody::matrix3(T);
      }
    }
  })};
}

_Modelica_Mechanics_MultiBody_Frames_axis_rettype _Modelica_Mechanics_MultiBody_Frames_axis(
    modelica_integer axis) {
  // For example, axis 2 gives {0,1,0}, and axis 5 gives {0,0,1}.
  return {arrayResult({3}, [&] {
    switch (axisOf(axis)) {
      case kXAxis:
        return vector3(1.0, 0.0, 0.0);
      case kYAxis:
        return vector3(0.0, 1.0, 0.0);
      default:
        return vector3(0.0, 0.0, 1.0);
    }
  })};
}

_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_planarRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_planarRotation(real_array_t e,
                                                                           modelica_real angle) {
  return {arrayResult({3, 3}, [&] { return planarRotationMatrix(e, angle); })};
}

_Modelica_Mechanics_MultiBody_Frames_planarRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_planarRotation(real_array_t e, modelica_real angle,
                                                    modelica_real der_angle) {
  return orientationResult([&] {
    // The angular velocity of a planar rotation lies along e, scaled by der_angle.
    return Orientation{planarRotationMatrix(e, angle),
                       vector3(der_angle * at(e, 1), der_angle * at(e, 2), der_angle * at(e, 3))};
  });
}

// x = va·vb - (e·va)(e·vb) and y = -(e×va)·vb. For e = z, va = {1,0,0} and vb = {0,-1,0}, x = 0
// and y = 1, so the result is π/2. This matches axisRotation(3, π/2) mapping x to {0,-1,0}.
modelica_real _Modelica_Mechanics_MultiBody_Frames_planarRotationAngle(real_array_t e,
                                                                       real_array_t va,
                                                                       real_array_t vb) {
  return swaybody::scalarResult([&] {
    const double e1 = at(e, 1), e2 = at(e, 2), e3 = at(e, 3);
    const double a1 = at(va, 1), a2 = at(va, 2), a3 = at(va, 3);
    const double b1 = at(vb, 1), b2 = at(vb, 2), b3 = at(vb, 3);
    // The grouping of these sums sets the rounding, so reordering them can change the last bits of
    // the angle.
    const double eva = e1 * a1 + (e3 * a3 + e2 * a2);
    const double evb = e1 * b1 + (e3 * b3 + e2 * b2);
    const double x = a1 * b1 + (a2 * b2 + (a3 * b3 - eva * evb));
    const double y =
        (e3 * a2 - e2 * a3) * b1 + ((e1 * a3 - e3 * a1) * b2 + (e2 * a1 - e1 * a2) * b3);
    // Both x and y scale with |va|·|vb|, so only the directions of va and vb matter. The result
    // lies in (-π, π].
    return std::atan2(y, x);
  });
}

_Modelica_Mechanics_MultiBody_Frames_axesRotations_rettype
_Modelica_Mechanics_MultiBody_Frames_axesRotations(integer_array_t sequence, real_array_t angles,
                                                   real_array_t der_angles) {
  // T = A(3)*A(2)*A(1), so the rotation about sequence[1] is applied first. Each der_angle times
  // its axis is resolved into the final frame. With sequence {1,2,3} and zero angles, T is the
  // identity and w = der_angles.
  return orientationResult([&] {
    // A and a rebuild their arrays on every use, so A(3) is formed three times below.
    const auto A = [&](int k) { return axisRotation(sequenceEntry(sequence, k), at(angles, k)); };
    const auto a = [&](int k) { return axisVector(sequenceEntry(sequence, k)); };
    const real_array_t T = matrixProduct(matrixProduct(A(3), A(2)), A(1));
    const real_array_t w =
        sum(sum(scaled(a(3), at(der_angles, 3)), resolve2(A(3), scaled(a(2), at(der_angles, 2)))),
            resolve2(matrixProduct(A(3), A(2)), scaled(a(1), at(der_angles, 1))));
    return Orientation{T, w};
  });
}

_Modelica_Mechanics_MultiBody_Frames_axesRotationsAngles_rettype
_Modelica_Mechanics_MultiBody_Frames_axesRotationsAngles(Orientation R, integer_array_t sequence,
                                                         modelica_real guess) {
  // Angles that reproduce R.T through axesRotations with the same sequence. A first and third
  // entry may be equal, as in {3,1,3}.
  return {arrayResult({3}, [&] {
    const modelica_integer s1 = sequenceEntry(sequence, 1);
    const modelica_integer s2 = sequenceEntry(sequence, 2);
    const modelica_integer s3 = sequenceEntry(sequence, 3);
    const auto inRange = [](modelica_integer s) { return s >= kXAxis && s <= kZAxis; };
    // An entry outside 1..3 is refused too: as a row of R.T it would lie outside the matrix.
    if (s1 == s2 || s2 == s3 || !inRange(s1) || !inRange(s2) || !inRange(s3))
      swaybody::recordModelFailure(kInvalidSequence, kSequenceCheck);

    const real_array_t e1_1 = copyVector3(axisVector(s1));
    const real_array_t e2_1 = copyVector3(axisVector(s2));
    // The sequence entries were checked to lie in 1..3, so row is s3. Row s3 of R.T is frame 2's
    // axis s3 resolved in frame 1.
    const int row = static_cast<int>(axisOf(s3));
    const real_array_t e3_1 = vector3(at(R.T, row, 1), at(R.T, row, 2), at(R.T, row, 3));
    const real_array_t e3_2 = copyVector3(axisVector(s3));

    // A = e3_1·e2_1 and B = (e1_1×e2_1)·e3_1 fix angle1 up to a half turn.
    const double A =
        at(e3_1, 1) * at(e2_1, 1) + (at(e3_1, 3) * at(e2_1, 3) + at(e3_1, 2) * at(e2_1, 2));
    const double B = (at(e1_1, 2) * at(e2_1, 3) - at(e1_1, 3) * at(e2_1, 2)) * at(e3_1, 1) +
                     ((at(e1_1, 3) * at(e2_1, 1) - at(e1_1, 1) * at(e2_1, 3)) * at(e3_1, 2) +
                      (at(e1_1, 1) * at(e2_1, 2) - at(e1_1, 2) * at(e2_1, 1)) * at(e3_1, 3));
    double angle1 = guess;
    // If both A and B are within 1e-12 of zero, e3_1 lies along e1_1, every angle1 fits, and the
    // guess is kept.
    if (!(std::fabs(A) <= kUndeterminedAngle && std::fabs(B) <= kUndeterminedAngle)) {
      const double a = std::atan2(A, -B), b = std::atan2(-A, B);
      // The two branches differ by π. For example, with a = 2.5, b ≈ -0.64 and guess 0, b is
      // chosen.
      angle1 = std::fabs(a - guess) <= std::fabs(b - guess) ? a : b;
    }
    // angle2 turns, about e2_1, frame 2's axis s3 (seen after the first rotation) onto the unit
    // axis s3.
    const real_array_t T_1a = planarRotationMatrix(copyVector3(e1_1), angle1);
    const double angle2 = _Modelica_Mechanics_MultiBody_Frames_planarRotationAngle(
        copyVector3(e2_1), resolve2(copyMatrix3(T_1a), copyVector3(e3_1)), copyVector3(e3_2));
    // Axis s2 of the frame after the first rotation, resolved back into frame 1.
    const real_array_t turned =
        _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve1(copyMatrix3(T_1a),
                                                                             copyVector3(e2_1))
            .targ1;
    // angle3 turns, about axis s3, the unit axis s2 onto that axis as frame 2 sees it.
    const double angle3 = _Modelica_Mechanics_MultiBody_Frames_planarRotationAngle(
        copyVector3(e3_2), copyVector3(e2_1), resolve2(copyMatrix3(R.T), turned));
    return vector3(angle1, angle2, angle3);
  })};
}

_Modelica_Mechanics_MultiBody_Frames_absoluteRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_absoluteRotation(Orientation R1, Orientation Rrel) {
  return orientationResult([&] {
    // The composed matrix is taken from the TransformationMatrices version of absoluteRotation.
    const real_array_t T =
        _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_absoluteRotation(R1.T, Rrel.T)
            .targ1;
    // Frame 1's angular velocity, resolved into frame 2 through Rrel, plus the relative angular
    // velocity Rrel.w.
    const real_array_t w =
        sum(_Modelica_Mechanics_MultiBody_Frames_resolve2(Rrel, copyVector3(R1.w)).targ1,
            copyVector3(Rrel.w));
    return Orientation{T, w};
  });
}

_Modelica_Mechanics_MultiBody_Frames_angularVelocity2_rettype
_Modelica_Mechanics_MultiBody_Frames_angularVelocity2(Orientation R) {
  // R.w is already resolved in the frame of R, so it is copied out unchanged.
  return {arrayResult({3}, [&] { return copyVector3(R.w); })};
}

_Modelica_Mechanics_MultiBody_Frames_nullRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_nullRotation(void) {
  return orientationResult([] {
    const modelica_real identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // An identity matrix with zero angular velocity. Because resolving a zero vector gives zero,
    // absoluteRotation with this as R1 gives w = Rrel.w.
    return Orientation{swaybody::matrix3(identity), vector3(0.0, 0.0, 0.0)};
  });
}

_Modelica_Mechanics_MultiBody_Frames_from__Q_rettype _Modelica_Mechanics_MultiBody_Frames_from__Q(
    real_array_t Q, real_array_t w) {
  return orientationResult([&] {
    // q4 is the scalar part: T = (2q4²-1)I + 2qq' - 2q4·skew(q), and Q is not normalised.
    // {0,0,0,1} gives the identity. {0,0,√½,√½} gives rows {0,1,0}, {-1,0,0}, {0,0,1}, the same as
    // axisRotation(3, π/2).
    const double q1 = at(Q, 1), q2 = at(Q, 2), q3 = at(Q, 3), q4 = at(Q, 4);
    const modelica_real T[3][3] = {
        {(q1 * q1 + q4 * q4) * 2.0 - 1.0, (q2 * q1 + q4 * q3) * 2.0, (q3 * q1 - q4 * q2) * 2.0},
        {(q1 * q2 - q4 * q3) * 2.0, (q2 * q2 + q4 * q4) * 2.0 - 1.0, (q3 * q2 + q4 * q1) * 2.0},
        {(q1 * q3 + q4 * q2) * 2.0, (q2 * q3 - q4 * q1) * 2.0, (q3 * q3 + q4 * q4) * 2.0 - 1.0}};
    // w passes through unchanged.
    return Orientation{swaybody::matrix3(T), copyVector3(w)};
  });
}

_Modelica_Mechanics_MultiBody_Frames_to__Q_rettype _Modelica_Mechanics_MultiBody_Frames_to__Q(
    Orientation R, real_array_t Q_guess) {
  return {arrayResult({4}, [&] {
    // The four guess entries are copied into a fresh vector before the conversion from R.T.
    const real_array_t guess =
        swaybody::vector4(at(Q_guess, 1), at(Q_guess, 2), at(Q_guess, 3), at(Q_guess, 4));
    return _Modelica_Mechanics_MultiBody_Frames_Quaternions_from__T(copyMatrix3(R.T), guess).targ1;
  })};
}

}  // extern "C"
