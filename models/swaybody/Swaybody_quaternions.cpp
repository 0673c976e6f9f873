// Swaybody's compiled transformation-matrix and quaternion functions: composition of two
// matrices, the null rotation, the quaternion of a matrix, the angular velocity of a
// quaternion, and the residues of two orientations and of a quaternion's length.
#include <cmath>

#include "Swaybody_function_support.h"
#include "Swaybody_functions.h"

namespace {

using swaybody::arrayResult;
using swaybody::at;
using swaybody::vector3;
using swaybody::vector4;

// Above this value of 1 + trace the scalar part (|Q4| > 0.1) gives the best-conditioned
// quaternion, whatever the other candidates are.
constexpr double kScalarPartPreferred = 0.04;

// a1*b1 + (a3*b3 + a2*b2) of rows i of A and j of B.
double rowDot(const real_array_t& A, int i, const real_array_t& B, int j) {
  return at(A, i, 1) * at(B, j, 1) + (at(A, i, 3) * at(B, j, 3) + at(A, i, 2) * at(B, j, 2));
}

}  // namespace

extern "C" {

_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_absoluteRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_absoluteRotation(real_array_t T1,
                                                                             real_array_t Trel) {
  return {arrayResult({3, 3}, [&] {
    modelica_real e[3][3];
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        e[i - 1][j - 1] = at(Trel, i, 1) * at(T1, 1, j) +
                          (at(Trel, i, 2) * at(T1, 2, j) + at(Trel, i, 3) * at(T1, 3, j));
    return swaybody::matrix3(e);
  })};
}

_Modelica_Mechanics_MultiBody_Frames_Quaternions_nullRotation_rettype
_Modelica_Mechanics_MultiBody_Frames_Quaternions_nullRotation(void) {
  return {arrayResult({4}, [] { return vector4(0.0, 0.0, 0.0, 1.0); })};
}

_Modelica_Mechanics_MultiBody_Frames_Quaternions_from__T_rettype
_Modelica_Mechanics_MultiBody_Frames_Quaternions_from__T(real_array_t T, real_array_t G) {
  return {arrayResult({4}, [&] {
    const auto t = [&](int i, int j) { return at(T, i, j); };
    const double c1 = 1.0 + ((-t(2, 2) - t(3, 3)) + t(1, 1));
    const double c2 = 1.0 + ((-t(1, 1) - t(3, 3)) + t(2, 2));
    const double c3 = 1.0 + ((-t(1, 1) - t(2, 2)) + t(3, 3));
    const double c4 = ((t(3, 3) + t(2, 2)) + t(1, 1)) + 1.0;
    // Strict comparisons: a tie for the largest, or a NaN, falls through to the third.
    const auto largest = [](double c, double a, double b, double d) {
      return c > a && c > b && c > d;
    };
    // The chosen candidate's root p and the quotients by 4p of the others.
    const auto root = [](double c) { return swaybody::checkedSqrt(c) * 0.5; };
    real_array_t q;
    if (c4 > kScalarPartPreferred || largest(c4, c1, c2, c3)) {
      const double p = root(c4), p4 = p * 4.0;
      q = vector4((t(2, 3) - t(3, 2)) / p4, (t(3, 1) - t(1, 3)) / p4, (t(1, 2) - t(2, 1)) / p4, p);
    } else if (largest(c1, c2, c3, c4)) {
      const double p = root(c1), p4 = p * 4.0;
      q = vector4(p, (t(2, 1) + t(1, 2)) / p4, (t(3, 1) + t(1, 3)) / p4, (t(2, 3) - t(3, 2)) / p4);
    } else if (largest(c2, c1, c3, c4)) {
      const double p = root(c2), p4 = p * 4.0;
      q = vector4((t(2, 1) + t(1, 2)) / p4, p, (t(3, 2) + t(2, 3)) / p4, (t(3, 1) - t(1, 3)) / p4);
    } else {
      const double p = root(c3), p4 = p * 4.0;
      q = vector4((t(3, 1) + t(1, 3)) / p4, (t(3, 2) + t(2, 3)) / p4, p, (t(1, 2) - t(2, 1)) / p4);
    }
    // Q and -Q are the same rotation: the one not pointing away from the guess is taken.
    const double d =
        at(q, 1) * at(G, 1) + (at(q, 2) * at(G, 2) + (at(q, 3) * at(G, 3) + at(q, 4) * at(G, 4)));
    if (d < 0.0) {
      real_array_t flipped = vector4(at(q, 1), at(q, 2), at(q, 3), at(q, 4));
      usub_real_array(&flipped);
      return flipped;
    }
    return q;
  })};
}

_Modelica_Mechanics_MultiBody_Frames_Quaternions_angularVelocity2_rettype
_Modelica_Mechanics_MultiBody_Frames_Quaternions_angularVelocity2(real_array_t Q, real_array_t D) {
  return {arrayResult({3}, [&] {
    const double q1 = at(Q, 1), q2 = at(Q, 2), q3 = at(Q, 3), q4 = at(Q, 4);
    // Row (m1, m2, m3, m4) of the matrix times D, doubled.
    const auto row = [&](double m1, double m2, double m3, double m4) {
      const double sum = ((m1 * at(D, 1) + m2 * at(D, 2)) + m3 * at(D, 3)) + m4 * at(D, 4);
      return sum + sum;
    };
    return vector3(row(q4, q3, -q2, -q1), row(-q3, q4, q1, -q2), row(q2, -q1, q4, -q3));
  })};
}

_Modelica_Mechanics_MultiBody_Frames_Orientation_equalityConstraint_rettype
_Modelica_Mechanics_MultiBody_Frames_Orientation_equalityConstraint(
    Modelica_Mechanics_MultiBody_Frames_Orientation R1,
    Modelica_Mechanics_MultiBody_Frames_Orientation R2) {
  return {arrayResult({3}, [&] {
    const real_array_t& A = R1.T;
    const real_array_t& B = R2.T;
    const auto a = [&](int i, int j) { return at(A, i, j); };
    const auto b = [&](int i, int j) { return at(B, i, j); };
    // c = cross(A1, A2) and e = -c, each formed directly.
    const double c1 = a(1, 2) * a(2, 3) - a(1, 3) * a(2, 2);
    const double c2 = a(1, 3) * a(2, 1) - a(1, 1) * a(2, 3);
    const double c3 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const double e1 = a(1, 3) * a(2, 2) - a(1, 2) * a(2, 3);
    const double e2 = a(1, 1) * a(2, 3) - a(1, 3) * a(2, 1);
    const double e3 = a(1, 2) * a(2, 1) - a(1, 1) * a(2, 2);
    return vector3(std::atan2(c1 * b(2, 1) + (c2 * b(2, 2) + c3 * b(2, 3)), rowDot(A, 1, B, 1)),
                   std::atan2(e1 * b(1, 1) + (e2 * b(1, 2) + e3 * b(1, 3)), rowDot(A, 2, B, 2)),
                   std::atan2(rowDot(A, 2, B, 1), rowDot(A, 3, B, 3)));
  })};
}

_Modelica_Mechanics_MultiBody_Frames_Quaternions_orientationConstraint_rettype
_Modelica_Mechanics_MultiBody_Frames_Quaternions_orientationConstraint(real_array_t Q) {
  return {arrayResult({1}, [&] {
    const double q1 = at(Q, 1), q2 = at(Q, 2), q3 = at(Q, 3), q4 = at(Q, 4);
    real_array_t residue;
    array_alloc_scalar_real_array(&residue, 1,
                                  q1 * q1 + ((q3 * q3 + (q4 * q4 + (-1.0))) + q2 * q2));
    return residue;
  })};
}

}  // extern "C"
